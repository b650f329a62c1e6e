// The text net writer.
#include "formats/netwrite.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <vector>

#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "crypto/container.h"
#include "crypto/cryptosettings.h"
#include "crypto/passwordkey.h"
#include "equations/eqncontext.h"
#include "foundation/numparse.h"
#include "foundation/wipetext.h"
#include "model/netnames.h"
#include "tables/tableprint.h"
#include "formats/netread.h"
#include "model/bnet.h"
#include "model/fieldtables.h"
#include "model/nodesets.h"
#include "model/userfields.h"
#include "tables/legal.h"
#include "tables/pottable.h"
#include "textio/FileStr.h"
#include "textio/fileutil.h"
#include "textio/stream.h"
#include "visual/vnet.h"

BNPrintControl_bn DefaultPrintBN_bn;
BNPrintControl_bn DefaultBinPrintBN_bn = {true, false, false, true, false, false, true, false, 1000, 1, true};

namespace {

bool SameText(const char* a, const char* b) {
    if (!a || !*a) return !b || !*b;
    return b && std::strcmp(a, b) == 0;
}

// The visual writer's controls: the defaults, with display information
// included without asking as the net's own controls say.
PrintControl_vn_hv VisualControl(const BNPrintControl_bn& control) {
    PrintControl_vn_hv ctl = *DefaultVnPrintControl_hv;
    ctl.include_vis = control.visual_forced;
    return ctl;
}

// The visual blocks close as the net's blocks do: for their length the
// text writer indents closing lines as the net's controls say.
struct VisualCloseIndent {
    FileStr& t;
    bool was;
    VisualCloseIndent(FileStr& text, const BNPrintControl_bn& control) : t(text), was(text.closeIndent) {
        t.closeIndent = control.brace_indent;
    }
    ~VisualCloseIndent() { t.closeIndent = was; }
};

// One level deeper, and back.
void Deeper(FileStr& t) {
    if (t.indent > StrTabs0_hv) --t.indent;
}
void Shallower(FileStr& t) {
    if (t.indent < StrTabs_hv) ++t.indent;
}

void FieldStart(FileStr& t, const char* word) {
    t < t.indent;
    t < word;
    t < " = ";
}
void FieldEnd(FileStr& t) { t < ";\n"; }

void TextField(FileStr& t, const char* word, const char* value) {
    FieldStart(t, word);
    Deeper(t);
    t.addText(value);
    Shallower(t);
    FieldEnd(t);
}

void TimeField(FileStr& t, const char* word, int64_t when) {
    FieldStart(t, word);
    t.addTime((time_t)when);
    FieldEnd(t);
}

void GFormat(FileStr& t, double x) {
    char buf[40];
    if (x == InfinityDbl_hv) t < "INFINITY";
    else if (x == NegInfinityDbl_hv) t < "-INFINITY";
    else {
        SPrintf(buf, (int)sizeof buf, "%g", x);
        t < buf;
    }
}

void NodeList(FileStr& t, const BndList_bn& list) {
    t < "(";
    for (int i = 0; i < list.num(); ++i) {
        if (i) t < ", ";
        t < (list[i] ? list[i]->getName() : "");
    }
    t < ")";
}

// A list of texts or names; one empty entry is written as "".
void NamesList(FileStr& t, char* const* names, int n, bool quoted) {
    if (n == 1 && (!names[0] || !names[0][0])) {
        t < "(\"\")";
        return;
    }
    if (quoted) t.addTextList(names, n);
    else t.addStringList(names, n);
}

int NumLevels(const Varbl_bn& v) {
    if (v.discrete == DISCRETE_VAR) return v.numstates;
    return v.numstates > 0 ? v.numstates + 1 : 2;
}

// Prints a table field, keeping the file whole when the table cannot be
// printed: the field's partial text is dropped and the report reworded.
template <class F>
void TableField(FileStr& t, const Bnode_bn& node, const char* word, F&& print) {
    const int mark = t.num();
    try {
        FieldStart(t, word);
        print();
        FieldEnd(t);
    } catch (rept_hv* r) {
        t.endText = t.start + mark;
        if (r && r->isInCategory(OUT_OF_MEMORY_COND))
            newerr_hv(-3815, "table of node '%s' is too large to save", node.getName());
        else
            newerr_hv(-3815, "for node '%s': %s", node.getName(), r && r->mesg ? r->mesg : "");
    }
}

// The inherit list of a node as written: its entries that are still nodes
// or define nodes of its net (a node deleted since is left out unread).
// An inherit list may name only nodes read before it, and define nodes are
// written before every ordinary node, each kind in its list's order: a
// define node's list keeps only define nodes, an ordinary node's only
// define nodes and the nodes before it (one read in a later pass of the
// reader stands after it), and what a node took from an entry left out it
// writes itself.
std::vector<const Bnode_bn*> InheritSources(const Bnode_bn& node) {
    std::vector<const Bnode_bn*> out;
    const Bnet_bn* net = node.net;
    if (!net) return out;
    int own = -2;   // the node's place in the net's list, found when needed
    for (const Bnode_bn* from : node.inherits) {
        if (!from || from == &node) continue;
        if (net->definenodes.indexOf(from) >= 0) {
            out.push_back(from);
        } else if (!node.isdef) {
            const int at = net->nodes.indexOf(from);
            if (at < 0) continue;
            if (own == -2) own = net->nodes.indexOf(&node);
            if (at < own) out.push_back(from);
        }
    }
    return out;
}

// The define nodes whose inheritance has been searched for one field without
// finding it, each with the least depth it was searched from.
using SearchedSources = std::unordered_map<const Bnode_bn*, int>;

// The first node of an inherit list that has the field set, directly or by
// its own inheritance; an ordinary node, and a define node made without
// field statuses, count as having every field set.  Null when none has.
// Define nodes that inherit from the same ones meet again and again down
// the lists; one already searched from as deep or deeper is passed over, so
// a few lines of such nodes cannot make the search take exponential time.
bool DefineWritesField(const Bnode_bn& d, int field);

const Bnode_bn* FieldSource(const std::vector<const Bnode_bn*>& list, int field, int depth,
                            SearchedSources& searched) {
    for (const Bnode_bn* from : list) {
        if (!from->isdef || !from->fields) return from;
        const int s = from->fields[field];
        // What the define node writes, the file read back gives it as set.
        if (s >= READ_FIELD || DefineWritesField(*from, field)) return from;
        if (s == UNSET_FIELD && depth < 32) {
            const auto before = searched.find(from);
            if (before != searched.end() && before->second <= depth) continue;
            if (const Bnode_bn* deeper = FieldSource(InheritSources(*from), field, depth + 1, searched)) return deeper;
            searched[from] = depth;
        }
    }
    return nullptr;
}

// Whether a define node read from a file writes a field whose status is not
// set: its variable's kind (always), its discreteness (always), its state
// count (when nothing else gives it), and any other field that no longer
// holds the empty node's value.
bool DefineWritesField(const Bnode_bn& d, int field) {
    if (d.fields[field] >= READ_FIELD) return true;
    if (field == 1 || field == 9) return true;
    if (field == 3)
        return !(HoldsStateNames(d.var.statenames, d.var.numstates) && d.var.numstates > 0) &&
               !(d.var.statetitles && d.var.numstates > 0) &&
               !d.var.levels && (d.var.discrete == DISCRETE_VAR || d.var.numstates != 0);
    return d.fields[field] <= DEFERRED_FIELD && EmptyNode_bn && !equal_bnodefield[field](d, *EmptyNode_bn);
}

}  // namespace

static void PrintDelayFields(FileStr& t, const Bnode_bn& node, bool delays, bool persist);

// A likelihood or belief vector: "(" the numbers ", "-joined ")", each read
// back as the same float; an undefined entry as "@undef", which the reader
// takes.
static void ExactFloatsList(FileStr& t, const float* values, int n) {
    t.addch('(');
    for (int i = 0; values && i < n; ++i) {
        if (i) t.add(", ", 2);
        const float v = values[i];
        char buf[40];
        if (IsPosInfinity_hv(v)) t.add("INFINITY");
        else if (IsNegInfinity_hv(v)) t.add("-INFINITY");
        else if (v == UndefFloat_hv || std::isnan(v)) t.add("@undef");
        else if (v == ImpossFloat_hv) t.add("@imposs");
        else t.add(ExactFloatText(buf, (int)sizeof buf, v, 7));
    }
    t.addch(')');
}

void PrintNodeToString(FileStr& t, Bnode_bn& node, const BNPrintControl_bn& control) {
    Reln_bn& rel = node.rel;
    Varbl_bn& var = node.var;
    const Bnode_bn* empty = EmptyNode_bn;
    // Counts are written as the probabilities they stand for, their totals
    // as experience, and a scaled CPT as its true values: worked out on
    // copies, so that writing leaves the node's tables as they are.
    const NormalizedView written(rel, true);
    t < t.indent;
    if (node.isdef) t < "define ";
    t < (node.kind == DISCONNECTED_NODE ? "param" : "node");
    t < " ";
    t < node.getName();
    // A field is left out when the inherit list would give it the same value.
    const std::vector<const Bnode_bn*> sources =
        control.inherit_aware ? InheritSources(node) : std::vector<const Bnode_bn*>();
    auto keep = [&](int field) {
        // A define node read from a file writes no field that the file did
        // not give it and that still holds the empty node's value: written,
        // it would be read back as set, and the nodes inheriting from it
        // would then leave out what they wrote the time before.  (Its
        // variable's kind and state count are always written, as the reader
        // gives a define node without them values of its own.)
        if (node.isdef && node.fields && field != 1 && field != 3 && field != 9 &&
            node.fields[field] <= DEFERRED_FIELD && empty && equal_bnodefield[field](node, *empty))
            return false;
        if (sources.empty()) return true;
        SearchedSources searched;
        const Bnode_bn* from = FieldSource(sources, field, 0, searched);
        // The reader stops at the first source that has the field: one
        // whose shape does not take it gives the node nothing.
        return !from || !InheritShapeFits(node, *from, field) || !equal_bnodefield[field](node, *from);
    };
    if (!sources.empty()) {
        t < " (";
        for (size_t i = 0; i < sources.size(); ++i) {
            if (i) t < ", ";
            t < sources[i]->getName();
        }
        t < ")";
    }
    t < " {\n";
    Deeper(t);
    const bool discrete = var.discrete == DISCRETE_VAR;
    if (keep(1)) {
        FieldStart(t, "discrete");
        // A discreteness never settled (a define node's, given no statement)
        // is written by its word, which reads back as the same: "FALSE"
        // would make it continuous.
        t < (discrete ? "TRUE" : var.discrete == UNKNOWN_DISCRETENESS ? Discrete_Strs_bn[0] : "FALSE");
        FieldEnd(t);
    }
    if (keep(2) && var.measure != (empty ? empty->var.measure : UNKNOWN_MEASURE) &&
        !(var.discrete == CONTINUOUS_VAR && var.measure == ORDINAL_MEASURE)) {
        FieldStart(t, "measure");
        t < MeasureText_bn(var.measure);
        FieldEnd(t);
    }
    // States whose names are all missing are unnamed: their count is written.
    const bool names = HoldsStateNames(var.statenames, var.numstates) && var.numstates > 0;
    const bool titles = var.statetitles && var.numstates > 0;
    if (keep(3) && !names && !titles && !var.levels && (discrete || var.numstates != 0)) {
        FieldStart(t, "numstates");
        t.add(var.numstates);
        FieldEnd(t);
    }
    if (names && keep(4)) {
        FieldStart(t, "states");
        Deeper(t);
        NamesList(t, var.statenames, var.numstates, false);
        Shallower(t);
        FieldEnd(t);
    }
    if (titles && keep(5)) {
        FieldStart(t, "statetitles");
        Deeper(t);
        NamesList(t, var.statetitles, var.numstates, true);
        Shallower(t);
        FieldEnd(t);
    }
    if (var.statecomments && var.numstates > 0 && keep(6)) {
        FieldStart(t, "StateComments");
        Deeper(t);
        NamesList(t, var.statecomments, var.numstates, true);
        Shallower(t);
        FieldEnd(t);
    }
    if (var.levels && keep(7)) {
        FieldStart(t, "levels");
        Deeper(t);
        t.addDoublesList(var.levels, NumLevels(var), "%.15g");
        Shallower(t);
        FieldEnd(t);
    }
    const char* units = var.getUnitsString();
    if (units && units[0] && keep(8)) {
        FieldStart(t, "units");
        t < "\"";
        t < units;
        t < "\"";
        FieldEnd(t);
    }
    if (keep(9)) {
        FieldStart(t, "kind");
        t < Kind_Strs_bn[node.kind >= 0 && node.kind < 7 ? node.kind : 0];
        FieldEnd(t);
    }
    if (keep(10) && rel.chance != UNKNOWN_CHANCE && rel.chance >= 0 && rel.chance < 4) {
        FieldStart(t, "chance");
        t < Chance_Strs_bn[rel.chance];
        FieldEnd(t);
    }
    const int np = node.preds.num();
    if (rel.linknames && np > 0 && keep(12)) {
        FieldStart(t, "inputs");
        Deeper(t);
        NamesList(t, rel.linknames, np, false);
        Shallower(t);
        FieldEnd(t);
    }
    if ((node.kind != DISCONNECTED_NODE || np > 0) && keep(11)) {
        FieldStart(t, "parents");
        NodeList(t, node.preds);
        FieldEnd(t);
    }
    const bool keepFunc = keep(13);
    if (keepFunc && rel.determin && (!rel.determinv || discrete)) {
        TableField(t, node, "functable", [&] {
            t < "\n";
            Deeper(t);
            PrintMultiDimnPreds(t, rel.determin, TABLE_INT32, false, node, 10, control.table_comments, true, false,
                                control.compact_numbers);
            Shallower(t);
        });
    } else if (keepFunc && rel.determinv) {
        // Utilities of exactly 1e-32 are written as impossible.
        const int n = rel.numConfigs();
        float* copy = new float[(size_t)(n > 0 ? n : 1)];
        for (int i = 0; i < n; ++i) copy[i] = rel.determinv[i] == 1e-32f ? ImpossFloat_hv : rel.determinv[i];
        // A table of entries that are all escapes would read back as a
        // table of states; its first impossible entry is written as the
        // number it stands for, which makes the table one of values.
        int firstImposs = -1;
        bool anyNumber = false;
        for (int i = 0; i < n && !anyNumber; ++i) {
            if (copy[i] == ImpossFloat_hv) {
                if (firstImposs < 0) firstImposs = i;
            } else if (copy[i] != UndefFloat_hv && !std::isnan(copy[i])) {
                anyNumber = true;
            }
        }
        if (!anyNumber && firstImposs >= 0) copy[firstImposs] = 1e-32f;
        TableField(t, node, "functable", [&] {
            t < "\n";
            Deeper(t);
            PrintMultiDimnPreds(t, copy, TABLE_FLOAT, false, node, 7, control.table_comments, true, false,
                                control.compact_numbers);
            Shallower(t);
        });
        delete[] copy;
    }
    if (rel.hasCPT() && !rel.determin && keep(14)) {
        const PotTable_bn& p = *written.probs();
        TableField(t, node, "probs", [&] {
            t < "\n";
            Deeper(t);
            PrintMultiDimnPreds(t, p.data, TABLE_FLOAT, true, node, 7, control.table_comments, true, false,
                                control.compact_numbers);
            Shallower(t);
        });
    }
    const float* numcases = written.numcases();
    if (numcases && keep(15)) {
        const int n = rel.numConfigs();
        bool same = n > 0 && numcases[0] >= MinRealFloat_hv;
        for (int i = 1; same && i < n; ++i) same = numcases[i] == numcases[0];
        if (same) {
            FieldStart(t, "numcases");
            GFormat(t, numcases[0]);
            FieldEnd(t);
        } else if (n > 0) {
            TableField(t, node, "numcases", [&] {
                t < "\n";
                Deeper(t);
                PrintMultiDimnPreds(t, numcases, TABLE_FLOAT, false, node, 7, control.table_comments, true, false,
                                    control.compact_numbers);
                Shallower(t);
            });
        }
    }
    if (rel.ExperBase != UndefDbl_hv && keep(16)) {
        FieldStart(t, "ExperBase");
        GFormat(t, rel.ExperBase);
        FieldEnd(t);
    }
    if (rel.eqntext && rel.eqntext[0] && keep(17)) TextField(t, "equation", rel.eqntext);
    if (rel.EqnDirty != (empty ? empty->rel.EqnDirty : 0) && keep(18)) {
        FieldStart(t, "EqnDirty");
        t < (rel.EqnDirty ? "TRUE" : "FALSE");
        FieldEnd(t);
    }
    PrintDelayFields(t, node, keep(19), keep(20));
    Bnet_bn* net = node.getNetOrOrigin();
    const int dims = net ? net->numdimensions : 0;
    if (node.position && dims > 0 && keep(21)) {
        FieldStart(t, "position");
        t.addDoublesList(node.position, dims, "%.15g");
        FieldEnd(t);
    }
    const Docn_hv& d = node.docn;
    if (d.title && d.title[0] && keep(22)) TextField(t, "title", d.title);
    if (d.comment && d.comment[0] && keep(23)) TextField(t, "comment", d.comment);
    if (d.author && d.author[0] && keep(24)) TextField(t, "author", d.author);
    if (d.whochanged && d.whochanged[0] && keep(25)) TextField(t, "whochanged", d.whochanged);
    if (d.whenchanged != (empty ? empty->docn.whenchanged : 0) && keep(26)) TimeField(t, "whenchanged", d.whenchanged);
    const Valu2_bn& f = node.finding;
    if (!f.isValuU()) {
        if (f.state >= 0 && f.state < var.numstates && keep(27)) {
            FieldStart(t, "evidence");
            var.printmStateName(f.state, t);
            FieldEnd(t);
        }
        if (f.real != UndefDbl_hv && keep(28)) {
            FieldStart(t, "value");
            GFormat(t, f.real);
            FieldEnd(t);
        }
        if (f.hasLikeli() && var.numstates > 0 && keep(29)) {
            FieldStart(t, "likelihood");
            ExactFloatsList(t, f.likeli, var.numstates);
            FieldEnd(t);
        }
    }
    if (node.beliefs && node.beliefsValid && net && !net->mpeMode && var.numstates > 0 &&
        node.kind != DECISION_NODE && keep(31)) {
        FieldStart(t, "belief");
        ExactFloatsList(t, node.beliefs, var.numstates);
        FieldEnd(t);
    }
    node.userFields.printToString(t);
    {
        VisualCloseIndent closing(t, control);
        PrintVnodeBlocks(node, t, VisualControl(control));
    }
    Shallower(t);
    t < t.indent;
    if (control.brace_indent) t < "\t";
    t < "};\n";
}

void PrintNetToString(FileStr& t, Bnet_bn& net, const BNPrintControl_bn& control) {
    const Bnet_bn* empty = EmptyNet_bn;
    t < t.indent;
    t < "bnet ";
    t < net.name;
    t < " {\n";
    if (control.indent_net_fields) Deeper(t);
    if (!empty || net.numdimensions != empty->numdimensions) {
        FieldStart(t, "numdimensions");
        t.add(net.numdimensions);
        FieldEnd(t);
    }
    if (!empty || net.autocompile != empty->autocompile) {
        FieldStart(t, "AutoCompile");
        t < (net.autocompile ? "TRUE" : "FALSE");
        FieldEnd(t);
    }
    FieldStart(t, "autoupdate");
    t < (net.autoupdate ? "TRUE" : "FALSE");
    FieldEnd(t);
    const Docn_hv& d = net.docn;
    if (!SameText(d.title, empty ? empty->docn.title : nullptr)) TextField(t, "title", d.title);
    if (!SameText(d.comment, empty ? empty->docn.comment : nullptr)) TextField(t, "comment", d.comment);
    if (!SameText(d.author, empty ? empty->docn.author : nullptr)) TextField(t, "author", d.author);
    if (!SameText(d.whochanged, empty ? empty->docn.whochanged : nullptr)) TextField(t, "whochanged", d.whochanged);
    if (d.whenchanged != (empty ? empty->docn.whenchanged : 0)) TimeField(t, "whenchanged", d.whenchanged);
    if (net.vnets.num() > 0) {
        VisualCloseIndent closing(t, control);
        StartPrintingVnet(net.vnets, t, VisualControl(control));
    }
    net.userFields.printToString(t);
    if (control.inherit_aware || control.define_nodes)
        for (Bnode_bn* nd : net.definenodes) {
            t < "\n";
            PrintNodeToString(t, *nd, control);
        }
    for (Bnode_bn* nd : net.nodes) {
        t < "\n";
        PrintNodeToString(t, *nd, control);
    }
    for (const nodeset_bn* ns : net.nodesets) {
        if (!ns || !ns->installed) continue;
        t < t.indent;
        t < "NodeSet ";
        t < ns->getName();
        t < " {Nodes = ";
        NodeList(t, ns->members);
        t < ";};\n";
    }
    if (!net.elimOrder.isUndef()) {
        FieldStart(t, "ElimOrder");
        Deeper(t);
        NodeList(t, net.elimOrder);
        Shallower(t);
        FieldEnd(t);
    }
    if (control.indent_net_fields) Shallower(t);
    t < t.indent;
    if (control.indent_net_fields && control.brace_indent) t < "\t";
    t < "};\n";
    if (net.vnets.num() > 0) {
        VisualCloseIndent closing(t, control);
        EndPrintingVnet(net.vnets, t, VisualControl(control));
    }
}

void CreateNetFile(FileStr& t, Bnet_bn& net, const BNPrintControl_bn& control) {
    t < "// ~->[DNET-";
    t.add(control.format_version);
    t < "]->~\n\n";
    StampFile(t, net.env, true, "File created");
    PrintNetToString(t, net, control);
}

namespace {

// The one-line sentence of a binary net file's comment line.
const char BinaryNetComment[] =
    "Jovira net file, compressed; only a strong password protects it (without one it is only sealed against "
    "damage); save it as .dne for the readable text form";

// The container of a binary net file: three plain header lines (stamp,
// comment, encryption digit) and a NUL, then the net text compressed and
// encrypted under the stream's key, or the net's own password when the
// stream has none (a net read from an encrypted file keeps that file's key,
// and is never saved unencrypted by leaving the stream without one); the
// built-in key text when neither has a key.  `out` gets a block of the
// library allocator.
rept_hv* MakeBinaryNet(Bnet_bn& net, FileSpec_hv& stream, const FileStr& text, unsigned char** out, int* outLen) {
    const PasswordKey* key = stream.key ? stream.key : net.password;
    const bool strong = key && key->strong;
    strin_hv header;
    header.add("// stamp = \"");
    StampFile(header, net.env, false, "File created");
    header.add("\";\r\n// comment = \"");
    header.add(BinaryNetComment);
    header.add("\";\r\n// encrypt = ");
    header.add(!key ? "0" : strong ? "2" : "1");
    header.add(";\r\n");
    const int headerLen = header.num();
    header.getCStr();   // the NUL the text part counts
    const char* name = net.name;
    if (text.num() <= 0 || text.num() > 0x7FFFFFFF - 4096)
        return newerr_mem_hv(-2611, (double)text.num(), "for output buffer to save net '%s'", name);
    const long long size = GetDestBufSizeToCreateHalbin(text.num(), headerLen + 1);
    unsigned char* block = size <= 0x7FFFFFFF ? static_cast<unsigned char*>(xmallocf_hv(size)) : nullptr;
    if (!block) return newerr_mem_hv(-2611, (double)size, "for output buffer to save net '%s'", name);
    int n = (int)size;
    unsigned char material[KEY_MATERIAL_BYTES];
    const int materialLen = PrepareKeyMaterial(key, material, CryptoSettings().builtinKeyText);
    const time_t now = StampClock_bn ? StampClock_bn() : (time_t)-1;
    const int r = Compress_And_Encrypt_Halbin_File_Strong(
        "JOVA=1", strong, reinterpret_cast<const unsigned char*>(header.data()), headerLen + 1,
        reinterpret_cast<const unsigned char*>(text.start), text.num(), material, materialLen, &block, &n,
        now == (time_t)-1 ? 0 : (long long)now);
    WipeErase(material, sizeof material);
    if (r != 0) {
        WipeErase(block, size);
        xfree_hv(block);
        if (r == -1) return newerr_hv(-2612, "file compression problem, insufficient space in output buffer");
        if (r == -3)
            return newerr_hv(-5929, "the operating system gave no random bytes for the salt, so net '%s' was not saved",
                             name);
        return newerr_hv(-2613, "file compression problem, insufficient memory to perform compression");
    }
    if (key && !strong)
        newwarn_hv(-5927,
                   "net '%s' is saved with a password that is not strong, which only hides it from casual reading; "
                   "only a strong password protects a file",
                   name);
    *out = block;
    *outLen = n;
    return Okay_rept_hv;
}

}  // namespace

rept_hv* PrintNetFile(Bnet_bn& net, FileSpec_hv& stream, bool visual) {
    const bool binary = stream.isEncryptableFormat();
    BNPrintControl_bn control = binary ? DefaultBinPrintBN_bn : DefaultPrintBN_bn;
    control.visual_forced = visual;
    FileStr text(0, control.line_width);
    text.closeIndent = control.brace_indent;
    // The net's text and the container are wiped before they are freed: the
    // text is what the container protects, and so are the smaller copies it
    // leaves behind while it grows.
    WipingText_hv wipeText(text, binary);
    unsigned char* container = nullptr;
    int containerLen = 0;
    struct FreeContainer {
        unsigned char*& p;
        int& n;
        ~FreeContainer() {
            if (p) {
                WipeErase(p, n);
                xfree_hv(p);
            }
        }
    } freeContainer{container, containerLen};
    CreateNetFile(text, net, control);
    // What is written: the text, or the container made from it.
    const char* bytes = text.start;
    int64_t count = text.num();
    if (binary) {
        rept_hv* r = MakeBinaryNet(net, stream, text, &container, &containerLen);
        if (r != Okay_rept_hv && r->severity >= ERROR_ERR) return r;
        bytes = reinterpret_cast<const char*>(container);
        count = containerLen;
    }
    if (stream.inMemory) {
        stream.open("w", nullptr);
        stream.buffer.clear();
        stream.write(bytes, count);
        return Okay_rept_hv;
    }
    const bool fdStream = stream.fd >= 0;
    try {
        stream.open("w", nullptr);
    } catch (rept_hv* r) {
        if (fdStream)
            return newerr_hv(-2407, "couldn't re-open file # %d (%s) for writing", stream.fd,
                             stream.path ? stream.path : "");
        return r;
    }
    bool ok = true;
    PipeSignalGuard_hv noSignal;   // a reader that left fails the write
    try {
        stream.write(bytes, count);
        if (stream.file && fflush(stream.file) != 0) ok = false;
        if (ok) stream.close();
    } catch (rept_hv*) {
        ok = false;
    }
    if (!ok) {
        stream.discard();
        return newerr_hv(-2470, "error writing to file '%s' (is drive full or write protected?)",
                         stream.path ? stream.path : "");
    }
    return Okay_rept_hv;
}

// The `delays` and `persist` statements of a node of a net with delay
// dimensions: each expression as its text in the net's equation context.
// A missing delay is written as 0 and a missing persistence as INFINITY
// (what each means); a delay known only as a number is written as it.
static void PrintDelayFields(FileStr& t, const Bnode_bn& node, bool delays, bool persist) {
    const Bnet_bn* net = node.getNetOrOrigin();
    const int dims = net ? net->numdimensions : 0;
    if (dims <= 0) return;
    auto entry = [&](exprn_hv* const* eqns, const double* values, int i, const char* none) {
        if (eqns && eqns[i]) {
            char* text = ToNewString(eqns[i], net->eqncontext);
            t < (text && text[0] ? text : none);
            delete[] text;
        } else if (values && values[i] != UndefDbl_hv && !(values[i] != values[i])) {
            if (values[i] >= InfinityDbl_hv) t < "INFINITY";
            else GFormat(t, values[i]);
        } else {
            t < none;
        }
    };
    const int np = node.preds.num();
    if (delays && np > 0 && (node.delayeqns || node.delays)) {
        FieldStart(t, "delays");
        t < "(";
        Deeper(t);
        for (int p = 0; p < np; ++p) {
            if (p) t < ",";
            t < "\n";
            t < t.indent;
            t < "(";
            for (int d = 0; d < dims; ++d) {
                if (d) t < ", ";
                entry(node.delayeqns, node.delays, p * dims + d, "0");
            }
            t < ")";
        }
        Shallower(t);
        t < ")";
        FieldEnd(t);
    }
    // Only a persistence the node states is written: the values worked out
    // from ancestors and cycles are found again when the net is read.
    if (persist && node.persisteqns) {
        FieldStart(t, "persist");
        t < "(";
        for (int d = 0; d < dims; ++d) {
            if (d) t < ", ";
            entry(node.persisteqns, node.persist, d, "INFINITY");
        }
        t < ")";
        FieldEnd(t);
    }
}
