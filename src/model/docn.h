// Documentation records of nets and nodes: title, comment, author, who
// changed and when.
#pragma once
#include <cstddef>
#include <cstdint>

#include "model/userfields.h"

// Title, comment, author, who changed and when.  The texts may be 8-bit or
// UTF-16 (marked by FF FE).  The author and who-changed texts are the shared
// author names (interned, never freed here).
struct Docn_hv {
    char* title = nullptr;          // owned
    char* comment = nullptr;        // owned
    const char* author = nullptr;   // shared
    const char* whochanged = nullptr;
    int64_t whenchanged = 0;        // POSIX time

    Docn_hv() = default;
    // A copy of `other`: new copies of the title and (only with
    // `copyComment`) the comment; the shared texts and the time as they are.
    Docn_hv(const Docn_hv& other, bool copyComment) { dup(other, copyComment); }
    ~Docn_hv() { free_(); }
    Docn_hv(const Docn_hv&) = delete;
    Docn_hv& operator=(const Docn_hv&) = delete;
    // Replaces this record by a copy of `other`, as the copying constructor.
    void dup(const Docn_hv& other, bool copyComment);
    // Exchanges all five fields; nothing is copied or freed.
    void swap(Docn_hv& other);
    void free_();
    // Bytes of the title and comment with their terminators (a UTF-16 text:
    // 2 per character, 2 for the terminator and 2 for the marker).
    int getMemUsed() const;
};

// The name of the current user, as shared author text (null when unknown).
const char* CurUser_bn();

// The clock the stamps of change read (POSIX seconds): the system's, unless
// a test or fuzz target sets its own to make the stamps of its runs agree or
// differ at will.
extern int64_t (*ChangeClock_bn)();

// The time of a change made now, by that clock.
int64_t ChangeTime_bn();

// A new[] copy of a documentation text or a field name, read no further
// than `size` bytes: 8-bit up to its NUL, or marked UTF-16 in whole units up
// to its zero unit, and always ended with a whole zero unit (DupStr_hv).
// SIZE_MAX only for a text that carries its own end (a host's, or one the
// net holds).  Null for null.
char* DupDocText_bn(const char* text, size_t size);
