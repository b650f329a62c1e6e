// User fields of nets and nodes: the set, its file block, and the undoable
// setters the interface uses.
#include "model/userfields.h"
#include "model/nodeuserfields.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/errors.h"
#include "core/memory.h"
#include "model/undo.h"
#include "foundation/strarray.h"
#include "foundation/strin.h"
#include "foundation/unicode.h"
#include "model/bnet.h"
#include "model/docn.h"
#include "textio/FileStr.h"
#include "textio/Parser.h"
#include "textio/Print.h"

namespace {

// The bytes of a value come from the library's allocator, so that they
// count against the memory limit the host set: a field too large for it is
// refused (-3364) and nothing changes.  Every value's storage is made by
// NewStorage and freed by FreeValue, never by the vector's own methods.
char* NewStorage(int count) {
    return static_cast<char*>(xmalloc_hv((long long)count));
}

// A value holding a copy of `length` bytes and the two zero bytes.
UserValue_bn NewValue(const char* data, int length) {
    ASSERT_hv(length >= 0);
    if (length > INT_MAX - 2) ThrowRept(VecOver_rept_hv);
    UserValue_bn v;
    v.arr = NewStorage(length + 2);
    v.cap = length + 2;
    if (length > 0) std::memcpy(v.arr, data, (size_t)length);
    v.arr[length] = 0;
    v.arr[length + 1] = 0;
    v.N = length + 2;
    return v;
}

// A copy in storage of exactly its count; a value without storage stays so.
UserValue_bn CopyValue(const UserValue_bn& o) {
    UserValue_bn v;
    if (!o.arr) return v;
    if (o.N > 0) {
        v.arr = NewStorage(o.N);
        v.cap = o.N;
        std::memcpy(v.arr, o.arr, (size_t)o.N);
    }
    v.N = o.N;
    return v;
}

// Frees the storage of a value the caller owns, even if its count is odd.
void FreeValue(UserValue_bn& v) {
    xfree_hv(v.arr);
    v = UserValue_bn();
}

// Exchanges two values whole.
void SwapValues(UserValue_bn& a, UserValue_bn& b) {
    UserValue_bn t = a;
    a = b;
    b = t;
}

}  // namespace

// ---- The set ------------------------------------------------------------------------

UserFields::UserFields(const UserFields& o) { copy(o); }

UserFields::UserFields(UserFields& o, bool) { swap(o); }

void UserFields::free_() {
    for (char*& n : names) delete[] n;
    for (UserValue_bn& v : values) FreeValue(v);
    names.freeArr();
    values.freeArr();
}

void UserFields::copy(const UserFields& o) {
    if (&o == this) return;
    UserFields fresh;
    fresh.names.realloc_(o.names.num());
    fresh.values.realloc_(o.values.num());
    for (int i = 0; i < o.num(); ++i) {
        fresh.names.add(DupDocText_bn(o.names[i], SIZE_MAX));   // the other set's own copy
        fresh.values.add(UserValue_bn());
        fresh.values[i] = CopyValue(o.values[i]);
    }
    swap(fresh);
}

void UserFields::moveFrom(UserFields& o) {
    if (&o == this) return;
    free_();
    swap(o);
}

void UserFields::swap(UserFields& o) {
    std::swap(values.arr, o.values.arr);
    std::swap(values.N, o.values.N);
    std::swap(values.cap, o.values.cap);
    std::swap(names.arr, o.names.arr);
    std::swap(names.N, o.names.N);
    std::swap(names.cap, o.names.cap);
}

int UserFields::indexOf(const char* name) const {
    if (!name) return -1;
    return LookupStr_hv(name, names.arr, names.num());
}

UserValue_bn* UserFields::lookup(const char* name) {
    int i = indexOf(name);
    return i >= 0 && values[i].arr ? &values[i] : nullptr;
}

const UserValue_bn* UserFields::lookup(const char* name) const {
    return const_cast<UserFields*>(this)->lookup(name);
}

void UserFields::set(const char* name, const char* data, int length) {
    ASSERT_hv(name);
    if (!data) {
        remove_(name);
        return;
    }
    UserValue_bn v = NewValue(data, length);
    try {
        set(name, v);
    } catch (...) {
        FreeValue(v);
        throw;
    }
}

void UserFields::set(const char* name, UserValue_bn& value) {
    ASSERT_hv(name);
    int i = indexOf(name);
    if (i >= 0) {
        FreeValue(values[i]);
        values[i] = value;
    } else {
        std::unique_ptr<char[]> copy(DupDocText_bn(name, SIZE_MAX));   // a whole name
        // Room first, so that the two vectors grow together or not at all.
        if (names.num() == names.capacity()) names.reallocX_(1);
        if (values.num() == values.capacity()) values.reallocX_(1);
        names.add(copy.release());
        values.add(value);
    }
    value = UserValue_bn();
}

void UserFields::swap(const char* name, UserValue_bn& value) {
    ASSERT_hv(name);
    int i = indexOf(name);
    if (i < 0) {
        UserValue_bn none;
        set(name, none);
        i = num() - 1;
    }
    SwapValues(values[i], value);
}

void UserFields::remove_(const char* name, UserValue_bn* taken) {
    int i = indexOf(name);
    if (i < 0) return;
    delete[] names[i];
    if (taken) *taken = values[i];
    else FreeValue(values[i]);
    const int last = num() - 1;
    names[i] = names[last];
    values[i] = values[last];
    names.N = last;
    values.N = last;
}

bool UserFields::same(const UserFields& o) const {
    if (num() != o.num()) return false;
    for (int i = 0; i < num(); ++i) {
        const UserValue_bn &a = values[i], &b = o.values[i];
        if ((a.arr == nullptr) != (b.arr == nullptr) || a.N != b.N) return false;
        if (a.N > 0 && std::memcmp(a.arr, b.arr, (size_t)a.N) != 0) return false;
        const char* const one[1] = {o.names[i]};
        if (!names[i] || !o.names[i] ? names[i] != o.names[i] : LookupStr_hv(names[i], one, 1) != 0) return false;
    }
    return true;
}

int64_t UserFields::getMemUsed() const {
    int64_t mem = 8LL * names.capacity() + 16LL * values.capacity();
    for (const char* n : names) mem += GetNumBytesUsed_hv(n);
    for (const UserValue_bn& v : values) mem += v.capacity();
    return mem;
}

const char* UserValueBytes_bn(const UserValue_bn* value, int* length) {
    if (!value || !value->arr || value->N < 2) {
        if (length) *length = -1;
        return nullptr;
    }
    if (length) *length = value->N - 2;
    return value->arr;
}

// ---- The file block -------------------------------------------------------------------

namespace {

// Whether the writer may put a name down bare: the reader's token rules
// differ between text kinds, so anything but letters, digits and '_' is
// written as a quoted text, which the reader takes back as the same bytes.
bool IsBareName(const char* s, int n) {
    if (n <= 0) return false;
    for (int i = 0; i < n; ++i) {
        unsigned char c = (unsigned char)s[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

// The indentation one tab deeper than `ind`: a step back in the shared run
// of tabs when `ind` points into it, else a text built in `room`.
const char* Deeper(const char* ind, strin_hv& room) {
    if (ind > StrTabs0_hv && ind <= StrTabs_hv) return ind - 1;
    room.clear();
    room.add("\t", 1);
    room.add(ind ? ind : "");
    return room.getCStr();
}

// Skips to the closing brace of a block whose reading stopped on the
// punctuation `punc` (already read): nothing when that was the closing
// brace; an opening brace is one more level; a quote is given back so that
// the quoted text is skipped whole.
void SkipRestOfBlock(Parser_hv& ps, char punc) {
    if (punc == '}') return;
    if (punc == '"') ps.returnChar('"');
    if (punc == '{') ps.skipStructure('{', '}', true);
    ps.skipStructure('{', '}', true);
}

}  // namespace

void UserFields::printToString(FileStr& out) const {
    if (num() == 0) return;
    const char* ind = out.indent ? out.indent : StrTabs_hv;
    strin_hv room1, room2;
    const char* inner = Deeper(ind, room1);
    strin_hv innerCopy;
    innerCopy.add(inner, (int)std::strlen(inner));
    const char* wrap = Deeper(innerCopy.getCStr(), room2);

    out.add(ind);
    out.add8(ObjNames_hv[0] ? ObjNames_hv[0] : "user");
    out.add(" U1 {\n", 6);
    const char* saved = out.indent;
    try {
        for (int i = 0; i < num(); ++i) {
            const UserValue_bn& v = values[i];
            if (!v.arr) continue;   // no value: the field is absent
            strin_hv name;
            name.add(names[i] ? names[i] : "");   // a UTF-16 name as text
            out.add(innerCopy.start, innerCopy.num());
            if (IsBareName(name.start, name.num())) out.add(name.start, name.num());
            else {
                // A name is never wrapped: the reader takes it as one token.
                const int32_t width = out.lineWidth;
                out.lineWidth = 0;
                out.addData(name.start, name.num(), true);
                out.lineWidth = width;
            }
            out.add(" = ", 3);
            out.indent = wrap;
            out.addData(v.arr, v.N - 2, true);
            out.indent = saved;
            out.add(";\n", 2);
        }
    } catch (...) {
        out.indent = saved;
        throw;
    }
    out.add(out.closeIndent ? innerCopy.getCStr() : ind);
    out.add("};\n", 3);
}

void ReadUser(Parser_hv& ps, UserFields& fields, const char* ownerKind, const char* ownerName) {
    (void)ownerKind;
    (void)ownerName;
    const char* savedKind = ps.kind;
    const char* savedName = ps.name;
    const char* savedField = ps.field;
    ps.kind = "user";
    ps.name = nullptr;
    ps.field = nullptr;
    auto failed = [&ps] { return ps.kept && ps.kept != Okay_rept_hv && ps.kept->severity >= ERROR_ERR; };
    // Tokens are cut to 30 characters.  A quoted token keeps room for a
    // two-byte ending in the buffer, so the buffers are read with room to
    // spare and cut afterwards, to treat bare and quoted tokens alike.
    constexpr int kTokenMax = 30, kReadSize = kTokenMax + 2;
    char cls[kReadSize + 2];
    try {
        ps.clearError();
        ps.readToken(cls, kReadSize);
        cls[kTokenMax] = 0;
        ps.cut = false;
        char punc = ps.readPunc();
        ps.name = cls;
        if (std::strcmp(cls, "U1") != 0) {
            ps.makeWarning(-3353, "unknown user class '%s'", cls);
            if (punc == '{') ps.skipStructure('{', '}', true);
            else SkipRestOfBlock(ps, punc);
        } else if (punc != '{') {
            ps.makeError(-4036, "expected '{', but found punctuation '%s'", CharName_hv((unsigned char)punc));
            SkipRestOfBlock(ps, punc);
        } else {
            strin_hv text;
            char name[kReadSize + 2];
            for (;;) {
                ps.readToken(name, kReadSize);
                name[kTokenMax] = 0;
                ps.cut = false;
                punc = ps.readPunc();
                if (failed() || punc == '}') break;
                if (punc != '=') {
                    ps.makeError(-4037, "expected '=', but found punctuation '%s'", CharName_hv((unsigned char)punc));
                    break;
                }
                punc = ps.readPunc();
                if (punc != '"') {
                    ps.makeError(-4038, "expected '\"', but found punctuation '%s'", CharName_hv((unsigned char)punc));
                    break;
                }
                text.clear();
                ps.readQuotedText(text);
                punc = 0;   // the quote is behind us
                if (failed()) break;
                punc = ps.readPunc();
                if (punc != ';') {
                    ps.makeError(-4039, "expected ';', but found punctuation '%s'", CharName_hv((unsigned char)punc));
                    break;
                }
                // A name read from a file is 8-bit text: one that begins with
                // the UTF-16 marker would be taken for UTF-16 by every later
                // reader of the name, and one that begins FE FF is turned into
                // that order when it is read as a quoted token; both are refused.
                const unsigned char b0 = (unsigned char)name[0], b1 = (unsigned char)name[1];
                if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
                    ps.makeError(-4032, "user field name may not begin with the bytes FF FE or FE FF");
                    break;
                }
                fields.set(name, text.start ? text.start : "", text.num());
            }
            if (failed()) SkipRestOfBlock(ps, punc);
        }
    } catch (...) {
        ps.kind = savedKind;
        ps.name = savedName;
        ps.field = savedField;
        throw;
    }
    ps.kind = savedKind;
    ps.name = savedName;
    ps.field = savedField;
}

// ---- Undoable setters ------------------------------------------------------------------

namespace {

// Undo of a change to one user field.  It holds the state the field had
// before (a value, or none when the field did not exist) and exchanges it
// with the current state when run, so it serves undo and redo alike.
class undo_UserField : public UndoRecBN_bn {
public:
    UserFields* fields;
    std::unique_ptr<char[]> name;
    UserValue_bn kept;   // no storage: the field was absent
    // Where the field stood when it was taken out (removing moves the last
    // field into its place): putting it back moves that one back to the end.
    int index = -1;

    undo_UserField(int code, NetUndos_bn& undos, Bnet_bn* net, Bnode_bn* node, UserFields* f, const char* nm)
        : UndoRecBN_bn(code, undos, net, node), fields(f), name(DupDocText_bn(nm, SIZE_MAX)) {
        memsize = 100 + GetNumBytesUsed_hv(nm);
    }
    ~undo_UserField() override { FreeValue(kept); }

    void undo() override {
        const int i = fields->indexOf(name.get());
        if (!kept.arr) {
            if (i >= 0) {
                index = i;
                fields->remove_(name.get(), &kept);
            }
        } else if (i < 0) {
            fields->set(name.get(), kept);
            const int last = fields->num() - 1;
            if (index >= 0 && index < last) {
                std::swap(fields->names[index], fields->names[last]);
                SwapValues(fields->values[index], fields->values[last]);
            }
        } else {
            SwapValues(fields->values[i], kept);
        }
        memsize = 100 + GetNumBytesUsed_hv(name.get()) + kept.capacity();
    }
};

// Undo of a change of the user-data pointer.
class undo_UserData : public UndoRecBN_bn {
public:
    void* kept;
    undo_UserData(int code, NetUndos_bn& undos, Bnet_bn* net, Bnode_bn* node, void* old)
        : UndoRecBN_bn(code, undos, net, node), kept(old) {
        memsize = 64;
    }
    void undo() override {
        void*& slot = node ? node->userData : net->userData;
        std::swap(slot, kept);
    }
};

}  // namespace

void SetUserField_bn(UserFields& fields, const char* name, const char* data, int length, NetUndos_bn* undos,
                     Bnet_bn* net, Bnode_bn* node) {
    ASSERT_hv(name);
    UserValue_bn nv;
    if (data) nv = NewValue(data, length);
    try {
        undo_UserField* rec = undos ? NewUndoRec<undo_UserField>(node ? 4360 : 4860, *undos, net, node, &fields,
                                                                 name)
                                    : nullptr;
        const int i = fields.indexOf(name);
        if (rec) {
            // The record takes the old state; the set takes the new one.
            if (i >= 0 && nv.arr) {
                SwapValues(fields.values[i], nv);
                rec->kept = nv;
                nv = UserValue_bn();
            } else if (i >= 0) {
                rec->index = i;
                fields.remove_(name, &rec->kept);
            } else if (nv.arr) {
                fields.set(name, nv);
            }
            rec->memsize = 100 + GetNumBytesUsed_hv(name) + rec->kept.capacity();
        } else if (nv.arr) {
            fields.set(name, nv);
        } else {
            fields.remove_(name);
        }
    } catch (...) {
        FreeValue(nv);
        throw;
    }
    FreeValue(nv);
    if (node) node->noteChange(CHANGE_DOCN, 0);
    else if (net) net->noteChange(CHANGE_DOCN, 0);
}

namespace {

// Undo of a node's whole set of user fields: the record holds the other set
// and exchanges it with the node's, so the same record serves for redo.
class undo_UserFields : public UndoRecBN_bn {
public:
    UserFields kept;
    undo_UserFields(int code, NetUndos_bn& undos, Bnet_bn* net, Bnode_bn* node) : UndoRecBN_bn(code, undos, net, node) {
        memsize = 100;
    }
    void undo() override {
        if (!node) return;
        node->userFields.swap(kept);
        node->noteChange(CHANGE_DOCN, 0);
    }
};

}  // namespace

rept_hv* SetNodeUserFields(Bnode_bn& node, UserFields& given) {
    Bnet_bn* net = node.net;
    NetUndos_bn* undos = net ? &net->undoer : nullptr;
    std::unique_ptr<undo_UserFields> rec;
    if (undos) {
        rec.reset(new undo_UserFields(4360, *undos, net, &node));
        // The record keeps the old set; the node takes the given one over.
        rec->kept.moveFrom(node.userFields);
        rec->memsize = 100 + 40LL * rec->kept.num();
    }
    node.userFields.moveFrom(given);
    if (rec && rec->undos->enter(rec.get())) rec.release();
    node.noteChange(CHANGE_DOCN, 0);
    return Okay_rept_hv;
}

void SetUserData_bn(Bnet_bn* net, Bnode_bn* node, void* data, NetUndos_bn* undos) {
    void*& slot = node ? node->userData : net->userData;
    if (slot == data) return;
    if (undos) NewUndoRec<undo_UserData>(node ? 4365 : 4865, *undos, net, node, slot);
    slot = data;
}
