// Names of the kinds of text span.
#include "textio/spans.h"

const char* const BeadKindNames[7] = {"Unknown", "Whitespace", "Comment", "Punctuation",
                                      "Number", "String", "Token"};
