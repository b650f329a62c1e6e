// Split potentials and the builders that turn a table into a tree of them.
#include "tables/splitpot.h"

#include <cfloat>
#include <memory>

#include "core/console.h"
#include "core/errors.h"
#include "foundation/arrays.h"
#include "foundation/numparse.h"
#include "model/bnode.h"
#include "tables/pottable.h"
#include "tables/sceneh.h"
#include "tables/variable.h"
#include "textio/FileStr.h"

namespace {

// The variable entered in the scene at one state while its holder lives;
// taken out again on every exit, so entries leave in reverse order.
class SceneEntry {
public:
    // The variable must not be in the scene yet: the destructor removes it outright and would not
    // bring back an earlier state. The callers below make sure by handling an already fixed
    // variable first.
    SceneEntry(SceneH& scene, const Varbl_bn* var, int state) : scene_(scene), var_(var) { scene.enter(var, state); }
    ~SceneEntry() { scene_.remove(var_); }
    SceneEntry(const SceneEntry&) = delete;
    SceneEntry& operator=(const SceneEntry&) = delete;

private:
    SceneH& scene_;
    const Varbl_bn* var_;
};

// The state at which the scene holds the variable, or -1.
int SceneState(const SceneH& scene, const Varbl_bn* var) {
    return scene.getNum() == 0 ? -1 : scene.retrieve(var, -1);
}

// A variable with one state left to sum over contributes a factor of 1, so when no count is above
// 1 the summing-out can be skipped.
bool SomeAbove1(const vect_hv<int>& numstates) {
    for (int n : numstates)
        if (n > 1) return true;
    return false;
}

int IndexOfVar(const PotVars& vars, const Varbl_bn* var) {
    for (int i = 0; i < vars.num(); ++i)
        if (vars[i] == var) return i;
    return -1;
}

// Puts a number of states back on every exit.
class RestoreNum {
public:
    // A k of -1 means that the split's variable is not being summed out; the list is then neither
    // read nor written.
    RestoreNum(vect_hv<int>& list, int k) : list_(list), k_(k), saved_(k >= 0 ? list[k] : 0) {}
    ~RestoreNum() {
        if (k_ >= 0) list_[k_] = saved_;
    }
    int saved() const { return saved_; }
    RestoreNum(const RestoreNum&) = delete;
    RestoreNum& operator=(const RestoreNum&) = delete;

private:
    vect_hv<int>& list_;
    int k_, saved_;
};

// Whether some range split of the tree splits on one of the variables.
bool HasRangeSplitOn(const Potential* p, const PotVars& vars) {
    // Kinds below SPLITA_POT have no branches; from there on the cast to SplitPot holds.
    if (p == nullptr || p->getKind() < SPLITA_POT) return false;
    const SplitPot* sp = static_cast<const SplitPot*>(p);
    if (sp->getKind() == SPLITR_POT && IndexOfVar(vars, sp->var) >= 0) return true;
    for (const Potential* b : sp->subs)
        if (HasRangeSplitOn(b, vars)) return true;
    return false;
}

// The sum of the split's branches; the split is destroyed.  On failure the
// split keeps what it holds.
Potential* SumBranches(SplitPot* sp) {
    ASSERT_hv(sp->subs.num() > 0);
    Potential* sum = sp->subs[0];
    // The slot is emptied because `sum` now owns this potential: operPointwise may replace it, and
    // deleting the split must not free it.
    sp->subs[0] = nullptr;
    try {
        for (int i = 1; i < sp->subs.num(); ++i) sum = sum->operPointwise(*sp->subs[i], ADD_OPER);
    } catch (...) {
        // Gives the accumulator back to the split, whose destructor then frees it with the other
        // branches.
        sp->subs[0] = sum;
        throw;
    }
    delete sp;
    return sum;
}

}  // namespace

// ---- Checks over whole trees -------------------------------------------------------------------

void CheckDivideByZero(const Potential& p) {
    // `p` is the numerator over a divisor of zero: any value but 0 is refused, while 0 over 0 is
    // let through. The walk changes nothing, so it can run ahead of an operation on the whole
    // tree.
    switch (p.getKind()) {
        case CONSTANT_POT:
            if (static_cast<const ConstantPot&>(p).value != 0) ThrowZeroDivisor(nullptr, 0);
            return;
        case TABLE_POT: CheckDivideByZero(*static_cast<const TablePot&>(p).table); return;
        case POLY_POT: ASSERT_hv(0); return;
        default:
            for (const Potential* b : static_cast<const SplitPot&>(p).subs)
                if (b) CheckDivideByZero(*b);
    }
}

void CheckDivScalarBy(const Potential& p, double s) {
    // Here the entries are the divisors and `s` the numerator. A numerator of 0 is accepted over
    // any entry, zeros included, so the tree need not be walked.
    if (s == 0) return;
    switch (p.getKind()) {
        case CONSTANT_POT:
            if (static_cast<const ConstantPot&>(p).value == 0) ThrowZeroDivisor(nullptr, 0);
            return;
        case TABLE_POT: CheckDivScalarBy(*static_cast<const TablePot&>(p).table, s); return;
        case POLY_POT: ASSERT_hv(0); return;
        default:
            for (const Potential* b : static_cast<const SplitPot&>(p).subs)
                if (b) CheckDivScalarBy(*b, s);
    }
}

// ---- SplitPot -------------------------------------------------------------------

SplitPot::SplitPot(Varbl_bn* v, int numBranches, int val) : var(v), value(val) {
    // The branches start out null and whoever builds the split must fill them; most operations
    // below use them without a null test.
    ASSERT_hv(v != nullptr);
    for (int i = 0; i < numBranches; ++i) subs.add(nullptr);
}

SplitPot::~SplitPot() {
    // A split owns its branches. Code that takes one out must set its slot to null first, or it
    // would be freed here.
    for (Potential* b : subs) delete b;
}

double SplitPot::findComplexity(int* count) const {
    // A split adds one to the node count but nothing to the returned size, which comes from its
    // branches alone.
    if (count) ++*count;
    double sum = 0;
    for (const Potential* b : subs)
        if (b) sum += b->findComplexity(count);
    return sum;
}

Potential* SplitPot::dupInContext(SceneH& scene) const {
    const int s = SceneState(scene, var);
    // When the scene already fixes the variable, the copy needs no split: only the branch for that
    // state is copied, so the result can be smaller than the original.
    if (s >= 0) {
        const int i = getSubIndex(s);
        ASSERT_hv(0 <= i && i < subs.num() && subs[i]);
        return subs[i]->dupInContext(scene);
    }
    // Held by a unique_ptr so that the branches copied so far are freed if a later copy throws.
    std::unique_ptr<SplitPot> n(newSelf());
    ASSERT_hv(n->subs.num() == subs.num());
    for (int i = 0; i < subs.num(); ++i) {
        ASSERT_hv(subs[i] != nullptr);
        n->subs[i] = subs[i]->dupInContext(scene);
        ASSERT_hv(n->subs[i] != nullptr);
    }
    return n.release();
}

Potential* SplitPot::operPointwise(const Potential& other, PotOperEN op) {
    // Checked before any branch is changed, since the operation works in place, branch by branch.
    CheckOperation(other, op);
    SceneH scene(0.35, 3.0);
    // Pruning may delete this split and return one of its branches, so the caller must go on with
    // the returned pointer and not with the old one.
    return Prune(operPointwise_sub(other, op, scene));
}

Potential* SplitPot::sumOutVars(PotVars& vars) {
    vec_hv<int> numstates;
    // Runs parallel to `vars`: numstates[k] is how many states of vars[k] the subtree being summed
    // stands for. It begins at the full count, and the splits on the way down lower it for their
    // branches.
    for (const Varbl_bn* v : vars) numstates.add(v->getNumStates());
    if (!SomeAbove1(numstates)) return this;
    // Summing out a range split's own variable is not available; refused
    // before any branch changes.
    if (HasRangeSplitOn(this, vars)) ASSERT_hv(0);
    return Prune(sumOutVars_sub(vars, numstates));
}

void SplitPot::addScalar(double s) {
    // Each joint configuration is reached through one branch only, so a scalar operation on the
    // whole is the same operation on every branch.
    for (Potential* b : subs) b->addScalar(s);
}
void SplitPot::subFromScalar(double s) {
    for (Potential* b : subs) b->subFromScalar(s);
}
void SplitPot::multScalar(double s) {
    for (Potential* b : subs) b->multScalar(s);
}
void SplitPot::divScalarBy(double s) {
    // The whole tree is checked first; otherwise a zero found in a later branch would leave the
    // earlier ones already divided.
    CheckDivScalarBy(*this, s);
    for (Potential* b : subs) b->divScalarBy(s);
}

void SplitPot::toTable_sub(PotTable_bn& dest, SceneH& scene) const {
    const int fixed = SceneState(scene, var);
    if (fixed >= 0) {
        // An outer split on the same variable has fixed it: only one
        // branch is reachable.
        const int i = getSubIndex(fixed);
        ASSERT_hv(0 <= i && i < subs.num());
        subs[i]->toTable_sub(dest, scene);
        return;
    }
    // Goes over states rather than branches, since a branch may cover several. A range split at
    // value 1 over 4 states writes branch 0 for states 0 and 1, and branch 1 for states 2 and 3,
    // each time with the scene naming the state whose cells are to be written.
    for (int s = 0; s < var->getNumStates(); ++s) {
        const int i = getSubIndex(s);
        ASSERT_hv(0 <= i && i < subs.num());
        SceneEntry entry(scene, var, s);
        subs[i]->toTable_sub(dest, scene);
    }
}

bool SplitPot::operOnFixedBranch(const Potential& other, PotOperEN op, SceneH& scene) {
    CheckOperation(other, op);
    const int fixed = SceneState(scene, var);
    // False tells the caller that the variable is still open and that it must treat the branches
    // itself.
    if (fixed < 0) return false;
    const int i = getSubIndex(fixed);
    ASSERT_hv(0 <= i && i < subs.num());
    // Only the branch for the fixed state is updated. The others can't be reached under the
    // enclosing split, so their values no longer matter. The result is stored back because the
    // operation may return a different potential.
    subs[i] = subs[i]->operPointwise_sub(other, op, scene);
    return true;
}

void SplitPot::sumOutEveryBranch(PotVars& vars, vect_hv<int>& numstates) {
    if (!SomeAbove1(numstates)) return;
    // The reference lets each branch be replaced by whatever its summation returns, as a split
    // that is summed out destroys itself.
    for (Potential*& b : subs) b = b->sumOutVars_sub(vars, numstates);
}

bool SplitPot::equals(const Potential& other) const {
    if (other.getKind() != getKind()) return false;
    const SplitPot& o = static_cast<const SplitPot&>(other);
    if (o.var != var) return false;
    // A Splita_bn has one branch per state and no splitting value, so the value counts only for
    // the two-branch kinds.
    if (getKind() != SPLITA_POT && o.value != value) return false;
    if (o.subs.num() != subs.num()) return false;
    for (int i = 0; i < subs.num(); ++i) {
        // A null branch equals only another null.
        if (subs[i] == nullptr || o.subs[i] == nullptr) {
            if (subs[i] != o.subs[i]) return false;
            continue;
        }
        if (!subs[i]->equals(*o.subs[i])) return false;
    }
    return true;
}

bool SplitPot::hasEqualSubs() const {
    // Comparing each branch with the first is enough. With one branch or none the answer is true,
    // which is why callers that go on to take subs[0] test for an empty list themselves.
    for (int i = 1; i < subs.num(); ++i) {
        if (subs[i] == nullptr || subs[0] == nullptr) {
            if (subs[i] != subs[0]) return false;
            continue;
        }
        if (!subs[i]->equals(*subs[0])) return false;
    }
    return true;
}

bool SplitPot::hasSplit() const {
    // Looking at the direct branches is enough: a deeper split always lies under one of them.
    for (const Potential* b : subs)
        if (b && b->getKind() >= SPLITA_POT) return true;
    return false;
}

void SplitPot::print(FileStr& out) const {
    out < out.indent;
    out < "Split (on var ";
    out.add(var->getName());
    out < (getKind() == SPLITA_POT ? "):\n" : ")\n");
    DeeperIndent deeper(out);
    for (int i = 0; i < subs.num(); ++i) {
        out < out.indent;
        printLabel(out, i);
        out < ": ";
        if (subs[i]) subs[i]->print(out);
        // A nested split ends its own text with a newline and a leaf may not, so one is added only
        // where it is missing. The test for empty text comes first because endText[-1] needs a
        // character to read.
        if (out.empty() || out.endText[-1] != '\n') out < "\n";
    }
}

// The two-branch kinds: "((X == v) ?" or "((X <= v) ?" and the branches.
void SplitPot::toEqn(FileStr& out) const {
    out < "((";
    out.add(var->getName());
    out < (getKind() == SPLITR_POT ? " <= " : " == ");
    out.add(value);
    out < ") ?\n";
    {
        DeeperIndent deeper(out);
        out < out.indent;
        if (subs.num() > 0 && subs[0]) subs[0]->toEqn(out);
        out < ": \n";
        out < out.indent;
        if (subs.num() > 1 && subs[1]) subs[1]->toEqn(out);
    }
    out < ")";
}

Potential* Prune(Potential* p) {
    if (p == nullptr || p->getKind() < SPLITA_POT) return p;
    SplitPot* sp = static_cast<SplitPot*>(p);
    // Branches are pruned before they are compared, so that equality can travel upwards. If both
    // branches of a split are themselves splits over 0.5 and 0.5, each becomes the constant 0.5,
    // and then the outer split becomes 0.5 too.
    for (Potential*& b : sp->subs) b = Prune(b);
    if (sp->subs.num() == 0 || !sp->hasEqualSubs()) return p;
    Potential* first = sp->subs[0];
    // Detached first, so that deleting the split frees the duplicates but not the branch returned.
    sp->subs[0] = nullptr;
    delete sp;
    return first;
}

// ---- Splita_bn -------------------------------------------------------------------

Splita_bn::Splita_bn(Varbl_bn* v) : SplitPot(v, v ? v->getNumStates() : 0, 0) {}

void Splita_bn::printLabel(FileStr& out, int branch) const {
    char buf[40];
    const char* name = StateToStrHumanName(branch, *var, buf, 30, true);
    char cut[31];
    // The name can be null, which prints as an empty label, and is cut to 30 characters.
    CopyStrCut_hv(cut, sizeof cut, name ? name : "");
    out.add(cut);
}

void Splita_bn::toEqn(FileStr& out) const {
    out < out.indent;
    out < "select0 (";
    out.add(var->getName());
    out < ",\n";
    {
        DeeperIndent deeper(out);
        for (int i = 0; i < subs.num(); ++i) {
            if (i > 0) out < ",\n";
            out < out.indent;
            if (subs[i]) subs[i]->toEqn(out);
        }
    }
    out < ")";
}

Potential* Splita_bn::operPointwise_sub(const Potential& other, PotOperEN op, SceneH& scene) {
    if (operOnFixedBranch(other, op, scene)) return this;
    for (int s = 0; s < subs.num(); ++s) {
        // With the state in the scene, the branch is combined only with the part of `other` that
        // belongs to that state.
        SceneEntry entry(scene, var, s);
        subs[s] = subs[s]->operPointwise_sub(other, op, scene);
    }
    return this;
}

Potential* Splita_bn::sumOutVars_sub(PotVars& vars, vect_hv<int>& numstates) {
    const int k = IndexOfVar(vars, var);
    {
        // The list is shared with the callers and with sibling branches, so the lowered count must
        // be undone when this split is done, also on an exception.
        RestoreNum restore(numstates, k);
        // Leaving the full count would weigh the states twice, once inside each branch and again
        // when the branches are added. Branches 0.2, 0.3 and 0.5 must stay as they are and then
        // add up to 1.
        if (k >= 0) numstates[k] = 1;   // each branch stands for one state
        sumOutEveryBranch(vars, numstates);
    }
    if (k < 0) return this;
    // Destroys this split, so no member may be used after it.
    return SumBranches(this);
}

// ---- Splito_bn -------------------------------------------------------------------

Splito_bn::Splito_bn(Varbl_bn* v, int val) : SplitPot(v, 2, val) {}

void Splito_bn::printLabel(FileStr& out, int branch) const {
    out < (branch == 0 ? "= " : "!= ");
    out.add(value);
}

Potential* Splito_bn::operPointwise_sub(const Potential& other, PotOperEN op, SceneH& scene) {
    if (operOnFixedBranch(other, op, scene)) return this;
    {
        SceneEntry entry(scene, var, value);
        subs[0] = subs[0]->operPointwise_sub(other, op, scene);
    }
    // This branch covers every state but `value`, so no single state can be entered for it and
    // `other` keeps its dependence on the variable there.
    subs[1] = subs[1]->operPointwise_sub(other, op, scene);
    return this;
}

Potential* Splito_bn::sumOutVars_sub(PotVars& vars, vect_hv<int>& numstates) {
    const int k = IndexOfVar(vars, var);
    {
        RestoreNum restore(numstates, k);
        if (k >= 0) numstates[k] = 1;   // branch 0: the one state
        if (SomeAbove1(numstates)) subs[0] = subs[0]->sumOutVars_sub(vars, numstates);
        // A branch that doesn't depend on the variable has to count once per state it covers. With
        // 4 states, 0.4 in branch 0 and 0.2 in branch 1, the sum is 0.4 + 3 × 0.2 = 1. Each branch
        // gets its own SomeAbove1 test because the counts differ: with 2 states both are 1 and,
        // with nothing else to sum, neither branch is visited.
        if (k >= 0) numstates[k] = restore.saved() - 1;   // branch 1: the others
        if (SomeAbove1(numstates)) subs[1] = subs[1]->sumOutVars_sub(vars, numstates);
    }
    if (k < 0) return this;
    return SumBranches(this);
}

// ---- Splitr_bn -------------------------------------------------------------------

Splitr_bn::Splitr_bn(Varbl_bn* v, int val) : SplitPot(v, 2, val) {}

void Splitr_bn::printLabel(FileStr& out, int branch) const {
    // Branch 0 holds the states up to and including the value.
    out < (branch == 0 ? "<= " : "> ");
    out.add(value);
}

Potential* Splitr_bn::operPointwise_sub(const Potential& other, PotOperEN op, SceneH& scene) {
    if (operOnFixedBranch(other, op, scene)) return this;
    // Each branch stands for several states: none is entered in the scene.
    for (Potential*& b : subs) b = b->operPointwise_sub(other, op, scene);
    return this;
}

Potential* Splitr_bn::sumOutVars_sub(PotVars& vars, vect_hv<int>& numstates) {
    // sumOutVars refuses this case for the whole tree before anything changes; this repeats the
    // test at the split itself.
    if (IndexOfVar(vars, var) >= 0) ASSERT_hv(0);
    sumOutEveryBranch(vars, numstates);
    return this;
}

// ---- Builders -------------------------------------------------------------------

namespace {

// A table over no variables as a number: its entry times the scale factor,
// a marker as it stands.
Potential* Leaf(const PotTable_bn& t) {
    // A table without nodes still has one entry, the empty product of state counts.
    ASSERT_hv(t.isAllocated() && t.numEntries >= 1);
    const float e = t.data[0];
    const double v = (e < MinRealFloat_hv || e == InfinityFloat_hv) ? (double)e : e * t.factor;
    return new ConstantPot(v);
}

// A split on `var` whose branch i is made by `make` from the table
// potential of the source's slice at var = i (over its other variables).
template <class Make>
Splita_bn* BranchOn(const TablePot& p, Varbl_bn& var, Make make) {
    // The node is needed because its state39 selects the slice to copy.
    ASSERT_hv(var.bnode != nullptr);
    ASSERT_hv(p.table->isAllocated());
    vec_hv<Varbl_bn*> vars, rest;
    TableVars(vars, *p.table);
    bool removed = false;
    for (Varbl_bn* v : vars) {
        // Drops one occurrence and keeps the others in table order, so each slice has the layout
        // of the source without that dimension.
        if (!removed && v == &var) {
            removed = true;
            continue;
        }
        rest.add(v);
    }
    BndList_bn restNodes(rest);
    std::unique_ptr<Splita_bn> sp(new Splita_bn(&var));
    for (int i = 0; i < var.getNumStates(); ++i) {
        // copyDataFrom reads the one node that the slice lacks at this state. For a table over A
        // (2 states) and B (3 states), splitting on B takes entries 1 and 4 at i = 1, while
        // splitting on A takes entries 3 to 5. The node's state39 is left at the last state
        // afterwards.
        var.bnode->state39 = i;
        auto t = std::make_unique<PotTable_bn>(restNodes);
        t->allocateOrThrow();
        t->copyDataFrom(*p.table);
        // The true hands the table to the new potential; SplittTest passes false for a table that
        // its node keeps.
        auto branch = std::make_unique<TablePot>(t.release(), true);
        sp->subs[i] = make(std::move(branch));
    }
    return sp.release();
}

// The split's first branch in place of the split when all are equal.
Potential* Collapse(Splita_bn* sp) {
    // Looks at the top level only, unlike Prune: the recursive builders that call it have already
    // collapsed the branches.
    if (sp->subs.num() == 0 || !sp->hasEqualSubs()) return sp;
    Potential* first = sp->subs[0];
    sp->subs[0] = nullptr;
    delete sp;
    return first;
}

}  // namespace

Splita_bn* MakeSplita(const TablePot& p, Varbl_bn& var) {
    // Splits one level deep: the branches stay tables and are not merged even when they are equal.
    return BranchOn(p, var, [](std::unique_ptr<TablePot> b) -> Potential* { return b.release(); });
}

Potential* MakeSplitaByVarList(const TablePot& p, const vect_hv<Varbl_bn*>& list) {
    if (list.num() == 0) return Leaf(*p.table);
    // Only the first variable is taken from the list. Below it, each slice is split by its own
    // variables in table order down to single numbers, and equal branches are kept, so the tree
    // has one leaf per entry.
    return BranchOn(p, *list[0], [](std::unique_ptr<TablePot> b) -> Potential* {
        vec_hv<Varbl_bn*> own;
        TableVars(own, *b->table);
        return MakeSplitaByVarList(*b, own);
    });
}

Potential* MakeSplitaMaxStrength(const TablePot& p) {
    vec_hv<Varbl_bn*> vars;
    TableVars(vars, *p.table);
    if (vars.num() == 0) return Leaf(*p.table);
    ASSERT_hv(p.table->isAllocated());
    // A greedy choice, made afresh for each slice, so different branches may split in different
    // orders. The last variable is not considered while others remain; when it is the only one,
    // the answer is 0, which is its position.
    const int at = p.table->findStrongestVar(true, crossratio_hv);
    Splita_bn* sp = BranchOn(p, *vars[at], [](std::unique_ptr<TablePot> b) -> Potential* {
        return MakeSplitaMaxStrength(*b);
    });
    return Collapse(sp);
}

Potential* MakeSplitaSearch(const TablePot& p) {
    vec_hv<Varbl_bn*> vars;
    TableVars(vars, *p.table);
    if (vars.num() == 0) return Leaf(*p.table);
    std::unique_ptr<Potential> best;
    double bound = DBL_MAX;
    // Tries every variable at the root and, through the recursion, at every level below, so the
    // work grows factorially. Four variables of 2 states take 8 × 6 × 4 × 2 = 384 leaves to search
    // a table of 16 entries.
    for (Varbl_bn* v : vars) {
        std::unique_ptr<Potential> cand(Collapse(BranchOn(p, *v, [](std::unique_ptr<TablePot> b) -> Potential* {
            return MakeSplitaSearch(*b);
        })));
        const double size = cand->findComplexity(nullptr);
        // The strict comparison keeps the earliest variable on a tie; a candidate that loses is
        // freed at the end of its turn.
        if (size < bound) {
            best = std::move(cand);
            bound = size;
        }
    }
    ASSERT_hv(best != nullptr);
    return best.release();
}

void SplittTest(BndList_bn& nodes) {
    ASSERT_hv(nodes.num() > 0 && nodes[0] != nullptr);
    Bnode_bn& node = *nodes[0];
    vec_hv<Varbl_bn*> vars;
    NodesToVarbls(vars, node.preds_self);
    // A node may have only a function table; its probabilities are then generated from it and stay
    // with the node afterwards.
    if (node.rel.probs == nullptr) {
        rept_hv* r = node.rel.makeProbsFromDetermin_();
        if (node.rel.probs == nullptr) ThrowRept(r ? r : Fail_rept_hv);
    }
    ASSERT_hv(node.rel.probs->isAllocated());
    TablePot p(node.rel.probs, false);

    int count1 = 0, count2 = 0;
    double size1, size2;
    {
        // The full tree, split on the parents first, is the baseline. The block frees it before
        // the second tree is built, so that only its two measures are kept.
        std::unique_ptr<Potential> s1(MakeSplitaByVarList(p, vars));
        size1 = s1->findComplexity(&count1);
    }
    std::unique_ptr<Potential> s2(MakeSplitaMaxStrength(p));
    FileStr text;
    text.indent = StrTabs_hv;
    s2->print(text);
    RawPrintf_hv("%s\n", text.getCStr());
    size2 = s2->findComplexity(&count2);
    // In each pair the first number is from the full tree and the second from the greedy,
    // collapsed one, so the drop shows what the splitting saves.
    RawPrintf_hv("Num nodes %d -> %d, num probabs %g -> %g\n", count1, count2, size1, size2);
}
