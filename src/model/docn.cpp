// Documentation records.
#include "model/docn.h"

#include <cstring>
#include <ctime>
#include <utility>

#include "core/env.h"
#include "foundation/strin.h"
#include "foundation/unicode.h"

// Copies, swaps and frees documentation records, and supplies the time and user name for stamping
// changes. A record owns its title and comment, while the author texts are shared pointers that
// are copied as they stand. The time comes through a replaceable clock function.
char* DupDocText_bn(const char* text, size_t size) { return DupStr_hv(text, size); }

void Docn_hv::dup(const Docn_hv& o, bool copyComment) {
    if (&o == this) return;
    // The other record's texts are the net's own: each ends within itself.
    char* t = DupDocText_bn(o.title, SIZE_MAX);
    char* c = nullptr;
    try {
        if (copyComment) c = DupDocText_bn(o.comment, SIZE_MAX);
    } catch (...) {
        delete[] t;
        throw;
    }
    // The old texts go only after both copies exist, so a failed allocation leaves the record
    // unchanged.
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

namespace {
int64_t SystemChangeClock() { return (int64_t)std::time(nullptr); }
}  // namespace

int64_t (*ChangeClock_bn)() = SystemChangeClock;

// A null clock falls back to the system's.
int64_t ChangeTime_bn() { return ChangeClock_bn ? ChangeClock_bn() : SystemChangeClock(); }

const char* CurUser_bn() {
    return CurEnv_hv ? CurEnv_hv->userName : nullptr;
}
