// Counting learning: the single case of the current findings, and every
// case of a case file, counted into the nodes' tables; which nodes a file
// can teach; and the same pass counting into free-standing tables.
#include "learning/counting.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/caserecord.h"
#include "cases/caseset.h"
#include "cases/kbcfile.h"
#include "core/console.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "editing/setters.h"
#include "editing/undo.h"
#include "foundation/numparse.h"
#include "foundation/ProbUtils.h"
#include "inference/beliefsvc.h"
#include "inference/detupdate.h"
#include "inference/findings.h"
#include "inference/scene.h"
#include "learning/learncheckpoint.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/graphwalk.h"
#include "model/netqueries.h"
#include "tables/pottable.h"
#include "textio/Parser.h"
#include "textio/Print.h"
#include "textio/inchannel.h"
#include "textio/parsecontrol.h"
#include "textio/stream.h"

bool Propagate_determin_during_learning_CPTs_pref = true;
AddCaseNewEN Add_newly_seen_states_during_learning_CPTs_pref = DONT_ADD_NEW;
AddCaseNewEN Expand_var_bounds_if_required_during_learning_CPTs_pref = DONT_ADD_NEW;

namespace {

// The longest word of a knowledge-base file read as an object type.
constexpr int TOKEN_LEN = 30;

bool Defined(double x) { return x != UndefDbl_hv && !std::isnan(x); }

const char* FileName(const FileSpec_hv& stream) { return stream.path ? stream.path : ""; }

void ClearValue(Valu2_bn& v) {
    v.deleteLikeli_();
    v.state = UNDEF_STATE;
    v.real = UndefDbl_hv;
}

void ClearCaseValues(icase_bn& cs) {
    for (int i = 0; i < cs.numVars(); ++i) ClearValue(cs.values[(size_t)i]);
    cs.IDnum = -1;
    cs.rowIndex = -1;
    cs.freq = 1.0;
}

// The calculated states of the nodes when every one has a definite state
// (no likelihood, interval or Gaussian value).
bool CalcStatesOf(int* states, const BndList_bn& nodes) {
    for (int i = 0; i < nodes.num(); ++i) {
        const Bnode_bn* nd = nodes[i];
        if (!nd) return false;
        const Valu2_bn& v = nd->calcval;
        if (v.state < 0 || v.hasLikeli()) return false;
        states[i] = v.state;
    }
    return true;
}

// Each node's family, as positions in the case's values (-1: not there).
std::vector<std::vector<int>> FamilyPlaces(const BndList_bn& nodes, const icase_bn& cs) {
    std::vector<std::vector<int>> out;
    for (Bnode_bn* nd : nodes) {
        std::vector<int> places;
        for (Bnode_bn* m : nd->preds_self) {
            int at = -1;
            for (int i = 0; i < cs.numVars() && at < 0; ++i)
                if (cs.nodes[i] == m) at = i;
            places.push_back(at);
        }
        out.push_back(std::move(places));
    }
    return out;
}

// The states the row gives at the places, when each is a definite state.
bool RowStatesOf(int* states, const std::vector<int>& places, const icase_bn& cs) {
    for (size_t i = 0; i < places.size(); ++i) {
        if (places[i] < 0) return false;
        const Valu2_bn& v = cs.values[(size_t)places[i]];
        if (v.state < 0 || v.hasLikeli()) return false;
        states[i] = v.state;
    }
    return true;
}

// The rows of a case data file, or the case blocks of a knowledge-base case
// file, read one at a time into a case over the file's nodes.
class RowSource {
public:
    RowSource(Bnet_bn& net, FileSpec_hv& stream) : net_(net), stream_(stream) {}

    BndList_bn columns;   // the file's nodes (null: a column not counted)
    int idnumCol = -1, numcasesCol = -1;

    // Reads the heading; false when no column names a node of the net.
    bool open() {
        kb_ = GetDataSourceOfFile(stream_) == 2;
        RefuseDatabaseSource(stream_);
        chan_ = OpenCaseFileChan(stream_, false);
        ASSERT_hv(chan_);
        if (kb_) {
            for (Bnode_bn* nd : net_.nodes)
                if (nd && !nd->isDocnNode()) columns.add(nd);
            chan_->rewind();
            parser_.reset(chan_->newParser(*KBCParseControl));
            place_[0] = Added_nodes_posn_of_first_pref[0];
            place_[1] = Added_nodes_posn_of_first_pref[1];
        } else {
            ReadCaseFileHeading(stream_, &net_, columns, &idnumCol, &numcasesCol, DONT_ADD_NEW, nullptr, nullptr);
            const long long room = 30LL * columns.num();
            line_.reserveMore(room > (1 << 20) ? (1 << 20) : (int)room);
        }
        for (Bnode_bn* nd : columns)
            if (nd) return true;
        return false;
    }

    // After the columns no learning needs became null.
    void columnsSettled() {
        where_.clear();
        for (int i = 0; i < columns.num(); ++i)
            if (columns[i]) where_[columns[i]] = i;
    }

    // The next row into `cs` (over `columns`, its values cleared first): 0
    // read, -1 read and skipped, -3 a bad row (its error pending), -4
    // halted, -13 no more rows.  Faults that end a knowledge-base file are
    // thrown.
    int next(icase_bn& cs) {
        ClearCaseValues(cs);
        if (!kb_)
            return ReadCase(cs, *chan_, columns, nullptr, idnumCol, numcasesCol, nullptr, statePolicy_, rangePolicy_,
                            line_);
        return nextKnowBase(cs);
    }

    // The share of the input read so far.
    double fractionRead() const {
        const int64_t n = chan_ ? chan_->getInputLength() : 0;
        return n > 0 ? (double)chan_->getCurPosn() / (double)n : 0.0;
    }

private:
    int nextKnowBase(icase_bn& cs) {
        char word[TOKEN_LEN + 1];
        for (;;) {
            if (parser_->isAtEnd()) return -13;
            const int64_t at = parser_->getCurPosn();
            parser_->readToken(word, TOKEN_LEN);
            if (std::strcmp(word, "define") == 0) parser_->readToken(word, TOKEN_LEN);
            if (!word[0]) {
                if (parser_->isAtEnd()) ThrowRept(parser_->makeError(-2788, "unexpected end-of-input"));
                const int c = parser_->peekChar();
                ThrowRept(parser_->makeError(-2789, "unexpected character '%s'", CharName_hv((unsigned char)c)));
            }
            if (std::strcmp(word, "case") != 0) {
                parser_->makeWarning(-2790, "unknown object type '%s'", word);
                if (parser_->skipToString("{") == 0) return -13;
                parser_->skipStructure('{', '}', true);
                if (parser_->getCurPosn() == at) return -13;   // no progress
                continue;
            }
            kbcase_.clear();
            kbcase_.IDnum = -1;
            kbcase_.freq = 1.0;
            // An entry or value the reader could not take leaves its error
            // and the case without it: a bad case, as a bad row is.
            rept_hv* latest = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1);
            const bool keep = ReadCaseFromKnowBase(kbcase_, &net_, *parser_, statePolicy_, place_);
            if (GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1) != latest) return -3;
            if (!keep) return -1;
            for (size_t k = 0; k < kbcase_.nodes.size(); ++k) {
                auto it = where_.find(kbcase_.nodes[k]);
                if (it == where_.end()) continue;
                Valu2_bn& v = cs.values[(size_t)it->second];
                if (kbcase_.states[k] >= 0) v.state = kbcase_.states[k];
                if (Defined(kbcase_.reals[k])) v.real = kbcase_.reals[k];
            }
            cs.IDnum = kbcase_.IDnum;
            cs.freq = kbcase_.freq;
            return 0;
        }
    }

    Bnet_bn& net_;
    FileSpec_hv& stream_;
    bool kb_ = false;
    InChannel_hv* chan_ = nullptr;   // the stream's
    std::unique_ptr<Parser_hv> parser_;
    KbcCase kbcase_;
    double place_[2] = {0, 0};
    std::unordered_map<Bnode_bn*, int> where_;
    strin_hv line_;
    // The reader may change its policies for the rest of one reading (an
    // answer such as "skip all"); the settings themselves stay.
    AddCaseNewEN statePolicy_ = Add_newly_seen_states_during_learning_CPTs_pref;
    AddCaseNewEN rangePolicy_ = Expand_var_bounds_if_required_during_learning_CPTs_pref;
};

// Which requested nodes a file can teach (see the header).
struct Relevance {
    int64_t inFile = 0;   // label A, in klabel: the node has a column
    int64_t comp = 0;     // label B, in klabel2: the node's value follows from the columns
    std::unordered_map<const Bnode_bn*, bool> known;   // deterministic nodes already judged
    BndList_bn* detOrder = nullptr;

    // Whether the value of `start` is known from a file's row: it has a
    // column, follows from the columns already, or is a deterministic node
    // whose parents all pass.  The walk keeps its own stack: chains of
    // deterministic nodes can be longer than the call stack allows.  A node
    // met again while its parents are still being judged lies on a directed
    // cycle (a node linked to itself among them), which no row settles: it
    // fails, and so does every node it was met from.
    bool passes(Bnode_bn* start) {
        // 1 or 0 when `m` is settled without its parents; -1 when they must
        // be judged (m is then noted as failing until they pass).
        auto settle = [&](Bnode_bn* m) -> int {
            if (!m) return 0;
            if (m->klabel == inFile || m->klabel2 == comp) return 1;
            if (!Propagate_determin_during_learning_CPTs_pref) return 0;
            auto it = known.find(m);
            if (it != known.end()) return it->second ? 1 : 0;
            known[m] = false;
            return PrepareDeterminReln(*m) ? -1 : 0;
        };
        const int first = settle(start);
        if (first >= 0) return first == 1;
        std::vector<std::pair<Bnode_bn*, int>> stack;
        stack.emplace_back(start, 0);
        bool last = true;   // the answer for the parent judged last
        while (!stack.empty()) {
            Bnode_bn* m = stack.back().first;
            const int i = stack.back().second;
            if (!last || i >= m->preds.num()) {
                known[m] = last;
                stack.pop_back();
                continue;
            }
            ++stack.back().second;
            Bnode_bn* p = m->preds[i];
            const int s = settle(p);
            if (s < 0) {
                stack.emplace_back(p, 0);
                last = true;
            } else {
                last = s == 1;
            }
        }
        return last;
    }
    // Marks `start` and its ancestors up to the file's columns as following
    // from the columns, parents first (the order deterministic values are
    // worked out in).  Only for a node that passes: its ancestors below the
    // columns hold no cycle.
    void mark(Bnode_bn* start) {
        auto open = [&](Bnode_bn* m) {
            if (m->klabel2 == comp) return false;
            if (m->klabel == inFile) {
                m->klabel2 = comp;
                return false;
            }
            return true;
        };
        if (!open(start)) return;
        std::vector<std::pair<Bnode_bn*, int>> stack;
        stack.emplace_back(start, 0);
        while (!stack.empty()) {
            Bnode_bn* m = stack.back().first;
            const int i = stack.back().second;
            if (i < m->preds.num()) {
                ++stack.back().second;
                if (open(m->preds[i])) stack.emplace_back(m->preds[i], 0);
                continue;
            }
            stack.pop_back();
            m->klabel2 = comp;
            if (detOrder) detOrder->add(m);
        }
    }
};

// The node count of the largest family.
int LargestFamily(const BndList_bn& nodes) {
    int most = 1;
    for (Bnode_bn* nd : nodes)
        if (nd && nd->preds_self.num() > most) most = nd->preds_self.num();
    return most;
}

// What a pass over a file's rows does with each row once its values are
// the calculated values of the nodes (and deterministic nodes have theirs).
struct PassSetup {
    BndList_bn learnable, computable, detOrder;
};

// The shared frame of both passes: heading, relevance, then every row.
// `prepare` runs once the relevant nodes are known (a notice or error it
// returns ends the pass); `onRow` gets each used row's case and row number.
template <class Prepare, class OnRow>
rept_hv* RunPass(Bnet_bn& net, const BndList_bn& nodes, FileSpec_hv& stream, IncorpStats& st, PassSetup& setup,
                 bool clearAll, Prepare&& prepare, OnRow&& onRow, int64_t& rowsRead, double& fraction) {
    RowSource src(net, stream);
    // Learning nothing at all from a file is worth a warning: a host whose
    // heading names no node (a misspelling, another net's file) hears of it.
    if (!src.open()) return newwarn_hv(-2845, "can't read any applicable information from this set of cases");
    GetRelvNodesForCountingLearning(&setup.learnable, &setup.computable, src.columns, nodes, net, &setup.detOrder);
    if (setup.learnable.num() == 0)
        return newwarn_hv(-3384,
                          "can't learn the CPTs using counting-learning, because for none of the requested nodes is "
                          "there case information for the node and all its parents");
    src.columnsSettled();
    if (rept_hv* r = prepare()) return r;
    // The nodes whose calculated values the pass overwrites, saved to be put
    // back however the pass ends.
    BndList_bn touched;
    if (clearAll) {
        for (Bnode_bn* nd : net.nodes)
            if (nd && nd->kind != CONSTANT_NODE && nd->kind != UTILITY_NODE) touched.add(nd);
    } else {
        touched = setup.computable;
    }
    icase_bn saved(touched, false);
    saved.loadFromCalcVals();
    struct Restore {
        icase_bn& saved;
        ~Restore() { saved.applyToCalcVals(); }
    } restore{saved};
    icase_bn cs(src.columns, false);
    const BndList_bn& toUpdate = clearAll ? touched : setup.detOrder;
    // Without deterministic nodes to work out, the rows' values are read
    // where they are, and no calculated value is written.
    const bool direct = !clearAll && setup.detOrder.num() == 0;
    for (;;) {
        if (!SpareReserveExists_hv())
            ThrowRept(newerr_mem_hv(-3886, 0, "to incorporate cases from case file '%s'", FileName(stream)));
        const int res = src.next(cs);
        if (res == -13) break;
        ++rowsRead;
        ++st.casesRead;
        // Free-standing counting only tells that it failed.
        if (res < -1 && clearAll) ThrowRept(Fail_rept_hv);
        if (res == -4) ThrowRept(Abort_rept_hv);
        if (res < -1) ThrowLastError();
        if (res == -1) continue;
        if (!direct) {
            for (Bnode_bn* nd : touched) ClearValue(nd->calcval);
            cs.applyToCalcVals();
            if (Propagate_determin_during_learning_CPTs_pref)
                for (Bnode_bn* nd : toUpdate) (void)DeterminUpdateNode(*nd, nullptr, false);
        }
        ++st.casesUsed;
        st.totalWeight += cs.freq;
        onRow(cs, cs.IDnum >= 0 ? cs.IDnum : (long long)rowsRead, src.numcasesCol >= 0, direct);
        if ((rowsRead & 1023) == 0) fraction = src.fractionRead();
    }
    fraction = 1.0;
    return Okay_rept_hv;
}

void ResetStats(IncorpStats& st) {
    st.casesRead = 0;
    st.casesUsed = 0;
    st.totalWeight = 0;
    st.nodes = 0;
}

bool IsFailure(const rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

// The error of a count that would pass what a table entry holds.
rept_hv* PastRangeError(const Bnode_bn& nd, double amount) {
    return newerr_hv(INCR_PAST_RANGE,
                     "can't add %g cases to the >-CPTable of >-node '%s', because its count would be more than a "
                     "table entry can hold",
                     amount, nd.getName());
}

// The error for the first learned node a row of whose counts totals more
// than an experience entry holds, or null.
rept_hv* CheckRowTotals(const BndList_bn& nodes) {
    for (Bnode_bn* nd : nodes) {
        if (!nd || !nd->rel.hasCPT() || nd->rel.probs_norm) continue;
        const long long row = nd->rel.probs->firstRowPastRange();
        if (row >= 0)
            return newerr_hv(INCR_PAST_RANGE,
                             "can't learn the >-CPTable of >-node '%s', because the cases of its row %lld total more "
                             "than an experience entry can hold",
                             nd->getName(), row);
    }
    return nullptr;
}

// Normalising a table of counts that has no experience table takes rows
// that total 1 (or 0) for rows that were probabilities already, and keeps
// no experience for them.  Learned counts are experience whatever they
// total, so each readied node gets a table for its row totals ("not given"
// until the counts are normalised into it).  Undoing the readying takes it
// away again with the rest.
rept_hv* KeepRowTotals(const BndList_bn& nodes) {
    for (Bnode_bn* nd : nodes) {
        Reln_bn& rel = nd->rel;
        if (rel.numcases || rel.probs_norm || !rel.hasCPT()) continue;
        float* exper = rel.newExperTable(-1);
        if (!exper) return newerr_mem_hv(-3885, 0, "to keep the experience of >-node '%s'", nd->getName());
        rel.numcases = exper;
        rel.ownbits |= OWN_EXPER_BIT;
    }
    return nullptr;
}

}  // namespace

// ---- One case ------------------------------------------------------------------------------

namespace {

// The belief of a nature node whose finding is a state is that state
// whatever the tables hold.
bool BeliefFixedByFinding(const Bnode_bn& nd) {
    const int n = nd.getNumStates();
    return nd.kind == NATURE_NODE && nd.beliefs && nd.beliefsValid && nd.finding.state >= 0 && nd.finding.state < n;
}

// Revising tables marks every belief stale, and so does undoing it.  The
// beliefs a node's own state finding fixed before the revision are valid
// again once it is undone: first in its step, this record runs last on
// undo and gives them back (for the nodes whose finding is still that
// state), so that the net is as it was before.
class undo_FoundBeliefs : public NetUndoRec {
public:
    std::vector<std::pair<Bnode_bn*, int>> fixed;   // node, the state of its finding
    explicit undo_FoundBeliefs(Bnet_bn& n) : NetUndoRec(4217, n) {
        for (Bnode_bn* nd : n.nodes)
            if (nd && BeliefFixedByFinding(*nd)) fixed.emplace_back(nd, nd->finding.state);
        memsize = 120 + 16 * (int64_t)fixed.size();
    }
    void undo() override {
        for (const auto& [nd, state] : fixed) {
            const int n = nd->getNumStates();
            if (nd->beliefsValid || nd->kind != NATURE_NODE || nd->finding.state != state || state >= n) continue;
            if (!nd->beliefs) nd->beliefs = new float[(size_t)n];
            SetDeterminBelvec_hv(nd->beliefs, state, n);
            SetBeliefsValid_bn(*nd);
        }
    }
};

int IncorpCaseWork(Bnet_bn* net, const BndList_bn& nodes, double degree) {
    UndoGroupScope group(&net->undoer, net, 4217);
    // The states of each family first: readying a table for counting makes
    // beliefs stale.
    BndList_bn learn;
    std::vector<std::vector<int>> states;
    for (Bnode_bn* nd : nodes) {
        if (!nd || (nd->kind != NATURE_NODE && nd->kind != DISCONNECTED_NODE)) continue;
        const BndList_bn& family = nd->preds_self;
        std::vector<int> st((size_t)family.num());
        const bool all =
            AreAllBeliefsValid(family) ? GetBeliefCase(st.data(), family) : GetEvidObsv(st.data(), family);
        if (!all) continue;
        learn.add(nd);
        states.push_back(std::move(st));
    }
    if (learn.num() > 0 && net->recordsUndo()) (void)NewUndoRec<undo_FoundBeliefs>(*net);
    // The whole table is kept for undoing (so that undo gives it back
    // exactly), and a node without one starts from the base experience, as
    // in learning from a file.
    BndList_bn ready = learn;
    StartReviseCPTs(ready, FILL_BASE_EXPERIENCE);
    if (KeepRowTotals(ready)) return -3;
    struct End {
        BndList_bn& ready;
        ~End() {
            try {
                EndReviseCPTs(ready);
            } catch (rept_hv*) {
                // In the thread's list already.
            }
        }
    } end{ready};
    for (int i = 0; i < learn.num(); ++i) {
        Bnode_bn* nd = learn[i];
        if (ready.indexOf(nd) < 0) return -3;   // its table could not be readied (reported)
        const int res = nd->incrProbEntry(states[(size_t)i].data(), degree);
        if (res == -2458) {
            newerr_hv(-2190, "attempt to unlearn (degree = %g) more cases than were learned, for >-node '%s'", degree,
                      nd->getName());
            return -2190;
        }
        if (res == INCR_PAST_RANGE) {
            PastRangeError(*nd, degree);
            return INCR_PAST_RANGE;
        }
        if (res < 0) return res;
    }
    if (CheckRowTotals(learn)) return INCR_PAST_RANGE;
    return 0;
}

}  // namespace

int IncorpCase_bn(const BndList_bn& nodes, double degree) {
    Bnet_bn* net = nullptr;
    for (Bnode_bn* nd : nodes)
        if (nd && nd->net) {
            net = nd->net;
            break;
        }
    if (!net) return 0;
    // Only finite amounts that a table entry can hold are counted.
    if (!CountFitsEntry(std::fabs(degree))) {
        newerr_hv(-5931, "the degree of learning must be a number a table entry can hold (it is %g)", degree);
        return -5931;
    }
    // A failure after some nodes counted takes every count back.
    LearnCheckpoint before(*net, nodes);
    int res;
    try {
        res = IncorpCaseWork(net, nodes, degree);
    } catch (...) {
        before.restore();
        throw;
    }
    if (res < 0) before.restore();
    return res;
}

// ---- Which nodes a file can teach --------------------------------------------------------

void GetRelvNodesForCountingLearning(BndList_bn* learnable, BndList_bn* computable, BndList_bn& fileNodes,
                                     const BndList_bn& requested, Bnet_bn& net, BndList_bn* detOrder) {
    Relevance rel;
    rel.inFile = NewKlabel(fileNodes);
    for (Bnode_bn* nd : fileNodes)
        if (nd) nd->klabel = rel.inFile;
    rel.comp = NewKlabel(net.nodes);
    rel.detOrder = detOrder;
    if (detOrder) detOrder->clear();
    if (learnable) learnable->clear();
    std::unordered_set<const Bnode_bn*> taken;
    for (Bnode_bn* nd : requested) {
        if (!nd) continue;
        bool ok = true;
        for (int i = 0; ok && i < nd->preds_self.num(); ++i) ok = rel.passes(nd->preds_self[i]);
        if (!ok) continue;
        for (Bnode_bn* m : nd->preds_self) rel.mark(m);
        if (learnable && taken.insert(nd).second) learnable->add(nd);
    }
    for (int i = 0; i < fileNodes.num(); ++i)
        if (fileNodes[i] && fileNodes[i]->klabel2 != rel.comp) fileNodes[i] = nullptr;
    if (computable) {
        computable->clear();
        for (Bnode_bn* nd : net.nodes)
            if (nd && !nd->isDocnNode() && nd->klabel2 == rel.comp) computable->add(nd);
    }
}

// ---- A whole file --------------------------------------------------------------------------

rept_hv* IncorpCaseFile(Bnet_bn& net, const BndList_bn& nodes, FileSpec_hv& stream, double degree,
                        IncorpStats* stats) {
    IncorpStats local;
    IncorpStats& st = stats ? *stats : local;
    ResetStats(st);
    if (nodes.num() == 0) return NoReq_rept_hv;
    CloseUnlessWasOpen_hv closer{stream, stream.isOpen()};
    PassSetup setup;
    bool revising = false;
    int64_t rowsRead = 0;
    double fraction = 0;
    rept_hv* result = Okay_rept_hv;
    bool learnedNothing = false;
    // A pass that fails takes back every count it made: the tables it may
    // change are kept from before it.
    std::unique_ptr<LearnCheckpoint> before;
    try {
        before.reset(new LearnCheckpoint(net, nodes));
    } catch (rept_hv* r) {
        return r ? r : Fail_rept_hv;
    }
    {
        UndoGroupScope group(&net.undoer, &net, 3310);
        std::vector<int> states;
        try {
            auto prepare = [&]() -> rept_hv* {
                const int asked = setup.learnable.num();
                rept_hv* latest = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1);
                StartReviseCPTs(setup.learnable, FILL_BASE_EXPERIENCE);
                revising = true;
                st.nodes = setup.learnable.num();
                // A node whose table can't take counts (its error is in the
                // list) fails the whole call: learning the others would
                // report an error over a changed net.
                if (setup.learnable.num() < asked) {
                    rept_hv* r = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1);
                    return r && r != latest ? r : Abort_rept_hv;   // else a cancelled question
                }
                if (rept_hv* r = KeepRowTotals(setup.learnable)) return r;
                if (!SpareReserveExists_hv())
                    return newerr_mem_hv(-3885, 0, "to build tables to incorporate cases from case file '%s'",
                                         FileName(stream));
                if (rex_hv != 0) return Fail_rept_hv;
                states.resize((size_t)LargestFamily(setup.learnable));
                return Okay_rept_hv;
            };
            // For reading values where the row holds them: each learnable
            // family's positions in the row, found on the first row.
            std::vector<std::vector<int>> where;
            bool counted = false;   // some row gave some node a count
            auto onRow = [&](const icase_bn& cs, long long rowNum, bool hasFreq, bool direct) {
                const double amount = hasFreq ? cs.freq * degree : degree;
                // Only finite amounts that a table entry can hold are counted.
                if (!CountFitsEntry(std::fabs(amount)))
                    ThrowRept(newerr_hv(-5930,
                                        "the amount of case %lld (frequency %g times degree %g) is more than a table "
                                        "entry can hold, reading file '%s'",
                                        rowNum, cs.freq, degree, FileName(stream)));
                if (direct && where.empty()) where = FamilyPlaces(setup.learnable, cs);
                for (int l = 0; l < setup.learnable.num(); ++l) {
                    Bnode_bn* nd = setup.learnable[l];
                    if (!(direct ? RowStatesOf(states.data(), where[(size_t)l], cs)
                                 : CalcStatesOf(states.data(), nd->preds_self)))
                        continue;
                    const int res = nd->rel.incrProbEntry(states.data(), (float)amount, nullptr, nullptr);
                    counted = true;
                    if (res == INCR_PAST_RANGE)
                        ThrowRept(newerr_hv(INCR_PAST_RANGE,
                                            "the count of case %lld (frequency %g times degree %g) makes an entry of "
                                            "the >-CPTable of >-node '%s' more than a table entry can hold, reading "
                                            "file '%s'",
                                            rowNum, cs.freq, degree, nd->getName(), FileName(stream)));
                    if (res < 0)
                        ThrowRept(newerr_hv(-2189,
                                            "attempt to unlearn (degree = %g) more cases than were learned, for >-node "
                                            "'%s' (at case %lld), reading file '%s'",
                                            degree, nd->getName(), rowNum, FileName(stream)));
                }
            };
            result = RunPass(net, nodes, stream, st, setup, false, prepare, onRow, rowsRead, fraction);
            if (!IsFailure(result) && revising)
                if (rept_hv* r = CheckRowTotals(setup.learnable)) result = r;
            // The file named nodes to learn, but no row gave any of them a
            // count: every row skipped (a notice for each), or without a
            // state for a node and all its parents, or no row at all.
            learnedNothing = result == Okay_rept_hv && revising && !counted;
            if (learnedNothing)
                result = newwarn_hv(-2849,
                                    "learned nothing from case file '%s': of its %lld cases, none gives a state to a "
                                    "learned >-node and all its parents (%lld were skipped)",
                                    FileName(stream), (long long)st.casesRead,
                                    (long long)(st.casesRead - st.casesUsed));

        } catch (rept_hv* r) {
            result = r ? r : Fail_rept_hv;
        }
    }
    if (revising) EndReviseCPTs(setup.learnable);
    // A halt keeps what was counted (and says how much); any other failure
    // leaves the tables as they were.
    // A pass that learned nothing leaves the tables as they were too (a node
    // without a table would otherwise get one of base experience alone).
    if (IsFailure(result) && !result->didUserAbort()) {
        before->restore();
        st.casesUsed = 0;
        st.totalWeight = 0;
    } else if (learnedNothing || !revising) {
        // Nothing was counted: a file naming no node or no learnable family
        // (-2845, -3384) leaves no undo step either.
        before->restore();
    }
    if (result && result != NoReq_rept_hv && result->didUserAbort()) {
        Printf_hv("Only %d cases were incorporated before action was halted (%2.0f%%).\n",
                  (int)(rowsRead > 0x7FFFFFFF ? 0x7FFFFFFF : rowsRead), std::floor(100 * fraction));
        result = Abort_rept_hv;
    }
    return result;
}

rept_hv* IncorpCaseFile(Bnet_bn& net, const BndList_bn& nodes, Caseset& caseset, double degree,
                        IncorpStats* stats) {
    double weight = 1.0;
    FileSpec_hv* file = caseset.getFileFavorText(0, &weight);
    if (!file) {
        if (stats) ResetStats(*stats);
        return NoReq_rept_hv;
    }
    return IncorpCaseFile(net, nodes, *file, degree * weight, stats);
}

// ---- Counting into free-standing tables ------------------------------------------------------

rept_hv* DoCaseFile(Bnet_bn& net, const BndList_bn& nodes, FileSpec_hv& stream, vec_hv<PotTable_bn*>& tables,
                    IncorpStats* stats) {
    IncorpStats local;
    IncorpStats& st = stats ? *stats : local;
    ResetStats(st);
    if (nodes.num() == 0) return NoReq_rept_hv;
    CloseUnlessWasOpen_hv closer{stream, stream.isOpen()};
    PassSetup setup;
    int64_t rowsRead = 0;
    double fraction = 0;
    rept_hv* result = Okay_rept_hv;
    {
        UndoGroupScope group(&net.undoer, &net, 3310);
        try {
            auto prepare = [&]() -> rept_hv* {
                st.nodes = setup.learnable.num();
                if (rex_hv != 0) return Fail_rept_hv;
                return Okay_rept_hv;
            };
            int states[3];
            auto onRow = [&](const icase_bn& cs, long long, bool, bool) {
                for (PotTable_bn* t : tables) {
                    if (!t || t->nodes.num() > 3 || !CalcStatesOf(states, t->nodes)) continue;
                    const int r = t->incrEntry(states, (float)cs.freq, nullptr, nullptr);
                    if (r == INCR_PAST_RANGE)
                        ThrowRept(newerr_hv(INCR_PAST_RANGE,
                                            "the frequency of a case (%g) makes a count more than a table entry can "
                                            "hold, reading file '%s'",
                                            cs.freq, FileName(stream)));
                    ASSERT_hv(r != -2458);   // r != FAIL
                }
            };
            result = RunPass(net, nodes, stream, st, setup, true, prepare, onRow, rowsRead, fraction);
        } catch (rept_hv* r) {
            result = r ? r : Fail_rept_hv;
            if (rex_hv != 0) result = Fail_rept_hv;
        }
    }
    net.removeJuncTree();
    (void)RemoveEvid(net.nodes);
    for (Bnode_bn* nd : net.nodes)
        if (nd && nd->kind != CONSTANT_NODE) ClearValue(nd->calcval);
    return result;
}

rept_hv* DoCaseFile(Bnet_bn& net, const BndList_bn& nodes, Caseset& caseset, vec_hv<PotTable_bn*>& tables,
                    IncorpStats* stats) {
    FileSpec_hv* file = caseset.getFileFavorText(0, nullptr);
    if (!file) {
        if (stats) ResetStats(*stats);
        return NoReq_rept_hv;
    }
    return DoCaseFile(net, nodes, *file, tables, stats);
}
