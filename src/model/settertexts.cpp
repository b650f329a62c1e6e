// Refusals by checking mode and the texts handed over to setters (see
// settertexts.h).
#include "model/settertexts.h"

#include <cstdarg>
#include <cstring>

#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "foundation/strin.h"
#include "model/nodeops.h"

// ---- Refusals ----

rept_hv* RefuseCheck(int check, int number, const char* format, ...) {
    if (check == QUICK_CHECK) return Fail_rept_hv;
    va_list ap;
    va_start(ap, format);
    rept_hv* r = vnewerror_hv(false, NOTDISP_ERR, ERROR_ERR, ASK_HALT, CurEnv_hv, number, format, ap);
    va_end(ap);
    return r;
}

rept_hv* RewordRept(rept_hv* rept, const char* format, ...) {
    if (!rept || rept->isGeneric()) return rept;
    va_list ap;
    va_start(ap, format);
    rept->setMessageV(NOTDISP_ERR, NO_HALT, format, ap);
    va_end(ap);
    return rept;
}

// ---- Texts ----

bool IsUtf16Text(const char* text) {
    return text && (unsigned char)text[0] == 0xFF && (unsigned char)text[1] == 0xFE;
}

bool IsEmptyText(const char* text) {
    if (!text || text == UNDEF_PTR) return true;
    // A marked text is empty when its first unit is the zero unit.
    if (IsUtf16Text(text)) return text[2] == 0 && text[3] == 0;
    return text[0] == 0;
}

int64_t TextSize(const char* text) {
    if (!text || text == UNDEF_PTR) return 0;
    // A marked text: its marker, its whole units and its zero unit (read as
    // byte pairs: a UTF-16 text handed over need not be aligned).
    if (IsUtf16Text(text)) return 2 + (int64_t)Utf16UnitBytes_hv(text + 2, SIZE_MAX) + 2;
    return (int64_t)std::strlen(text) + 1;
}

int64_t TextArraySize(char* const* texts, int n) {
    if (!texts) return 0;
    int64_t size = 8LL * n;
    for (int i = 0; i < n; ++i) size += TextSize(texts[i]);
    return size;
}

char* NormText(char* text) {
    if (text && text != UNDEF_PTR && IsEmptyText(text)) {
        delete[] text;
        return nullptr;
    }
    return text == UNDEF_PTR ? nullptr : text;
}

void FreeTextArray(char** texts, int n) {
    if (!texts) return;
    for (int i = 0; i < n; ++i)
        if (texts[i] != UNDEF_PTR) delete[] texts[i];
    delete[] texts;
}

char** NormTextArray(char** texts, int n) {
    if (!texts) return nullptr;
    bool any = false;
    for (int i = 0; i < n; ++i) {
        texts[i] = NormText(texts[i]);
        if (texts[i]) any = true;
    }
    if (any) return texts;
    delete[] texts;
    return nullptr;
}

bool SameText(const char* a, const char* b) {
    if (IsEmptyText(a) || IsEmptyText(b)) return IsEmptyText(a) && IsEmptyText(b);
    if (IsUtf16Text(a) != IsUtf16Text(b)) return false;
    return TextSize(a) == TextSize(b) && std::memcmp(a, b, (size_t)TextSize(a)) == 0;
}

bool SameTextArrays(char* const* a, char* const* b, int n) {
    for (int i = 0; i < n; ++i)
        if (!SameText(a ? a[i] : nullptr, b ? b[i] : nullptr)) return false;
    return true;
}
