// Texts the net and node functions of the interface take over from the host.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/ApiCheck.h"
#include "foundation/strin.h"

// A copy (new[]) of a free text such as a title or comment: a marked UTF-16
// text whose characters are all ASCII becomes 8-bit text, any other stays
// UTF-16; a marked text is read in whole units only, so an 8-bit text that
// merely begins with the marker bytes is never read past its end.
inline char* CopyHostFreeText(const char* text) {
    if (!text) return nullptr;
    if ((unsigned char)text[0] != 0xFF || (unsigned char)text[1] != 0xFE) return NewStrCopy_hv(text);
    const size_t n = Utf16UnitBytes_hv(text + 2, SIZE_MAX) & ~(size_t)1;
    char* copy = new char[n + 4];
    std::memcpy(copy, text, n + 2);
    copy[n + 2] = copy[n + 3] = 0;
    (void)CollapseUnicode(copy);
    return copy;
}
