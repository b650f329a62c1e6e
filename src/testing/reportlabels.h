// Labels of nodes, states and links in text and HTML reports.
//
// The labelings 1 (name), 2 (title) and 3 (name, else title) are the
// writers' own; every other labeling takes the visual net's label (the
// variable's own state label without a visual net).  In an HTML text
// (FileStr mode 2) texts from users go through the escaping append.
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
// As ReportStateLabel without error texts (nothing for a bad state);
// labeling 3 is taken as the default.
FileStr& ReportStateLabel2(FileStr& out, const Bnode_bn& node, int state, int labeling, const Vnet_hv* vnet);
// The labels of every state, `separator` (two blanks when null; UTF-16
// converted) between neighbours.
FileStr& ReportStateLabels(FileStr& out, const Bnode_bn& node, const char* separator, int labeling,
                           const Vnet_hv* vnet);
// Appends the label of the node's input link `index` (a parent index): its
// input name, else "Arg" and the index for a missing or placeholder parent,
// else the parent's label, followed for a parent linked more than once by
// '_' and the rank of the link's delay in each time dimension.  A null node
// gives "Arg" and the index.
FileStr& ReportLinkLabel(FileStr& out, int index, const Bnode_bn* node, int labeling, const Vnet_hv* vnet);

// Fills the state-label hook of the analyses' net listings (analyses/labelhooks.h).
void RegisterReportLabels_hv();
