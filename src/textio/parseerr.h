// Parse errors: the message layout shared by every reader of the library.
//
// A finished message is the formatted message, then what was being read
// (", while reading field `F` of K 'N'", ", while reading K 'N'" or
// ", while reading a K"), then where (", on line L char C of file 'P'", or
// ", in file 'P'" without a position), the whole cut to PARSE_MESG_MAX
// characters with the position text kept whole.  The members that make,
// keep and show these reports belong to Parser_hv (textio/Parser.h).
#pragma once

class strin_hv;

// Characters a finished parse message may hold.
inline constexpr int PARSE_MESG_MAX = 512;

// Appends the reading context made from the kind, name and field (each may
// be null); nothing when no kind is set.
void AppendReadingContext_hv(strin_hv& out, const char* kind, const char* name, const char* field);

// Cuts `text` so that it and `tail` together hold at most PARSE_MESG_MAX
// characters (never inside a UTF-8 character), then appends `tail`.
void AppendKeepingTail_hv(strin_hv& text, const strin_hv& tail);
