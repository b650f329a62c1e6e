// Check-and-fix of nodes and nets: every stored field is tested against the
// rest of the node, its parents and children and its net, and, when asked,
// repaired in place.  Reading a net, saving one and the deepest argument
// checks of the interface all come through here.
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/typed.h"
#include "editing/checks.h"
#include "foundation/stredit.h"
#include "tables/legal.h"
#include "editing/setters.h"
#include "foundation/HashTable.h"
#include "foundation/ProbUtils.h"
#include "foundation/names.h"
#include "model/bnet.h"
#include "model/fieldtables.h"
#include "model/inferhooks.h"
#include "model/linknames.h"
#include "model/naming.h"
#include "tables/pottable.h"
#include "model/visualhooks.h"

namespace {

// The visual net a visual node belongs to, and a visual net's name ("" for
// none), as the drawing tells them.
Vnet_hv* VnetOf(const Vnode_hv* vn) {
    return vn && VisualHooks.vnetOfVnode ? VisualHooks.vnetOfVnode(*vn) : nullptr;
}

const char* VnetName(const Vnet_hv& vnet) {
    const char* name = VisualHooks.vnetName ? VisualHooks.vnetName(vnet) : nullptr;
    return name ? name : "";
}

constexpr const char* NODE_WORD = "node";
constexpr const char* BNET_WORD = "Bnet";

// Node field numbers the checks look at.
enum {
    F_NAME = 0, F_DISCRETE = 1, F_MEASURE = 2, F_NUMSTATES = 3, F_STATES = 4, F_LEVELS = 7, F_KIND = 9,
    F_CHANCE = 10, F_PARENTS = 11, F_INPUTS = 12, F_FUNCTABLE = 13, F_PROBS = 14, F_NUMCASES = 15,
    F_BELIEF = 31, F_CHILDREN = 33, F_NET = 35, F_VISUAL = 36, F_DEFINENODES = 37
};

static_assert(sizeof(NodeKindEN) == 4, "the kind is checked as a 4-byte enumeration");

// The frame of every check: the newest serious report before it, and the
// thread's display mode, set for the check and put back afterwards.
class CheckFrame {
public:
    explicit CheckFrame(int disp)
        : before_(GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1)), oldDisp_(Err_Disp_TLS) {
        Err_Disp_TLS = disp ? BEEP_ERR : NOTDISP_ERR;
    }
    ~CheckFrame() { Err_Disp_TLS = oldDisp_; }
    CheckFrame(const CheckFrame&) = delete;
    CheckFrame& operator=(const CheckFrame&) = delete;
    rept_hv* before() const { return before_; }
    // Whether no new report of severity error or worse appeared.
    bool clean() const { return GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1) == before_; }

private:
    rept_hv* before_;
    unsigned char oldDisp_;
};

// Records a repair on a report of its own (a shared report stands for many).
void Fixed(rept_hv* r, int status) {
    if (r && !r->isGeneric()) r->fixed = status;
}

// A serious report the user halted ends the check.
void ThrowIfHalted(rept_hv* r) {
    if (r && r->severity >= ERROR_ERR && r->didUserAbort()) ThrowRept(r);
}

// The message of a report as plain text (its replacement is made from it).
std::string MessageOf(const rept_hv* r) {
    return r && r->mesg ? std::string(r->mesg) : std::string();
}

// A stored enumeration as its int, whatever number it holds (a damaged or
// hostile value need not be one of the enumerators).
template <class E>
int RawEnum(const E& e) {
    static_assert(sizeof(E) == sizeof(int), "stored as an int");
    int v;
    std::memcpy(&v, &e, sizeof v);
    return v;
}

bool IsRealText(const char* text) {
    return text && text != UNDEF_PTR;
}

bool IsNode(const void* p) {
    return IsOfType(p, BNODE_TYPE);
}

// Replaces a node's name, keeping the net's name index pointing at live text.
void RenameNode(Bnode_bn& node, Bnet_bn* net, const char* text) {
    HashTable_hv* table = net ? net->nameTable : nullptr;
    const bool indexed = table && IsRealText(node.var.name) && table->retrieve(node.var.name) == &node;
    if (indexed) table->remove(node.var.name);
    node.var.setName(text);
    if (indexed) table->enter(node.getName(), &node, RETURN_DUP_HASH);
    if (net && node.kind == CONSTANT_NODE) net->constantNamesChanged();
}

// A new name made from "Fix": the lowest free number of the net from 1, or
// the process-wide counter for a node in no net.
char* NewFixName(Bnet_bn* net) {
    return net ? NewBnodeName("Fix", net, NAME_NUMBERED) : NewBnodeName("Fix", nullptr, NAME_NO_NET);
}

// The discreteness word of messages.
const char* DiscreteWord(VarDiscreteEN d) {
    return d == DISCRETE_VAR ? "DISCRETE" : d == CONTINUOUS_VAR ? "CONTINUOUS" : "UNKNOWN_DISCRETE";
}

// A node's state arrays once its state count is repaired: they held no
// entries, so they go, and so do the tables shaped by the old count.
void DropStateArrays(Bnode_bn& node) {
    Varbl_bn& var = node.var;
    if (!var.sharesubs) {
        if (IsRealText((const char*)var.statenames) && !IsCommonStateNames(var.statenames)) delete[] var.statenames;
        delete[] var.statetitles;
        delete[] var.statecomments;
        delete[] var.levels;
    }
    var.statenames = nullptr;
    var.statetitles = nullptr;
    var.statecomments = nullptr;
    var.levels = nullptr;
    node.rel.clearTables();
}

// The parent list becomes just the node; tables shaped by the old parents
// go with them, since no walk could read them safely.
void ResetParents(Bnode_bn& node) {
    // The link names and delays go by the count of the parents they are for.
    FreeLinkNames_bn(node.rel.linknames, node.preds.num());
    node.rel.linknames = nullptr;
    node.dropLinkDelays_();
    node.preds_self.freeArr();
    node.preds_self.add(&node);
    node.syncPreds_();
    node.rel.clearTables();
}

// A finding with a real value (or an interval) was taken against the levels
// a repair has just replaced: it goes with them, as the value may lie
// outside the new ones.
void DropRealFinding(Bnode_bn& node) {
    if (!node.finding.isValuU() && node.finding.real == UndefDbl_hv) return;
    const Valu2_bn none;
    node.finding.dup(none, node.getNumStates());
}

// A report shown as a dialog: its message replaced by the formatted text.
template <class... Args>
void ShowReplaced(rept_hv* r, const char* format, Args... args) {
    r->setMessage(DIALOG_ERR, format, args...);
    ThrowIfHalted(r);
}

// Shows a report made by a table check at the check's display level.
void ShowTableReport(rept_hv* r, int disp) {
    if (!r || r == NoReq_rept_hv) return;
    if (disp) r->display(disp, NO_HALT, false);
    ThrowIfHalted(r);
}

// ---- The node checks ----

struct NodeCheck {
    Bnode_bn* node;
    int disp;
    bool fix, fixSmall;
    const int32_t* fields;
    bool checkValues, checkVisual;
    const char* name = "";
    Bnet_bn* net = nullptr;   // the node's net when it is a valid one

    bool has(int f) const { return fields[f] >= 3; }

    void run() {
        if (!node) {
            newerr_hv(-3217, "%s is NULL", NODE_WORD);
            ThrowRept(Abort_rept_hv);
        }
        if (!IsNode(node))
            ThrowRept(newerr_hv(-3218, "%s has bad type field (%d)", NODE_WORD, ObjectTag_hv(node) & 0x7F));
        name = IsRealText(node->var.name) && node->var.name[0] ? node->var.name : "<nameless>";
        net = node->net;
        checkName();
        name = IsRealText(node->var.name) && node->var.name[0] ? node->var.name : "<nameless>";
        checkDefine();
        checkNet();
        checkVariable();
        checkMembership();
        checkStates();
        checkParents();
        checkChildren();
        checkTables();
        checkDefineList();
        checkVisualNodes();
        checkBeliefs();
    }

    // Row 3: a legal name not used by another node.
    void checkName() {
        if (!has(F_NAME)) return;
        char buf[LEGAL_NAME_MESG_LEN] = {0};
        char* text = node->var.name;
        const bool missing = !IsRealText(text) || !text[0];
        int problems = 0;
        if (missing) {
            problems = NAME_MISSING;
            Snprintf8_hv(buf, sizeof buf, "is missing");
        } else {
            problems = LegalNodeName(text, node, buf, false);
        }
        if (!problems) return;
        rept_hv* r = newerrwait_hv(-3219, "%s", buf);
        if (fix) {
            if (missing || (problems & NAME_REPEATED)) {
                char* fresh = NewFixName(net);
                RenameNode(*node, net, fresh);
                delete[] fresh;
            } else {
                // Repaired on a copy, so the name index never holds changed text.
                std::string copy(text);
                copy.resize(copy.size() + NAME_MAX_bn + 2, '\0');
                char scratch[LEGAL_NAME_MESG_LEN];
                LegalNodeName(copy.data(), node, scratch, true);
                RenameNode(*node, net, copy.c_str());
            }
            Fixed(r, ERR_PATCHED);
        }
        ShowReplaced(r, "%s has bad `%s` - %s", NODE_WORD, "name", buf);
    }

    // Row 4: a defining node owns a field list.
    void checkDefine() {
        if (!node->isdef || node->fields) return;
        rept_hv* r = newerr_hv(-3220, ASK_HALT_THROW, "%s '%s' is a defining >-Bnode (%s=TRUE), but has no %s",
                               NODE_WORD, name, "isdefine", "fields");
        if (fix) {
            node->fields = new int[NUM_BNODE_FIELDS_bn];
            for (int i = 0; i < NUM_BNODE_FIELDS_bn; ++i) node->fields[i] = 1;
            Fixed(r, ERR_COVERED);
        }
        ThrowIfHalted(r);
    }

    // Row 5: the net pointer names a net.
    void checkNet() {
        if (!node->net || IsOfType(node->net, BNET_TYPE)) return;
        net = nullptr;
        if (!has(F_NET)) return;
        rept_hv* r = newerr_hv(-3222, ASK_HALT_THROW, "%s '%s' has unknown type of `%s`", NODE_WORD, name, "net");
        if (fix) {
            node->net = nullptr;
            Fixed(r, ERR_COVERED);
        }
        ThrowIfHalted(r);
    }

    // Rows 6-10: discreteness, measurement level, kind and chance kind.
    void checkVariable() {
        Varbl_bn& var = node->var;
        if (has(F_DISCRETE) && (RawEnum(var.discrete) > DISCRETE_VAR || RawEnum(var.discrete) < 0)) {
            // Repaired whatever the caller asks: no later code works with it.
            rept_hv* r = newerr_hv(-3225, "%s is out of range (it is %d), so it is being changed to %s", "discrete",
                                   RawEnum(var.discrete), "DISCRETE");
            var.discrete = DISCRETE_VAR;
            if (var.numstates == 0) {
                DropStateArrays(*node);
                var.numstates = 1;
            }
            Fixed(r, ERR_FIXED);
            ThrowIfHalted(r);
        }
        if (has(F_MEASURE) && (RawEnum(var.measure) > RATIO_MEASURE || RawEnum(var.measure) < 0)) {
            rept_hv* r = newerr_hv(-3226, "%s is out of range (it is %d), so it is being changed to %s", "measure",
                                   RawEnum(var.measure), "ORDINAL_MEASURE");
            var.measure = ORDINAL_MEASURE;
            Fixed(r, ERR_FIXED);
            ThrowIfHalted(r);
        }
        if (has(F_MEASURE) && has(F_DISCRETE) && var.discrete == CONTINUOUS_VAR &&
            (var.measure == NOMINAL_MEASURE || var.measure == PROXIMAL_MEASURE)) {
            rept_hv* r = newerr_hv(-3227, ASK_HALT_THROW, "%s '%s' is >-continuous, but its `%s` is not at least %s",
                                   NODE_WORD, name, "measure", "ORDINAL");
            if (fix) {
                var.measure = ORDINAL_MEASURE;
                Fixed(r, ERR_FIXED);
            }
            ThrowIfHalted(r);
        }
        const Checker checker{fix, NODE_WORD, name};
        if (has(F_KIND)) CheckEnum_hv(&node->kind, 4, 0, 7, NATURE_NODE, -3223, "kind", checker);
        if (has(F_CHANCE)) CheckEnum_hv(&node->rel.chance, 4, 0, 4, UNKNOWN_CHANCE, -3228, "chance", checker);
    }

    // Row 11: the node is on one of its net's lists.
    void checkMembership() {
        if (!has(F_NET) || !net || node->deleted) return;
        if (net->nodes.indexOf(node) >= 0 || net->definenodes.indexOf(node) >= 0) return;
        rept_hv* r =
            newerr_hv(-3229, ASK_HALT_THROW, "%s '%s' is not on any list of its `%s`", NODE_WORD, name, "net");
        if (fix) {
            if (node->isdef) net->definenodes.add(node);
            else net->addNode_(*node);
            Fixed(r, ERR_PATCHED);
        }
        ThrowIfHalted(r);
    }

    // Rows 12-15: the number of states, state names and levels.
    void checkStates() {
        Varbl_bn& var = node->var;
        if (has(F_NUMSTATES)) {
            const int min = var.discrete == DISCRETE_VAR ? 1 : 0;
            if (var.numstates < min) {
                rept_hv* r = newerr_hv(-3230, ASK_HALT_THROW, "`%s` of %s %s '%s' is less than %d (=%d)", "numstates",
                                       DiscreteWord(var.discrete), NODE_WORD, name, min, var.numstates);
                if (fix) {
                    DropStateArrays(*node);
                    var.numstates = min;
                    Fixed(r, ERR_COVERED);
                }
                ThrowIfHalted(r);
            }
        }
        if (var.numstates < 0) return;   // nothing below can read the arrays
        // An array of names that are all missing leaves the states unnamed,
        // as no array does: nothing to check or repair (a repair would name
        // them, and so change the net on saving).
        if (has(F_NUMSTATES) && has(F_STATES) && HoldsStateNames(var.statenames, var.numstates) &&
            !IsCommonStateNames(var.statenames)) {
            rept_hv* r = CheckStatenames(var.statenames, var.numstates, fix);
            if (r) {
                const std::string problem = MessageOf(r);
                ShowReplaced(r, "`%s` of %s '%s' is bad, because %s", "states", NODE_WORD, name, problem.c_str());
            }
        }
        if (!(has(F_NUMSTATES) && has(F_LEVELS) && has(F_DISCRETE) && has(F_MEASURE))) return;
        const int n = var.numstates;
        if (var.discrete == CONTINUOUS_VAR && n > 0 && !var.levels) {
            rept_hv* r = newerr_hv(-3231, ASK_HALT_THROW,
                                   "missing `%s` for discretized >-Bnode '%s' (i.e. a continuous variable with a "
                                   "finite number of states but no interval thresholds)",
                                   "levels", name);
            if (fix) {
                var.levels = new double[(size_t)n + 1]();
                DropRealFinding(*node);
                Fixed(r, ERR_COVERED);
            }
            ThrowIfHalted(r);
        }
        if (!var.levels) return;
        rept_hv* r = CheckLevels(var.levels, -1, n, var.discrete, var.measure);
        if (!r || r == NoReq_rept_hv) return;
        const std::string problem = MessageOf(r);
        if (fix) {
            if (!var.sharesubs) delete[] var.levels;
            var.levels = var.discrete != DISCRETE_VAR && n > 0 ? new double[(size_t)n + 1]() : nullptr;
            DropRealFinding(*node);
            Fixed(r, ERR_COVERED);
        }
        ShowReplaced(r, "`%s` of %s '%s' %s", "levels", NODE_WORD, name, problem.c_str());
    }

    // Rows 16-24 and 27: the parent list, its shape and its links.
    void checkParents() {
        if (!has(F_PARENTS)) return;
        BndList_bn& self = node->preds_self;
        BndList_bn& preds = node->preds;
        if (preds.N < 0) {
            rept_hv* r = newerr_hv(-3232, ASK_HALT_THROW, "`%s` of %s '%s' is less than zero (=%d)", "parents",
                                   NODE_WORD, name, preds.N);
            repairParents(r, ERR_COVERED, [&] { ResetParents(*node); });
        }
        if (self.N < 1) {
            rept_hv* r = newerr_hv(-3233, ASK_HALT_THROW, "`%s` of %s '%s' is less than one (=%d)", "preds_self",
                                   NODE_WORD, name, self.N);
            if (!repairParents(r, ERR_COVERED, [&] { ResetParents(*node); })) return;
        }
        if (self.cap < self.N) {
            rept_hv* r = newerr_hv(-3234, ASK_HALT_THROW, "`%s` of %s '%s' is too small (%d instead of %d)",
                                   "preds_self", NODE_WORD, name, self.cap, self.N);
            if (!repairParents(r, ERR_COVERED, [&] { ResetParents(*node); })) return;
        }
        if (self[self.N - 1] != node) {
            rept_hv* r = newerr_hv(-3235, ASK_HALT_THROW, "%s '%s' does not have itself after the end of its `%s` list",
                                   NODE_WORD, name, "parents");
            if (!repairParents(r, ERR_FIXED, [&] {
                    self.add(node);
                    node->syncPreds_();
                }))
                return;
        }
        if (has(F_KIND) && node->kind == DISCONNECTED_NODE && self.N > 1) {
            rept_hv* r = newerr_hv(-3557, ASK_HALT_THROW,
                                   "%s '%s' is a 'disconnected' node, but it has parents on its `%s` list", NODE_WORD,
                                   name, "parents");
            repairParents(r, ERR_FIXED, [&] {
                // Its parents lose it as a child too: a child list naming a
                // node that has no such parent outlives what it names.
                for (Bnode_bn* p : node->preds)
                    if (IsNode(p) && p->succs.N > 0)
                        while (p->succs.removeOne(node)) {
                        }
                ResetParents(*node);
            });
        }
        if (preds.N != self.N - 1) {
            rept_hv* r = newerr_hv(-3236, ASK_HALT_THROW,
                                   "preds has %d elements, but should have one fewer than preds_self (%d)", preds.N,
                                   self.N);
            if (!repairParents(r, ERR_FIXED, [&] { node->syncPreds_(); })) return;
        }
        if (preds.N > 0 && preds.arr != self.arr) {
            rept_hv* r = newerr_hv(-3237, ASK_HALT_THROW, "preds doesn't share array with preds_self");
            if (!repairParents(r, ERR_FIXED, [&] { node->syncPreds_(); })) return;
        }
        for (int i = 0; i < preds.N; ++i) {
            Bnode_bn* p = preds[i];
            if (!IsNode(p)) {
                rept_hv* r = newerr_hv(-3238, ASK_HALT_THROW, "%s '%s' has the wrong type of object on its `%s` list",
                                       NODE_WORD, name, "parents");
                if (fix) {
                    // A one-state stand-in; it joins the node's net (when
                    // there is one) so that the net owns and frees it.
                    char* fresh = NewFixName(net);
                    Bnode_bn* stand = new Bnode_bn(nullptr, fresh, 1, NATURE_NODE);
                    delete[] fresh;
                    stand->intrans = false;
                    stand->succs.add(node);
                    if (net) {
                        stand->net = net;
                        net->addNode_(*stand);
                    }
                    preds[i] = stand;
                    node->rel.clearTables();
                    Fixed(r, ERR_COVERED);
                }
                ThrowIfHalted(r);
                continue;
            }
            if (node->isdef || p->succs.N < 0 || p->succs.indexOf(node) >= 0) continue;
            rept_hv* r = newerr_hv(-3239, ASK_HALT_THROW,
                                   "%s '%s' is a parent of '%s', but it doesn't have %s on its `%s` list", NODE_WORD,
                                   p->getName(), name, name, "children");
            if (fix) {
                p->succs.add(node);
                Fixed(r, ERR_FIXED);
            }
            ThrowIfHalted(r);
        }
        if (has(F_INPUTS) && node->rel.linknames && preds.N > 0) {
            const bool common = IsCommonLinkNames(node->rel.linknames);
            rept_hv* r = CheckLinknames(
                node->rel.linknames, preds.N,
                [this](int i, char* buf) {
                    Bnode_bn* p = node->preds[i];
                    Snprintf8_hv(buf, 32, "%s", IsNode(p) ? p->getName() : "input");
                },
                fix && !common);
            if (r) {
                const std::string problem = MessageOf(r);
                ShowReplaced(r, "`%s` of %s '%s' is bad, because %s", "inputs", NODE_WORD, name, problem.c_str());
            }
        }
    }

    // Repairs a parent-list fault with fix; whether the list can be read on.
    template <class Repair>
    bool repairParents(rept_hv* r, int status, Repair repair) {
        if (fix) {
            repair();
            Fixed(r, status);
        }
        ThrowIfHalted(r);
        return fix;
    }

    // Rows 25-26: the children list.
    void checkChildren() {
        if (!has(F_CHILDREN)) return;
        BndList_bn& succs = node->succs;
        if (succs.N < 0) {
            rept_hv* r = newerr_hv(-3240, ASK_HALT_THROW, "`%s` of %s '%s' is less than zero (=%d)", "children",
                                   NODE_WORD, name, succs.N);
            if (fix) {
                succs.N = 0;
                Fixed(r, ERR_COVERED);
            }
            ThrowIfHalted(r);
            return;
        }
        bool removed = false;
        std::unordered_set<const Bnode_bn*> seen;
        for (int i = 0; i < succs.N; ++i) {
            Bnode_bn* c = succs[i];
            rept_hv* r = nullptr;
            if (!IsNode(c)) {
                r = newerr_hv(-3241, "%s '%s' has the wrong type of object on its `%s` list", NODE_WORD, name,
                              "children");
            } else if (c->kind == DISCONNECTED_NODE) {
                r = newerr_hv(-3242, "%s '%s' has a parent-placeholder on its `%s` list", NODE_WORD, name, "children");
            } else if (!seen.insert(c).second) {
                r = newerr_hv(-3243, "%s '%s' has duplicates of >-Bnode '%s' in its `%s` list", NODE_WORD, name,
                              c->getName(), "children");
            } else if (c->preds.N < 0 || c->preds.indexOf(node) < 0) {
                r = newerr_hv(-3244, "%s '%s' is not a parent of '%s', but it has %s on its `%s` list", NODE_WORD,
                              name, c->getName(), c->getName(), "children");
            }
            if (!r) continue;
            if (fix) {
                succs[i] = nullptr;
                removed = true;
                Fixed(r, ERR_PATCHED);
            }
            ThrowIfHalted(r);
        }
        if (removed) {
            int k = 0;
            for (int i = 0; i < succs.N; ++i)
                if (succs[i]) succs[k++] = succs[i];
            succs.N = k;
        }
    }

    // Rows 28-31: the tables against the parents and the node.
    void checkTables() {
        Reln_bn& rel = node->rel;
        if (has(F_PARENTS) && has(F_NUMSTATES) && node->preds.N > 0) {
            const Bnode_bn* bad = nullptr;
            for (const Bnode_bn* p : node->preds)
                if (IsNode(p) && p->getNumStates() <= 0) {
                    bad = p;
                    break;
                }
            if (bad && rel.hasTables()) {
                struct { bool present; int field; int number; const char* word; } tables[] = {
                    {rel.hasCPT(), F_PROBS, -3245, "probs"},
                    {rel.numcases != nullptr, F_NUMCASES, -3246, "numcases"},
                    {rel.determin != nullptr, F_FUNCTABLE, -3247, "functable"},
                    {rel.determinv != nullptr, F_FUNCTABLE, -3248, "functable"},
                };
                bool any = false;
                for (auto& t : tables) {
                    if (!t.present || !has(t.field)) continue;
                    rept_hv* r = newerr_hv(t.number, ASK_HALT_THROW,
                                           "%s '%s' has a `%s` table, but it shouldn't because it has a parent '%s' "
                                           "which is not a discrete or discretized variable",
                                           NODE_WORD, name, t.word, bad->getName());
                    if (fix) Fixed(r, ERR_COVERED);
                    ThrowIfHalted(r);
                    any = true;
                }
                // No row of these tables can be addressed: they go together.
                if (fix && any) rel.clearTables();
                if (any) return;
            }
        }
        if (!parentsReadable()) return;
        if (has(F_PROBS) && rel.hasCPT()) {
            bool hadUndef = false;
            rept_hv* r = rel.probs->checkProbs(rel.probs_norm, true, fix, fixSmall, true, true, &hadUndef);
            ShowTableReport(r, disp);
            if (rel.complete != -1) {
                const bool okay = rel.complete == 1;
                const bool maybe = rel.complete != 0 && rel.complete != 1;
                if (maybe || okay == hadUndef) {
                    rept_hv* r2 = newerr_hv(-3249, ASK_HALT_THROW, "%s '%s' says probs_okay is %s, but has undefs is %s",
                                            NODE_WORD, name, maybe ? "maybe" : okay ? "true" : "false",
                                            hadUndef ? "true" : "false");
                    if (fix) {
                        rel.complete = -1;
                        Fixed(r2, ERR_FIXED);
                    }
                    ThrowIfHalted(r2);
                }
            }
        }
        if (has(F_FUNCTABLE)) {
            if (rel.determin) ShowTableReport(CheckDetermin(rel.determin, *node, true, fix), disp);
            if (rel.determinv) ShowTableReport(CheckDeterminv(rel.determinv, *node, true, fix), disp);
        }
    }

    // Whether every parent is a node with states, so the tables' rows can be walked.
    bool parentsReadable() const {
        if (node->preds.N < 0 || node->preds_self.N < 1) return false;
        for (const Bnode_bn* p : node->preds)
            if (!IsNode(p) || p->getNumStates() <= 0) return false;
        return node->getNumStates() > 0;
    }

    // Row 32: the define nodes the node takes its fields from.
    void checkDefineList() {
        if (!has(F_DEFINENODES)) return;
        BndList_bn& list = node->inherits;
        bool removed = false;
        for (int i = 0; i < list.N; ++i) {
            if (IsNode(list[i])) continue;
            rept_hv* r = newerr_hv(-3251, "%s '%s' has the wrong type of object on its `%s` list", NODE_WORD, name,
                                   "definenodes");
            if (fix) {
                list[i] = nullptr;
                removed = true;
                Fixed(r, ERR_PATCHED);
            }
            ThrowIfHalted(r);
        }
        if (removed) {
            int k = 0;
            for (int i = 0; i < list.N; ++i)
                if (list[i]) list[k++] = list[i];
            list.N = k;
        }
    }

    // Row 33.  Each entry must be a visual node (told by its tag), and a
    // node shows at most once in each visual net: a wrong entry or a second
    // one for the same visual net is dropped from the node's list (the
    // visual net still owns it).  With check_visual, every other entry gets
    // its own check in full.
    void checkVisualNodes() {
        if (!has(F_VISUAL)) return;
        vec_hv<Vnode_hv*>& list = node->vns;
        std::vector<char> drop((size_t)list.N, 0);
        bool removed = false;
        for (int i = 0; i < list.N; ++i) {
            Vnode_hv* vn = list[i];
            rept_hv* r = nullptr;
            if (!IsOfType(vn, VNODE_TYPE)) {
                r = newerr_hv(-3253, "%s '%s' has the wrong type of object on its `%s` list", NODE_WORD, name,
                              "visual");
            } else if (Vnet_hv* vnet = VnetOf(vn)) {
                for (int j = 0; j < i && !r; ++j)
                    if (!drop[(size_t)j] && IsOfType(list[j], VNODE_TYPE) && VnetOf(list[j]) == vnet)
                        r = newerr_hv(-3254, "%s '%s' has two sets of `%s` info with the same name ('%s')",
                                      NODE_WORD, name, "visual", VnetName(*vnet));
            }
            if (!r) {
                if (checkVisual && VisualHooks.checkVnode) VisualHooks.checkVnode(*vn, disp, fix, fixSmall);
                continue;
            }
            if (fix) {
                drop[(size_t)i] = 1;
                removed = true;
                Fixed(r, ERR_PATCHED);
            }
            ThrowIfHalted(r);
        }
        if (removed) {
            int k = 0;
            for (int i = 0; i < list.N; ++i)
                if (!drop[(size_t)i]) list[k++] = list[i];
            list.N = k;
        }
    }

    // Rows 34-35: the beliefs, when marked valid.
    void checkBeliefs() {
        if (!checkValues || !has(F_BELIEF) || !node->beliefsValid || node->kind != NATURE_NODE) return;
        if (!node->beliefs) {
            rept_hv* r = newerr_hv(-3257, ASK_HALT_THROW,
                                   "`%s` of %s '%s' is missing, but >-Bnet's belief is supposed to be valid", "belief",
                                   NODE_WORD, name);
            if (fix) {
                node->beliefsValid = 0;
                if (net) net->allBeliefsValid = 0;
                Fixed(r, ERR_FIXED);
            }
            ThrowIfHalted(r);
            return;
        }
        const int n = node->getNumStates();
        if (n <= 0) return;
        int flags = fix || fixSmall ? CheckBelvecFix_hv(node->beliefs, n, fixSmall ? 1 : 0)
                                    : CheckBelvec_hv(node->beliefs, n);
        if (net && net->mpeMode) flags &= ~BELVEC_SUM_NOT_1;
        if (!flags) return;
        char buf[CheckBelvecMesgLen_hv];
        rept_hv* r = newerr_hv(-3258, ASK_HALT_THROW, "`%s` of %s '%s' is a bad probability vector (%s)", "belief",
                               NODE_WORD, name, CheckBelvecMesg_hv(flags, true, buf));
        if (fix || fixSmall) Fixed(r, ERR_COVERED);
        ThrowIfHalted(r);
    }
};

// ---- The net checks ----

struct NetCheck {
    Bnet_bn* net;
    int disp;
    bool fix, fixSmall, checkNodes, nodeValues, visual;
    bool listsChanged = false;

    void run() {
        if (!net) {
            newerr_hv(-3190, "%s is NULL", BNET_WORD);
            ThrowRept(Abort_rept_hv);
        }
        if (!IsOfType(net, BNET_TYPE))
            ThrowRept(newerr_hv(-3191, "%s has bad type field (%d)", BNET_WORD, ObjectTag_hv(net) & 0x7F));
        checkName();
        checkNameTable();
        checkLists();
        if (visual) checkVisualNets();
        if (listsChanged) net->nodelistsReset = false;
    }

    void checkName() {
        rept_hv* r = CheckNetName(net->name, net, fix);
        if (!r || r->severity < ERROR_ERR) return;
        const std::string problem = MessageOf(r);
        ShowReplaced(r, "%s has bad `%s` field - %s", BNET_WORD, "name", problem.c_str());
    }

    // The first pass: names against the name index, duplicate entries and
    // duplicate names.
    void checkNameTable() {
        const bool fresh = !net->nameTable;
        if (fresh) {
            const long long want = 3LL * ((long long)net->nodes.num() + net->definenodes.num());
            HashTable_hv* table = new HashTable_hv;
            try {
                table->init_("NODE_NAMES", (int)(want < 31 ? 31 : want > 0x3FFFFFFF ? 0x3FFFFFFF : want), true, 0.35,
                             3.0, HashString_hv);
            } catch (...) {
                delete table;
                throw;
            }
            net->nameTable = table;
        }
        HashTable_hv* table = net->nameTable;
        std::unordered_set<const Bnode_bn*> seen;
        BndList_bn* lists[2] = {&net->nodes, &net->definenodes};
        const char* words[2] = {"nodes", "definenodes"};
        for (int l = 0; l < 2; ++l) {
            BndList_bn& list = *lists[l];
            const Bnode_bn* duplicated = nullptr;
            std::vector<int> cleared;
            for (int i = 0; i < list.N; ++i) {
                Bnode_bn* nd = list[i];
                if (!IsNode(nd)) continue;   // the second pass reports it
                if (!seen.insert(nd).second) {
                    duplicated = nd;
                    cleared.push_back(i);
                    continue;
                }
                Bnode_bn* there = static_cast<Bnode_bn*>(table->retrieve(nd->getName()));
                if (!there) {
                    if (!fresh) {
                        rept_hv* r = nullptr;
                        if (!fixSmall)
                            r = newerr_hv(-3192, ASK_HALT_THROW, "'%s' in %s is not in the symbol table of %s '%s'",
                                          nd->getName(), words[l], BNET_WORD, net->name);
                        if (fix || fixSmall) {
                            table->enter(nd->getName(), nd, RETURN_DUP_HASH);
                            Fixed(r, ERR_COVERED);
                        }
                        ThrowIfHalted(r);
                    } else {
                        table->enter(nd->getName(), nd, RETURN_DUP_HASH);
                    }
                } else if (there != nd && checkNodes) {
                    duplicateName(*nd, words[l]);
                }
            }
            if (!duplicated) continue;
            rept_hv* r = newerr_hv(-3194, ASK_HALT_THROW,
                                   "`%s` of %s '%s' contains duplicate >-Bnode(s) (eg, >-node '%s' is duplicated)",
                                   words[l], BNET_WORD, net->name, duplicated->getName());
            if (fix) {
                for (size_t k = cleared.size(); k-- > 0;) list.removeAt(cleared[k]);
                listsChanged = true;
                Fixed(r, ERR_PATCHED);
            }
            ThrowIfHalted(r);
        }
    }

    void duplicateName(Bnode_bn& nd, const char* word) {
        rept_hv* r = newerr_hv(-3193, ASK_HALT_THROW, "'%s' is a duplicate >-Bnode name in `%s` of %s '%s'",
                               nd.getName(), word, BNET_WORD, net->name);
        if (fix) {
            char* fresh = NewFixName(net);
            nd.var.setName(fresh);   // not in the index under its old name: that one is another node's
            delete[] fresh;
            net->nameTable->enter(nd.getName(), &nd, RETURN_DUP_HASH);
            if (nd.kind == CONSTANT_NODE) net->constantNamesChanged();
            Fixed(r, ERR_COVERED);
        }
        ThrowIfHalted(r);
    }

    // The second pass: wrong entries, the define flags, the elimination
    // order, and with checkNodes each node's net, links and own check.
    void checkLists() {
        BndList_bn* lists[2] = {&net->nodes, &net->definenodes};
        const char* words[2] = {"nodes", "definenodes"};
        for (int l = 0; l < 2; ++l) {
            BndList_bn& list = *lists[l];
            for (int i = 0; i < list.N; ++i) {
                Bnode_bn* nd = list[i];
                if (!IsNode(nd) || nd->deleted) {
                    char buf[64];
                    rept_hv* r = newerr_hv(-3195, ASK_HALT_THROW,
                                           "`%s` of %s '%s' contains something of the wrong type (its type is %s)",
                                           words[l], BNET_WORD, net->name, GetTypeName_hv(nd, buf));
                    if (fix) {
                        list.removeAt(i--);
                        listsChanged = true;
                        Fixed(r, ERR_PATCHED);
                    }
                    ThrowIfHalted(r);
                    continue;
                }
                const bool shouldDefine = l == 1;
                if (nd->isdef != shouldDefine) {
                    rept_hv* r = newerr_hv(-3196, ASK_HALT_THROW,
                                           "`%s` of %s '%s' contains >-Bnode '%s', whose `%s` field is %s", words[l],
                                           BNET_WORD, net->name, nd->getName(), "isdefine",
                                           nd->isdef ? "TRUE" : "FALSE");
                    if (fix) {
                        nd->isdef = shouldDefine;
                        Fixed(r, ERR_FIXED);
                    }
                    ThrowIfHalted(r);
                }
            }
            // The order is checked once, after the node list: a second
            // look would only repeat the same report.
            if (l == 0) checkElimOrder();
            if (!checkNodes) continue;
            for (int i = 0; i < list.N; ++i) {
                Bnode_bn* nd = list[i];
                if (!IsNode(nd) || nd->deleted) continue;
                checkNodeLinks(*nd, l == 1, words[l]);
            }
        }
    }

    void checkElimOrder() {
        if (net->elimOrder.isUndef()) return;
        if (!InferHooks.checkElimOrder) return;
        rept_hv* r = InferHooks.checkElimOrder(net->elimOrder, net);
        if (!r || r == NoReq_rept_hv || r->severity < ERROR_ERR) return;
        const std::string problem = MessageOf(r);
        if (!fix && !fixSmall) {
            ShowReplaced(r, "the elimination order of >-net '%s' %s", net->name, problem.c_str());
            return;
        }
        net->elimOrder.freeArr();
        net->elimOrder.setUndef();
        Fixed(r, ERR_PATCHED);
        ShowReplaced(r, "removing elimination order of >-net '%s', because it %s", net->name, problem.c_str());
    }

    void checkNodeLinks(Bnode_bn& nd, bool defining, const char* word) {
        if (nd.net != net) {
            rept_hv* r = newerr_hv(-3197, ASK_HALT_THROW,
                                   "`%s` of %s '%s' contains >-Bnode '%s', whose NET field is not this %s", word,
                                   BNET_WORD, net->name, nd.getName(), BNET_WORD);
            if (fix) {
                nd.net = net;
                Fixed(r, ERR_PATCHED);
            }
            ThrowIfHalted(r);
        }
        if (defining && nd.succs.N > 0) {
            rept_hv* r = newerr_hv(-3198, ASK_HALT_THROW,
                                   "`%s` of %s '%s' contains >-Bnode '%s', which has children (`%s` not supposed to)",
                                   "definenodes", BNET_WORD, net->name, nd.getName(), "definenodes");
            if (fix) {
                nd.succs.clear();
                Fixed(r, ERR_PATCHED);
            }
            ThrowIfHalted(r);
        }
        if (!defining && nd.preds.N > 0 && nd.preds_self.N == nd.preds.N + 1) {
            for (int i = 0; i < nd.preds.N; ++i) {
                Bnode_bn* p = nd.preds[i];
                if (!IsNode(p) || p->succs.N < 0 || p->succs.indexOf(&nd) >= 0) continue;
                rept_hv* r = nullptr;
                if (!fixSmall)
                    r = newerr_hv(-3199, ASK_HALT_THROW,
                                  "%s of >-Bnode '%s' in %s '%s' does not contain >-Bnode '%s', but the %s "
                                  "relationship indicates it should",
                                  "children", p->getName(), BNET_WORD, net->name, nd.getName(), "parents");
                if (fix || fixSmall) {
                    p->succs.add(&nd);
                    Fixed(r, ERR_FIXED);
                }
                ThrowIfHalted(r);
            }
        }
        CheckBNodeFix(&nd, disp, fix, fixSmall, nodeValues, false);
    }

    // Step 6: visual nets of one name each, then each visual net's own check
    // (which with fix_small supplies what a visual net lacks).
    void checkVisualNets() {
        vec_hv<Vnet_hv*>& vnets = net->vnets;
        for (int i = 0; i < vnets.N; ++i) {
            if (!vnets[i]) {
                vnets.removeAt(i--);
                continue;
            }
            Vnet_hv* vn = vnets[i];
            const char* vname = VnetName(*vn);
            bool clash = false;
            for (int j = 0; j < i && !clash; ++j) clash = std::strcmp(VnetName(*vnets[j]), vname) == 0;
            if (!clash || !vname[0]) continue;
            rept_hv* r = newerr_hv(-3949, "%s '%s' has multiple `%s` info with the same name ('%s')", BNET_WORD,
                                   net->name, "visual", vname);
            ThrowIfHalted(r);
            if (fix) {
                if (VisualHooks.setUniqueVnetName) VisualHooks.setUniqueVnetName(*vn);
                Fixed(r, ERR_PATCHED);
            }
        }
        if (VisualHooks.checkVnet)
            for (int i = 0; i < vnets.N; ++i) VisualHooks.checkVnet(*vnets[i], disp, fix, fixSmall, true);
    }
};

}  // namespace

bool BnodeCheckFix(Bnode_bn* node, int disp, bool fix, bool fix_small, const int32_t* fields, bool check_values,
                   bool check_visual) {
    CheckFrame frame(disp);
    try {
        NodeCheck check{node, disp, fix, fix_small, fields ? fields : AllBnodeFields_bn, check_values, check_visual};
        check.run();
    } catch (rept_hv*) {
        // The report is in the thread's list; the check ends here.
    }
    return frame.clean();
}

namespace {

// The field list of a node: its own for a defining node, else all fields.
// Null, with -3216, for a defining node that lacks one.
const int32_t* FieldsOf(const Bnode_bn* node) {
    if (!IsNode(node) || !node->isdef) return AllBnodeFields_bn;
    if (node->fields) return node->fields;
    newerr_hv(-3216, ">-Bnode '%s' used for defining others, is missing its fields list", node->getName());
    return nullptr;
}

}  // namespace

bool CheckBNodeFix(Bnode_bn* node, int disp, bool fix, bool fix_small, bool check_values, bool check_visual) {
    CheckFrame frame(disp);
    const int32_t* fields = FieldsOf(node);
    if (!fields) return false;
    return BnodeCheckFix(node, disp, fix, fix_small, fields, check_values, check_visual) && frame.clean();
}

bool CheckBNetFix(Bnet_bn* net, int disp, bool fix, bool fix_small, bool check_nodes, bool reserved,
                  bool node_values, bool visual) {
    (void)reserved;
    CheckFrame frame(disp);
    try {
        NetCheck check{net, disp, fix, fix_small, check_nodes, node_values, visual};
        check.run();
    } catch (rept_hv*) {
        // The report is in the thread's list; the check ends here.
    }
    return frame.clean();
}

rept_hv* CheckBnode(const Bnode_bn* node, int disp, bool check_values, bool check_visual) {
    rept_hv* before = GetLatestError(WARNING_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1);
    const int32_t* fields = FieldsOf(node);
    if (!fields) return GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -3216);
    if (BnodeCheckFix(const_cast<Bnode_bn*>(node), disp, false, false, fields, check_values, check_visual))
        return nullptr;
    return GetNextError(WARNING_ERR, CurEnv_hv, before, 0, NUM_DISPLAY_ERR, -1);
}

rept_hv* CheckBnet(const Bnet_bn* net, int disp, bool check_nodes, bool reserved, bool node_values, bool visual) {
    rept_hv* before = GetLatestError(WARNING_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1);
    if (CheckBNetFix(const_cast<Bnet_bn*>(net), disp, false, false, check_nodes, reserved, node_values, visual))
        return nullptr;
    return GetNextError(WARNING_ERR, CurEnv_hv, before, 0, NUM_DISPLAY_ERR, -1);
}

rept_hv* CheckBnet(const Bnet_bn* net, int display) {
    return CheckBnet(net, display, true, false, true, true);
}

rept_hv* CheckBnode(const Bnode_bn* node, int display) {
    return CheckBnode(node, display, true, true);
}
