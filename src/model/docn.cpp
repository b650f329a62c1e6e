// Documentation records and user fields.
#include "model/docn.h"

#include <cstring>

#include "core/env.h"
#include "foundation/strin.h"
#include "foundation/utils.h"

void Docn_hv::dup(const Docn_hv& o, bool withComment) {
    if (&o == this) return;
    free_();
    title = NewStrCopy_hv(o.title);
    if (withComment) comment = NewStrCopy_hv(o.comment);
    author = o.author;
    whochanged = o.whochanged;
    whenchanged = o.whenchanged;
}

void Docn_hv::free_() {
    delete[] title;
    delete[] comment;
    title = comment = nullptr;
}

int Docn_hv::getMemUsed() const {
    return (title ? (int)std::strlen(title) + 1 : 0) + (comment ? (int)std::strlen(comment) + 1 : 0);
}

const char* CurUser_bn() {
    return CurEnv_hv ? CurEnv_hv->userName : nullptr;
}

void UserFields::dup(const UserFields& o) {
    if (&o == this) return;
    clear();
    for (const Field& f : o.fields) set(f.name, f.data, f.length);
}

void UserFields::clear() {
    for (Field& f : fields) {
        delete[] f.name;
        delete[] f.data;
    }
    fields.freeArr();
}

void UserFields::set(const char* name, const char* data, int length) {
    for (int i = 0; i < fields.num(); ++i) {
        if (std::strcmp(fields[i].name, name) != 0) continue;
        delete[] fields[i].data;
        if (!data) {
            delete[] fields[i].name;
            fields.removeAt(i);
            return;
        }
        fields[i].data = NewStrCopy_hv(data, length);
        fields[i].length = length;
        return;
    }
    if (!data) return;
    Field f{NewStrCopy_hv(name), nullptr, length};
    f.data = NewStrCopy_hv(data, length);
    fields.add(f);
}

const UserFields::Field* UserFields::get(const char* name) const {
    for (const Field& f : fields)
        if (std::strcmp(f.name, name) == 0) return &f;
    return nullptr;
}

int UserFields::getMemUsed() const {
    int mem = 0;
    for (const Field& f : fields) mem += 16 + (int)std::strlen(f.name) + 1 + f.length + 1;
    return mem;
}
