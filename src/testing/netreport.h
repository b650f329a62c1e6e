// Reports of a whole net in a few lines: the overall summary (counts of
// nodes by kind, links, cycles, loops, separate networks, table sizes and
// findings) in text and as an HTML table, and the short items about the
// current case, the findings' probability, the expected utility, the
// junction tree and the elimination order.  Each appends to a text the
// caller owns.
#pragma once

class BndList_bn;
class FileStr;
class strin_hv;
struct Bnet_bn;

// The plain-text summary; the net's statistics are recomputed first.  The
// flag is accepted and has no effect.
void ReportOverallNet(strin_hv& out, Bnet_bn& net, bool flag);
// The summary as an HTML table of class `cssClass` (null: "table").
void ReportOverallNetHTML(FileStr& out, Bnet_bn& net, const char* cssClass, bool flag);
// The current case's file, its position when the file holds more than one
// case, and its ID number when known, then "\n"; nothing without a case.
void ReportCaseID(strin_hv& out, const Bnet_bn& net);
// The probability of the current findings ("%.5g"), or "?" on failure.
void ReportCaseProbability(strin_hv& out, Bnet_bn& net);
// The net's expected utility ("%.5g", "?", "Inf", "-Inf", or nothing for
// another special value).
void ReportCaseExpectedUtility(strin_hv& out, Bnet_bn& net);
// The junction tree and its size, or "Uncompiled Net".
void ReportJuncTree(strin_hv& out, Bnet_bn& net, bool withFindings);
// The names of the elimination order joined by `separator` (null: a
// new-line, or with `horizontal` a blank, or a tab with `tabs`); "unknown"
// when the net has none.
void ReportElimOrder(strin_hv& out, const Bnet_bn& net, bool horizontal, bool tabs, const char* separator);
// The heading of an explanation of the first listed node.
void ExplainBnet(strin_hv& out, const BndList_bn& nodes, double threshold);
