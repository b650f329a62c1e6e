// Texts the net and node functions of the interface take over from the host.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/ApiCheck.h"
#include "foundation/strin.h"

// A copy (new[]) of a free text such as a title or comment: a marked UTF-16
// text whose characters are all ASCII becomes 8-bit text, any other stays
// UTF-16; a marked text is read in whole units up to its zero unit.  A
// byte-order mark right after the marker is no character of the text and is
// left out, so a text of nothing else is empty.
inline char* CopyHostFreeText(const char* text) {
    if (!text) return nullptr;
    if ((unsigned char)text[0] != 0xFF || (unsigned char)text[1] != 0xFE) return NewStrCopy_hv(text);
    const char* units = text + 2;
    if (units[0] && (unsigned char)units[0] == 0xFF && (unsigned char)units[1] == 0xFE) units += 2;
    const size_t n = Utf16UnitBytes_hv(units, SIZE_MAX) & ~(size_t)1;
    char* copy = new char[n + 4];
    copy[0] = text[0];
    copy[1] = text[1];
    std::memcpy(copy + 2, units, n);
    copy[n + 2] = copy[n + 3] = 0;
    (void)CollapseUnicode(copy);
    return copy;
}
