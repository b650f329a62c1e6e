// Documentation records and user fields of nets and nodes.
//
// User fields are in least form here: named byte strings that copy, compare
// and free; their setters, undo and file block come with the net-functions
// issue.
#pragma once
#include <cstdint>

#include "foundation/vect.h"

// Title, comment, author, who changed and when.  The author and who-changed
// texts are the shared author names (never freed here).
struct Docn_hv {
    char* title = nullptr;          // owned
    char* comment = nullptr;        // owned
    const char* author = nullptr;   // shared
    const char* whochanged = nullptr;
    int64_t whenchanged = 0;        // POSIX time

    Docn_hv() = default;
    ~Docn_hv() { free_(); }
    Docn_hv(const Docn_hv&) = delete;
    Docn_hv& operator=(const Docn_hv&) = delete;
    // Copies `other`; the comment only with `withComment`.
    void dup(const Docn_hv& other, bool withComment);
    void free_();
    int getMemUsed() const;
};

// The name of the current user, as shared author text (null when unknown).
const char* CurUser_bn();

class UserFields {
public:
    struct Field {
        char* name;     // owned
        char* data;     // owned, length bytes and a NUL
        int length;
    };
    vec_hv<Field> fields;

    UserFields() = default;
    ~UserFields() { clear(); }
    UserFields(const UserFields&) = delete;
    UserFields& operator=(const UserFields&) = delete;
    void dup(const UserFields& other);
    void clear();
    // Sets (null data removes) the field of that name.
    void set(const char* name, const char* data, int length);
    const Field* get(const char* name) const;
    int getMemUsed() const;
};
