// Split potentials: decision trees over one variable each.  A split holds a
// potential per branch of its variable's states and stands for the potential
// that, in each state, equals the branch that state selects; branches may be
// splits again, so a table whose entries repeat is held compactly.  Three
// kinds differ in how states map to branches: one branch per state
// (Splita_bn), one state against the others (Splito_bn), and the states up
// to a threshold against those above it (Splitr_bn).
//
// A split owns its branches.  An operation that collapses a split (pruning,
// summing out its own variable, restricting it to one state) hands the
// chosen branch to the caller and destroys the rest.
//
// The builders turn a table potential into a tree of Splita_bn splits, each
// with its own choice of the variable to split on.
#pragma once
#include "tables/potential.h"

class BndList_bn;

class SplitPot : public Potential {
public:
    Varbl_bn* var = nullptr;     // the variable split on
    vec_hv<Potential*> subs;     // the branches, owned (null while empty)
    int value = 0;               // Splito_bn, Splitr_bn: the state compared with

    ~SplitPot() override;

    double findComplexity(int* count) const override;
    Potential* dupInContext(SceneH& scene) const override;
    Potential* operPointwise(const Potential& other, PotOperEN op) override;
    Potential* sumOutVars(PotVars& vars) override;
    void addScalar(double s) override;
    void subFromScalar(double s) override;
    void multScalar(double s) override;
    void divScalarBy(double s) override;
    void toTable_sub(PotTable_bn& dest, SceneH& scene) const override;
    void print(FileStr& out) const override;
    void toEqn(FileStr& out) const override;
    bool equals(const Potential& other) const override;

    // The branch that stands for a state of the variable.
    virtual int getSubIndex(int state) const = 0;
    // A new split of the same class, variable and value, branches empty.
    virtual SplitPot* newSelf() const = 0;
    // The label of a branch in the text form.
    virtual void printLabel(FileStr& out, int branch) const = 0;

    // Every branch from the second on equals the first (true for fewer than two).
    bool hasEqualSubs() const;
    // Some branch is itself a split.
    bool hasSplit() const;

protected:
    SplitPot(Varbl_bn* v, int numBranches, int val);
    // The first step of every kind's operPointwise_sub: checks the operation
    // and, when the scene fixes the variable (an outer split on it), applies
    // it to the one branch that state reaches; true when it did.
    bool operOnFixedBranch(const Potential& other, PotOperEN op, SceneH& scene);
    // Sums the variables out of every branch, unless no variable has more
    // than one state left to sum.
    void sumOutEveryBranch(PotVars& vars, vect_hv<int>& numstates);
};

// One branch per state.
class Splita_bn : public SplitPot {
public:
    explicit Splita_bn(Varbl_bn* v);
    int getKind() const override { return SPLITA_POT; }
    int getSubIndex(int state) const override { return state; }
    SplitPot* newSelf() const override { return new Splita_bn(var); }
    void printLabel(FileStr& out, int branch) const override;
    void toEqn(FileStr& out) const override;
    Potential* operPointwise_sub(const Potential& other, PotOperEN op, SceneH& scene) override;
    Potential* sumOutVars_sub(PotVars& vars, vect_hv<int>& numstates) override;
};

// Branch 0 for the state `value`, branch 1 for every other state.
class Splito_bn : public SplitPot {
public:
    Splito_bn(Varbl_bn* v, int val);
    int getKind() const override { return SPLITO_POT; }
    int getSubIndex(int state) const override { return state == value ? 0 : 1; }
    SplitPot* newSelf() const override { return new Splito_bn(var, value); }
    void printLabel(FileStr& out, int branch) const override;
    Potential* operPointwise_sub(const Potential& other, PotOperEN op, SceneH& scene) override;
    Potential* sumOutVars_sub(PotVars& vars, vect_hv<int>& numstates) override;
};

// Branch 0 for the states up to and including `value`, branch 1 above.
class Splitr_bn : public SplitPot {
public:
    Splitr_bn(Varbl_bn* v, int val);
    int getKind() const override { return SPLITR_POT; }
    int getSubIndex(int state) const override { return state <= value ? 0 : 1; }
    SplitPot* newSelf() const override { return new Splitr_bn(var, value); }
    void printLabel(FileStr& out, int branch) const override;
    Potential* operPointwise_sub(const Potential& other, PotOperEN op, SceneH& scene) override;
    // Summing out the split's own variable is not available: an internal
    // failure, raised before anything changes.
    Potential* sumOutVars_sub(PotVars& vars, vect_hv<int>& numstates) override;
};

// Collapses, from the leaves up, every split whose branches all equal.
Potential* Prune(Potential* p);

// ---- Builders ----
// One level on the variable: each branch an owned table potential over the
// table's other variables, the slice at that state.
Splita_bn* MakeSplita(const TablePot& p, Varbl_bn& var);
// A full tree: first on the list's first variable, then on each remaining
// variable in the table's order, down to constants; no pruning.
Potential* MakeSplitaByVarList(const TablePot& p, const vect_hv<Varbl_bn*>& list);
// At each level on the strongest variable (by cross ratio, the table's own
// last node excepted); levels whose branches are all equal collapse.
Potential* MakeSplitaMaxStrength(const TablePot& p);
// At each level on the variable that gives the smallest subtree (exhaustive:
// for small tables only); levels whose branches are all equal collapse.
Potential* MakeSplitaSearch(const TablePot& p);
// Prints, for the first node of the list, the tree built by strength and
// how it compares in split nodes and leaf probabilities with the full tree.
void SplittTest(BndList_bn& nodes);
