// Writing nets in the text net format: the stamp and creation lines, the
// net block with its fields, and one block per node with the fields that
// differ from a new node's.
#pragma once
#include <ctime>
#include "textio/filestamp.h"

class FileStr;
class strin_hv;
struct rept_hv;
struct Bnet_bn;
struct Bnode_bn;
struct Enviro_hv;
struct FileSpec_hv;

// How a net is written.
struct BNPrintControl_bn {
    bool inherit_aware = true;      // leave out inherited fields; write define nodes
    bool define_nodes = false;      // write define nodes
    bool table_comments = true;     // tables with a header and row comments
    bool compact_numbers = false;   // "," between table numbers, no leading 0
    bool flag5 = false;             // (read by other writers)
    bool flag6 = true;
    bool brace_indent = true;       // a block's "};" one level deeper than its header
    bool indent_net_fields = false; // the net's own statements one level deeper
    int line_width = 100;           // where quoted texts are broken
    int format_version = 1;         // written in the stamp line
    bool visual_forced = true;      // write display information without asking
};

// The controls for text files and for the text inside binary files.
extern BNPrintControl_bn DefaultPrintBN_bn;
extern BNPrintControl_bn DefaultBinPrintBN_bn;

// Appends the whole file: stamp line, creation line and net block.
void CreateNetFile(FileStr& text, Bnet_bn& net, const BNPrintControl_bn& control);
// Appends the net block, and one node block.
void PrintNetToString(FileStr& text, Bnet_bn& net, const BNPrintControl_bn& control);
void PrintNodeToString(FileStr& text, Bnode_bn& node, const BNPrintControl_bn& control);
// Writes the net to the stream in the text form; the okay report (null)
// or an error report (-2407, -2470, -2250, or the binary form's refusal).
rept_hv* PrintNetFile(Bnet_bn& net, FileSpec_hv& stream, bool visual);
