// Potentials: functions over the joint states of a set of variables, in one
// of several representations behind one interface: a dense table, a single
// number, a polynomial form (scalar operations only), and the split
// potentials of splitpot.h that branch on one variable.
//
// Operations that may change the representation return the potential that
// replaces the one they were called on, which is then destroyed if it is
// not the result:  p = p->operPointwise(q, MULTIPLY_OPER).  When such an
// operation fails (it throws its report) the potential it was called on is
// left as it was and still belongs to the caller.
//
// The operations work under a scene (sceneh.h): the variables it holds are
// fixed at its states.  Each top-level operation starts with an empty one;
// the splits enter their variable while they work on one branch.
#pragma once
#include "foundation/vect.h"
#include "tables/sceneh.h"

class FileStr;
class PotTable_bn;
class Varbl_bn;

// The pointwise operations, "this" being the potential operated on.
enum PotOperEN {
    ADD_OPER = 0,            // this + other
    SUBTRACT_OPER = 1,       // this − other
    SUBTRACT_FROM_OPER = 2,  // other − this
    MULTIPLY_OPER = 3,       // this × other
    DIVIDE_OPER = 4,         // this ÷ other
    DIVIDE_INTO_OPER = 5     // other ÷ this
};
// The operation with the operands exchanged.
PotOperEN MirrorOper(PotOperEN op);

// Kinds (getKind).
enum PotKindEN { CONSTANT_POT = 0, TABLE_POT = 1, POLY_POT = 2, SPLITA_POT = 3, SPLITO_POT = 4, SPLITR_POT = 5 };

typedef vect_hv<const Varbl_bn*> PotVars;

class Potential {
public:
    virtual ~Potential() = default;
    Potential() = default;
    Potential(const Potential&) = delete;
    Potential& operator=(const Potential&) = delete;

    // Writes this potential's values into `dest` (allocated first when it
    // is not), over dest's own node list.
    void toTable(PotTable_bn& dest) const;

    virtual int getKind() const = 0;
    virtual bool equals(const Potential& other) const = 0;
    // A size measure (table entries, 1 per constant); *count (may be null)
    // accumulates the split nodes.
    virtual double findComplexity(int* count) const = 0;
    // Text form and equation form, at the text's indentation.
    virtual void print(FileStr& out) const = 0;
    virtual void toEqn(FileStr& out) const = 0;
    // A new potential: this one restricted to the scene.
    virtual Potential* dupInContext(SceneH& scene) const = 0;
    // Combines with `other` entry by entry.  An operation outside 0 to 5 or a
    // polynomial operand is an internal failure before anything changes; a
    // non-zero value over a zero divisor makes error -2240 (0 over 0 gives 0).
    virtual Potential* operPointwise(const Potential& other, PotOperEN op) = 0;
    // Sums the variables out.
    virtual Potential* sumOutVars(PotVars& vars) = 0;
    // this = s + this, s − this, s × this, s ÷ this.
    virtual void addScalar(double s) = 0;
    virtual void subFromScalar(double s) = 0;
    virtual void multScalar(double s) = 0;
    virtual void divScalarBy(double s) = 0;
    // Workers of the operations above, under a scene; sumOutVars_sub is
    // given the variables' numbers of states (which a split may lower for
    // the branches that stand for fewer states).
    virtual void toTable_sub(PotTable_bn& dest, SceneH& scene) const = 0;
    virtual Potential* operPointwise_sub(const Potential& other, PotOperEN op, SceneH& scene) = 0;
    virtual Potential* sumOutVars_sub(PotVars& vars, vect_hv<int>& numstates) = 0;
};

// A single number.
class ConstantPot : public Potential {
public:
    double value = 0;

    explicit ConstantPot(double v) : value(v) {}
    int getKind() const override { return CONSTANT_POT; }
    bool equals(const Potential& other) const override;
    double findComplexity(int*) const override { return 1; }
    void print(FileStr& out) const override;
    void toEqn(FileStr& out) const override;
    Potential* dupInContext(SceneH&) const override { return new ConstantPot(value); }
    Potential* operPointwise(const Potential& other, PotOperEN op) override;
    Potential* sumOutVars(PotVars& vars) override;
    void addScalar(double s) override { value = s + value; }
    void subFromScalar(double s) override { value = s - value; }
    void multScalar(double s) override { value = s * value; }
    void divScalarBy(double s) override;
    void toTable_sub(PotTable_bn& dest, SceneH& scene) const override;
    Potential* operPointwise_sub(const Potential& other, PotOperEN op, SceneH& scene) override;
    Potential* sumOutVars_sub(PotVars& vars, vect_hv<int>& numstates) override;
};

// A dense table, owned or viewed.
class TablePot : public Potential {
public:
    PotTable_bn* table = nullptr;
    bool owns = true;   // the table is freed with this potential, or when replaced

    TablePot(PotTable_bn* t, bool owned) : table(t), owns(owned) {}
    ~TablePot() override;
    int getKind() const override { return TABLE_POT; }
    bool equals(const Potential& other) const override;
    double findComplexity(int*) const override;
    void print(FileStr& out) const override;
    void toEqn(FileStr& out) const override;
    Potential* dupInContext(SceneH& scene) const override;
    Potential* operPointwise(const Potential& other, PotOperEN op) override;
    Potential* sumOutVars(PotVars& vars) override;
    void addScalar(double s) override;
    void subFromScalar(double s) override;
    void multScalar(double s) override;
    void divScalarBy(double s) override;
    void toTable_sub(PotTable_bn& dest, SceneH& scene) const override;
    Potential* operPointwise_sub(const Potential& other, PotOperEN op, SceneH& scene) override;
    Potential* sumOutVars_sub(PotVars& vars, vect_hv<int>& numstates) override;

    // Puts `t` (owned) in place of the table, freeing the old one if owned.
    void replaceTable(PotTable_bn* t);
};

// A polynomial form: a constant and three coefficient arrays (any may be
// absent).  Only the scalar operations are defined; it cannot stand alone.
class PolyPot : public Potential {
public:
    int numcoefs = 0;
    double constant = 0;
    double* coefs[3] = {nullptr, nullptr, nullptr};   // owned (new[]), numcoefs each

    ~PolyPot() override;
    int getKind() const override { return POLY_POT; }
    using Potential::equals;
    bool equals(const PolyPot&) const { return false; }
    double findComplexity(int*) const override { return 0; }
    void print(FileStr&) const override {}
    void toEqn(FileStr&) const override {}
    Potential* dupInContext(SceneH&) const override { return nullptr; }
    void addScalar(double s) override { constant += s; }
    void subFromScalar(double s) override;
    void multScalar(double s) override;
    void divScalarBy(double s) override;
    void toTable_sub(PotTable_bn&, SceneH&) const override {}
};

// A frequency table under construction: its own copy of a variable list and
// counts not yet made.
class FreqTable {
public:
    vec_hv<Varbl_bn*> vars;
    float* counts = nullptr;   // owned (new[]); absent when constructed

    explicit FreqTable(const vect_hv<Varbl_bn*>& list);
    ~FreqTable() { delete[] counts; }
    FreqTable(const FreqTable&) = delete;
    FreqTable& operator=(const FreqTable&) = delete;
};

// The variables of a table potential's table.
void TableVars(vect_hv<Varbl_bn*>& out, const PotTable_bn& table);
// table1 widened to every variable of either table that the scene does not
// hold: table 1's in order, then table 2's new ones in order.  table1 itself
// when nothing is added or dropped, else a new table (the caller owns it)
// filled with table 1's values broadcast and sliced at the scene.
PotTable_bn* PrepareTableForOper(PotTable_bn* table1, const PotTable_bn& table2, const SceneH& scene);
// The table restricted to the scene: table itself when the scene fixes none
// of its variables, else a new table over the others (the caller owns it).
PotTable_bn* ProjectOnto(PotTable_bn* table, const SceneH& scene);
// Whether the list has as many variables as the set and each is in it.
bool HasSameVars(const HashTable4<const Varbl_bn*>& set, const vect_hv<Varbl_bn*>& vars);
// Appends the variables of the set in the order of its slots.
void GetVarsIn(vect_hv<Varbl_bn*>& vars, const HashTable4<const Varbl_bn*>& set);
// An internal failure unless op is 0 to 5 and other is not a polynomial.
void CheckOperation(const Potential& other, PotOperEN op);
// Writes a table's entries, one row per configuration of all nodes but the
// last, the last node's states across each row (the text net layout).
void PrintTableEntries(FileStr& out, const PotTable_bn& table, bool comments);
// Makes error -2240 for a non-zero value over a zero divisor, at cell
// `index` of `table` (null for a single number), and throws it.
[[noreturn]] void ThrowZeroDivisor(const PotTable_bn* table, int index);
// Throw -2240 unless p ÷ 0 (every value of p is 0, so the result is p), or
// s ÷ p (s is 0 or no value of p is), is defined everywhere; run before
// anything changes.
void CheckDivideByZero(const Potential& p);
void CheckDivideByZero(const PotTable_bn& t);
void CheckDivScalarBy(const Potential& p, double s);
void CheckDivScalarBy(const PotTable_bn& t, double s);

// The text's indentation one step (a tab) deeper while the holder lives.
class DeeperIndent {
public:
    explicit DeeperIndent(FileStr& out);
    ~DeeperIndent();
    DeeperIndent(const DeeperIndent&) = delete;
    DeeperIndent& operator=(const DeeperIndent&) = delete;

private:
    FileStr& out_;
    const char* saved_;
};
