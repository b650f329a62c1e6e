// User fields: named byte strings that a host attaches to a net or a node.
//
// They travel with their owner: copied with nets and nodes, kept by undo,
// and stored in the text net file as a block
//
//     user U1 {
//         name = "value";
//         };
//
// The library gives them almost no meaning of its own (a node field
// "CPT_ID" marks nodes meant to share one table).
//
// A set holds two parallel vectors: the names, and the values.  A value
// holds the field's bytes followed by two zero bytes (so that a host may
// read it directly as an 8-bit or a UTF-16 text); its count includes the two
// zero bytes, and the field's length is the count minus 2.  A value without
// storage stands for no value at all: readers treat such a field as absent.
// Field order is the order of creation, except that removing a field moves
// the last field into its place.
#pragma once
#include <cstdint>

#include "foundation/vect.h"

class FileStr;
class Parser_hv;
class NetUndos_bn;
struct Bnet_bn;
struct Bnode_bn;

// The bytes of one field's value (storage, count with the two zero bytes,
// capacity).  Not owning by itself: the set, or the undo record holding it,
// frees the storage.  The storage is a block of the library's allocator
// (it counts against the host's memory limit), made and freed only by the
// set's own functions, never by the vector's methods.
typedef vect_hv<char> UserValue_bn;

class UserFields {
public:
    vec_hv<UserValue_bn> values;   // values[i] is the value of field i
    vec_hv<char*> names;           // owned texts; names[i] is the name of field i

    UserFields() = default;
    // A deep copy: each value in storage of exactly its count.
    UserFields(const UserFields& other);
    // Takes over the other set's storage and leaves it empty.
    UserFields(UserFields& other, bool take);
    ~UserFields() { free_(); }
    UserFields& operator=(const UserFields&) = delete;

    int num() const { return names.num(); }
    // Releases every name and value and both vectors' storage; the set is empty after.
    void free_();
    void reset() { free_(); }
    // Replaces the set by a deep copy of `other`.
    void copy(const UserFields& other);
    // Releases this set's fields and takes over the other's storage; `other` is left empty.
    void moveFrom(UserFields& other);
    // Exchanges the whole contents of two sets.
    void swap(UserFields& other);

    // The index of the named field, or -1.  Names compare exactly (a UTF-16
    // name, marked by FF FE, compares as such); the first field of a name wins.
    int indexOf(const char* name) const;
    // The value of the named field, or null when there is none or it has no storage.
    UserValue_bn* lookup(const char* name);
    const UserValue_bn* lookup(const char* name) const;
    // Sets the named field to a copy of `length` bytes at `data`; null data
    // removes the field.  A negative length with data fails an assertion (the
    // callers refuse it first); a length past the int range less the two zero
    // bytes raises the list-too-long report.
    void set(const char* name, const char* data, int length);
    // Takes over a prepared value (already ending in its two zero bytes) as
    // the named field's value; the old value, if any, is released.
    void set(const char* name, UserValue_bn& value);
    // Exchanges the named field's value with `value`; an absent field is
    // first appended with a value without storage.
    void swap(const char* name, UserValue_bn& value);
    // Removes the named field when present; its value goes into `taken` when
    // given (the caller owns it then), else it is released.
    void remove_(const char* name, UserValue_bn* taken = nullptr);

    // Equal field by field in order: names exactly, values byte for byte.
    bool same(const UserFields& other) const;
    // An estimate of the bytes the set uses.
    int64_t getMemUsed() const;

    // Writes the user-field block at the writer's indentation; nothing when
    // the set has no fields.
    void printToString(FileStr& out) const;
};

// A field's bytes as a host reads them: the value and its length (count
// minus the two zero bytes), or null and -1 for an absent field.
const char* UserValueBytes_bn(const UserValue_bn* value, int* length);

// Reads a user-field block into `fields`, the word `user` already read: the
// class name, then the fields in braces up to and including the closing
// brace (the ';' after it is the caller's).  Problems are posted through
// the parser; fields read before an error stay.  The owner texts are not used.
void ReadUser(Parser_hv& ps, UserFields& fields, const char* ownerKind, const char* ownerName);

// Sets a field of a net (node null) or of a node, as the host's setters do:
// with `undos` recording, an undo record keeps the old state first (command
// code 4860 for a net, 4360 for a node), so that undo restores it exactly:
// undoing the creation of a field removes it, redoing adds it again.  Then
// notes a documentation-level change.  Null data removes the field.  The
// name is read to its own end: a host's text, or an 8-bit name a reader took
// from a file, which must not begin with the UTF-16 marker bytes (the
// readers refuse such names; see ReadUser).
void SetUserField_bn(UserFields& fields, const char* name, const char* data, int length, NetUndos_bn* undos,
                     Bnet_bn* net, Bnode_bn* node);
// Sets the user-data pointer of a net (node null) or a node, with an undo
// record (4865 for a net, 4365 for a node) when `undos` records.  Notes no
// change: the pointer is the host's own and drops nothing.
void SetUserData_bn(Bnet_bn* net, Bnode_bn* node, void* data, NetUndos_bn* undos);
