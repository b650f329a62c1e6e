// Refusals by checking mode and the texts handed over to setters: what the
// setters of nodes and nets share with the model's and the tables' own
// interface functions.
#pragma once
#include <cstdint>

struct rept_hv;

// ---- Refusals and normalising ----

// A refused validation: the shared failure report for check 1, else an
// error installed but not shown, with the message.
rept_hv* RefuseCheck(int check, int number, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Replaces the message of a report (severity 5 or more) by the format.
rept_hv* RewordRept(rept_hv* rept, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Whether a text holds nothing: null, "", or an empty UTF-16 text.
bool IsEmptyText(const char* text);
// Whether a text is UTF-16 (begins with the bytes FF FE).
bool IsUtf16Text(const char* text);
// Bytes of a text with its terminator (UTF-16: the marker, two per
// character, the two-byte terminator); 0 for none.
int64_t TextSize(const char* text);
// Bytes of an array of n texts: 8 per entry plus each text.
int64_t TextArraySize(char* const* texts, int n);
// Frees an empty text handed over and returns null; returns others.
char* NormText(char* text);
// An array whose entries are all empty is freed (with its texts) and gives
// null; in a kept array, empty entries are freed and set to null.
char** NormTextArray(char** texts, int n);
// Frees an array of n texts (new[]) and the array.
void FreeTextArray(char** texts, int n);
// Two texts equal for the setters: both empty, or the same bytes (UTF-16
// compared as UTF-16).
bool SameText(const char* a, const char* b);
// Two arrays of n texts equal entry by entry; a null array equals one of
// empty texts only.
bool SameTextArrays(char* const* a, char* const* b, int n);
