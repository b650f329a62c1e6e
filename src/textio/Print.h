// Number formats and printing: integer, hexadecimal and character printers,
// and the bound on what printf produces.
#pragma once
#include <cstdarg>
#include <cstdint>

extern const char HexToAsciiArrUpper_hv[17];
extern const char HexToAsciiArrLower_hv[17];
extern const char* HexToAsciiArr_hv;        // the table in use (lower case by default)
extern char CharSlashNamesArr[256][4];      // backslash form of each byte in quoted text
extern char CharNamesArr_hv[256][4];        // printable name of each byte for messages

// Decimal text of n, NUL-terminated; returns the number of characters.
int sprint_int_hv(char* out, int n);
int sprint_int_hv(char* out, long long n);
int sprint_int_hv(char16_t* out, int n);
int sprint_int_hv(char16_t* out, long long n);

// An upper bound on the characters printf would produce, or -1 when unknown.
int MaxCharsToPrint_hv(const char* fmt, va_list args);

int InitPrint(bool start, int phase, struct Enviro_hv* env);
