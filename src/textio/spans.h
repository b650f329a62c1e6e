// Spans of a text, recorded while it is tokenized: the parser records the
// plain tokens it reads, and the equation reader records and rewrites spans
// of an equation's text.
#pragma once
#include <cstdint>

// A span of an equation's text, recorded while the equation is parsed.
enum BeadKindEN {
    BEAD_UNKNOWN = 0, BEAD_WHITESPACE = 1, BEAD_COMMENT = 2, BEAD_PUNCTUATION = 3,
    BEAD_NUMBER = 4, BEAD_STRING = 5, BEAD_TOKEN = 6
};
extern const char* const BeadKindNames[7];

struct Bead {
    int64_t start = 0;      // position in the text
    int64_t length = 0;     // characters
    int kind = BEAD_UNKNOWN;
    int32_t role = -1;      // used by the equation reader
    int64_t value = 0;      // used by the equation reader
    bool replace = false;   // spans with it set are rewritten
};
