// Printing a node's tables as HTML tables for HTML reports (the text forms
// are tables/tableprint.h, whose element types these take).
#pragma once
#include "tables/tableprint.h"

class FileStr;
class BndList_bn;
class Vnet_hv;
struct Bnode_bn;

// Appends the table as an HTML table of CSS class `cssClass` (null:
// "table").  `header` adds a header row of state and node labels and, on
// each row, the labels of its configuration; `tight` makes the cells'
// padding smaller.  Labels follow the report labelings (testing/
// reportlabels.h) and are escaped for HTML.
void PrintMultiDimn_HTML(FileStr& out, const void* data, int type, bool own, const Bnode_bn& node,
                         const BndList_bn& list, const char* cssClass, int digits, bool header, bool tight,
                         int nodeLabeling, int stateLabeling, const Vnet_hv* vnet);
// The same over the node's parents.
void PrintMultiDimnPreds_HTML(FileStr& out, const void* data, int type, bool own, const Bnode_bn& node,
                              const char* cssClass, int digits, bool header, bool tight, int nodeLabeling,
                              int stateLabeling, const Vnet_hv* vnet);
