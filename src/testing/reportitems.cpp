// The items of one node in a custom report: its documentation, states,
// table, equation, finding, beliefs and summary values, relatives, and the
// measures between it and another node.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "analyses/sensitivity.h"
#include "core/env.h"
#include "core/errors.h"
#include "equations/nodecompile.h"
#include "equations/nodeeqn.h"
#include "foundation/geometry.h"
#include "foundation/numparse.h"
#include "foundation/stredit.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/bnodes.h"
#include "model/nodelookup.h"
#include "model/nodesets.h"
#include "testing/beliefreport.h"
#include "testing/customreport.h"
#include "testing/reportlabels.h"
#include "testing/sensvreport.h"
#include "testing/structreport.h"
#include "textio/FileStr.h"
#include "textio/config.h"
#include "visual/vnedit.h"
#include "visual/vnet.h"

// Turns one named item about a node, with its template arguments, into report text. NodeCommand
// reads the shared arguments, picks a branch by exact item name, and lets the branch write into a
// ReportItemText piece that is finished once at the end. Measures against a second node go through
// OtherNode to find that node, and numeric arguments go through GetIntArg and GetDoubleArg, which
// write their complaint into the report itself. Those two signal failure by a sentinel, this one
// being outside the accepted 0 to 100, so callers must test for it before using the value.
const double BAD_DOUBLE_ARG = -1.0e300;

namespace {

// A missing argument counts as false, and so does any word other than "true" in any letter case;
// "yes" or "1" do not switch an option on.
bool IsTrue(const char* v) { return v && strcasecmp(v, "true") == 0; }

// Gives 1 for names, 2 for titles, and 0 both for a missing argument and for an unrecognised word,
// so a misspelt labeling falls back silently to the default.
int LabelingArg(const char* v) {
    if (!v) return 0;
    if (strcasecmp(v, "ByName") == 0) return 1;
    if (strcasecmp(v, "ByTitle") == 0) return 2;
    return 0;
}

// Accepts plain decimal digits only: no sign, no spaces, not empty. On failure *value is left
// untouched, so callers may read it only after a true result.
bool ParseIndex(const char* s, int* value) {
    if (!*s) return false;
    long long v = 0;
    for (const char* p = s; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        // Checked after each digit, so v stays far inside long long however long the text is: at
        // most 2147483647 * 10 + 9 is formed before the return.
        if (v > 2147483647) return false;
    }
    *value = (int)v;
    return true;
}

// "prefix(i)" with i an index below the count of `list`; null otherwise.
Bnode_bn* IndexedForm(const char* text, const char* prefix, const BndList_bn* list) {
    const size_t n = std::strlen(prefix);
    if (!list || std::strncmp(text, prefix, n) != 0) return nullptr;
    // The shortest valid form has one digit and the closing parenthesis after the prefix. For
    // "SelNode(12)" n is 8 and len is 11, so the two characters "12" are taken; "SelNode()" has
    // len 9 and is refused here.
    const size_t len = std::strlen(text);
    if (len < n + 2 || text[len - 1] != ')') return nullptr;
    const std::string digits(text + n, len - n - 1);
    int i;
    if (!ParseIndex(digits.c_str(), &i) || i >= list->num()) return nullptr;
    return (*list)[i];
}

// The node the argument Node denotes, or null.
Bnode_bn* OtherNode(const char* text, Bnode_bn& node, const BndList_bn* selected) {
    if (!text) return nullptr;
    Bnet_bn* net = node.getNet();
    if (!net) return nullptr;
    // The order of the attempts decides ambiguous texts: a node found by FindNodeDenoted wins,
    // then a bare number, then the SelNode and TargetNode forms.
    if (Bnode_bn* n = FindNodeDenoted(text, net)) return n;
    int i;
    if (ParseIndex(text, &i)) {
        int k = 0;
        for (Bnode_bn* n : net->nodes) {
            // Disconnected nodes do not use up an index, so the number counts from 0 over the
            // remaining nodes in net order. With nodes A, a disconnected one, and B, index 1 means
            // B.
            if (n->kind == DISCONNECTED_NODE) continue;
            if (k++ == i) return n;
        }
        // A valid number past the last counted node ends the search, since the indexed forms below
        // could not match bare digits.
        return nullptr;
    }
    if (Bnode_bn* n = IndexedForm(text, "SelNode(", selected)) return n;
    nodeset_bn* target = net->findNodesetNamed("target");
    return IndexedForm(text, "TargetNode(", target ? &target->members : nullptr);
}

const char* KindWord(int kind) {
    switch (kind) {
    case NATURE_NODE: return "NATURE";
    case DECISION_NODE: return "DECISION";
    case UTILITY_NODE: return "UTILITY";
    case CONSTANT_NODE: return "CONSTANT";
    case DISCONNECTED_NODE: return "DISCONNECTED";
    case ADVERSARY_NODE: return "ADVERSARY";
    default: return "UNKNOWN_KIND";
    }
}

void AddG(FileStr& out, double v) {
    char buf[40];
    Snprintf8_hv(buf, sizeof buf, "%g", v);
    out.add(buf);
}

// The hover part of a comment: the text between "[*" and "*]".
std::string HoverText(const char* comment) {
    if (!comment) return {};
    const char* a = std::strstr(comment, "[*");
    if (!a) return {};
    // The search for the end starts after the opening mark, so its asterisk cannot serve twice:
    // "[*]" alone has no hover part, while "[*tip*]" gives "tip".
    const char* b = std::strstr(a + 2, "*]");
    if (!b) return {};
    return std::string(a + 2, (size_t)(b - a - 2));
}

// Mutual information or variance reduction with another node.
void TwoNodeMeasure(const std::string& item, const SymbolTable_hv& args, FileStr& out, Bnode_bn& node,
                    const BndList_bn* selected) {
    // IndicatesUnknown is the text shown when there is no second node or no usable value; without
    // it the item stays empty in both cases.
    const char* unknown = args.lookup("IndicatesUnknown");
    Bnode_bn* other = OtherNode(args.lookup("Node"), node, selected);
    if (!other) {
        if (unknown) out.addText8(unknown);
        return;
    }
    const char* f = args.lookup("Fraction");
    const bool percent = f && strcasecmp(f, "percent") == 0;
    // Any Fraction value except "false" asks for the relative measure, "percent" included. A
    // missing argument gives the absolute one. With "percent", a computed 0.25 is printed as 25.
    const bool fraction = f && strcasecmp(f, "false") != 0;
    const double v = item == "MutualInfo" ? CalcMutualInfo(&node, other, fraction, nullptr)
                                          : CalcVarianceReal(&node, other, fraction, nullptr);
    // Infinite and NaN results, and those below MinRealDbl_hv, count as unknown and are never
    // printed as numbers.
    if (!std::isfinite(v) || v < MinRealDbl_hv) {
        if (unknown) out.addText8(unknown);
        return;
    }
    AddG(out, percent ? v * 100 : v);
}

rept_hv* SensitivityTable(const SymbolTable_hv& args, FileStr& out, Bnode_bn& node, bool html,
                          const Vnet_hv* vnet) {
    const char* columns = args.lookup("Columns");
    if (!columns) columns = "Variable,VarianceReduction,VarianceReduction%,MutualInfo,MutualInfo%";
    // Mutual information is computed for every node with states, even when no column asks for it;
    // a node without states gets it only on request.
    const bool mutual = node.getNumStates() > 0 || std::strstr(columns, "MutualInfo");
    const bool wantVar = std::strstr(columns, "VarianceReduction") || std::strstr(columns, "VarianceReal");
    bool variance = node.var.hasLevels();
    rept_hv* warning = nullptr;
    // The warning does not stop the table. It is carried through every return below, so the caller
    // receives it along with whatever columns could still be filled.
    if (!variance && wantVar)
        warning = newwarn_hv(-3544,
                             "request for 'VarianceReduction' in 'SensitivityTable', but that is not possible because "
                             "node '%s' is discrete with no real numeric values assigned",
                             node.getName());
    const bool belief = std::strstr(columns, "BeliefVarianceReduction") != nullptr;
    const bool showZeros = IsTrue(args.lookup("ShowZeros"));
    // The flags choose what NewSensv computes. With the default columns, a discrete node without
    // levels gives mutual only, so flags is 2; a node with states and levels gives 2 | 0x104 =
    // 0x106. Zero means nothing can be measured, and no table is written.
    const int flags = (mutual ? 2 : 0) | (variance ? 0x104 : 0) | (belief ? 8 : 0);
    if (!flags || !node.getNet()) return warning;
    BndList_bn nodes;
    for (Bnode_bn* n : node.getNet()->nodes)
        if (n->kind == NATURE_NODE) nodes.add(n);
    Sensv1_bn* sensv = NewSensv(&node, nodes, flags, nullptr);
    if (!sensv) return warning;
    // Ties the measurements to this scope, so they are deleted on return, after the table writers
    // have finished reading them.
    struct Free {
        Sensv1_bn* s;
        ~Free() { DeleteSensv(s); }
    } freeIt{sensv};
    // Reorders the node list using the measurements, so it must come before either writer walks
    // that list.
    sensv->orderNodes(nodes, -1);
    if (html)
        ReportSensitivityTableHtml(out, args.lookup("StyleHtml"), &node, nodes, *sensv, columns, showZeros,
                                   IsTrue(args.lookup("MSWordCompatible")), LabelingArg(args.lookup("NodeLabeling")),
                                   vnet);
    else
        ReportSensitivityTable(out, &node, nodes, *sensv, variance, mutual, belief, showZeros,
                               std::strchr(columns, '%') == nullptr, vnet);
    return warning;
}

}  // namespace

// Passing BAD_INT_ARG as the default marks the argument as required: its absence is then reported
// in the output. With any other default, a missing argument quietly yields that default. Text that
// is present but malformed always yields BAD_INT_ARG, whatever the default.
int GetIntArg(FileStr& out, const SymbolTable_hv& args, const char* name, int dflt) {
    const char* v = args.lookup(name);
    if (!v) {
        if (dflt == BAD_INT_ARG) {
            out.add("[missing ");
            out.add(name);
            out.add(" value]");
        }
        return dflt;
    }
    const char* p = v;
    if (*p == '+' || *p == '-') ++p;
    bool ok = *p != 0;
    // Every character after an optional sign must be a digit, which rules out the leading spaces
    // and trailing text that strtoll alone would tolerate. A lone "+" already failed the test
    // above.
    for (const char* q = p; *q; ++q) ok = ok && *q >= '0' && *q <= '9';
    long long n = 0;
    if (ok) {
        errno = 0;
        n = std::strtoll(v, nullptr, 10);
        // errno catches values too large even for long long, and the range test those too large
        // for int. The lower bound is exclusive, so -2147483647 is the smallest accepted value.
        ok = errno == 0 && n > INT32_MIN && n <= INT32_MAX;
    }
    if (!ok) {
        out.add("[illegal number ");
        out.addText8(v);
        out.add(" for ");
        out.add(name);
        out.add("]");
        return BAD_INT_ARG;
    }
    return (int)n;
}

// Reads a percentage from 0 to 100 inclusive. As with the integer version, the sentinel as default
// makes the argument required; a default is returned without a range check.
double GetDoubleArg(FileStr& out, const SymbolTable_hv& args, const char* name, double dflt) {
    const char* v = args.lookup(name);
    if (!v) {
        if (dflt == BAD_DOUBLE_ARG) {
            out.add("[missing ");
            out.add(name);
            out.add(" value]");
        }
        return dflt;
    }
    char* end = nullptr;
    const double x = std::strtod(v, &end);
    char buf[96];
    // The empty string needs its own test: strtod stops at its terminator, so the check for
    // trailing characters would let it through as 0. The finite test refuses "inf" and "nan",
    // which strtod accepts.
    if (!*v || !end || *end || !std::isfinite(x)) {
        out.add("[illegal number ");
        out.addText8(v);
        out.add(" for ");
        out.add(name);
        out.add("]");
        return BAD_DOUBLE_ARG;
    }
    if (x < 0) {
        Snprintf8_hv(buf, sizeof buf, " is %g which is below minimum 0]", x);
        out.add("[");
        out.add(name);
        out.add(buf);
        return BAD_DOUBLE_ARG;
    }
    if (x > 100) {
        Snprintf8_hv(buf, sizeof buf, " is %g which is above maximum 100]", x);
        out.add("[");
        out.add(name);
        out.add(buf);
        return BAD_DOUBLE_ARG;
    }
    return x;
}

rept_hv* NodeCommand(const char* itemText, const SymbolTable_hv& args, FileStr& dest, Bnode_bn& node,
                     const BndList_bn* selected, const Vnet_hv* vnet) {
    const std::string item(itemText ? itemText : "");
    const bool docHtml = dest.mode == 2 || dest.mode == 3;
    bool html = docHtml;
    // HtmlFormat overrides the document's mode, and TextFormat, read after it, overrides both.
    // TextFormat set to anything but "true" therefore turns HTML on.
    if (const char* v = args.lookup("HtmlFormat")) html = IsTrue(v);
    if (const char* v = args.lookup("TextFormat")) html = !IsTrue(v);
    // Only the HTML tables write markup; every other item writes text, which
    // the sink escapes in an HTML report.
    const bool markup = item == "RelativesTable" || (html && (item == "CPTable" || item == "SensitivityTable"));
    ReportItemText piece(dest, markup, CustomReportMaxBytes());
    FileStr& out = piece.text();
    const bool dataOnly = IsTrue(args.lookup("DataOnly"));
    const bool word = IsTrue(args.lookup("MSWordCompatible"));
    const char* style = args.lookup("StyleHtml");
    const char* sep = args.lookup("Separator");
    const int nodeLab = LabelingArg(args.lookup("NodeLabeling"));
    const int stateLab = LabelingArg(args.lookup("StateLabeling"));
    const char* absent = args.lookup("Absent");
    const char* empty = args.lookup("Empty");
    // Stays at -3 when no state is given or the text denotes none in range. Branches that index by
    // state test hasState first; the others pass the value on to their report function.
    int state = -3;
    if (const char* s = args.lookup("State")) {
        const int st = FindStateDenoted(s, node.var);
        if (st >= 0 && st < node.getNumStates()) state = st;
    }
    int parent = -1;
    if (const char* s = args.lookup("Parent")) parent = FindPredDenoted(s, node);
    const bool hasState = state >= 0;
    const int n = node.getNumStates();
    // Remembers the newest error before the item runs, so the end can tell an error raised by the
    // item from one already there. It is taken after the State and Parent lookups, so errors left
    // by those are not charged to the item.
    rept_hv* before = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, 4, -1);
    rept_hv* own = nullptr;
    const Varbl_bn& var = node.var;

    if (item == "Name") {
        out.add(node.getName());
    } else if (item == "Title") {
        if (node.docn.title) out < node.docn.title;
    } else if (item == "Label") {
        ReportNodeLabel(out, node, 0, vnet);
    } else if (item == "Comment") {
        if (node.docn.comment) out < node.docn.comment;
    } else if (item == "HoverComment") {
        out.add8(HoverText(node.docn.comment).c_str());
    } else if (item == "Kind") {
        out.add(KindWord(node.kind));
    } else if (item == "Type") {
        out.add(var.discrete == DISCRETE_VAR ? "DISCRETE"
                : var.discrete == CONTINUOUS_VAR ? "CONTINUOUS" : "UNKNOWN_DISCRETE");
    } else if (item == "NumberStates") {
        if (n > 0) out.add(n);
        else out.add("continuous");
    } else if (item == "StateName") {
        if (hasState) {
            strin_hv name;
            var.printmStateName(state, name);
            out.add(name);
        }
    } else if (item == "StateTitle") {
        if (hasState && var.statetitles && var.statetitles[state]) out < var.statetitles[state];
    } else if (item == "StateLabel") {
        ReportStateLabel(out, node, state, stateLab, vnet);
    } else if (item == "StateComment") {
        if (hasState && var.statecomments && var.statecomments[state]) out < var.statecomments[state];
    } else if (item == "StateLabelsList") {
        ReportStateLabels(out, node, sep, stateLab, vnet);
    } else if (item == "Real") {
        if (hasState && var.isDiscrete() && var.hasLevels()) AddG(out, var.levels[state]);
    } else if (item == "ThresholdLower" || item == "ThresholdUpper") {
        // The levels of a non-discrete variable are interval edges, one more than its states. With
        // levels 0, 10, 20, state 1 has lower threshold 10 and upper threshold 20; the last state
        // reads entry n.
        if (hasState && !var.isDiscrete() && var.hasLevels() && n > 0)
            AddG(out, var.levels[state + (item == "ThresholdUpper" ? 1 : 0)]);
    } else if (item == "IsDeterministic") {
        out.add(node.rel.isTableDetermin() == 1 ? "true" : "false");
    } else if (item == "InputName") {
        // Link names are optional both as a whole and per parent, so each is tested before use; a
        // parent that was not found is -1 and leaves the item empty.
        if (parent >= 0 && parent < node.preds.num() && node.rel.linknames && node.rel.linknames[parent])
            out.add(node.rel.linknames[parent]);
    } else if (item == "VisualPosition") {
        out.addCoord(GetNodeVisPosition(node, vnet));
    } else if (item == "VisualStyle") {
        if (GetVnode(&node, vnet)) out.add(GetNodeVisStyle_ibn(node, vnet));
    } else if (item == "User") {
        const char* field = args.lookup("Field");
        if (const UserValue_bn* v = field ? node.userFields.lookup(field) : nullptr) {
            // The value is copied by its length rather than to a terminator, and the count is
            // tested first so that an empty value's first element is never touched.
            const std::string s(v->num() > 0 ? &(*v)[0] : "", (size_t)(v->num() > 0 ? v->num() : 0));
            out.addText8(s.c_str());
        }
    } else if (item == "RelativesList") {
        const int g = GetIntArg(out, args, "Generation", BAD_INT_ARG);
        // On the sentinel GetIntArg has already written its message, so nothing more is added. The
        // other required arguments below follow the same pattern.
        if (g != BAD_INT_ARG) {
            if (g < -100 || g > 100) {
                char buf[80];
                Snprintf8_hv(buf, sizeof buf, "[Generation is %d which is outside -100 to 100]", g);
                out.add(buf);
            } else {
                ReportRelatives(out, node, g, 0, true, false, sep, empty);
            }
        }
    } else if (item == "RelativesTable") {
        const int from = GetIntArg(out, args, "StartGeneration", -1);
        const int to = GetIntArg(out, args, "EndGeneration", 1);
        if (from != BAD_INT_ARG && to != BAD_INT_ARG) {
            if (from < -100 || from > 100 || to < -100 || to > 100) {
                out.add("[generations must lie between -100 and 100]");
            } else {
                ReportRelativesTableHTML(out, node, from, to, nodeLab, vnet, style, 0, true, word);
            }
        }
    } else if (item == "Equation") {
        if (node.rel.eqntext) {
            if (IsTrue(args.lookup("Compiled"))) {
                // The refresh runs before the compiled form is fetched. Its report is kept in own,
                // so a failure reaches the caller as well as showing as text in the item.
                own = RefreshEqn(node);
                ProbFunc_hv* f = node.rel.getEqnCompiled();
                if (!f) {
                    out.add("Error in equation");
                } else {
                    strin_hv text;
                    Bnet_bn* net = node.getNet();
                    f->print(text, net ? net->eqncontext : nullptr);
                    out < text.getCStr();
                }
            } else {
                out < node.rel.eqntext;
            }
        }
    } else if (item == "CPTable") {
        const bool exper = IsTrue(args.lookup("Experience"));
        // The plain-text writer takes no style, labeling or visual arguments, so those affect the
        // HTML table only.
        if (markup) ReportNodeCPT_HTML(out, node, exper, style, !dataOnly, false, word, nodeLab, stateLab, vnet);
        else ReportNodeCPT(out, node, exper, !dataOnly, false);
    } else if (item == "Finding") {
        if (node.finding.isSet()) {
            strin_hv text;
            // The finding is worded with findvar when the node has one, otherwise with the node's
            // own variable.
            node.finding.toStringHuman(text, node.findvar ? *node.findvar : node.var, "");
            out.add(text);
        }
    } else if (item == "Belief") {
        ReportBelief(out, node, state);
    } else if (item == "BeliefsList") {
        ReportBeliefs(out, node, sep);
    } else if (item == "ExpectedValue") {
        ReportExpectedValue(out, node, false);
    } else if (item == "StandardDeviation") {
        ReportStandardDeviation(out, node, false);
    } else if (item == "Variance") {
        ReportStandardDeviation(out, node, true);
    } else if (item == "MedianValue") {
        ReportMedianValue(out, node, IsTrue(args.lookup("AndIQR")));
    } else if (item == "PercentileValue") {
        const double p = GetDoubleArg(out, args, "Percentile", BAD_DOUBLE_ARG);
        // The template gives percentages while the report functions take fractions: 95 becomes
        // 0.95. The Level arguments below are converted likewise.
        if (p != BAD_DOUBLE_ARG) ReportPercentileValue(out, node, p / 100);
    } else if (item == "CredibleWidth" || item == "ConfidenceWidth") {
        const double l = GetDoubleArg(out, args, "Level", BAD_DOUBLE_ARG);
        if (l != BAD_DOUBLE_ARG) ReportCredibleWidth(out, node, l / 100);
    } else if (item == "CredibleInterval" || item == "ConfidenceInterval") {
        const double l = GetDoubleArg(out, args, "Level", BAD_DOUBLE_ARG);
        if (l != BAD_DOUBLE_ARG) ReportCredibleInterval(out, node, l / 100, sep ? sep : " to ");
    } else if (item == "ExpectedUtility") {
        ReportExpectedUtility(out, node, state);
    } else if (item == "ExpectedUtilitiesList") {
        ReportExpectedUtilities(out, node, sep);
    } else if (item == "BestChoice") {
        ReportBestChoice(out, node, stateLab, vnet);
    } else if (item == "MutualInfo" || item == "VarianceReduction" || item == "VarianceReal") {
        TwoNodeMeasure(item, args, out, node, selected);
    } else if (item == "SensitivityTable") {
        own = SensitivityTable(args, out, node, markup, vnet);
    } else {
        // This exit comes before the piece is finished; the name comparison is case sensitive, so
        // "name" ends here although "Name" is an item.
        return newerr_hv(-3525, "Unknown item '%s' of a node (see the list of the items a template may use)",
                         item.c_str());
    }
    // The flag is true if either the item or the document is HTML, so asking for text format
    // inside an HTML report does not clear it.
    piece.finish(html || docHtml, absent);
    // The item's own error comes first, then any newer error left by the report functions. A mere
    // warning in own is returned only when neither exists, so it cannot hide an error.
    if (own && own->severity >= ERROR_ERR) return own;
    rept_hv* after = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, 4, -1);
    if (after && after != before) return after;
    return own;
}
