// Labels of nodes, states and links in text and HTML reports.
//
// Least form until the report writers land: the labelings 1 (name),
// 2 (title) and 3 (name, else title) are as the reports will have them;
// every other labeling takes the node label of the visual net stand-in and
// the variable's state label.  In an HTML text (FileStr mode 2) texts from
// users go through the escaping append.
#pragma once

class FileStr;
class Vnet_hv;
struct Bnode_bn;

// The labelings a report may ask for.
enum ReportLabelingEN { REPORT_LABEL_DEFAULT = 0, REPORT_LABEL_NAME = 1, REPORT_LABEL_TITLE = 2,
                        REPORT_LABEL_NAME_TITLE = 3, REPORT_LABEL_TITLE_NAME = 4 };

// Appends the node's label by `labeling`.
FileStr& ReportNodeLabel(FileStr& out, const Bnode_bn& node, int labeling, const Vnet_hv* vnet);
// Appends the label of one state; "err_cont" for a node without states and
// "err_oor" for a state out of range.
FileStr& ReportStateLabel(FileStr& out, const Bnode_bn& node, int state, int labeling, const Vnet_hv* vnet);
// Appends the label of the node's input link `index` (a parent index): its
// input name, else "Arg" and the index for a missing or placeholder parent,
// else the parent's label.  A null node gives "Arg" and the index.
FileStr& ReportLinkLabel(FileStr& out, int index, const Bnode_bn* node, int labeling, const Vnet_hv* vnet);
