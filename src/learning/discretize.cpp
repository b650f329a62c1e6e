// Discretization of nodes from the data collected in their discretizers.
#include "learning/discretize.h"

#include <cmath>
#include <algorithm>
#include <memory>
#include <string>

#include "cases/casefile.h"
#include "model/caserecord.h"
#include "cases/caseset.h"
#include "core/errors.h"
#include "core/questions.h"
#include "core/console.h"
#include "core/env.h"
#include "model/nodeops.h"
#include "equations/eqntable.h"
#include "inference/junctree.h"
#include "textio/fileutil.h"
#include "textio/inchannel.h"
#include "textio/stream.h"
#include "editing/undo.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "model/discretizer.h"
#include "learning/learncontrol.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "tables/value.h"
#include "tables/variable.h"

namespace {

// Answers remembered for the process (used under the frame's lock).
double LastNumStatesAnswer = 0;   // set to the undefined value on first use
bool LastNumStatesAnswerSet = false;
bool LastChoiceDiscrete = false;
double LastFromCasesAnswer = 0;

// The discretizer is made on first use and then kept by the node, so entries from successive cases
// add up in the same object.
Discretizer& DiscretizerOf(Bnode_bn& nd) {
    if (!nd.discretizer) nd.discretizer = new Discretizer(nd.var);
    return *nd.discretizer;
}

bool Defined(double x) { return x != UndefDbl_hv; }
// Null and the NoReq_rept_hv marker both count as success, as does a report below ERROR_ERR. The
// marker is recognised by its address before severity is read.
bool IsError(rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

// Gives the node the discretizer's levels as its states: one state per
// level for distinct values, else one fewer (the levels are thresholds).
// The levels go to the node, or are freed when it refuses them.
void GiveNodeLevels(Bnode_bn& nd, Discretizer& d, bool perLevel) {
    int n = 0;
    // The array belongs to this function from here on, so each path below must either pass it to
    // the node or free it.
    double* lv = d.giveLevels(&n);
    if (!lv) return;
    // Thresholds enclose their intervals: 4 of them give 3 states, while 4 distinct values give 4
    // states. A lone threshold gives 0 states and is dropped below.
    const int states = perLevel ? n : n - 1;
    if (states < 1) {
        delete[] lv;
        return;
    }
    rept_hv* r = nd.setStates(states, nullptr, lv, nullptr, nullptr, false, REGULAR_CHECK);
    if (IsError(r)) delete[] lv;
}

}  // namespace

void EnterCaseForDiscretization(const icase_bn& cs) {
    for (int i = 0; i < cs.numVars(); ++i) {
        Bnode_bn* nd = cs.getNode(i);
        if (!nd || nd->var.discrete != CONTINUOUS_VAR) continue;
        Discretizer& d = DiscretizerOf(*nd);
        const Valu2_bn& v = cs.getValue(i);
        if (v.state == VALU_INTERVAL) {
            const double lo = v.real, hi = v.upper;
            double point;
            // An infinite end would make the midpoint infinite, so the other end stands in: 2 to 6
            // gives 4, and minus infinity to 3 gives 3. An undefined end leaves no usable point,
            // which is checked before the entry is added.
            if (IsNegInfinity_hv(lo)) point = hi;
            else if (IsPosInfinity_hv(hi)) point = lo;
            else point = (lo + hi) / 2;
            if (Defined(point) && Defined(lo) && Defined(hi)) d.addEntry(point);
            if (Defined(lo)) d.addIntervalEnd(lo);
            if (Defined(hi)) d.addIntervalEnd(hi);
        } else if (v.state == VALU_GAUSSIAN) {
            // A Gaussian keeps its deviation in the field that holds an interval's upper end. Mean
            // 10 with deviation 2 enters 10 and the ends 8 and 12.
            const double mean = v.real, sd = v.upper;
            if (Defined(mean)) d.addEntry(mean);
            if (Defined(mean) && Defined(sd)) {
                d.addIntervalEnd(mean - sd);
                d.addIntervalEnd(mean + sd);
            }
        } else if (Defined(v.real)) {
            d.addEntry(v.real);
        }
    }
}

void DoDiscretization(const Varbls& vars, bool redo, LearnWork* work) {
    // Zero is a meaningful answer (no discretization), so the undefined value marks that nothing
    // has been answered yet.
    if (!LastNumStatesAnswerSet) {
        LastNumStatesAnswer = UndefDbl_hv;
        LastNumStatesAnswerSet = true;
    }
    const bool asking = work ? work->control.askNumStates : true;
    int desired = work ? work->control.numStates : 5;
    for (Varbl_bn* var : vars) {
        if (!var || !var->bnode || var->discrete != CONTINUOUS_VAR) continue;
        // Nodes that already have states keep them unless a redo is wanted, so a repeated call
        // only handles the remaining ones.
        if (var->hasStates() && !redo) continue;
        Bnode_bn& nd = *var->bnode;
        if (!nd.discretizer || nd.discretizer->entries.num() < 1) continue;
        Discretizer& d = *nd.discretizer;
        bool discrete;
        // Only "New Number" goes round again; the other outcomes settle `discrete` and break, or
        // return from the function.
        for (;;) {
            if (asking) {
                double answer = LastNumStatesAnswer;
                // Cancelling ends the whole run, not just this node. Nodes handled earlier keep
                // the states they were given.
                if (AskNumber_hv(answer, nullptr, 0, 2e9, true,
                                 "How many states would you like continuous >-node %s to have (0 for no "
                                 "discretization)?",
                                 nd.getName()))
                    return;
                // An undefined answer leaves `desired` as it was: the starting number, or the one
                // given for an earlier node.
                if (Defined(answer)) {
                    desired = (int)answer;
                    LastNumStatesAnswer = answer;
                }
            }
            d.makeLevelsDiscreteFromCases();
            const int distinct = d.levels.num();
            // With 5 states wanted, 6 distinct values make thresholds worthwhile, while 5 or fewer
            // could each have a state of their own. Wanting 0 always ends here as continuous when
            // there are values, and then no levels are made below.
            if (distinct > desired) {
                discrete = false;
                break;
            }
            if (!asking) {
                discrete = true;
                break;
            }
            std::unique_ptr<strin_hv> choice(AskChoice_hv(
                0, 0, "Discrete,Continuous,New Number,Cancel", LastChoiceDiscrete ? "Discrete" : "Continuous",
                "You have requested %d states for >-node %s, but only %d unique values were observed.  >-cr-Would "
                "you like this to be a DISCRETE numeric >-node, instead of continuous?",
                desired, nd.getName(), distinct));
            // A missing or empty choice becomes an empty text, which matches no button and so
            // leaves the node continuous. The lower bound of 0 keeps a negative length from
            // turning into a huge unsigned size.
            const std::string text =
                choice && choice->data() ? std::string(choice->data(), (size_t)std::max(choice->num(), 0)) : "";
            if (text == "Cancel") return;
            if (text == "New Number") continue;
            discrete = text == "Discrete";
            LastChoiceDiscrete = discrete;
            break;
        }
        if (discrete) {
            // The kind is changed before the levels are given, and if that change is refused the
            // node gets no new states.
            rept_hv* r = nd.setDiscrete(DISCRETE_VAR, false, REGULAR_CHECK);
            if (!IsError(r)) GiveNodeLevels(nd, d, true);
            if (work) work->discretized = false;
        } else if (desired > 0) {
            // The wanted number and the leeway have to be set before the levels are computed from
            // the data. With 0 wanted this branch is skipped and the node's states stay as they
            // are.
            d.setDesiredNumStates(desired);
            d.setLeeway(0.2);
            d.makeLevelsFromData();
            GiveNodeLevels(nd, d, false);
            // The record has room for one outcome, so with several nodes a later one overwrites an
            // earlier one. The number is read back from the node because it can differ from the
            // number wanted.
            if (work) {
                work->discretized = true;
                work->discretizeResult = nd.getNumStates();
            }
        }
        d.compact();
    }
}

rept_hv* AddDiscInfoIfNecc(const BndList_bn& nodes) {
    if (nodes.num() == 0 || !nodes[0]) return NoReq_rept_hv;
    // The net is taken from the first node alone, so the nodes of the list are expected to share
    // one net.
    Bnet_bn* net = nodes[0]->net;
    UndoGroupScope group(net ? &net->undoer : nullptr, net, 1750);
    bool needed = false;
    for (Bnode_bn* nd : nodes) {
        if (!nd) continue;
        const bool continuous = nd->var.discrete == CONTINUOUS_VAR;
        // The old discretizer is replaced rather than added to; otherwise a second call would
        // enter the same table values twice.
        if (continuous && nd->rel.determinv) {
            // Refilled from the function table every time.
            delete nd->discretizer;
            nd->discretizer = new Discretizer(nd->var);
            const int rows = nd->rel.numConfigs();
            for (int i = 0; i < rows; ++i) {
                // Each parent configuration contributes its own entry, so a value found in three
                // rows is entered three times. Undefined rows contribute nothing.
                const float x = nd->rel.determinv[i];
                if (x != UndefFloat_hv) nd->discretizer->addEntry(x);
            }
        } else if (continuous || nd->var.hasLevels()) {
            // Only a missing discretizer asks for a case file; one that exists counts as supplied,
            // even when it holds no entries.
            if (!nd->discretizer) needed = true;
        }
    }
    if (!needed) return Okay_rept_hv;
    // Without user input no file can be named: the answer is "cancel".
    if (!QuestionsAllowed_hv()) return Abort_rept_hv;
    FileSpec_hv* asked = AskOpenFile_fc_hv(nullptr, "Case file to use");
    if (!asked) return Abort_rept_hv;
    std::unique_ptr<FileSpec_hv> file(asked);
    if (!net) return NoReq_rept_hv;
    BndList_bn fill;
    // The whole net is searched, not just `nodes`, so one reading of the file also serves other
    // nodes that still lack a discretizer.
    for (Bnode_bn* nd : net->nodes)
        if (nd && !nd->isDocnNode() && !nd->discretizer &&
            (nd->var.discrete == CONTINUOUS_VAR || nd->var.hasLevels()))
            fill.add(nd);
    if (fill.num() == 0) return NoReq_rept_hv;
    std::unique_ptr<Caseset> caseset(NewCasesetFromFile(file.release(), fill, 1.0));
    FileSpec_hv* source = caseset->getFileFavorText(0, nullptr);
    if (!source)
        ThrowRept(newerr_hv(-3883, ">-caseset_cs '%s' does not have file", asked && asked->path ? asked->path : ""));
    int rows = 0;
    double fraction = 0;
    rept_hv* result = Okay_rept_hv;
    try {
        // Whether the file is open is noted before the channel is opened below, so that a file
        // already in use elsewhere is not closed on the way out.
        CloseUnlessWasOpen_hv closer{*source, source->isOpen()};
        InChannel_hv* chan = OpenCaseFileChan(*source, false);
        ASSERT_hv(chan);
        BndList_bn columns;
        int idnumCol = -1, numcasesCol = -1;
        ReadCaseFileHeading(*source, net, columns, &idnumCol, &numcasesCol, DONT_ADD_NEW, nullptr, nullptr);
        // The case is laid out from the columns found in the heading, so the heading must be read
        // first.
        icase_bn cs(columns, false);
        strin_hv line;
        for (;;) {
            AddCaseNewEN statePolicy = DONT_ADD_NEW, rangePolicy = QUIETLY_ADD_NEW;
            // Every value is reset before each reading, so a column the reader leaves untouched
            // cannot carry over the previous case's value.
            for (int i = 0; i < cs.numVars(); ++i) {
                Valu2_bn& v = cs.getValue(i);
                v.deleteLikeli_();
                v.state = UNDEF_STATE;
                v.real = UndefDbl_hv;
            }
            const int got = ReadCase(cs, *chan, columns, nullptr, idnumCol, numcasesCol, nullptr, statePolicy,
                                     rangePolicy, line);
            // This code is the normal end and keeps the Okay result. The codes tested next leave
            // through the catch below; any other nonzero code counts the row but enters no values.
            if (got == -13) break;
            if (got == -4) ThrowRept(Abort_rept_hv);
            if (got == -3 || got == -2) ThrowLastError();
            if (got == 0) {
                for (int i = 0; i < cs.numVars(); ++i) {
                    Bnode_bn* nd = cs.getNode(i);
                    if (!nd || nd->var.discrete != CONTINUOUS_VAR) continue;
                    if (Defined(cs.getValue(i).real)) DiscretizerOf(*nd).addEntry(cs.getValue(i).real);
                }
            }
            ++rows;
            UpdateProgressBar(nullptr, *source, -1, rows, &fraction);
        }
    } catch (rept_hv* r) {
        // The thrown report becomes the return value. Entries collected up to that point stay in
        // the discretizers.
        result = r;
        if (IsInCategory_hv(r, 0x20))
            Printf_hv("Only %d cases were read before action was halted (%2.0f%%).\n", rows,
                      std::floor(100 * fraction));
    }
    return result;
}

void DiscretizeFromCases(const BndList_bn& nodes, int states) {
    rept_hv* r = AddDiscInfoIfNecc(nodes);
    if (IsError(r)) return;
    bool asking = true;
    if (states >= 0) LastFromCasesAnswer = states;
    for (Bnode_bn* nd : nodes) {
        if (!nd || nd->var.discrete != CONTINUOUS_VAR || !nd->discretizer) continue;
        Discretizer& d = *nd->discretizer;
        if (asking) {
            double answer = states >= 0 ? states : LastFromCasesAnswer;
            if (AskNumber_hv(answer, nullptr, 0, 2e9, false,
                             "How many states would you like continuous >-node %s to have (0 for no "
                             "discretization)?",
                             nd->getName())) {
                // A cancelled question stops the asking, but a number already known still serves
                // the remaining nodes. Starting from -1, an answer of 4 for the first node and a
                // cancel at the second give the second and later nodes 4 states; a cancel at the
                // first ends the run.
                asking = false;
                if (states < 0) return;
            } else {
                states = (int)answer;
                LastFromCasesAnswer = answer;
            }
        }
        if (states > 0 && d.entries.num() > 0) {
            d.setDesiredNumStates(states);
            d.setLeeway(0.2);
            d.makeLevelsFromData();
            GiveNodeLevels(*nd, d, false);
        }
        d.compact();
    }
}

rept_hv* UpdateBeliefsAdjustLevels(Bnet_bn& net, signed char a, bool b, bool c) {
    // In this mode the thresholds stay put and a single plain update is made.
    if (net.mpeMode) return UpdateBeliefsNoImpossCheck(&net, a, b, c);
    BndList_bn adapt;
    for (Bnode_bn* nd : net.nodes)
        if (nd && nd->kind == NATURE_NODE && nd->var.discrete == CONTINUOUS_VAR && nd->var.hasLevels() &&
            nd->rel.eqntext && nd->getNumStates() > 1)
            adapt.add(nd);
    // Rounds 1 to 15 update and then move the thresholds; round 16 only updates, so the final
    // beliefs belong to the final thresholds and tables.
    for (int round = 1;; ++round) {
        rept_hv* r = UpdateBeliefsNoImpossCheck(&net, a, b, c);
        if (IsError(r)) return r;
        if (round == 16) return Okay_rept_hv;
        for (Bnode_bn* nd : adapt) {
            const int n = nd->getNumStates();
            // Only a new discretizer is told the node's state count. An existing one may propose
            // another number of thresholds, and the node is then skipped for this round.
            if (!nd->discretizer) {
                nd->discretizer = new Discretizer(nd->var);
                nd->discretizer->setDesiredNumStates(n);
            }
            const float* belief = nd->beliefs;
            if (!belief) continue;
            nd->discretizer->makeLevelsFromBelief(belief);
            if (nd->discretizer->levels.num() != n + 1) continue;
            double* mixed = new double[(size_t)n + 1];
            // Each of the n + 1 thresholds moves halfway to its proposed place: an old 10 with a
            // proposed 14 becomes 12. The halving damps the steps, since the beliefs themselves
            // change with the thresholds.
            for (int i = 0; i <= n; ++i) mixed[i] = 0.5 * nd->var.levels[i] + 0.5 * nd->discretizer->levels[i];
            nd->discretizer->status = Discretizer::SORTED;
            // The node takes over the array when it accepts the levels; on refusal it is freed
            // here.
            rept_hv* s = nd->setLevels(mixed, REGULAR_CHECK);
            if (IsError(s)) delete[] mixed;
            RandGen_hv* gen = net.randGen ? net.randGen : (net.env ? net.env->randGen : nullptr);
            // The table's entries refer to the intervals, so it is rebuilt from the equation after
            // the thresholds move and before the next update reads it.
            rept_hv* t = EquationToTable_ibn(nd, 3, false, false, gen);
            if (IsError(t)) return t;
        }
    }
}
