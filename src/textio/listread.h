// List and array readers.
//
// The tokenizer-based readers read parenthesised, comma-separated lists as
// the text writer writes them: fixed-size arrays into caller storage
// (ReadArray), lists of any length into a vector (ReadList) or a new array,
// points, rectangles and lists of points.  The opening character is the
// parser's listOpenChar ('(' when made; 0 accepts any opener; ';' means no
// opener and a list that ends at ';'), the closing one its MatchingCloseChar.
// Problems are posted in the parser (its kept report tells the caller) and
// reading goes on where it can.
//
// The plain-text readers read threshold lists with generated ranges, tables
// of numbers pasted as text (one row per line), and texts split at a
// separator; they return a report (null for success).
//
// New arrays are handed to the caller (delete[]; for strings, every string
// too); an empty result is a null array with a count of 0.
#pragma once
#include <cstdint>

#include "foundation/vect.h"

class Parser_hv;
class Parser_CString_hv;
struct rept_hv;
struct coord_hv;
struct dcoord_hv;
struct rect_hv;

// A list of up to (or exactly) n values into `values`; returns the number of
// entries the list had, which may differ from n.  Members:
//   Bracketed  the list has its opening and closing characters
//   SkipEmpty  an empty element is counted silently, its slot left alone
//              (otherwise -3610, and the missing value is stored)
//   FewerOK    fewer than n entries is no error (and more is not checked)
//   StopAtN    reading stops after the n-th value (an unbracketed list leaves
//              the rest unread; a bracketed one then needs its close)
// Instantiated for <Parser_hv, int, true, false, false, false>,
// <Parser_hv, int, true, true, false, false>, <Parser_CString_hv, int, true,
// true, false, false>, <Parser_hv, float, false, false, false, true>,
// <Parser_hv, float, false, false, true, true>, <Parser_hv, float, true,
// false, true, true>, and the double forms behind ReadCoordD.
template <class P, class T, bool Bracketed, bool SkipEmpty, bool FewerOK, bool StopAtN>
int ReadArray(P& parser, T* values, int n);

// A list of any length appended to `vec`.  AllowEmpty: an empty element is
// a null entry (strings) or the undefined value (numbers) without a message;
// otherwise it is error -3602 and nothing is appended.  Instantiated for
// <Parser_CString_hv, float, true, false>, <Parser_CString_hv, float, false,
// false>, <Parser_CString_hv, double, true, false>, and for strings
// <Parser_CString_hv, char*, true, true> and <Parser_hv, char*, true, true>
// (the strings are new[] copies that the caller frees).
template <class P, class T, bool Bracketed, bool AllowEmpty>
void ReadList(P& parser, vect_hv<T>& vec);

// A list of strings as a new array.  Mode 1 keeps empty elements as null
// entries and empty quoted texts as empty strings; mode 2 turns the null
// entries into empty strings.  Instantiated for <Parser_CString_hv, true,
// true, 1, false>, <Parser_CString_hv, true, true, 2, false> and
// <Parser_hv, true, true, 1, false>.
template <class P, bool Bracketed, bool AllowEmpty, int Mode, bool Unused>
char** ReadListStrings(P& parser, int* count);

// Bracketed lists of floats and doubles as new arrays.  Instantiated for
// <Parser_CString_hv, true, false>.
template <class P, bool Bracketed, bool AllowEmpty>
float* ReadListFloats(P& parser, int* count);
template <class P, bool Bracketed, bool AllowEmpty>
double* ReadListDoubles(P& parser, int* count);

// A point as a list of 2 ints (x, y); a rectangle as a list of 4 ints
// (left, top, right, bottom); a point as a list of 2 doubles.
void ReadCoord(Parser_hv& parser, coord_hv& point);
void ReadCoord(Parser_CString_hv& parser, coord_hv& point);
void ReadRect(Parser_hv& parser, rect_hv& rect);
void ReadRect(Parser_CString_hv& parser, rect_hv& rect);
void ReadCoordD(Parser_hv& parser, dcoord_hv& point);
void ReadCoordD(Parser_CString_hv& parser, dcoord_hv& point);

// A list of points appended to `vec`; an empty element is the point (0, 0),
// and a bracketed "()" is an empty list.
void ReadListCoords(Parser_hv& parser, vect_hv<coord_hv>& vec, bool bracketed);

// Numbers and ranges from plain text: "1, 2,, 5", "[0, 10]/5" (5 equal
// steps), "(0, 10)/5", "[1, 1000]/L3" (logarithmic), "[0, 1)+0.25" (steps of
// 0.25), "[1, 100]+10%" (steps growing by 10 percent).  An empty entry is the
// undefined value.  On success *values gets a new array (null when empty) and
// *count its length.  A range makes at most 10000 values and the whole list
// at most 10^7 (error -3338 past that).
rept_hv* ReadListThresholds_hv(double** values, int* count, const char* text);

// A table of numbers, one row per line, appended row by row; dims gets
// (columns of the last row, rows).  Without `separated` entries are
// separated by white space or commas; with it exactly one character follows
// each entry, and an empty entry is the undefined value.
rept_hv* Read2DArrayFloats(vect_hv<float>& vec, coord_hv& dims, const char* text, bool separated);
// A table fitted into a destination of dest.x columns and dest.y rows:
// repeated to fill it, or cut to fit (noRepeat, or a table at least as
// large); the row-major result is written from the start of `vec`, and
// `columns` gets its column count.  Questions take yes without a console.
rept_hv* Paste2DArrayFloats(vect_hv<float>& vec, int& columns, const char* text, const coord_hv& dest,
                            bool noRepeat, bool separated);
// n numbers appended to `vec`, repeated (unless noRepeat) or cut to fit.
rept_hv* PasteVectorFloats(vect_hv<float>& vec, const char* text, int n, bool noRepeat);

// Splits a text at every `sep` and at its end, appending a new copy of each
// segment (an empty segment as "" or, with emptyAsNull, null).  A UTF-16 text
// gives 8-bit segments where they are ASCII and UTF-16 segments otherwise.
void ReadLinesOfStrings(vect_hv<char*>& vec, const char* text, char sep, bool emptyAsNull);
char** ReadLinesOfStrings(int* count, const char* text, char sep, bool emptyAsNull);
// The same for a UTF-16 text and a separator text; with dropLineEnd a segment
// that ends with LF loses it.
void ReadListOfStrings(vect_hv<char*>& vec, const char16_t* src, const char16_t* sep, bool dropLineEnd,
                       bool emptyAsNull);
// Splits a UTF-16 text in place into lines (NUL, LF, CR or CR LF) of up to
// three fields (ended by `sep`): first fields are appended to `first`, the
// second and third go to `second` and `third` at their line's index (null
// for an empty field).  Fields past the third are dropped with warning -3393.
// Instantiated for <true>.
template <bool WarnExtra>
rept_hv* ReadLinesOfStringsInPlace(char16_t* text16, char16_t sep, vect_hv<char16_t*>& first,
                                   vect_hv<char16_t*>& second, vect_hv<char16_t*>& third);
