// Node equations kept compiled (see nodecompile.h).
#include "equations/nodecompile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <unordered_set>
#include <unordered_map>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "editing/copynodes.h"
#include "editing/eqnhooks.h"
#include "editing/setters.h"
#include "model/eqnconst.h"
#include "model/exprn.h"
#include "equations/eqneval.h"
#include "equations/exprparse.h"
#include "equations/nodeeqn.h"
#include "equations/nodeeval.h"
#include "foundation/numparse.h"
#include "inference/eqnrefresh.h"
#include "foundation/strin.h"
#include "foundation/vect.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/bnodes.h"
#include "model/relation.h"
#include "textio/spans.h"

namespace {

// Name-span roles given by the equation reader.
constexpr int ROLE_FUNC_NAME = 0, ROLE_ARG_NAME = 1, ROLE_CONDITIONED = 2, ROLE_CONDITIONING = 3, ROLE_EXPR_VAR = 4;

bool IsError(const rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

bool IsUtf16(const char* text) { return text && (unsigned char)text[0] == 0xFF && (unsigned char)text[1] == 0xFE; }

const char* LinkNameOf(const Reln_bn& rel, int i) {
    if (!rel.linknames || (const void*)rel.linknames == UNDEF_PTR) return nullptr;
    const char* name = rel.linknames[i];
    return name && name[0] ? name : nullptr;
}

// The net whose context a node's equation is read in: its own.
EqnConx_hv* ContextOf(Bnet_bn& net) {
    RegisterConstNodes(net);
    return net.eqncontext ? net.eqncontext : GlobalEqnContext_hv;
}

// The message of a report, kept apart from it (a reworded report's message
// is replaced while the new one is written).
std::string MesgOf(const rept_hv* r) { return r && r->mesg ? std::string(r->mesg) : std::string(); }

// Drops a parse report from the error list once its message has been taken.
void ClearParseRept(rept_hv* r) {
    if (r && !r->isGeneric()) r->clear();
}

}  // namespace

// ---- The relation's compiled equation ----------------------------------------------------

rept_hv* Reln_bn::compileEqn() {
    Bnode_bn* node = outputNode();
    if (!node) return Fail_rept_hv;
    if (!eqncompiled) {
        invalidateCompiledEqn();
        if (!eqntext)
            return newerrwait_hv(-2017, ">-node '%s' doesnt have a defining equation", node->getName());
        if (IsUtf16(eqntext)) return newerrwait_hv(-4136, "a UTF-16 text can't be read as an equation");
        EqnConx_hv* cx = node->net ? ContextOf(*node->net) : GlobalEqnContext_hv;
        ProbFunc_hv* pf = nullptr;
        rept_hv* r = ParseNodeEqn(*node, eqntext, cx, &pf, nullptr);
        if (IsError(r)) {
            delete pf;
            const std::string mesg = MesgOf(r);
            return RewordRept(r, "problem with equation of >-node '%s':  %s", node->getName(), mesg.c_str());
        }
        if (!pf) return Fail_rept_hv;
        eqncompiled = pf;
    } else if (argorder) {
        return Okay_rept_hv;
    }
    rept_hv* r = makeArgReordering();
    if (IsError(r)) {
        // No evaluation may pass the inputs by position to a function whose
        // arguments do not match them: the compiled form goes too, and the
        // next use compiles and reports again.
        invalidateCompiledEqn();
        return r;
    }
    return Okay_rept_hv;
}

ProbFunc_hv* Reln_bn::getEqnCompiled() {
    if (eqncompiled) return eqncompiled;
    if (!eqntext) return nullptr;
    rept_hv* r = compileEqn();
    if (IsError(r) && !r->isGeneric()) r->displayIfHavent(NO_HALT, false);
    return eqncompiled;
}

rept_hv* Reln_bn::makeArgReordering() {
    if (owns_data) delete[] argorder;
    argorder = nullptr;
    if (!eqncompiled || !eqncompiled->func) return NoReq_rept_hv;
    Bnode_bn* node = outputNode();
    if (!node || !preds) return Fail_rept_hv;
    const int np = preds->num();
    const func_hv& f = *eqncompiled->func;
    const int nargs = f.formals.count;
    vec_hv<int> map;
    map.realloc_(np + 1);
    for (int k = 0; k <= np; ++k) map.add(-1);
    bool identity = nargs >= np;
    for (int i = 0; i < nargs; ++i) {
        const char* name = f.formals.items[i].name ? f.formals.items[i].name : "";
        int pos = -1;
        // Each parent goes by its input name, as the equation was read: its
        // link name where it has one, else its own name.
        if (std::strcmp(name, node->getName()) == 0) {
            pos = np;
        } else {
            for (int k = 0; k < np && pos < 0; ++k) {
                const char* link = LinkNameOf(*this, k);
                const Bnode_bn* p = (*preds)[k];
                const char* input = link ? link : p ? p->getName() : "";
                if (std::strcmp(input, name) == 0) pos = k;
            }
        }
        if (pos < 0)
            return newerrwait_hv(-2011,
                                 "equation for >-node '%s' contains argument '%s', which does not match any of its "
                                 "input names or parent names",
                                 node->getName(), name);
        map[pos] = i;
        if (pos != i) identity = false;
    }
    if (identity) return Okay_rept_hv;
    argorder = new int[(size_t)np + 1];
    std::memcpy(argorder, map.arr, sizeof(int) * (size_t)(np + 1));
    return Okay_rept_hv;
}

// ---- Using the compiled equation ---------------------------------------------------------

const double* ReorderArgs_hv(const double* in, const int* order, int count, vec_hv<double>& scratch) {
    if (!order) return in;
    if (scratch.capacity() < count) scratch.realloc_(count);
    while (scratch.num() < count) scratch.add(0.0);
    scratch.N = count;
    for (int k = 0; k < count; ++k) {
        const int a = order[k];
        ASSERT_hv(a >= -1 && a < count && "argument reordering entry in range");
        if (a >= 0) scratch[a] = in[k];
    }
    return scratch.arr;
}

rept_hv* RefreshEqn(Bnode_bn& node) {
    node.rel.invalidateCompiledEqn();
    if (!node.rel.eqntext) return NoReq_rept_hv;
    rept_hv* r = node.rel.compileEqn();
    if (IsError(r) && !r->isGeneric()) r->displayIfHavent(NO_HALT, false);
    return r;
}

rept_hv* RefreshEqns(const BndList_bn& nodes) {
    rept_hv* first = Okay_rept_hv;
    for (Bnode_bn* node : nodes) {
        if (!node) continue;
        rept_hv* r = RefreshEqn(*node);
        if (r && r->isInCategory(USER_HALTED_COND)) return r;
        if (IsError(r) && first == Okay_rept_hv) first = r;
    }
    return first;
}

void InvalidateCompiledEqnsAndCalcval(Bnode_bn& node) {
    const Valu2_bn& cv = node.calcval;
    const bool hasValue = cv.state >= 0 || (cv.real != UndefDbl_hv && !cv.isValuU() && cv.real == cv.real) ||
                          cv.hasLikeli();
    if (hasValue && node.net) {
        InvalidateJuncTables(*node.net);
        RetractNodeCalcvalRecurse(node);
    }
    node.rel.invalidateCompiledEqn();
    if (node.net)
        for (Bnode_bn* child : node.succs)
            if (child) child->rel.invalidateCompiledEqn();
}

namespace {

// The value a constant node gives its named constant, or false when its
// variable is neither discrete nor continuous.
bool ConstNodeValue(const Bnode_bn& node, double& value) {
    if (node.var.discrete == CONTINUOUS_VAR) {
        value = node.finding.isValuU() ? UndefDbl_hv : node.finding.real;
        return true;
    }
    if (node.var.discrete == DISCRETE_VAR) {
        value = node.finding.state >= 0 ? (double)node.finding.state : (double)UNDEF_STATE;
        return true;
    }
    return false;
}

}  // namespace

void RegisterConstNodes(Bnet_bn& net) {
    if (net.constantsRegistered) return;
    if (!net.eqncontext) net.eqncontext = new EqnConx_hv(GlobalEqnContext_hv);
    EqnConx_hv& cx = *net.eqncontext;
    // The newest constant of each name in the lookups, and among those
    // taken out of them (keyed by copies: updating a constant may give its
    // variable a new copy of the name).
    std::unordered_map<std::string, EqnConst_hv*> live, gone;
    live.reserve((size_t)cx.constants.count);
    for (int i = 0; i < cx.constants.count; ++i) live[cx.constants.items[i]->getName()] = cx.constants.items[i];
    for (int i = 0; i < cx.retired.count; ++i) gone[cx.retired.items[i]->getName()] = cx.retired.items[i];
    std::unordered_set<const EqnConst_hv*> standing, revived;
    for (Bnode_bn* node : net.nodes) {
        double value;
        if (!node || node->kind != CONSTANT_NODE || !ConstNodeValue(*node, value)) continue;
        const char* name = node->getName();
        EqnConst_hv* c = nullptr;
        if (auto it = live.find(name); it != live.end()) {
            // Updated when the net's context has it, so that a built-in of
            // the same name is shadowed for this net only.
            c = it->second;
            UpdateEqnConst_hv(*c, value, &node->var);
        } else if (auto back = gone.find(name); back != gone.end()) {
            // A name that stood for a node before takes its old constant
            // back, so that what read it then reads it again.
            c = back->second;
            gone.erase(back);
            UpdateEqnConst_hv(*c, value, &node->var);
            revived.insert(c);
            live[c->getName()] = c;
        } else {
            c = AddEqnConst_hv(&cx, name, value, 2, &node->var);
            live[c->getName()] = c;
        }
        c->ofNode = true;
        standing.insert(c);
    }
    // The constants of nodes that are no longer constant nodes of the net
    // under that name leave the lookups, so that the name reads as it would
    // without them (a built-in again, or unknown).  They stay owned by the
    // context: a tree read before may still point at one.  Those taken
    // back join the lookups as the newest.
    std::vector<EqnConst_hv*> inLookups, outOfThem;
    inLookups.reserve((size_t)(cx.constants.count + (int)revived.size()));
    outOfThem.reserve((size_t)(cx.retired.count + cx.constants.count));
    for (int i = 0; i < cx.constants.count; ++i) {
        EqnConst_hv* c = cx.constants.items[i];
        (c->ofNode && !standing.count(c) ? outOfThem : inLookups).push_back(c);
    }
    for (int i = 0; i < cx.retired.count; ++i) {
        EqnConst_hv* c = cx.retired.items[i];
        if (revived.count(c)) inLookups.push_back(c);
        else outOfThem.push_back(c);
    }
    cx.constants.reserve((int)inLookups.size());
    cx.retired.reserve((int)outOfThem.size());
    std::copy(inLookups.begin(), inLookups.end(), cx.constants.items);
    cx.constants.count = (int)inLookups.size();
    std::copy(outOfThem.begin(), outOfThem.end(), cx.retired.items);
    cx.retired.count = (int)outOfThem.size();
    net.constantsRegistered = true;
}

void GetNodesWithEqns(BndList_bn& out, const BndList_bn& in, bool includeConst, bool requireCompiled) {
    BndList_bn found;
    for (Bnode_bn* node : in) {
        if (!node || (node->kind == CONSTANT_NODE && !includeConst)) continue;
        const bool has = requireCompiled ? node->rel.getEqnCompiled() != nullptr : node->rel.eqntext != nullptr;
        if (has) found.add(node);
    }
    out.clear();
    for (Bnode_bn* node : found) out.add(node);
}

bool GetPredValsForEqnChecked(const Bnode_bn& node, vec_hv<double>& out) {
    const int np = node.preds.num();
    out.clear();
    if (out.capacity() < np) out.realloc_(np);
    for (int i = 0; i < np; ++i) {
        const Bnode_bn* p = node.preds[i];
        if (!p) return false;
        if (p->var.isDiscrete()) {
            if (p->calcval.state < 0) return false;
            out.add((double)p->calcval.state);
        } else {
            const double x = p->calcval.isValuU() ? UndefDbl_hv : p->calcval.real;
            if (x == UndefDbl_hv || x != x) return false;
            out.add(x);
        }
    }
    return true;
}

int GetPredValsForEqn(Bnode_bn& node, vec_hv<double>& out, const char* prefix) {
    const int np = node.preds.num();
    out.clear();
    if (out.capacity() < np) out.realloc_(np);
    for (int i = 0; i < np; ++i) {
        Bnode_bn* p = node.preds[i];
        if (!p) return -3;
        if (!p->var.isDiscrete()) {
            out.add(p->value39);
            continue;
        }
        int state = p->state39;
        if (state == UNDEF_STATE) {
            state = p->var.toStateFromRealModify(p->value39, OUTBOUNDS_QUIET);
            p->state39 = state;
        }
        // Too low or too high for the parent's states; an undefined state
        // (-3) is passed on for the equation to see.
        if (state < -9) {
            if (prefix)
                newerr_hv(-3417, "%snode '%s', couldn't find valid value for parent '%s'", prefix, node.getName(),
                          p->getName());
            return -3;
        }
        out.add((double)state);
    }
    return 0;
}

// ---- Rewriting equation texts -------------------------------------------------------------

namespace {

// The record of an equation text rewritten for a rename: running it
// exchanges the text and the equation-dirty flag back.
class undo_EqnTextRewrite : public NodeUndoRec {
public:
    char* kept = nullptr;
    int dirty = 0;
    explicit undo_EqnTextRewrite(Bnode_bn& nd) : NodeUndoRec(4430, nd) {}
    ~undo_EqnTextRewrite() override { delete[] kept; }
    void undo() override {
        Bnode_bn& nd = *node;
        DropProbBound(nd);
        nd.rel.invalidateCompiledEqn();
        std::swap(nd.rel.eqntext, kept);
        std::swap(nd.rel.EqnDirty, dirty);
    }
};

// Stores a rewritten text, the equation-dirty flag kept as it was; with
// `record`, the old text is kept for undo.
void StoreRewritten(Bnode_bn& node, const strin_hv& text, bool record) {
    char* fresh = new char[(size_t)text.num() + 1];
    if (text.num() > 0) std::memcpy(fresh, text.start, (size_t)text.num());
    fresh[text.num()] = 0;
    if (node.rel.eqntext && std::strcmp(fresh, node.rel.eqntext) == 0) {
        delete[] fresh;
        return;
    }
    const int dirty = node.rel.EqnDirty;
    undo_EqnTextRewrite* rec = record && node.net ? NewNodeRec<undo_EqnTextRewrite>(node, node) : nullptr;
    DropProbBound(node);
    if (rec) {
        // The record takes the old text over; the relation then frees nothing.
        rec->kept = node.rel.eqntext;
        rec->dirty = dirty;
        rec->memsize = 128 + (int64_t)std::strlen(rec->kept ? rec->kept : "");
        node.rel.eqntext = nullptr;
    }
    node.rel.setEqnText(fresh);
    node.rel.EqnDirty = dirty;
}

// Parses a node's own equation with its name spans in its net's context: the
// okay report, or the parse report.
rept_hv* ParseWithSpans(const Bnode_bn& node, Bnet_bn& net, vec_hv<Bead>& beads) {
    EqnConx_hv* cx = ContextOf(net);
    return ParseNodeEqn(node, node.rel.eqntext, cx, nullptr, &beads);
}

bool SpanIs(const char* text, const Bead& b, const char* name) {
    const size_t n = std::strlen(name);
    return (size_t)b.length == n && std::strncmp(text + b.start, name, n) == 0;
}

}  // namespace

namespace {

// A rewritten equation text waiting to be stored.
struct PlannedText {
    Bnode_bn* node = nullptr;
    std::string text;
};

// The text with the spans marked for replacement replaced.
std::string Replaced(const char* text, const char* with, vec_hv<Bead>& beads) {
    strin_hv out;
    ReplaceBeadText(out, text, with, beads, false);
    return std::string(out.start ? out.start : "", (size_t)(out.num() > 0 ? out.num() : 0));
}

// Whether `fresh`, read with `renamed` under `newName`, means what the
// node's present text means under the present names.  When it does not,
// the error that refuses the rename, naming the clash.
rept_hv* CheckSameMeaning(const Bnode_bn& node, const char* fresh, const Bnode_bn& renamed, const char* newName) {
    Bnet_bn& net = *node.net;
    EqnConx_hv* cx = ContextOf(net);
    ProbFunc_hv* was = nullptr;
    ProbFunc_hv* now = nullptr;
    rept_hv* r1 = ParseNodeEqn(node, node.rel.eqntext, cx, &was, nullptr);
    if (IsError(r1)) ClearParseRept(r1);
    rept_hv* r2 = ParseNodeEqn(node, fresh, cx, &now, nullptr, &renamed, newName);
    const bool readsBack = !IsError(r2);
    if (!readsBack) ClearParseRept(r2);
    const bool same = readsBack && SameProbFunc(was, now);
    delete was;
    delete now;
    if (same) return Okay_rept_hv;
    return newerr_hv(-2615,
                     "can't rename >-node %s to '%s', because the equation of >-node %s would then mean something "
                     "else ('%s' already stands for a state, constant, function or input there)",
                     renamed.getName(), newName, node.getName(), newName);
}

// Plans the rewrite of a child's equation for its parent's rename: nothing
// (no plan) when the text does not name the parent, a warning when it does
// not read, the error refusing the rename when the new name would change
// what the text means.
rept_hv* PlanParentRename(Bnode_bn& child, const Bnode_bn& parent, const char* newName, std::vector<PlannedText>& plan) {
    if (!child.rel.eqntext) return NoReq_rept_hv;
    if (!child.net) return Fail_rept_hv;
    if (IsUtf16(child.rel.eqntext)) return NoReq_rept_hv;
    // A child that reads the parent by a link name keeps it.
    for (int i = 0; i < child.preds.num(); ++i)
        if (child.preds[i] == &parent && LinkNameOf(child.rel, i)) return Okay_rept_hv;
    vec_hv<Bead> beads;
    rept_hv* r = ParseWithSpans(child, *child.net, beads);
    if (IsError(r)) {
        const std::string mesg = MesgOf(r);
        ClearParseRept(r);
        return newwarn_hv(-2782,
                          "couldn't adjust the equation of >-node %s for the name change of its parent >-node %s, "
                          "because of parsing problem: %s",
                          child.getName(), parent.getName(), mesg.c_str());
    }
    const char* text = child.rel.eqntext;
    bool any = false;
    for (Bead& b : beads) {
        b.replace = (b.role == ROLE_ARG_NAME || b.role == ROLE_CONDITIONING || b.role == ROLE_EXPR_VAR) &&
                    SpanIs(text, b, parent.getName());
        any = any || b.replace;
    }
    if (!any) return Okay_rept_hv;
    PlannedText p;
    p.node = &child;
    p.text = Replaced(text, newName, beads);
    rept_hv* check = CheckSameMeaning(child, p.text.c_str(), parent, newName);
    if (IsError(check)) return check;
    plan.push_back(std::move(p));
    return Okay_rept_hv;
}

// The same for the node's own equation.
rept_hv* PlanOwnRename(Bnode_bn& node, const char* newName, std::vector<PlannedText>& plan) {
    if (!node.rel.eqntext || IsUtf16(node.rel.eqntext)) return Okay_rept_hv;
    vec_hv<Bead> beads;
    rept_hv* r = ParseWithSpans(node, *node.net, beads);
    if (IsError(r)) {
        const std::string mesg = MesgOf(r);
        ClearParseRept(r);
        return newwarn_hv(-2614,
                          "couldn't adjust the equation of >-node %s for the >-node changing its name, because of "
                          "parsing problem: %s",
                          node.getName(), mesg.c_str());
    }
    const char* text = node.rel.eqntext;
    for (Bead& b : beads)
        b.replace = b.role == ROLE_FUNC_NAME ||
                    ((b.role == ROLE_CONDITIONED || b.role == ROLE_EXPR_VAR) && SpanIs(text, b, node.getName()));
    PlannedText p;
    p.node = &node;
    p.text = Replaced(text, newName, beads);
    rept_hv* check = CheckSameMeaning(node, p.text.c_str(), node, newName);
    if (IsError(check)) return check;
    plan.push_back(std::move(p));
    return Okay_rept_hv;
}

void StorePlanned(const PlannedText& p) {
    strin_hv out;
    out.add(p.text.c_str(), (int)p.text.size());
    StoreRewritten(*p.node, out, true);
}

}  // namespace

rept_hv* AdjustEqnForParentNameChange(Bnode_bn& child, const Bnode_bn& parent, const char* newName) {
    std::vector<PlannedText> plan;
    rept_hv* r = PlanParentRename(child, parent, newName ? newName : "", plan);
    for (const PlannedText& p : plan) StorePlanned(p);
    return r;
}

rept_hv* AdjustEqnsForNameChange(Bnode_bn& node, const char* newName) {
    if (!node.net) return Fail_rept_hv;
    if (!newName) newName = "";
    // Every text is planned and checked first: a rename that would change
    // what some equation means is refused before anything is stored.
    std::vector<PlannedText> plan;
    rept_hv* result = PlanOwnRename(node, newName, plan);
    // An error refuses the rename; a warning (the node's own text does not
    // read) leaves every text, the children's included, as it is.
    if (result && result != Okay_rept_hv) return result;
    for (Bnode_bn* child : node.succs) {
        if (!child || child == &node) continue;
        rept_hv* r = PlanParentRename(*child, node, newName, plan);
        if (IsError(r)) return r;
        if (r && r != Okay_rept_hv && r != NoReq_rept_hv) result = r;
    }
    for (const PlannedText& p : plan) StorePlanned(p);
    return result;
}

rept_hv* AdjustEqnsForDupNode(const Bnode_bn& source, Bnode_bn& copy) {
    if (!source.net) return Fail_rept_hv;
    if (!source.rel.eqntext || IsUtf16(source.rel.eqntext)) return Okay_rept_hv;
    vec_hv<Bead> beads;
    rept_hv* r = ParseWithSpans(source, *source.net, beads);
    if (IsError(r)) {
        const std::string mesg = MesgOf(r);
        ClearParseRept(r);
        return newwarn_hv(-3383,
                          "couldn't adjust the equation of >-node %s for the >-node being duplicated, because of "
                          "parsing problem: %s",
                          copy.getName(), mesg.c_str());
    }
    // Every span's new name is decided on the source's text and all are
    // written in one pass, so that a name just written is never taken for a
    // name still to be replaced (a parent X copied as X1 beside a parent X1
    // copied as X2).
    // An input is named in an equation by its link name where the link has
    // one, else by the parent's name; so the name the source's text uses for
    // input i becomes the name the copy reads input i by (a stub left for a
    // parent that was not copied may keep the link name, and then the text
    // keeps it too).
    const char* text = source.rel.eqntext;
    const int np = std::min(source.preds.num(), copy.preds.num());
    auto inputName = [](const Bnode_bn& node, int i) -> const char* {
        const char* link = LinkNameOf(node.rel, i);
        if (link) return link;
        return node.preds[i] ? node.preds[i]->getName() : nullptr;
    };
    strin_hv out;
    int64_t pos = 0;
    const int64_t len = (int64_t)std::strlen(text);
    for (const Bead& b : beads) {
        if (b.start < pos || b.start + b.length > len) continue;
        const char* with = nullptr;
        if (b.role == ROLE_FUNC_NAME ||
            ((b.role == ROLE_CONDITIONED || b.role == ROLE_EXPR_VAR) && SpanIs(text, b, source.getName())))
            with = copy.getName();
        if (!with && (b.role == ROLE_ARG_NAME || b.role == ROLE_CONDITIONING || b.role == ROLE_EXPR_VAR))
            for (int i = 0; i < np && !with; ++i) {
                const char* from = inputName(source, i);
                const char* to = inputName(copy, i);
                if (from && to && SpanIs(text, b, from)) with = to;
            }
        if (!with) continue;
        out.add(text + pos, (int)(b.start - pos));
        out.add(with);
        pos = b.start + b.length;
    }
    out.add(text + pos, (int)(len - pos));
    StoreRewritten(copy, out, false);
    // The copy's equation must compute what the source's does from the
    // same inputs; when the names the copy was given make it read otherwise
    // (a new name that is also a state or constant the text uses), the
    // host is told.
    if (copy.net && copy.rel.eqntext && source.preds.num() == copy.preds.num()) {
        ProbFunc_hv* was = nullptr;
        ProbFunc_hv* now = nullptr;
        rept_hv* r1 = ParseNodeEqn(source, source.rel.eqntext, ContextOf(*source.net), &was, nullptr);
        if (IsError(r1)) ClearParseRept(r1);
        rept_hv* r2 = ParseNodeEqn(copy, copy.rel.eqntext, ContextOf(*copy.net), &now, nullptr);
        const std::string mesg = IsError(r2) ? MesgOf(r2) : std::string();
        if (IsError(r2)) ClearParseRept(r2);
        const bool same = !IsError(r2) && SameProbFunc(was, now);
        delete was;
        delete now;
        if (!same)
            return newwarn_hv(-3385,
                              "the equation of >-node %s, copied from >-node %s, does not mean what the original "
                              "does under the copy's names%s%s",
                              copy.getName(), source.getName(), mesg.empty() ? "" : ": ", mesg.c_str());
    }
    return Okay_rept_hv;
}

void RegisterEquationEdits_hv() {
    EqnEditHooks.nameChange = &AdjustEqnsForNameChange;
    EqnEditHooks.dupNode = &AdjustEqnsForDupNode;
    EqnEditHooks.parseExprn = [](const char* text, EqnConx_hv* context, exprn_hv** out, int* type) {
        return ParseExprn(text, context, out, type);
    };
    EqnEditHooks.evalNumEqn = &eval_num_eqn;
    EqnEditHooks.checkNodeEqn = [](const Bnode_bn& node, const char* text, EqnConx_hv* context) {
        return ParseNodeEqn(node, text, context, nullptr, nullptr);
    };
    RefreshEqnsHook = &RefreshEqns;
    RegisterEqnEvaluation_hv();
}
