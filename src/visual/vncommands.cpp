// The command layer: menu availability and the commands that turn a
// selection into model nodes or links and call the owning operation.
#include "visual/vncommands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "analyses/absorb.h"
#include "analyses/barren.h"
#include "analyses/fading.h"
#include "analyses/forwardsample.h"
#include "analyses/othernet.h"
#include "analyses/randomnets.h"
#include "analyses/reversal.h"
#include "analyses/sampler.h"
#include "cases/casesconsole.h"
#include "core/console.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "editing/autoupdate.h"
#include "editing/commands.h"
#include "editing/delays.h"
#include "editing/linkedits.h"
#include "editing/newnodes.h"
#include "editing/nodedelete.h"
#include "editing/tablefills.h"
#include "editing/undo.h"
#include "equations/eqntable.h"
#include "foundation/stredit.h"
#include "model/exprn.h"
#include "equations/eqneval.h"
#include "equations/exprparse.h"
#include "equations/nodecompile.h"
#include "equations/noisymax.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "inference/impossible.h"
#include "inference/junctree.h"
#include "inference/samplinghook.h"
#include "learning/counting.h"
#include "learning/cptsteps.h"
#include "learning/discretize.h"
#include "model/discretizer.h"
#include "learning/learncontrol.h"
#include "learning/learnruns.h"
#include "learning/nodesfromcases.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/links.h"
#include "tables/variable.h"
#include "textio/fileutil.h"
#include "textio/listread.h"
#include "textio/stream.h"
#include "visual/filehooks.h"
#include "visual/vnedit.h"
#include "visual/vnsteps.h"
#include "visual/vnundo.h"

// Turns what is selected in a drawing into lists of model nodes or links, asks the user for the
// parameters a command needs, and hands the work to the library operation that does it.
// DoCommandRN puts a numeric code through SetMenuOptionsBN first and then switches to the matching
// command; the commands can also be called on their own. Answers kept between runs sit in one
// process-wide record behind a mutex, copied out before a question and written back after it.
// Several commands that edit many nodes open an undo group, and some also hold automatic updating
// until the last node is done.
bool Allow_link_disconnect_tool_pref = true;
bool Print_findings_probab_when_update_pref = true;
bool Save_case_saves_selected_nodes_only_pref = true;
bool Read_case_into_selected_nodes_only_pref = true;
bool Report_in_horiz_format_pref_bn = false;
bool Report_uses_tabs_pref_bn = false;
bool Report_has_names_pref_bn = true;
// Entry points supplied from outside this layer. An entry may be unset, so both uses here, the
// password question and the net reader, test the pointer before the call and otherwise do nothing.
VnFileHooks_hv VnFileHooks;

namespace {

// ---- Remembered settings ----------------------------------------------------------

struct CommandMemory {
    // 0 uniform, 1 diffuse, 2 sharp, 3 qualitative, as RandomizeProbsRN maps the user's choice.
    int randMethod = 0;            // RandomizeMethodEN
    // Its meaning depends on randMethod: a fraction 0 to 1 for method 1, a whole number up to 10
    // for method 2 or up to 15 for method 3, and 0 for method 0. Change the two together.
    double randParam = 0;
    int discNumStates = 5;
    double discRounding = 20;      // percent
    // Default answer for the question whether nodes with few unique values should become discrete.
    bool3 discFewToDiscrete = 1;
    int bumpState = -3;            // state of the last finding toggled off; -3 none
    // Compared by address only and not followed, so the record does not keep the node alive or
    // depend on its contents.
    const Bnode_bn* bumpNode = nullptr;
    // The figures DisplayUndoMemory printed last, kept so that it stays silent until one of them
    // changes.
    double undoSum = 0, undoNet = 0;
    int undoCount = 0;
    // The one member that ResetCommandMemory_vn carries over, because a learning run may be using
    // it through a plain pointer.
    std::unique_ptr<LearnControl> learnControl;
};

std::mutex MemoryMutex;
CommandMemory Memory;

// Every read or write of Memory takes MemoryMutex; the commands copy what
// they need out under the lock and write their answers back under it, so no
// question is asked while it is held.
template <class F>
auto WithMemory(F&& f) {
    // The plain auto return type copies the result out before the lock is released. std::mutex is
    // not recursive, so f must not call WithMemory again.
    std::lock_guard<std::mutex> lock(MemoryMutex);
    return f(Memory);
}

// ---- Small helpers ----------------------------------------------------------------

Bnet_bn* NetOf(const Vnet_hv& vn) { return vn.bnet; }

// A null report, the two special report objects and anything below ERROR_ERR, such as a warning,
// all count as success. Callers therefore go on after a warning.
bool IsSevere(const rept_hv* r) { return r && r != Okay_rept_hv && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

// Converts with toRealNoDocn, while AllSelectedNodes uses toReal. The two lists can differ, so
// keep the one a command already uses: absorbing, changing kind and the case commands take the
// other.
void SelectedNodes(const Vnet_hv& vn, BndList_bn& out) { vn.selectnodes.toRealNoDocn(out); }

void AllSelectedNodes(const Vnet_hv& vn, BndList_bn& out) { vn.selectnodes.toReal(out); }

// A link is named by its child node and its index among that child's parents. Entries without a
// drawn node or a model node behind it are skipped, so the result can be shorter than the input,
// even empty; callers test for that where it matters.
BnLinkSpecList_bn ToModelLinks(const VnLinkSpecList_hv& links) {
    BnLinkSpecList_bn out;
    for (const VnLinkSpec_hv& l : links)
        if (l.node && l.node->node) out.add(l.node->node, l.index);
    return out;
}

// The link commands below pass their lists to the model in SortLinks order, not in the order of
// selection.
BnLinkSpecList_bn SortedModelLinks(const VnLinkSpecList_hv& links) {
    BnLinkSpecList_bn out = ToModelLinks(links);
    SortLinks(out);
    return out;
}

// Any one of the three parts is enough. The menu rule SOME_TABLE and the count in RemoveRelnRN
// share this test, so they agree on what having a table means.
bool HasTable(const Bnode_bn& nd) { return nd.rel.hasCPT() || nd.rel.determin || nd.rel.determinv; }

// The net's own generator wins, then the one of its environment, else null. RandomizeProbsRN gives
// up on null, while SamplingUpdateNetRN passes it on.
RandGen_hv* GeneratorOf(const Bnet_bn& net) { return net.randGen ? net.randGen : net.env ? net.env->randGen : nullptr; }

// ---- Menu table ---------------------------------------------------------------------

enum MenuRule {
    // Each value picks one case in SetMenuOptionsBN. AUTO_UPDATE and MPE set the check mark and
    // leave the command enabled; the others decide only whether it is enabled. A new value needs
    // its own case there, or its commands stay enabled.
    ALWAYS, AUTO_UPDATE, SAMPLING, MPE, HAS_FINDING, HAS_NODES, STEP_ABOVE_0, NODES_UNCOMPILED, NODE_SELECTED,
    DISCONNECT_TOOL, NODE_OR_LINK_SELECTED, SOME_TABLE
};

struct MenuEntry {
    int code;
    MenuRule rule;
};

// Searched from start to end without stopping, so the order is free, but if a code were entered
// twice the later entry would win. A code listed here need not be one DoCommandRN can run: 204 has
// a rule but no case there.
constexpr MenuEntry MenuTable[] = {
    {204, ALWAYS}, {285, ALWAYS}, {460, ALWAYS}, {600, AUTO_UPDATE}, {610, SAMPLING}, {612, ALWAYS},
    {615, MPE}, {620, HAS_FINDING}, {630, ALWAYS}, {640, HAS_NODES}, {650, NODES_UNCOMPILED},
    {652, HAS_NODES}, {655, HAS_NODES}, {660, HAS_NODES}, {661, ALWAYS}, {662, HAS_NODES}, {664, HAS_NODES},
    {666, HAS_NODES}, {667, HAS_NODES}, {668, HAS_NODES}, {670, NODE_SELECTED}, {690, HAS_NODES},
    {1310, ALWAYS}, {1320, ALWAYS}, {1330, ALWAYS}, {1340, ALWAYS}, {1420, ALWAYS},
    {1430, DISCONNECT_TOOL}, {1432, DISCONNECT_TOOL}, {1450, NODE_OR_LINK_SELECTED},
    {1460, NODE_OR_LINK_SELECTED}, {1600, NODE_SELECTED}, {1720, ALWAYS}, {1750, NODE_SELECTED},
    {1760, ALWAYS}, {2100, ALWAYS}, {2105, ALWAYS}, {2110, ALWAYS}, {2120, SOME_TABLE}, {2130, ALWAYS},
    {2140, ALWAYS}, {2155, ALWAYS}, {2160, NODE_OR_LINK_SELECTED}, {2170, STEP_ABOVE_0},
    {2172, STEP_ABOVE_0}, {2180, ALWAYS}, {2182, ALWAYS}, {2184, ALWAYS}, {2200, ALWAYS}, {2210, ALWAYS},
    {2220, ALWAYS}, {2230, ALWAYS}, {2240, ALWAYS}, {2250, ALWAYS}, {2260, ALWAYS}, {3100, SOME_TABLE},
    {3110, NODE_SELECTED}, {3120, ALWAYS}, {3125, HAS_NODES}, {3130, HAS_NODES}, {3135, HAS_NODES},
    {3137, HAS_NODES}, {3140, NODE_SELECTED}, {3150, HAS_NODES}, {3200, HAS_NODES}, {3230, HAS_NODES},
    {3240, HAS_NODES}, {3300, ALWAYS}, {3302, ALWAYS}, {3305, HAS_NODES}, {3310, HAS_NODES},
    {3315, HAS_FINDING}, {3320, HAS_NODES}, {3330, HAS_NODES}, {3340, HAS_NODES}, {3350, HAS_NODES},
    {3360, HAS_NODES}, {3370, ALWAYS}, {3380, HAS_NODES}, {9000, ALWAYS}, {9100, ALWAYS},
    {9200, NODE_SELECTED}, {9300, NODE_SELECTED}, {9400, ALWAYS}, {9500, ALWAYS}, {9600, ALWAYS},
};

bool NodeOrLinkSelected(const Vnet_hv& vn) { return vn.selectnodes.num() > 0 || vn.selectlinks.num() > 0; }

// Looks at the selection if there is one and at the whole drawing otherwise. A selection without
// tables therefore disables the command even when other nodes have tables.
bool SomeTable(const Vnet_hv& vn) {
    const VnodeList_hv& list = vn.selectnodes.num() > 0 ? vn.selectnodes : vn.vnodes;
    for (Vnode_hv* v : list)
        if (v && v->node && HasTable(*v->node)) return true;
    return false;
}

}  // namespace

// The choice rests on the drawn selection before conversion. If the conversion leaves out
// everything selected, the result is an empty list and not the whole net, so a command does not
// spread to nodes the user did not pick.
void GetTargetNodes_vn(const Vnet_hv& vn, BndList_bn& out) {
    (vn.selectnodes.num() > 0 ? vn.selectnodes : vn.vnodes).toRealNoDocn(out);
}

// The return value says whether the code is known here, not whether it is enabled. On false the
// outputs are untouched, and marked is written for two rules only, so the caller must initialise
// both flags.
bool SetMenuOptionsBN(int code, Vnet_hv& vn, bool3& enabled, bool3& marked, char*& text, char* buffer) {
    (void)text;
    (void)buffer;
    Bnet_bn* net = NetOf(vn);
    if (!net) return false;
    const MenuEntry* entry = nullptr;
    for (const MenuEntry& e : MenuTable)
        if (e.code == code) entry = &e;
    if (!entry) return false;
    const int step = net->junc_step;
    bool on = true;
    switch (entry->rule) {
    case ALWAYS: on = true; break;
    case AUTO_UPDATE: marked = net->autoupdate ? 1 : 0; break;
    // With the preference off, the command is enabled at steps 1 to 4 only: step 3 allows it, step
    // 0 or 5 does not.
    case SAMPLING: on = Allow_infer_by_sampling_pref || (step >= 1 && step <= 4); break;
    case MPE: marked = net->mpeMode ? 1 : 0; break;
    case HAS_FINDING: on = net->updateHasFinding_(); break;
    case HAS_NODES: on = net->nodes.num() > 0; break;
    case STEP_ABOVE_0: on = step > 0; break;
    case NODES_UNCOMPILED: on = net->nodes.num() > 0 && step < 1; break;
    case NODE_SELECTED: on = vn.selectnodes.num() > 0; break;
    // When the preference allows the tool, the command is available with nothing selected;
    // otherwise it needs a selected node or link to work on.
    case DISCONNECT_TOOL: on = Allow_link_disconnect_tool_pref || NodeOrLinkSelected(vn); break;
    case NODE_OR_LINK_SELECTED: on = NodeOrLinkSelected(vn); break;
    case SOME_TABLE: on = SomeTable(vn); break;
    }
    enabled = on ? 1 : 0;
    return true;
}

// ---- Dispatch by command code ------------------------------------------------------

bool DoCommandRN(int code, Vnet_hv& vn, Vnode_hv* node) {
    // False means the command was not started: no net, a disabled or unknown code, or no usable
    // node for 1610. True means only that it was dispatched; reports returned by commands such as
    // UpdateNetRN are dropped, and a command that returns early on a cancelled question also gives
    // true.
    if (!NetOf(vn)) return false;
    bool3 enabled = 1, marked = 0;
    char* text = nullptr;
    // Codes of the menu table run only when enabled; the others below have
    // no entry there and are available whenever the net is.
    if (SetMenuOptionsBN(code, vn, enabled, marked, text, nullptr) && enabled != 1) return false;
    switch (code) {
    case 260: GetVnetCase(vn, false, false); break;
    case 261: GetVnetCase(vn, true, false); break;
    case 262: GetVnetCase(vn, true, true); break;
    case 272: SaveVnetCase(vn, false); break;
    case 274: SaveVnetCase(vn, true); break;
    case 287: SetVnetPasswordAsk(vn); break;
    case 340: vn.deleteSelection(); break;
    case 600: ToggleAutoUpdateRN(vn); break;
    case 610: UpdateNetRN(vn); break;
    case 612: SamplingUpdateNetRN(vn); break;
    case 615: ToggleFindMPE_RN(vn); break;
    case 630: AddNodesFromCaseFileRN(vn); break;
    case 640: AddNoForgetLinksRN(vn); break;
    case 655: OptimizeDecisionsRN(vn); break;
    case 685: DelBarrenNodes(vn); break;
    case 1058: SelectBarrens(vn); break;
    case 1430: vn.disconnectSelection(); break;
    case 1432: vn.reconnectSelection(); break;
    case 1450: ReverseSelected(vn); break;
    case 1460: DelaySelectLinks_vn(vn); break;
    case 1600: AbsorbNodesRN(vn); break;
    case 1610: {
        // This is the one command that uses the node argument. It takes precedence over the
        // selection, which serves only if it holds exactly one node. The check below then refuses
        // a node that belongs to another drawing.
        Vnode_hv* one = node ? node : vn.selectnodes.num() == 1 ? vn.selectnodes[0] : nullptr;
        if (!one || one->vnet != &vn) return false;
        AbsorbNodeRN(*one);
        break;
    }
    case 1720: DecomposeEqnRN(vn); break;
    case 1750: DiscretizeNodesRN(vn); break;
    case 3100: RemoveRelnRN(vn); break;
    case 3120: EqnsToProbsRN(vn); break;
    case 3125:
    case 3130:
    // The three codes share one command, and the code itself travels on as the argument that tells
    // them apart.
    case 3135: FadeSoftenHardenCPTsRN(vn, code); break;
    case 3137: EnterExperRN(vn); break;
    case 3140: UniformizeProbsRN(vn); break;
    case 3150: RandomizeProbsRN(vn, true); break;
    case 3200: FillMissingCPTsRN(vn); break;
    case 3230: CheckImpossCondsRN(vn); break;
    case 3240: BuildTablesUsingOtherNetRN(vn); break;
    case 3300: LearnCompleteRN(vn); break;
    case 3302: RunLearningScriptRN(vn); break;
    case 3315: IncorpCaseRN(vn); break;
    default: return false;
    }
    return true;
}

// ---- Inference -------------------------------------------------------------------

rept_hv* UpdateNetRN(Vnet_hv& vn) {
    Bnet_bn* net = NetOf(vn);
    if (!net) return nullptr;
    return UpdateBeliefs(net, 1, Print_findings_probab_when_update_pref, true);
}

rept_hv* SamplingUpdateNetRN(Vnet_hv& vn) {
    Bnet_bn* net = NetOf(vn);
    if (!net) return nullptr;
    BndList_bn nodes;
    GetTargetNodes_vn(vn, nodes);
    int64_t count = 1000;
    // With no sampler on the net, 1000 samples are asked for. With one, up to 99999 samples
    // already held raises the request to 1000000, and more asks for four times the number held:
    // 500000 gives 2000000. Repeating the command thus refines the answer.
    if (net->sampler) {
        const int64_t have = GetNumSamples(net->sampler);
        count = have > 99999 ? 4 * have : 1000000;
    }
    return InferByForwardSampling(nodes, count, nullptr, false, false, true, GeneratorOf(*net));
}

void ToggleFindMPE_RN(Vnet_hv& vn) {
    if (Bnet_bn* net = NetOf(vn)) net->setMPEMode(!net->mpeMode, REGULAR_CHECK);
}

void ToggleAutoUpdateRN(Vnet_hv& vn) {
    if (Bnet_bn* net = NetOf(vn)) net->setAutoUpdate(!net->autoupdate, true);
}

// Takes its nodes from the whole net, whatever is selected.
void OptimizeDecisionsRN(Vnet_hv& vn) {
    if (Bnet_bn* net = NetOf(vn)) {
        net->updateNodelists_();
        BndList_bn nodes = net->nodesOfKind(4);   // the nodes that are not constants
        OptimizeDecisions_ibn(nodes);
    }
}

// Lets the arrow keys edit the latest finding: up and down step through the states, left and right
// switch the finding off and on again. It needs a net with junc_step above 0 and a last operation
// of 4410 or 4400 on a node of this net. True means the key was used and the change raised no
// severe report.
bool BumpFinding(Vnet_hv& vn, int key) {
    Bnet_bn* net = NetOf(vn);
    if (!net || net->junc_step <= 0) return false;
    char label[COMMAND_LABEL_LEN];
    Bnode_bn* nd = nullptr;
    const int last = GetPrevOper(net, 0, label, &nd);
    if ((last != 4410 && last != 4400) || !nd || nd->net != net) return false;
    const int n = nd->getNumStates();
    const int s = nd->finding.state;
    // A finding whose state lies outside 0 to n - 1 counts as having no single state. Up and down
    // then do nothing, and left and right try to restore the remembered one.
    const bool hasState = nd->hasFinding() && s >= 0 && s < n;
    int next;
    if (key == UP_ARROW_KEY || key == DOWN_ARROW_KEY) {
        if (!hasState || n <= 0) return false;
        // Wraps at both ends. With 3 states, up from 0 gives (0 - 1 + 3) % 3 = 2 and down from 2
        // gives 0. Adding n keeps the left operand from going negative, for which % would give a
        // negative result.
        next = key == UP_ARROW_KEY ? (s - 1 + n) % n : (s + 1) % n;
    } else if (key == LEFT_ARROW_KEY || key == RIGHT_ARROW_KEY) {
        if (hasState) {
            WithMemory([&](CommandMemory& m) {
                // There is one slot for the whole process, so switching off a finding on another
                // node or net replaces what was remembered. It is written before the retraction
                // below, whatever that returns.
                m.bumpState = s;
                m.bumpNode = nd;
            });
            // Here -3 asks for the retraction below. The other branch cannot pass a -3 on, since
            // its range check returns first.
            next = -3;
        } else {
            // The remembered finding comes back only on the node it was
            // taken from; the memory is then spent.
            next = WithMemory([&](CommandMemory& m) {
                if (m.bumpNode != nd) return -3;
                const int remembered = m.bumpState;
                m.bumpState = -3;
                m.bumpNode = nullptr;
                return remembered;
            });
            // Rejects both the -3 of an empty memory and a state the node no longer has, for
            // instance state 4 remembered before the node was cut to 3 states. The memory is
            // already spent in that case.
            if (next < 0 || next >= n) return false;
        }
    } else {
        return false;
    }
    rept_hv* r;
    // A new state is entered in the way the last operation was: as an action after 4400, as a
    // finding after 4410.
    if (next == -3) r = nd->retractFindings();
    else if (last == 4400) r = nd->enterAction(next, REGULAR_CHECK);
    else r = nd->enterFinding(next, false, REGULAR_CHECK);
    return !IsSevere(r);
}

// ---- Structure -------------------------------------------------------------------

void AddNoForgetLinksRN(Vnet_hv& vn) {
    if (Bnet_bn* net = NetOf(vn)) AddNoForgetLinks(*net);
}

void AddNodesFromCaseFileRN(Vnet_hv& vn) {
    if (Bnet_bn* net = NetOf(vn)) AddNodesFromCaseFileAsk(*net, nullptr);
}

void AbsorbNodeRN(Vnode_hv& vnode) {
    if (!vnode.node) return;
    BndList_bn list;
    list.add(vnode.node);
    AbsorbNodes_ibn(list, true);
}

void AbsorbNodesRN(Vnet_hv& vn) {
    BndList_bn list;
    AllSelectedNodes(vn, list);
    if (list.num() > 0) AbsorbNodes_ibn(list, true);
}

// The caller's list is emptied before the model nodes are removed, so it does not go on holding
// drawn nodes whose model nodes are gone.
void DeleteNodesRN(VnodeList_hv& list) {
    BndList_bn nodes;
    list.toReal(nodes);
    list.clear();
    if (nodes.num() > 0) RemoveNodes(nodes);
}

// Works on the whole net, unlike SelectBarrens, which looks at the selection when there is one.
void DelBarrenNodes(Vnet_hv& vn) {
    Bnet_bn* net = NetOf(vn);
    if (!net) return;
    BndList_bn barren = GetBarrenNodes(*net);
    if (barren.num() > 0) RemoveNodes(barren);
}

void SetVnetPasswordAsk(Vnet_hv& vn) {
    if (Bnet_bn* net = NetOf(vn); net && VnFileHooks.askSetBnetPassword) VnFileHooks.askSetBnetPassword(*net, false);
}

// Asks for one delay expression and gives it to all the links. Returns 0 when the delay was handed
// on or there was nothing to ask, and a report code for an unusable answer. A cancelled question
// leaves by throwing Abort_rept_hv, so callers must let that pass or catch it.
int SetDelayLinksAskRN(VnLinkSpecList_hv& links, Vnet_hv& vn) {
    Bnet_bn* net = NetOf(vn);
    // Without user input the question would take its default, the current
    // delay, so every link keeps the delay it has.
    if (!net || links.num() == 0 || !QuestionsAllowed_hv()) return 0;
    // Only the first link supplies the default answer and the names in the prompt. It must have a
    // model node behind it and a valid index, since both are used directly from here on.
    const VnLinkSpec_hv first = links[0];
    Bnode_bn* child = first.node->node;
    const int i = first.index;
    // The current delay of the first link, as the default answer.
    char answer[257] = {0};
    {
        strin_hv current;
        // Delays of all links lie in one array with one slot per dimension, and a net without
        // dimensions counts as having one. In a net with 2 dimensions, link 3 starts at slot 6.
        // Only the first dimension is offered as the default.
        const int dims = net->numdimensions > 0 ? net->numdimensions : 1;
        // An equation takes precedence over a stored number. With neither, the default answer
        // stays empty.
        if (child->delayeqns && child->delayeqns[i * dims]) {
            PrintExprn(current, child->delayeqns[i * dims], nullptr, 0, net->eqncontext);
        } else if (child->delays) {
            current.printf("%.16g", child->delays[i * dims]);
        }
        Snprintf8_hv(answer, 256, "%s", current.getCStr());
    }
    bool cancelled = false;
    if (links.num() > 1) {
        AskString_fc_hv(answer, 256, 0, &cancelled, 0, "Enter the new delay for the selected links:");
    } else {
        Bnode_bn* parent = child->preds[i];
        const char* linkName = child->rel.linknames ? child->rel.linknames[i] : nullptr;
        std::string named = linkName && linkName[0] ? std::string("  '") + linkName + "'" : "";
        // An absent or stub parent has no name worth showing, so the prompt speaks of an input of
        // the child instead of a link between two nodes.
        if (!parent || parent->isStub())
            AskString_fc_hv(answer, 256, 0, &cancelled, 0, "Delay for input-%d%s \nof node '%s'", i, named.c_str(),
                            child->getName());
        else
            AskString_fc_hv(answer, 256, 0, &cancelled, 0, "Delay for link input-%d%s, \nfrom node %s to node %s", i,
                            named.c_str(), parent->getName(), child->getName());
    }
    if (cancelled) ThrowRept(Abort_rept_hv);
    exprn_hv* expr = nullptr;
    int type = NONE_ETYPE;
    rept_hv* r = ParseExprn(answer, net->eqncontext, &expr, &type);
    // Takes hold of the parsed expression at once, so that each return below frees it.
    // SetLinksDelays is given only the plain pointer, and the expression is freed here when the
    // function ends.
    std::unique_ptr<exprn_hv> owned(expr);
    if (IsSevere(r)) {
        r->displayIfHavent(0, false);
        return r->toResCode();
    }
    // The parse can succeed and still yield a value that is not numeric. The table of type names
    // has its index forced to 0 unless the type is 0 to 6, so an odd type cannot read past the
    // range used here.
    if (type < INTEGER_ETYPE || type > ANY_ETYPE) {
        rept_hv* e = newerr_hv(-2321, "should give a numeric value, but this gives a %s value in `%.30s`",
                               Etype_Strs_hv[type >= 0 && type < 7 ? type : 0], answer);
        return e ? e->toResCode() : -3;
    }
    BnLinkSpecList_bn model = SortedModelLinks(links);
    SetLinksDelays(owned.get(), model, 0, *net);
    return 0;
}

void ReverseIncomingLinksRN(Vnode_hv& vnode) {
    if (vnode.node) ReverseLinksEntering(*vnode.node);
}

void ReverseOutgoingLinksRN(const VnodeList_hv& list) {
    BndList_bn nodes;
    list.toReal(nodes);
    if (nodes.num() > 0) ReverseLinksSoHasNoSuccs(nodes, false);
}

void ReverseLinksRN(const VnLinkSpecList_hv& links) {
    BnLinkSpecList_bn model = SortedModelLinks(links);
    if (model.num() > 0) ReverseLinks(model, true, false);
}

// Replaces parent i of the node, and puts in the drawn link if the host gave one. A null newParent
// is passed on as a null model parent. An index outside the current parents does nothing.
void SwitchNodeParentRN(Vnode_hv& vnode, int i, Vnode_hv* newParent, const VnLink_hv* link) {
    Bnode_bn* child = vnode.node;
    if (!child || i < 0 || i >= child->preds.num()) return;
    // The drawn link is copied first: it may be one of the node's own.
    std::unique_ptr<VnLink_hv> given(link ? new VnLink_hv(*link) : nullptr);
    rept_hv* r = SwitchNodeParent_ibn(child, i, newParent ? newParent->node : nullptr);
    // The index is tested again, now against the drawn links, because the switch may have rebuilt
    // that array. Without a given link, the drawing stays as the switch left it.
    if (IsSevere(r) || !given || i >= vnode.links.num()) return;
    // The link the host drew takes the new parent's place; the switch's
    // record holds the old link array, so undo gives the old drawing back.
    vnode.links[i] = *given;
    vnode.posnEnds(i, true, true);
    vnode.updateLink(i);
}

void ReconnectNodesRN(const VnodeList_hv& list) {
    BndList_bn nodes;
    list.toReal(nodes);
    if (nodes.num() > 0) ReconnectNodes(nodes);
}

void ReconnectLinksRN(const VnLinkSpecList_hv& links) {
    BnLinkSpecList_bn model = SortedModelLinks(links);
    if (model.num() > 0) ReconnectLinks(model);
}

void DisconnectNodesRN(const VnodeList_hv& list) {
    BndList_bn nodes;
    list.toReal(nodes);
    if (nodes.num() > 0) DisconnectNodes(nodes);
}

void DisconnectLinksRN(const VnLinkSpecList_hv& links) {
    BnLinkSpecList_bn model = SortedModelLinks(links);
    if (model.num() > 0) DisconnectLinks(model);
}

// Emptied before the removal for the same reason as in DeleteNodesRN: the entries name links by
// index and should not outlive them.
void RemoveLinksRN(VnLinkSpecList_hv& links) {
    BnLinkSpecList_bn model = SortedModelLinks(links);
    links.clear();
    if (model.num() > 0) RemoveLinks(model);
}

void AddLinkRN(Vnode_hv& from, Vnode_hv& to) {
    if (from.node && to.node) AddLink_ibn(from.node, to.node);
}

// Serves a fan out or a fan in. A single parent is linked to all the children; several parents are
// all linked to the first child.
void AddLinksRN(const VnodeList_hv& parents, const VnodeList_hv& children) {
    if (parents.num() == 0 || children.num() == 0) return;
    BndList_bn ps, cs;
    parents.toRealNoDocn(ps);
    children.toRealNoDocn(cs);
    // Tested again after the conversion, which may leave a list empty although the drawn one was
    // not. The first entries are read right below.
    if (ps.num() == 0 || cs.num() == 0) return;
    if (ps.num() == 1) AddNewSuccs(*ps[0], cs);
    else AddNewPreds(ps, *cs[0]);
}

Vnode_hv* AddNewNodeRN(coord_hv centre, Vnet_hv& vn, const Bnode_bn* prototype) {
    Bnet_bn* net = NetOf(vn);
    if (!net) return nullptr;
    const double position[2] = {(double)centre.x, (double)centre.y};
    Bnode_bn* nd = AddNewNode(net, prototype, prototype ? prototype->getName() : nullptr, position);
    if (!nd) return nullptr;
    // The addition drew the node in every drawing, here at the centre asked
    // for, with its undo.
    return GetVnode(nd, &vn);
}

void SplitNodesRN(Vnet_hv& vn) {
    Bnet_bn* net = NetOf(vn);
    if (!net) return;
    BndList_bn nodes;
    GetTargetNodes_vn(vn, nodes);
    // Makes the splits one step for undo. The list of nodes was collected beforehand, so nodes
    // that a split adds are not split in turn.
    UndoGroupScope group(&net->undoer, net, 5730);
    for (Bnode_bn* nd : nodes)
        if (nd) SplitNode(nd);
}

void ChangeSelectNodesKind(int kind, Vnet_hv& vn) {
    Bnet_bn* net = NetOf(vn);
    if (!net) return;
    BndList_bn nodes;
    AllSelectedNodes(vn, nodes);
    if (nodes.num() == 0) return;
    // Automatic updating waits for the last node: each change of kind
    // would otherwise compile and update the net anew, on kinds half
    // changed.  The update runs once, after the undo group has closed.
    AutoUpdateSuspension hold(net);
    UndoGroupScope group(&net->undoer, net, 4105);
    for (Bnode_bn* nd : nodes)
        if (nd) nd->setKind((NodeKindEN)kind, REGULAR_CHECK);
}

void SelectBarrens(Vnet_hv& vn) {
    Bnet_bn* net = NetOf(vn);
    if (!net) return;
    BndList_bn nodes;
    GetTargetNodes_vn(vn, nodes);
    // Two newly issued labels, so that marks left on the nodes by earlier passes are not taken for
    // the result of this one.
    const int64_t barren = net->newKlabel(), other = net->newKlabel();
    BndList_bn work = nodes;   // the labelling uses up its list
    LabelBarrenNodes(work, barren, other);
    BndList_bn chosen;
    for (Bnode_bn* nd : nodes)
        if (nd && nd->klabel == barren) chosen.add(nd);
    SelectNodes(chosen, vn, false);
}

// ---- Tables, equations and learning ---------------------------------------------------

void IncorpCaseRN(Vnet_hv& vn) {
    BndList_bn nodes;
    GetTargetNodes_vn(vn, nodes);
    if (nodes.num() == 0) return;
    double degree = 1;
    // A true return means no number was given, and the command ends with nothing learned. The
    // range is unbounded, so zero and negative degrees are accepted. With the preference off, the
    // degree is 1.
    if (Ask_for_degree_when_learn_from_cases_pref &&
        AskNumber_hv(degree, nullptr, -InfinityDbl_hv, InfinityDbl_hv, false, "Enter degree (normal is 1):"))
        return;
    IncorpCase_bn(nodes, degree);
}

void DecomposeEqnRN(Vnet_hv& vn) {
    BndList_bn targets, withEqns;
    GetTargetNodes_vn(vn, targets);
    GetNodesWithEqns(withEqns, targets, false, false);
    if (withEqns.num() == 0) {
        // A selection without equations earns a warning, since the user pointed at those nodes.
        // When the command fell back on the whole net, a notice is enough.
        if (vn.selectnodes.num() > 0) newwarn_hv(-2305, "None of the selected >-node-s have equations");
        else newnotice_hv(-2306, "None of the >-node-s have equations");
        return;
    }
    DecomposeEqns(withEqns);
}

void EqnsToProbsRN(Vnet_hv& vn) {
    BndList_bn targets, withEqns;
    GetTargetNodes_vn(vn, targets);
    GetNodesWithEqns(withEqns, targets, false, false);
    if (withEqns.num() == 0) {
        if (vn.selectnodes.num() > 0) newwarn_hv(-2303, "none of the selected >-node-s have equations");
        else newnotice_hv(-2304, "none of the >-node-s have equations");
        return;
    }
    EqnsToTablesQuery(withEqns, false);
}

void CheckImpossCondsRN(Vnet_hv& vn) {
    Bnet_bn* net = NetOf(vn);
    if (!net) return;
    BndList_bn nodes;
    SelectedNodes(vn, nodes);
    // An empty selection is passed as null rather than as an empty list, with the net alongside to
    // work on.
    CheckImpossConds(nodes.num() > 0 ? &nodes : nullptr, *net);
}

// With ask false, the method and parameter of the last answered question are used again without a
// word. With ask true, the user chooses and the choice is remembered for next time.
void RandomizeProbsRN(Vnet_hv& vn, bool ask) {
    Bnet_bn* net = NetOf(vn);
    if (!net) return;
    BndList_bn nodes;
    GetTargetNodes_vn(vn, nodes);
    if (nodes.num() == 0) return;
    int method = 0;
    double param = 0;
    WithMemory([&](CommandMemory& m) {
        method = m.randMethod;
        param = m.randParam;
    });
    if (ask) {
        std::unique_ptr<strin_hv> choice(AskChoice_hv(0, 0, "Uniform,Diffuse,Sharp,Qualitative,Cancel", "Uniform",
                                                      "Which type of distribution should they have?"));
        const std::string text = choice && choice->data() ? std::string(choice->data(), (size_t)choice->num()) : "";
        if (text == "Cancel") return;
        if (text == "Uniform") {
            method = 0;
            param = 0;
        } else {
            const int wanted = text == "Diffuse" ? 1 : text == "Sharp" ? 2 : 3;
            // A parameter belongs to its method: a diffuseness of 0.4 says nothing about
            // sharpness. Changing the method therefore starts from 0, while keeping it offers the
            // last value as the default.
            if (wanted != method) param = 0;
            method = wanted;
            if (method == 1) {
                if (AskNumber_hv(param, nullptr, 0, 1, false, "Enter how diffuse (0 - 1)")) return;
            } else {
                int value = (int)param;
                // The upper limits must agree with the prompts and with what the remembered
                // parameter may hold: 10 for method 2, 15 for method 3.
                const int most = method == 2 ? 10 : 15;
                if (AskInteger_hv(value, nullptr, 0, most, false,
                                  method == 2 ? "Enter the sharpness of distribution (0 - 10)"
                                              : "Enter the tiniest exponent of 10"))
                    return;
                param = value;
            }
        }
        // Reached only when the questions have been answered. A cancel returns earlier and leaves
        // the old pair in place, so the method and parameter remembered belong together.
        WithMemory([&](CommandMemory& m) {
            m.randMethod = method;
            m.randParam = param;
        });
    }
    RandGen_hv* gen = GeneratorOf(*net);
    if (!gen) return;
    RandomizeNodesRelns(nodes, (RandomizeMethodEN)method, param, *gen);
}

void FillMissingCPTsRN(Vnet_hv& vn) {
    BndList_bn nodes;
    GetTargetNodes_vn(vn, nodes);
    if (nodes.num() > 0) FillMissingCPTs(nodes);
}

void UniformizeProbsRN(Vnet_hv& vn) {
    BndList_bn nodes;
    GetTargetNodes_vn(vn, nodes);
    if (nodes.num() > 0) UniformizeNodesProbs(nodes);
}

void EnterExperRN(Vnet_hv& vn) {
    BndList_bn nodes;
    GetTargetNodes_vn(vn, nodes);
    if (nodes.num() > 0) EnterExperAsk(nodes);
}

// The argument is the command code itself, 3125, 3130 or 3135 when called from DoCommandRN.
void FadeSoftenHardenCPTsRN(Vnet_hv& vn, int what) {
    BndList_bn nodes;
    GetTargetNodes_vn(vn, nodes);
    if (nodes.num() > 0) FadeSoftHardCPTsAsk(nodes, what);
}

void RemoveRelnRN(Vnet_hv& vn) {
    BndList_bn nodes;
    GetTargetNodes_vn(vn, nodes);
    // Counted before the removal, because afterwards the test would no longer find the tables. The
    // message is printed even when the count is 0.
    int withTables = 0;
    for (Bnode_bn* nd : nodes)
        if (nd && HasTable(*nd)) ++withTables;
    if (nodes.num() > 0) RemoveRelnTable(nodes);
    Printf_hv("The tables of %d nodes were removed.\n", withTables);
}

// ---- Levels ----------------------------------------------------------------------------

namespace {

// The number of values a node needs in the levels question.
int NeededLevels(const Bnode_bn& nd, bool discrete) {
    // A discrete node takes one number per state; a continuous one takes the boundaries between
    // and around its states, so 4 states need 5 thresholds. A node without states needs 2, the
    // ends of its range.
    const int n = nd.getNumStates();
    if (discrete && nd.var.discrete == DISCRETE_VAR) return n;
    return n > 0 ? n + 1 : 2;
}

}  // namespace

// Asks once for a list of numbers and gives it to each node in the list that suits the mode. The
// length of the answer sets the number of states, so this command can also change how many states
// a node has.
void SetNodeLevelsRN(const VnodeList_hv& list, bool discrete) {
    const char* what = discrete ? "state numeric values" : "discretization thresholds";
    const char* kind = discrete ? "discrete" : "continuous";
    BndList_bn all;
    list.toRealNoDocn(all);
    // Keeps the nodes that are not plainly of the other kind. A node whose var.discrete is neither
    // constant passes in both modes.
    BndList_bn nodes;
    for (Bnode_bn* nd : all)
        if (nd && (discrete ? nd->var.discrete != CONTINUOUS_VAR : nd->var.discrete != DISCRETE_VAR)) nodes.add(nd);
    if (nodes.num() == 0) {
        newwarn_hv(-2870, "there were no %s >-node-s selected to set %s", kind, what);
        return;
    }
    // Shared number of values and shared current values.
    const int m = NeededLevels(*nodes[0], discrete);
    bool sameM = true, shared = true;
    for (Bnode_bn* nd : nodes) {
        if (NeededLevels(*nd, discrete) != m) sameM = false;
    }
    const double* common = nodes[0]->var.getLevels();
    // Must come before the comparison loop, which reads m values from each node and would run past
    // the end of a shorter array if the counts differed.
    if (!sameM || !common) shared = false;
    for (int k = 1; shared && k < nodes.num(); ++k) {
        const double* lv = nodes[k]->var.getLevels();
        if (!lv) shared = false;
        // Values within 1e-5 of the first node's count as equal, so small rounding differences
        // between nodes do not lose the default answer.
        for (int j = 0; shared && j < m; ++j)
            if (std::fabs(lv[j] - common[j]) > 1e-5) shared = false;
    }
    // Allows 31 characters per value and at least 50000 in all: 10 values give 311, so 50000
    // applies, while 2000 values give 62001. A number in %0.16g form with its separator needs at
    // most 25, so the default answer fits.
    const int room = std::max(31 * m + 1, 50000);
    std::vector<char> answer((size_t)room + 1, 0);
    if (shared) {
        strin_hv dflt;
        for (int j = 0; j < m; ++j) dflt.printf(j ? ", %0.16g" : "%0.16g", common[j]);
        Snprintf8_hv(answer.data(), (size_t)room + 1, "%s", dflt.getCStr());
    }
    bool cancelled = false;
    if (nodes.num() > 1) {
        char counts[32];
        const bool anyLevels = nodes[0]->var.hasLevels();
        if (!sameM) Snprintf8_hv(counts, sizeof counts, "varying numbers of");
        else if (!anyLevels && !shared) Snprintf8_hv(counts, sizeof counts, "no");
        else Snprintf8_hv(counts, sizeof counts, "%d", m);
        AskString_fc_hv(answer.data(), room, 0, &cancelled, 0,
                        "Enter a list of %s: \nto be used for each of the %d %s >-node-s \n(currently they each have %s "
                        "entries)",
                        what, nodes.num(), kind, counts);
    } else if (discrete) {
        AskString_fc_hv(answer.data(), room, 0, &cancelled, 0, "Enter a list of %s: \n(currently there are %d %s)", what,
                        m, nodes[0]->var.hasLevels() ? "numbers" : "states");
    } else if (nodes[0]->getNumStates() > 0) {
        AskString_fc_hv(answer.data(), room, 0, &cancelled, 0,
                        "Enter a list of %s: \n(currently there are %d states, requiring %d numbers)", what,
                        nodes[0]->getNumStates(), m);
    } else {
        AskString_fc_hv(answer.data(), room, 0, &cancelled, 0, "Enter a list of %s: \n(currently undiscretized)", what);
    }
    // A cancel here simply returns, where the delay question throws.
    if (cancelled) return;
    double* values = nullptr;
    int count = 0;
    rept_hv* r = ReadListThresholds_hv(&values, &count, answer.data());
    // Owns the parsed numbers from here on, so the early returns below need no cleanup of their
    // own.
    std::unique_ptr<double[]> owned(values);
    if (IsSevere(r)) {
        r->displayIfHavent(0, false);
        return;
    }
    if (!discrete && count < 2) {
        newerr_hv(-2871, "must have at least 2 numbers for a range of a continuous >-node");
        return;
    }
    // Thresholds enclose states, so 5 of them make 4 states, while 5 state numbers make 5 states.
    // This is why a continuous node needs at least 2 numbers.
    const int numStates = discrete ? count : count - 1;
    // Returns null when the values are legal. The list is checked once, against the measure of the
    // first node, before any node is touched.
    rept_hv* bad = CheckLevels(values, count, numStates, discrete ? DISCRETE_VAR : CONTINUOUS_VAR,
                               nodes[0]->var.measure);
    if (bad) {
        // The reason is copied first because setMessage rewrites the very report that holds it.
        const std::string reason = bad->mesg ? bad->mesg : "";
        bad->setMessage(0, "these are not legal %s, because they %s", discrete ? "state-numbers" : "thresholds",
                        reason.c_str());
        return;
    }
    // The default was printed with 16 digits, which can lose the last bits of a value. A level of
    // 0.30000000000000004 is shown as 0.3 and would come back slightly changed; being within
    // 1e-15, it gets its exact old value again, so accepting the default alters nothing.
    if (shared && count == m)
        for (int j = 0; j < count; ++j)
            if (std::fabs(values[j] - common[j]) <= 1e-15) values[j] = common[j];
    Bnet_bn* net = nodes[0]->net;
    int changed = 0, stateChanges = 0;
    {
        // Declared before the undo group for the same reason as in ChangeSelectNodesKind.
        AutoUpdateSuspension hold(net);
        UndoGroupScope group(net ? &net->undoer : nullptr, net, 4140);
        // Nodes with more states may grow and enlarge the drawing: its size
        // goes back with the rest on undo.
        RecordDrawingSizes(net, 4140);
        for (Bnode_bn* nd : nodes) {
            // Tested before each node, so a stop falls between two nodes. Those already changed
            // stay changed and are counted in the message.
            if (rex_hv == -4) break;
            // Each node is given an array of its own; the parsed one is freed when this function
            // ends and must not be handed out.
            double* copy = new double[(size_t)count];
            std::copy(values, values + count, copy);
            rept_hv* res;
            // If the number of states stays the same, only the levels are replaced. For a
            // continuous node with 4 states, 5 thresholds take this path, and 7 thresholds go
            // through setStates to make 6 states.
            if (nd->getNumStates() == numStates) {
                res = nd->setLevels(copy, REGULAR_CHECK);
            } else {
                res = nd->setStates(numStates, nullptr, copy, nullptr, nullptr, false, REGULAR_CHECK);
                if (!IsSevere(res)) ++stateChanges;
            }
            if (!IsSevere(res)) ++changed;
        }
    }
    // The total is the size of the list as given, so it includes nodes passed over because of
    // their kind.
    if (list.num() > 1)
        Printf_hv("%s were changed in %d %s >-node-s (%d changed number of states), out of %d >-node-s selected.\n",
                  discrete ? "State numeric values" : "Discretization thresholds", changed, kind, stateChanges,
                  list.num());
}

// ---- Discretizing ---------------------------------------------------------------------

void DiscretizeNodesRN(Vnet_hv& vn) {
    Bnet_bn* net = NetOf(vn);
    if (!net) return;
    BndList_bn nodes;
    SelectedNodes(vn, nodes);
    if (nodes.num() == 0) return;
    UndoGroupScope group(&net->undoer, net, 1750);
    RecordDrawingSizes(net, 1750);   // as for levels (SetNodeLevelsRN)
    // Nodes that are discrete but have both levels and thresholds go back to continuous first, so
    // that they can be discretized afresh and are not refused below.
    for (Bnode_bn* nd : nodes)
        if (nd->var.discrete == DISCRETE_VAR && nd->var.hasLevels() && nd->var.hasThresholds())
            nd->setDiscrete(CONTINUOUS_VAR, true, REGULAR_CHECK);
    // A discretized continuous node counts as continuous from here on.
    bool anyContinuous = false;
    for (Bnode_bn* nd : nodes)
        if (nd->var.discrete == CONTINUOUS_VAR) anyContinuous = true;
    // The loop below relies on the nodes having a discretizer after this step. It is skipped when
    // no node is continuous, as each would be refused anyway.
    if (anyContinuous && IsSevere(AddDiscInfoIfNecc(nodes))) return;
    int desired = 5;
    double rounding = 20;
    bool3 fewDiscrete = 1;
    WithMemory([&](CommandMemory& m) {
        desired = m.discNumStates;
        rounding = m.discRounding;
        fewDiscrete = m.discFewToDiscrete;
    });
    // Each question is put once, at the first node that needs it, and its answer holds for the
    // rest of the run. A selection with nothing to discretize asks nothing.
    bool asked = false, askedFew = false, few = false;
    int notContinuous = 0;
    for (Bnode_bn* nd : nodes) {
        if (nd->var.discrete != CONTINUOUS_VAR) {
            if (nodes.num() > 1)
                newerrbeep_hv(-2709, ">-node %s wasn't discretized, because it is not a continuous variable",
                              nd->getName());
            else
                newerr_hv(-2709, ">-node %s wasn't discretized, because it is not a continuous variable", nd->getName());
            ++notContinuous;
            continue;
        }
        if (!nd->discretizer) {
            newerr_hv(-2840, "could not discretize >-node %s, because it was not mentioned in the case file",
                      nd->getName());
            continue;
        }
        Discretizer& d = *nd->discretizer;
        if (d.entries.num() == 0) {
            newerr_hv(-2710,
                      "could not discretize >-node %s, because there were no cases that had numeric entries for this "
                      ">-node",
                      nd->getName());
            // A discretizer without entries is of no use. The pointer is cleared along with the
            // deletion so that nothing follows it later.
            delete nd->discretizer;
            nd->discretizer = nullptr;
            continue;
        }
        if (!asked) {
            asked = true;
            if (AskInteger_hv(desired, nullptr, 1, 2000000000, false, "Enter desired number of states:")) return;
            if (AskNumber_hv(rounding, nullptr, 0, 100, false,
                             "Enter percent degree of rounding for thresholds: \n(0 - 100)"))
                return;
            WithMemory([&](CommandMemory& m) {
                m.discNumStates = desired;
                m.discRounding = rounding;
            });
        }
        const int unique = d.getNumUniqueValuesEntered();
        // With 5 states wanted and only 3 unique values, a state for each value would do, so the
        // user is offered a discrete node. Answering no falls through to ordinary thresholds.
        if (desired >= unique) {
            if (!askedFew) {
                askedFew = true;
                bool cancel = false;
                few = AskYesOrNo_hv(0, 0, fewDiscrete, &cancel,
                                    "Do you want nodes with %d or fewer unique values to be discrete (e.g. for >-node "
                                    "%s, there were only %d unique values)",
                                    desired, nd->getName(), unique);
                // Returning leaves the nodes handled before this one as they now are, already
                // discretized.
                if (cancel) return;
                fewDiscrete = few ? 1 : 0;
                WithMemory([&](CommandMemory& m) { m.discFewToDiscrete = fewDiscrete; });
            }
            if (few) {
                d.makeLevelsDiscreteFromCases();
                int n = 0;
                // The array is this function's to delete until the node has taken it. It is freed
                // below only if one of the two calls fails, and otherwise left with the node.
                double* lv = d.giveLevels(&n);
                if (!lv) continue;
                // The kind is changed before the states are set, because the n values are one per
                // state only for a discrete node; for a continuous one they would be thresholds.
                if (IsSevere(nd->setDiscrete(DISCRETE_VAR, false, REGULAR_CHECK)) ||
                    IsSevere(nd->setStates(n, nullptr, lv, nullptr, nullptr, false, REGULAR_CHECK)))
                    delete[] lv;
                continue;
            }
        }
        // Caps the request at the number of unique values plus the gaps between them. With 3
        // unique values, a wish for 10 states becomes 2 * 3 - 1 = 5; with 4, a wish for 5 stands,
        // since the cap is 7.
        d.setDesiredNumStates(std::min(desired, 2 * unique - 1));
        // The user answers in percent and the discretizer takes a fraction: 20 becomes 0.2.
        d.setLeeway(rounding / 100);
        d.makeLevelsFromData();
        int n = 0;
        double* lv = d.giveLevels(&n);
        if (!lv) continue;
        // n thresholds make n - 1 states, so fewer than 2 cannot form even one. The array is
        // deleted when it is too short or the node refuses it.
        if (n < 2 || IsSevere(nd->setStates(n - 1, nullptr, lv, nullptr, nullptr, false, REGULAR_CHECK))) delete[] lv;
    }
    // Added only when several nodes were selected and each was refused for its kind. A single node
    // has already had its own message.
    if (nodes.num() > 1 && notContinuous == nodes.num())
        newerr_hv(-2883, "the >-node-s weren't discretized, because none of them were continuous variables");
}

void RunLearningScriptRN(Vnet_hv& vn) {
    Bnet_bn* net = NetOf(vn);
    if (!net) return;
    BndList_bn nodes;
    SelectedNodes(vn, nodes);
    std::unique_ptr<FileSpec_hv> file(AskOpenFile_fc_hv(nullptr, "Input for learning script"));
    // A cancelled choice throws here, while BuildTablesUsingOtherNetRN returns quietly.
    if (!file) ThrowRept(Abort_rept_hv);
    // The file's text comes from the library's allocator and goes back to it.
    struct Freed {
        char* p;
        ~Freed() { xfree_hv(p); }
    } script{FileToStringThrows_hv(file->path, nullptr, 0, 0, true)};
    // Collects what the script writes; it is printed in one piece after the run, so an exception
    // from the run means none of it is shown.
    strin_hv output;
    RunLearningScript(net, nodes, script.p, output);
    Printf_hv("\n%s\n", output.getCStr());
}

void LearnCompleteRN(Vnet_hv& vn) {
    Bnet_bn* net = NetOf(vn);
    if (!net) return;
    BndList_bn nodes;
    SelectedNodes(vn, nodes);
    // The control lives for the process.  A run holds the settings' lock
    // only to find it, and the control's own lock for the whole run, so
    // that runs on two threads do not share it at once while the other
    // commands go on.
    static std::mutex LearnMutex;
    std::lock_guard<std::mutex> running(LearnMutex);
    // The pointer stays good after the settings' lock is released, because the control is created
    // once and then kept, even by ResetCommandMemory_vn. LearnMutex is taken before MemoryMutex;
    // code run under WithMemory must not take them the other way round.
    LearnControl* control = WithMemory([](CommandMemory& m) {
        if (!m.learnControl) m.learnControl.reset(new LearnControl());
        return m.learnControl.get();
    });
    LearnWork work(*control);
    LearnComplete(*net, work, nodes);
}

void BuildTablesUsingOtherNetRN(Vnet_hv& vn) {
    Bnet_bn* net = NetOf(vn);
    if (!net) return;
    BndList_bn nodes;
    GetTargetNodes_vn(vn, nodes);
    std::unique_ptr<FileSpec_hv> file(AskOpenFile_fc_hv(nullptr, "Choose net to use for generating CPTs"));
    if (!file) return;
    // Without a reader hook, or when reading fails, the command ends with the tables unchanged.
    Bnet_bn* source = VnFileHooks.readBnet ? VnFileHooks.readBnet(*file, 0, true, true) : nullptr;
    if (!source) return;
    // Closes the second net on each way out, including an exception from the table building.
    struct Free {
        Bnet_bn* n;
        ~Free() { CloseBnetAndFree(n); }
    } freeSource{source};
    BuildTablesUsingOtherNet(nodes, *source);
}

// ---- Cases and undo memory --------------------------------------------------------------

void SaveVnetCase(Vnet_hv& vn, bool flag) {
    Bnet_bn* net = NetOf(vn);
    if (!net) return;
    BndList_bn nodes;
    AllSelectedNodes(vn, nodes);
    // The preference matters only when something is selected. With it off or the selection empty,
    // null is passed in place of a list.
    const bool some = Save_case_saves_selected_nodes_only_pref && nodes.num() > 0;
    SaveCaseAsk(net, some ? &nodes : nullptr, flag);
}

void GetVnetCase(Vnet_hv& vn, bool a, bool b) {
    Bnet_bn* net = NetOf(vn);
    if (!net) return;
    BndList_bn nodes;
    AllSelectedNodes(vn, nodes);
    // Follows the same rule as saving, but with a preference of its own, so the two can be set
    // differently.
    const bool some = Read_case_into_selected_nodes_only_pref && nodes.num() > 0;
    ReadCaseAsk(net, some ? &nodes : nullptr, a, b);
}

void DisplayUndoMemory(Vnet_hv& vn) {
    Bnet_bn* net = NetOf(vn);
    if (!net) return;
    const double netUndo = (double)net->undoer.undos.countMemory();
    // Adds the redo lists and the drawing's own lists to the net's undo memory. The action count
    // below covers only the net's undo list, so the sum can change while the count does not.
    const double sum = netUndo + (double)net->undoer.redos.countMemory() + (double)vn.undos.countMemory() +
                       (double)vn.redos.countMemory();
    const int count = net->undoer.undos.num();
    // Compares and stores under one lock. The record is shared by the whole process, so asking in
    // turn about two nets with different figures prints each time. Figures that are all 0 match
    // the starting record and print nothing.
    const bool same = WithMemory([&](CommandMemory& m) {
        if (m.undoSum == sum && m.undoNet == netUndo && m.undoCount == count) return true;
        m.undoSum = sum;
        m.undoNet = netUndo;
        m.undoCount = count;
        return false;
    });
    if (same) return;
    Printf_hv("Memory consumed by 'undo' info = %g / %g.   Number actions = %d / %d.\n", sum, net->undoMemLimit, count,
              net->undoCountLimit);
}

void GetRandomizeSettings_vn(int& method, double& param) {
    // Both values are read under one lock, so a method is not paired with the parameter of
    // another.
    WithMemory([&](CommandMemory& m) {
        method = m.randMethod;
        param = m.randParam;
    });
}

void ResetCommandMemory_vn() {
    WithMemory([](CommandMemory& m) {
        // The learning control is taken out before the record is overwritten and then put back.
        // Otherwise the assignment would destroy it, and a run on another thread, which holds only
        // its address, would be left with a dead object.
        std::unique_ptr<LearnControl> control = std::move(m.learnControl);
        m = CommandMemory();
        m.learnControl = std::move(control);
    });
}
