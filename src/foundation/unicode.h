// Character encodings: UTF-8, UTF-16 (marked by the bytes 0xFF 0xFE) and ASCII.
#pragma once
#include <cstddef>

// Converts a zero-ended UTF-16 text (terminator included) to UTF-8; `dst`
// holds 4 bytes per unit counted with the terminator.  Returns strlen(dst).
int To_Utf8_From_Utf16_hv(char* dst, const char16_t* src);
