// Printing nets as text, and the net text parser's tables.
#pragma once

// Texts of the node kinds, indexed by NodeKindEN (0 unknown to 6 adversary).
extern const char* NodeKindTexts_bn[7];

// Start-up hooks: the default print controls and node-kind texts; the
// punctuation classes and field-reader tables of the net parser.
void InitPrintBN_hv();
void InitBNParse_hv(bool start);
