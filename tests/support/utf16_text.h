// The bytes a host passes for a UTF-16 text (no test framework needed, so
// the fuzz targets share it).
#pragma once
#include <string>

// The marker FF FE, the units (little-endian) and the zero unit.
inline std::string Utf16(const std::u16string& units) {
    std::string out("\xFF\xFE", 2);
    for (char16_t u : units) {
        out += (char)(u & 0xFF);
        out += (char)(u >> 8);
    }
    out.append(2, '\0');
    return out;
}
