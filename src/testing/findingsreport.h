// Reports of the findings entered on the nodes of a list: a text listing
// (one node a line, or labels and values in two aligned lines), a one-line
// list, and an HTML table.  Each sorts the caller's list in place (by label
// with labels, else by name) and writes nothing for an empty list.  A
// `missing` text lists every node, writing it for nodes without a finding;
// null lists only the nodes that have one.
#pragma once

class BndList_bn;
class FileStr;
class strin_hv;
class Vnet_hv;

// `none` is written when no node was listed.
void ReportFindings(strin_hv& out, BndList_bn& nodes, bool withLabels, bool horizontal, const char* missing,
                    bool tabs, const char* none, const Vnet_hv* vnet);
// Items joined by `separator` (null: ", "), label and value by `equals`
// (null: " = "); no new-line.
void ReportFindingsList(strin_hv& out, BndList_bn& nodes, bool withLabels, const char* missing,
                        const char* separator, const char* equals, const Vnet_hv* vnet);
// An HTML table of class `cssClass` (null: "table"); values are escaped.  A
// missing text of one blank becomes "&nbsp;".  The state labeling is not used.
void ReportFindingsHTML(FileStr& out, BndList_bn& nodes, const char* cssClass, bool withLabels, bool horizontal,
                        const char* missing, int nodeLabeling, int stateLabeling, const Vnet_hv* vnet);
