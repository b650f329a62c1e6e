// Legal and unique names.
//
// A legal name has 1 to 30 characters, each a letter, a digit or '_', the
// first a letter or '_'.  This module checks names (with a message for the
// first problem and, on request, a repair in place), turns any text into a
// legal name, and makes names unique within a list by appending numbers.
#pragma once
#include <string>
#include <unordered_map>
#include <unordered_set>

class strin_hv;

inline constexpr int NAME_MAX_LEN = 30;          // characters of a legal name
inline constexpr int LEGAL_NAME_MESG_LEN = 112;  // message buffer of CheckLegalName_hv
inline constexpr int LEGAL_NAMES_MESG_LEN = 156; // message buffer of CheckLegalNames_hv

// Problem bits: the checks asked for (flags) and the problems found (result).
enum LegalNameProblemEN {
    NAME_MISSING = 0x1,          // the pointer is null
    NAME_UNDEFINED = 0x2,        // the pointer is UNDEF_PTR
    NAME_EMPTY = 0x4,
    NAME_TOO_LONG = 0x8,
    NAME_ILLEGAL_CHAR = 0x10,
    NAME_NONALPHA_START = 0x20,
    NAME_STAR_END = 0x40,        // asked: a last '*' is illegal; found: the name ends in '*'
    NAME_REPEATED = 0x80,        // list check
    NAMES_MISSING = 0x100,       // list check: the array is null
    NAMES_UNDEFINED = 0x200      // list check: the array is UNDEF_PTR
};

// Maps every byte to the character that stands for it in a legal name.
extern char LegalCharMapping[256];
// Builds LegalCharMapping once; later calls do nothing.  Safe on any thread.
void InitLegalCharMapping_hv();

// Makes the string a legal name in place ("" becomes "_").
void ToLegalName_hv(strin_hv& name);
// The same on a text in place; an empty text gives a new string "_"
// (delete[]) and is left alone.  Returns the text or that new string.
char* ToLegalName_hv(char* name);
// Maps every character in place; puts `fill` first when the first character
// is neither a letter nor '_'; cuts at 30.  The buffer must have room for
// one more character than the text (at most 32 bytes are used).
char* ToLegalName1_hv(char* name, char fill);

// Checks a name against the problems asked for in `flags`; returns the
// problems found.  Writes the message of a problem into `mesg` (at least
// LEGAL_NAME_MESG_LEN bytes) when given; with `fix`, repairs the name in place.
int CheckLegalName_hv(char* name, int flags, char* mesg, bool fix);
int CheckLegalName_hv(const char* name, int flags, char* mesg = nullptr);
int CheckLegalName_hv(const strin_hv& name, int flags, char* mesg = nullptr);
// Checks n names (each a new[] string when `fix` is set, since a repair may
// free and replace it); `mesg` holds at least LEGAL_NAMES_MESG_LEN bytes.
int CheckLegalNames_hv(char** names, int n, int flags, char* mesg, bool fix);

// Makes `name` legal and different from the first n existing names, in
// place; the buffer holds at least 32 bytes.  Returns `name`.
char* ToLegalUniqueName_hv(char* name, const char* const* existing, int n, char fill);
// A new array of n new strings, each legal and unique among those before it.
char** MakeLegalUniqueNames_hv(const char* const* names, int n, char fill);

// A growing list of names that many names are made unique among, one after
// another: each is found in one lookup, and the search for a free number
// goes on where the last one from the same stem stopped, so a list of one
// repeated name costs time in proportion to its length, not its cube.
class UniqueNames_hv {
public:
    bool has(const char* name) const { return taken_.count(name) != 0; }
    void add(const char* name) { taken_.insert(name); }
    // As ToLegalUniqueName_hv among the names added so far; the name made
    // is added as well.
    char* toLegalUnique(char* name, char fill);
private:
    std::unordered_set<std::string> taken_;
    std::unordered_map<std::string, int> next_;   // by stem: the next number to try
};
// A new string: the first characters of `text` and the next value of a
// process-wide counter, at most 30 characters in all.
char* MakeUniqueName_hv(const char* text, int length);
// A new string: `name` with a trailing number that makes it differ from the
// first n names ("node7" among "node8" gives "node9").
char* MakeUniqueName_hv(const char* name, const char* const* names, int n);
