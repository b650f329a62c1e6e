// Printing nets as text, and the net text parser's tables.
#include "formats/netprint.h"

const char* NodeKindTexts_bn[7] = {};

void InitPrintBN_hv() {
    static const char* const texts[7] = {"UNKNOWN_KIND", "NATURE",  "CONSTANT", "DECISION",
                                         "UTILITY",      "DISCONNECTED", "ADVERSARY"};
    for (int i = 0; i < 7; ++i) NodeKindTexts_bn[i] = texts[i];
}

// The net reader's tables come with the reader.
void InitBNParse_hv(bool) {}
