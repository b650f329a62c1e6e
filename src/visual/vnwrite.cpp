// Writing the visual section of text net files: one block per visual net in
// the net block (or a "Vnet" block after it), one block per visual node in
// its node's block, with a sub-block per drawn link that is not the default
// straight one.
#include <atomic>
#include <cstring>

#include "core/errors.h"
#include "core/questions.h"
#include "model/bnode.h"
#include "textio/FileStr.h"
#include "textio/Print.h"
#include "visual/vnet.h"

namespace {

// Indexed by the display form's number, so the order is part of the file format. Entry 0 is also
// what Word falls back to.
const char* const DispFormWords[10] = {"DEFAULT", "ABSENT",    "POINT",      "SHAPE",      "LABEL",
                                       "LABELBOX", "ICON",     "BELIEFBARS", "BELIEFLINE", "BELIEFMETER"};
const char* const LabelingWords[5] = {"DEFAULT", "NAME", "TITLE", "NAMETITLE", "TITLENAME"};
const char* const JoinWords[3] = {"NONE", "BALL", "MERGE"};

const PrintControl_vn_hv DefaultControl{false, true, true};

// The answer to the question whether display information is saved: yes at
// first, then the last answer given, for the whole process.
std::atomic<int> IncludeAnswer{1};

// 9 significant digits, exponent form only beyond -3..4.
const NumFormat_hv NineDigits{9, 0, 2, false, false, false, false, 0, 0};

// A number outside 0..n-1 gives entry 0 instead of reading past the table: linkjoin 3 with
// JoinWords comes out as "NONE". The n passed must be the table's length.
const char* Word(const char* const* words, int n, int i) { return i >= 0 && i < n ? words[i] : words[0]; }

// The indent is a position in a shared run of tabs, and moving it back one makes the printed run
// one longer. At StrTabs0_hv it stays put, so blocks nested past that depth print at the same
// level.
void Deeper(FileStr& t) {
    if (t.indent > StrTabs0_hv) --t.indent;
}
void Shallower(FileStr& t) {
    if (t.indent < StrTabs_hv) ++t.indent;
}
// Each call needs a matching End once the value is written, since this leaves the line open after
// " = ".
void Start(FileStr& t, const char* word) {
    t < t.indent;
    t < word;
    t < " = ";
}
void End(FileStr& t) { t < ";\n"; }
// The closing line of a block whose contents were one level deeper: at the
// head's level, or one deeper when the writer indents closing lines.
void Close(FileStr& t) {
    Shallower(t);
    t < t.indent;
    if (t.closeIndent) t < "\t";
    t < "};\n";
}

void Number(FileStr& t, double v) {
    char buf[64];
    PrintNumber_hv(buf, v, NineDigits);
    t < buf;
}

// Six significant digits with trailing zeros dropped, so 1.5 is written as 1.5 and 2 as 2; Number
// keeps nine digits for the fields that need them.
void G(FileStr& t, double v) {
    char buf[64];
    SPrintf(buf, (int)sizeof buf, "%g", v);
    t < buf;
}

void Font(FileStr& t, const FontSpec_hv& f) {
    // The name may fill its whole array with no terminating zero, so it is copied into a buffer
    // one longer and ended there before being written as a string.
    char name[sizeof f.name + 1];
    std::memcpy(name, f.name, sizeof f.name);
    name[sizeof f.name] = 0;
    t < "font {shape= \"";
    t.add8(name);
    t < "\"; size= ";
    t.add(f.size);
    t < ";}";
}

void Bool(FileStr& t, bool b) { t < (b ? "TRUE" : "FALSE"); }

// Whether the visual net's section is saved, settled once per writing.
bool Included(Vnet_hv& vn, const PrintControl_vn_hv& ctl) {
    // A net already marked is not asked about again. One answered "no" stays unmarked, so the next
    // writing asks again.
    if (vn.saveDisplay) return true;
    if (ctl.include_vis) {
        vn.saveDisplay = true;
        return true;
    }
    // The last answer is shared by all nets of the process: it goes into this question, and the
    // new answer replaces it for the next one.
    bool3 answer = (bool3)IncludeAnswer.load();
    const bool yes = AskYesOrNo_hv(-9063, 0, answer, nullptr,
                                   "Do you want to include the display information when saving this net?");
    IncludeAnswer.store(yes ? 1 : 0);
    vn.saveDisplay = yes;
    return yes;
}

// The block's head is written only when the first field turns up, so a link with nothing to say
// leaves no empty block. Links are numbered from 1 in the file: i = 0 gives "link 1 {".
void PrintLink(const Vnode_hv& child, int i, FileStr& t, const PrintControl_vn_hv& ctl) {
    const VnLink_hv& link = child.links[i];
    if (!link.exists()) return;
    bool head = false;
    // Comes before every field's value. The first call opens the block and goes one level deeper;
    // head remembers this so that the block is closed, and the level restored, exactly when it was
    // opened.
    auto field = [&](const char* word) {
        if (!head) {
            t < t.indent;
            t < "link ";
            t.add(i + 1);
            t < " {\n";
            Deeper(t);
            head = true;
        }
        Start(t, word);
    };
    if (link.hasLabel && child.getLinkName(i)) {
        field("labelposn");
        t.addRect(link.labelRect);
        End(t);
    }
    if (link.shareseg != 0 || ctl.print_defaults) {
        field("sharedsegments");
        t.add(link.shareseg);
        End(t);
    }
    if (ctl.print_defaults || !child.hasLinkDefaultPath(i)) {
        field("path");
        t < "(";
        for (int k = 0; k < link.path.num(); ++k) {
            if (k) t < ", ";
            t.addCoord(link.path[k]);
        }
        t < ")";
        End(t);
    }
    if (head) Close(t);
}

}  // namespace

const PrintControl_vn_hv* const DefaultVnPrintControl_hv = &DefaultControl;

const Vnet_hv& EmptyVnet_hv() {
    // Built once and kept for the process.  A field the writer leaves out
    // at its default must read back as that default: no default display
    // form and no link strengths shown, as the writer takes them.
    static const Vnet_hv* const empty = [] {
        Vnet_hv* vn = new Vnet_hv(nullptr, NewStrCopy_hv("Empty"));
        vn->dispForm = DEFAULT_NODEDISP;
        vn->showLinkStrengths = 0;
        return vn;
    }();
    return *empty;
}

// The whole style goes on one line, so neither the indentation nor Close is involved.
void PrintNodesetStyle(const NodesetStyle& st, FileStr& t) {
    char name[sizeof st.name + 1];
    std::memcpy(name, st.name, sizeof st.name);
    name[sizeof st.name] = 0;
    t < t.indent;
    t < "NodeSet ";
    t.add8(name);
    t < " {";
    if (st.builtin) t < "BuiltIn = 1; ";
    if (st.color[3] < 2) t < "Disabled = 1; ";
    char hex[16];
    // The first three components are packed as bytes, given values of 0..255: (255, 128, 0)
    // becomes 16744448, written 0x00FF8000. The fourth is not packed and shows only through the
    // Disabled field above.
    const unsigned v = (unsigned)(st.color[0] * 65536 + st.color[1] * 256 + st.color[2]);
    const char* digits = HexToAsciiArr_hv;
    // Takes the highest four bits first: the shift runs from 28 down to 0, giving eight digits
    // with leading zeros kept.
    for (int k = 0; k < 8; ++k) hex[k] = digits[(v >> (28 - 4 * k)) & 0xF];
    hex[8] = 0;
    t < "Color = 0x";
    t < hex;
    t < ";};\n";
}

void PrintPrinterSettings(const PrinterSettings_hv& ps, FileStr& t) {
    t < t.indent;
    t < "PrinterSetting A {\n";
    Deeper(t);
    Start(t, "margins");
    t.addRect(ps.margins);
    End(t);
    if (ps.landscape) {
        Start(t, "landscape");
        t < "TRUE";
        End(t);
    }
    // Zero counts as not set here and for the two fields below, and is left out.
    if (ps.PagesHorizontal != 0) {
        Start(t, "PagesHorizontal");
        G(t, ps.PagesHorizontal);
        End(t);
    }
    if (ps.PagesVertical != 0) {
        Start(t, "PagesVertical");
        G(t, ps.PagesVertical);
        End(t);
    }
    if (ps.magnify != 0) {
        Start(t, "magnify");
        G(t, ps.magnify);
        End(t);
    }
    // The closing line stands at the level of the fields.
    t < t.indent;
    t < "};\n";
    // Comes after the closing line, unlike in Close, because that line belongs at the fields'
    // level.
    Shallower(t);
}

// Writes nothing for a node whose visual net is not being saved. With inNode the block is headed
// by the visual net's name, and is skipped if that net goes at the end, where PrintVnet writes the
// node under its own name instead.
void PrintVnode(const Vnode_hv& vn, FileStr& t, bool asDefine, bool inNode, const PrintControl_vn_hv& ctl) {
    const Vnet_hv* net = vn.vnet;
    if (!net || !net->saveDisplay || (inNode && net->visatend)) return;
    t < t.indent;
    if (asDefine) t < "define ";
    if (inNode) {
        t < "visual ";
        t.add8(net->name ? net->name : "");
    } else {
        t < "node ";
        t.add8(vn.getNameReal() ? vn.getNameReal() : "");
    }
    t < " {\n";
    Deeper(t);
    Start(t, "center");
    t.addCoord(vn.centre);
    End(t);
    if (vn.size_fixed) {
        Start(t, "size");
        t.addCoord(vn.size);
        End(t);
    }
    // Form 0, the default, and numbers outside the table are left out rather than written as
    // "DEFAULT".
    if (vn.dispForm > 0 && vn.dispForm < 10) {
        Start(t, "dispform");
        t < DispFormWords[vn.dispForm];
        End(t);
    }
    if (vn.font.size != 0) {
        Start(t, "font");
        Font(t, vn.font);
        End(t);
    }
    if (vn.maxStates != -1) {
        Start(t, "MaxNumEntries");
        t.add(vn.maxStates);
        End(t);
    }
    if (vn.hidden) {
        Start(t, "hidden");
        t < "TRUE";
        End(t);
    }
    if (inNode) {
        Start(t, "height");
        t.add(vn.height);
        End(t);
    }
    // The smaller count keeps i valid both as a link and as a parent.
    const int n = std::min(vn.links.num(), vn.getNumPreds());
    for (int i = 0; i < n; ++i) PrintLink(vn, i, t, ctl);
    Close(t);
}

// Writes either the "visual" block inside the net block or the free-standing "Vnet" block, which
// also names the real net and holds the node blocks. Fields tested with "all" are left out at
// their default unless print_defaults is set.
void PrintVnet(const Vnet_hv& vn, FileStr& t, bool inNet, const PrintControl_vn_hv& ctl) {
    t < t.indent;
    t < (inNet ? "visual " : "Vnet ");
    t.add8(vn.name ? vn.name : "");
    t < " {\n";
    const bool deeper = inNet || ctl.indent_at_end;
    if (deeper) Deeper(t);
    const bool all = ctl.print_defaults;
    if (!inNet) {
        Start(t, "realnet");
        t.add8(vn.getNameReal() ? vn.getNameReal() : "");
        End(t);
    }
    // The words cross over the members: "dispform" is the forced form, "defdispform" the member
    // dispForm.
    if (vn.forcedForm != DEFAULT_NODEDISP || all) {
        Start(t, "dispform");
        t < Word(DispFormWords, 10, vn.forcedForm);
        End(t);
    }
    if (vn.dispForm != DEFAULT_NODEDISP || all) {
        Start(t, "defdispform");
        t < Word(DispFormWords, 10, vn.dispForm);
        End(t);
    }
    Start(t, "nodelabeling");
    t < Word(LabelingWords, 5, vn.labeling);
    End(t);
    Start(t, "NodeMaxNumEntries");
    t.add(vn.maxStates);
    End(t);
    Start(t, "nodefont");
    Font(t, vn.nodeFont);
    End(t);
    Start(t, "linkfont");
    Font(t, vn.linkFont);
    End(t);
    if (vn.hideLinks || all) {
        Start(t, "hidelinks");
        Bool(t, vn.hideLinks);
        End(t);
    }
    if (vn.showLinkStrengths != 0 || all) {
        Start(t, "ShowLinkStrengths");
        t.add(vn.showLinkStrengths);
        End(t);
    }
    if (vn.linkjoin != 0 || all) {
        Start(t, "linkjoin");
        t < Word(JoinWords, 3, vn.linkjoin);
        End(t);
    }
    // A left edge of -1 means no position is held, and nothing is written even when defaults are
    // asked for.
    if (vn.windowposn.left != -1) {
        Start(t, "windowposn");
        t.addRect(vn.windowposn);
        End(t);
    }
    if (!(vn.scrollposn == coord_hv(0, 0)) || all) {
        Start(t, "scrollposn");
        t.addCoord(vn.scrollposn);
        End(t);
    }
    if (vn.CommentShowing) {
        Start(t, "CommentShowing");
        t < "TRUE";
        End(t);
    }
    if (vn.CommentWindowPosn.left != -1) {
        Start(t, "CommentWindowPosn");
        t.addRect(vn.CommentWindowPosn);
        End(t);
    }
    Start(t, "resolution");
    Number(t, vn.resolution);
    End(t);
    if (vn.magnification != 1 || all) {
        Start(t, "magnification");
        G(t, vn.magnification);
        End(t);
    }
    Start(t, "drawingbounds");
    t.addCoord(coord_hv(vn.bounds.right, vn.bounds.bottom));
    End(t);
    Start(t, "showpagebreaks");
    Bool(t, vn.showpagebreaks);
    End(t);
    Start(t, "usegrid");
    Bool(t, vn.gridSnap);
    End(t);
    Start(t, "gridspace");
    t < "(";
    Number(t, vn.gridH);
    t < ", ";
    Number(t, vn.gridV);
    t < ")";
    End(t);
    for (const NodesetStyle& st : vn.nodesetStyles) PrintNodesetStyle(st, t);
    if (vn.PrinterSetting) {
        PrintPrinterSettings(*vn.PrinterSetting, t);
    } else {
        // Without settings of its own the net still gets a block, filled from a
        // default-constructed object.
        const PrinterSettings_hv defaults;
        PrintPrinterSettings(defaults, t);
    }
    if (!inNet)
        for (const Vnode_hv* node : vn.vnodes) {
            if (!node) continue;
            t < "\n";
            PrintVnode(*node, t, false, false, ctl);
        }
    if (deeper) {
        Close(t);
    } else {
        // The level was never changed here, so Close, which first steps back one, would leave the
        // indentation wrong for what follows.
        t < t.indent;
        if (t.closeIndent) t < "\t";
        t < "};\n";
    }
}

// Must run before the node blocks and EndPrintingVnet, which only read the saveDisplay that
// Included settles here.
void StartPrintingVnet(const vec_hv<Vnet_hv*>& vnets, FileStr& out, const PrintControl_vn_hv& ctl) {
    for (Vnet_hv* vn : vnets) {
        ASSERT_hv(vn);
        // Included comes first in the test so that nets written at the end have their answer
        // settled too.
        if (!Included(*vn, ctl) || vn->visatend) continue;
        out < "\n";
        PrintVnet(*vn, out, true, ctl);
    }
}

// Takes up the saved nets that StartPrintingVnet passed over, so each saved net is written by just
// one of the two.
void EndPrintingVnet(const vec_hv<Vnet_hv*>& vnets, FileStr& out, const PrintControl_vn_hv& ctl) {
    for (const Vnet_hv* vn : vnets) {
        if (!vn || !vn->saveDisplay || !vn->visatend) continue;
        out < "\n";
        PrintVnet(*vn, out, false, ctl);
    }
}

void StartPrintingVnet(const vec_hv<Vnet_hv*>& vnets, FileStr& out) { StartPrintingVnet(vnets, out, DefaultControl); }

// Writes the node's block for each visual net it appears in; PrintVnode drops those not saved or
// written at the end.
void PrintVnodeBlocks(const Bnode_bn& node, FileStr& out, const PrintControl_vn_hv& ctl) {
    for (const Vnode_hv* vn : node.vns)
        if (vn) PrintVnode(*vn, out, false, true, ctl);
}

void PrintVnodeBlocks(const Bnode_bn& node, FileStr& out) { PrintVnodeBlocks(node, out, DefaultControl); }
