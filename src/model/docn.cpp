// Documentation records.
#include "model/docn.h"

#include <cstring>
#include <utility>

#include "core/env.h"
#include "foundation/strin.h"
#include "foundation/unicode.h"

char* DupDocText_bn(const char* text) {
    if (!text) return nullptr;
    if (!IsMarkedUtf16_hv(text)) return NewStrCopy_hv(text);
    const size_t units = Utf16UnitBytes_hv(text + 2, (size_t)-1);
    char* out = new char[units + 4];
    std::memcpy(out, text, units + 2);
    out[units + 2] = 0;
    out[units + 3] = 0;
    return out;
}

void Docn_hv::dup(const Docn_hv& o, bool copyComment) {
    if (&o == this) return;
    char* t = DupDocText_bn(o.title);
    char* c = nullptr;
    try {
        if (copyComment) c = DupDocText_bn(o.comment);
    } catch (...) {
        delete[] t;
        throw;
    }
    free_();
    title = t;
    comment = c;
    author = o.author;
    whochanged = o.whochanged;
    whenchanged = o.whenchanged;
}

void Docn_hv::swap(Docn_hv& o) {
    std::swap(title, o.title);
    std::swap(comment, o.comment);
    std::swap(author, o.author);
    std::swap(whochanged, o.whochanged);
    std::swap(whenchanged, o.whenchanged);
}

void Docn_hv::free_() {
    delete[] title;
    delete[] comment;
    title = comment = nullptr;
}

int Docn_hv::getMemUsed() const {
    return GetNumBytesUsed_hv(title) + GetNumBytesUsed_hv(comment);
}

const char* CurUser_bn() {
    return CurEnv_hv ? CurEnv_hv->userName : nullptr;
}
