// Reports of inference results: the beliefs and expected utilities of one
// node, a decision's best choice, summary values of a node's distribution
// (expected value, deviation, median, percentile, credible interval), the
// belief table of a node list in text and HTML, the entropy table, and the
// placeholder for a drawing.  Each appends to a text the caller owns; the
// list writers sort the caller's list in place and stop after a node at
// which a new error appears.
#pragma once

class BndList_bn;
class FileStr;
class strin_hv;
class Vnet_hv;
struct Bnet_bn;
struct Bnode_bn;

// One belief per state, `separator` between (null: two blanks); "?" for a
// decision node or beliefs that could not be brought up to date.
void ReportBeliefs(strin_hv& out, Bnode_bn& node, const char* separator);
void ReportBelief(strin_hv& out, Bnode_bn& node, int state);
// Expected utilities per state of a decision node ("?" for other nodes).
void ReportExpectedUtilities(strin_hv& out, Bnode_bn& node, const char* separator);
void ReportExpectedUtility(strin_hv& out, Bnode_bn& node, int state);
// The label of the decision state of largest expected utility (the first
// of equal ones); "?" when a utility is undefined or they are not valid.
void ReportBestChoice(FileStr& out, Bnode_bn& node, int stateLabeling, const Vnet_hv* vnet);
// Summary values from the node's known value or its current beliefs
// (beliefs are not updated: out of date gives "?").  A level or fraction
// equal to the bad-value marker writes nothing.
void ReportExpectedValue(strin_hv& out, Bnode_bn& node, bool withDeviation);
void ReportStandardDeviation(strin_hv& out, Bnode_bn& node, bool asVariance);
void ReportMedianValue(strin_hv& out, Bnode_bn& node, bool withWidth);
void ReportPercentileValue(strin_hv& out, Bnode_bn& node, double fraction);
// The central interval of probability `level`: low end, the first six
// characters of `separator` (not null), high end.
void ReportCredibleInterval(strin_hv& out, Bnode_bn& node, double level, const char* separator);
void ReportCredibleWidth(strin_hv& out, Bnode_bn& node, double level);
void ReportMedianAndInterval(strin_hv& out, Bnode_bn& node, double level, bool withBounds, bool withConfidence);
// Table of the beliefs (or with `utilities` the expected utilities of the
// decision nodes) as the nodes hold them, without updating.  With
// `spreadsheetLinks` each cell is a link formula to the net file's value.
void ReportBeliefsTable(strin_hv& out, BndList_bn& nodes, bool utilities, bool withLabels, bool horizontal,
                        bool spreadsheetLinks, bool tabs, const Vnet_hv* vnet);
// The same as an HTML table of class `cssClass` (null: "table"); beliefs
// are brought up to date first.
void ReportBeliefsTableHTML(FileStr& out, BndList_bn& nodes, bool utilities, int nodeLabeling, int stateLabeling,
                            const Vnet_hv* vnet, const char* cssClass);
// The entropy of each nature node whose beliefs are up to date, and their
// sum.  Only `withLabels` of the flags changes the output.
void ReportEntropyTable(strin_hv& out, BndList_bn& nodes, bool flag1, bool withLabels, bool flag3, bool flag4,
                        bool flag5, const Vnet_hv* vnet);
// Appends "This version does not have drawing capability\n".
void ReportNetGraphic(strin_hv& out, Bnet_bn& net, bool svg, const Vnet_hv* vnet, const char* cssClass);
