// Reports of a net's structure and relations: a node's table in text and
// HTML, the equations of a node list, the nodes at a link distance from a
// node and a table of them by distance, and the net's nodesets.
#pragma once

class BndList_bn;
class FileStr;
class strin_hv;
class Vnet_hv;
struct Bnet_bn;
struct Bnode_bn;
struct nodeset_bn;

// The node's table as text (its state or real function table, else its
// probability table, or with `experience` its experience table).  A table
// that can't be printed leaves one line saying so in place of the partial
// text.  `flagA` and `flagB` are the printer's first and third display flags.
void ReportNodeCPT(FileStr& out, Bnode_bn& node, bool experience, bool flagA, bool flagB);
// The same as an HTML table; the sixth argument is not used.
void ReportNodeCPT_HTML(FileStr& out, Bnode_bn& node, bool experience, const char* cssClass, bool withLabels,
                        bool flag, bool wordCompatible, int nodeLabeling, int stateLabeling, const Vnet_hv* vnet);
// The equations of the nodes, sorted by name in place: compiled and printed
// again with `compiled`, else as stored; a node without one is skipped, or
// with a `noEquation` text written as its name, a blank and that text.
void ReportEquations(strin_hv& out, BndList_bn& nodes, bool compiled, const char* noEquation);
// The names of the nodes exactly |distance| links away (children for a
// positive distance, parents for a negative one, the node for 0).
void ReportRelatives(strin_hv& out, Bnode_bn& node, int distance, int count, bool horizontal, bool tabs,
                     const char* separator, const char* none);
// An HTML table with a column of related nodes for each distance from
// `from` to `to`; `number` and `flag` are not used.
void ReportRelativesTableHTML(FileStr& out, Bnode_bn& node, int from, int to, int nodeLabeling,
                              const Vnet_hv* vnet, const char* cssClass, int number, bool flag, bool rowClass);

// Orders nodesets by name.
template <class T> int CompareObjsFunc(const T& a, const T& b);
template <> int CompareObjsFunc<nodeset_bn*>(nodeset_bn* const& a, nodeset_bn* const& b);
// One nodeset, or all of the net's when `nodeset` is null: as text (the
// net's list is then sorted by name in place, and keeps that order), and as
// the rows of an HTML table of class `cssClass` (null: "table") in the
// net's order.
void ReportNodesets(strin_hv& out, Bnet_bn& net, nodeset_bn* nodeset, bool oneLine, const char* separator);
void ReportNodesetsHTML(FileStr& out, Bnet_bn& net, nodeset_bn* nodeset, const char* cssClass, bool oneRow,
                        bool rowClass);
