// Table, constant and polynomial potentials, and the table helpers they
// share with the split potentials.
#include "tables/potential.h"

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>

#include "core/errors.h"
#include "foundation/numparse.h"
#include "tables/tableprint.h"
#include "model/bnode.h"
#include "tables/bnmultiarray.h"
#include "tables/pottable.h"
#include "tables/sceneh.h"
#include "textio/FileStr.h"

namespace {

// A fresh, empty scene with the fill parameters every operation starts with.
struct FreshScene : SceneH {
    // The scene is a named local because the workers take it by non-const reference, so that a
    // split can enter its variable while it works on a branch.
    FreshScene() : SceneH(0.35, 3.0) {}
};

// A new owned table over the variables' nodes, allocated (-2717 thrown).
std::unique_ptr<PotTable_bn> NewTableOver(const vect_hv<Varbl_bn*>& vars) {
    // Allocation does not initialise the entries, so each caller must fill the whole table before
    // reading it. The unique_ptr frees the table if allocation or that later fill throws.
    BndList_bn list(vars);
    auto t = std::make_unique<PotTable_bn>(list);
    t->allocateOrThrow();
    return t;
}

// Order counts, since it fixes which cell holds which configuration: (A, B) and (B, A) are
// different lists here, though HasSameVars treats them alike.
bool SameVarList(const vect_hv<Varbl_bn*>& a, const vect_hv<Varbl_bn*>& b) {
    if (a.num() != b.num()) return false;
    for (int i = 0; i < a.num(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace

// ---- Helpers -------------------------------------------------------------------

PotOperEN MirrorOper(PotOperEN op) {
    // Adding and multiplying commute, so they fall to the default and stay as they are. The four
    // others swap in pairs, so mirroring twice gives back the first operation.
    switch (op) {
        case SUBTRACT_OPER: return SUBTRACT_FROM_OPER;
        case SUBTRACT_FROM_OPER: return SUBTRACT_OPER;
        case DIVIDE_OPER: return DIVIDE_INTO_OPER;
        case DIVIDE_INTO_OPER: return DIVIDE_OPER;
        default: return op;
    }
}

void CheckOperation(const Potential& other, PotOperEN op) {
    // The range test relies on the enum's order, with ADD_OPER lowest and DIVIDE_INTO_OPER
    // highest.
    ASSERT_hv(ADD_OPER <= op && op <= DIVIDE_INTO_OPER);
    ASSERT_hv(other.getKind() != POLY_POT);
}

void TableVars(vect_hv<Varbl_bn*>& out, const PotTable_bn& table) { NodesToVarbls(out, table.nodes); }

// Equal counts plus membership prove equality only for a list without duplicates: (A, A) against
// the set {A, B} passes both tests.
bool HasSameVars(const HashTable4<const Varbl_bn*>& set, const vect_hv<Varbl_bn*>& vars) {
    if (vars.num() != set.getNum()) return false;
    for (const Varbl_bn* v : vars)
        if (!set.isMember(v)) return false;
    return true;
}

void GetVarsIn(vect_hv<Varbl_bn*>& vars, const HashTable4<const Varbl_bn*>& set) {
    // The walk covers slots, not members, so empty ones turn up as null and are skipped. A null
    // member is stored as DummyNULLRepl, which is turned back into null here.
    for (int i = 0; i < set.getSize(); ++i) {
        const Varbl_bn* v = set.keys[i];
        if (v == nullptr) continue;
        vars.add(const_cast<Varbl_bn*>((const void*)v == (const void*)DummyNULLRepl ? nullptr : v));
    }
}

PotTable_bn* PrepareTableForOper(PotTable_bn* table1, const PotTable_bn& table2, const SceneH& scene) {
    vec_hv<Varbl_bn*> vars1, vars2, unset1, unset2, wide;
    TableVars(vars1, *table1);
    TableVars(vars2, table2);
    // Variables the scene holds drop out of both lists. With table 1 over (A, B), table 2 over (B,
    // C) and A fixed, the result is laid out over (B, C).
    GetUnsetVars(unset1, vars1, scene);
    GetUnsetVars(unset2, vars2, scene);
    // Table 1's variables in order, then table 2's new ones in order, so the
    // layout never depends on where the variables happen to lie in memory.
    HashTable4<const Varbl_bn*> set(0.35, 3.0);
    for (Varbl_bn* v : unset1)
        if (!set.isMember(v)) {
            set.enter(v);
            wide.add(v);
        }
    for (Varbl_bn* v : unset2)
        if (!set.isMember(v)) {
            set.enter(v);
            wide.add(v);
        }
    // Callers compare the returned pointer with table1 to learn whether they own a new table, so
    // table1 itself must come back when its layout already fits.
    if (SameVarList(wide, vars1)) return table1;
    std::unique_ptr<PotTable_bn> t = NewTableOver(wide);
    // Table 1 is only read here. If the copy throws, the new table is freed and the caller's table
    // is unchanged.
    t->copyMultDataFrom(*table1, scene);
    return t.release();
}

PotTable_bn* ProjectOnto(PotTable_bn* table, const SceneH& scene) {
    vec_hv<Varbl_bn*> vars, unset;
    TableVars(vars, *table);
    if (!HasInfoOn(scene, vars)) return table;
    GetUnsetVars(unset, vars, scene);
    // When the scene fixes every variable the list is empty, and the new table holds a single
    // entry.
    std::unique_ptr<PotTable_bn> t = NewTableOver(unset);
    t->copyMultDataFrom(*table, scene);
    return t.release();
}

void ThrowZeroDivisor(const PotTable_bn* table, int index) {
    std::string text;
    // Without nodes there is no configuration to name, and the index is not used.
    if (table == nullptr || table->nodes.num() == 0) {
        text = "(no variables)";
    } else {
        vec_hv<int> states;
        // The list is grown to one slot per node first, because the decoder writes through the
        // bare array. Over nodes of 2 and 3 states, index 5 decodes to states 1 and 2, counted
        // from 0.
        for (int i = 0; i < table->nodes.num(); ++i) states.add(0);
        MultiArrSceneBN_bn(states.arr, table->nodes, index);
        for (int i = 0; i < table->nodes.num(); ++i) {
            if (i > 0) text += ',';
            text += table->nodes[i] ? table->nodes[i]->getName() : "";
            text += '=';
            text += std::to_string(states[i]);
        }
    }
    ThrowRept(newerr_hv(-2240, "a case declared (or deduced) impossible, has a subcase declared possible elsewhere: %s",
                        text.c_str()));
}

void CheckDivideByZero(const PotTable_bn& t) {
    ASSERT_hv(t.isAllocated());
    // Testing stored entries is enough, because the scale factor is kept positive and cannot turn
    // a non-zero entry into 0. Special markers are non-zero, so they are refused too.
    for (int i = 0; i < t.numEntries; ++i)
        if (t.data[i] != 0) ThrowZeroDivisor(&t, i);
}

void CheckDivScalarBy(const PotTable_bn& t, double s) {
    ASSERT_hv(t.isAllocated());
    // 0 over anything is defined as 0, so zero entries matter only for a non-zero numerator.
    if (s == 0) return;
    for (int i = 0; i < t.numEntries; ++i)
        if (t.data[i] == 0) ThrowZeroDivisor(&t, i);
}

DeeperIndent::DeeperIndent(FileStr& out) : out_(out), saved_(out.indent) {
    // The indent points into a run of tabs, so moving it back one character makes the text one tab
    // longer. At the start of the run, or outside it, the indent stays as it is.
    if (out.indent > StrTabs0_hv && out.indent <= StrTabs_hv) out.indent = out.indent - 1;
}
// Restoring the saved pointer, rather than stepping forward, is also right when the constructor
// left the indent alone, and it happens when printing throws.
DeeperIndent::~DeeperIndent() { out_.indent = saved_; }

void PrintTableEntries(FileStr& out, const PotTable_bn& table, bool comments) {
    ASSERT_hv(table.isAllocated());
    // The scale factor is folded into a copy: the table may be a view of
    // storage whose owner keeps its own factor.
    const float* data = table.data;
    // Declared outside the block because data may point into this copy until the printing is done.
    std::unique_ptr<PotTable_bn> folded;
    if (table.factor != 1) {
        folded = std::make_unique<PotTable_bn>(table);
        // A constructor cannot return the report of a failed allocation, so the missing array is
        // the only sign of it.
        if (!folded->isAllocated()) ThrowLastError();
        // Ordinary entries take in the factor while markers stay: with factor 0.5, a stored 0.4
        // becomes 0.2.
        folded->make_factor_do_(1);
        data = folded->data;
    }
    const int n = table.nodes.num();
    if (n == 0) {
        char buf[40];
        SPrintf(buf, (int)sizeof buf, "%g", (double)data[0]);
        out < out.indent;
        out < buf;
        return;
    }
    BndList_bn parents;
    // The last node is left out because its states run across each row.
    for (int i = 0; i + 1 < n; ++i) parents.add(table.nodes[i]);
    PrintMultiDimn(out, data, TABLE_FLOAT, true, *table.nodes[n - 1], parents, nullptr, 4, comments, false);
}

// ---- Potential -------------------------------------------------------------------

void Potential::toTable(PotTable_bn& dest) const {
    if (!dest.isAllocated()) dest.allocateOrThrow();
    FreshScene scene;
    toTable_sub(dest, scene);
}

// ---- ConstantPot -------------------------------------------------------------------

bool ConstantPot::equals(const Potential& other) const {
    // The kind must be tested before the cast. The comparison is exact, with no tolerance.
    return other.getKind() == CONSTANT_POT && static_cast<const ConstantPot&>(other).value == value;
}

void ConstantPot::print(FileStr& out) const {
    char buf[40];
    // %g keeps six significant digits, so the text may not read back as the same double:
    // 0.123456789 prints as 0.123457.
    SPrintf(buf, (int)sizeof buf, "%g", value);
    out < buf;
}

void ConstantPot::toEqn(FileStr& out) const { print(out); }

void ConstantPot::divScalarBy(double s) {
    if (value == 0) {
        if (s != 0) ThrowZeroDivisor(nullptr, 0);
        return;   // 0 over 0 gives 0
    }
    value = s / value;
}

Potential* ConstantPot::operPointwise(const Potential& other, PotOperEN op) {
    CheckOperation(other, op);
    FreshScene scene;
    return operPointwise_sub(other, op, scene);
}

Potential* ConstantPot::sumOutVars(PotVars& vars) {
    double f = 1;
    // A constant is the same in every state, so summing multiplies it: 0.5 summed over variables
    // of 2 and 3 states gives 3. An empty list leaves it unchanged.
    for (const Varbl_bn* v : vars) f *= v->getNumStates();
    value *= f;
    return this;
}

Potential* ConstantPot::sumOutVars_sub(PotVars&, vect_hv<int>& numstates) {
    double f = 1;
    for (int n : numstates) f *= n;
    value *= f;
    return this;
}

void ConstantPot::toTable_sub(PotTable_bn& dest, SceneH& scene) const {
    float v = (float)value;
    // A table with no nodes views the local float, and the copy broadcasts that one entry over
    // dest. As a view it does not free v, but it must not outlive it.
    PotTable_bn view(EmptyBNodes, &v);
    dest.copyMultDataFrom(view, scene);
}

Potential* ConstantPot::operPointwise_sub(const Potential& other, PotOperEN op, SceneH& scene) {
    CheckOperation(other, op);
    const double k = value;
    if (k == 0 && (op == MULTIPLY_OPER || op == DIVIDE_OPER)) return this;   // 0 times or over anything
    if (other.getKind() != CONSTANT_POT) {
        // A single number cannot hold the result, so a copy of the other operand, cut to the
        // scene, is changed by the scalar and takes this one's place.
        std::unique_ptr<Potential> d(other.dupInContext(scene));
        ASSERT_hv(d != nullptr);
        // The copy is the right-hand operand. With k = 6 and an entry of 2, the cases from
        // subtraction on give 4, -4, 12, 3 and 1/3.
        switch (op) {
            case ADD_OPER: if (k != 0) d->addScalar(k); break;
            case SUBTRACT_OPER: d->subFromScalar(k); break;
            case SUBTRACT_FROM_OPER: if (k != 0) d->addScalar(-k); break;
            case MULTIPLY_OPER: if (k != 1) d->multScalar(k); break;
            case DIVIDE_OPER: d->divScalarBy(k); break;
            case DIVIDE_INTO_OPER:
                // Passing the check means every value is 0, so the copy is already the result.
                if (k == 0) CheckDivideByZero(*d);
                else if (k != 1) d->multScalar(1 / k);
                break;
        }
        // This comes after everything that can throw, so a failure leaves the constant with its
        // caller. The object must be on the heap, and the caller may use only the returned pointer
        // afterwards.
        delete this;
        return d.release();
    }
    const double o = static_cast<const ConstantPot&>(other).value;
    switch (op) {
        case ADD_OPER: value = k + o; break;
        case SUBTRACT_OPER: value = k - o; break;
        case SUBTRACT_FROM_OPER: value = o - k; break;
        case MULTIPLY_OPER: value = k * o; break;
        case DIVIDE_OPER:
            if (o == 0) {
                if (k != 0) ThrowZeroDivisor(nullptr, 0);
                value = 0;
            } else {
                value = k / o;
            }
            break;
        case DIVIDE_INTO_OPER:
            if (k == 0) {
                if (o != 0) ThrowZeroDivisor(nullptr, 0);
                value = 0;
            } else {
                value = o / k;
            }
            break;
    }
    return this;
}

// ---- TablePot -------------------------------------------------------------------

TablePot::~TablePot() {
    if (owns) delete table;
}

void TablePot::replaceTable(PotTable_bn* t) {
    // Without this test an owned table would be freed and then kept as the current one.
    if (t == table) return;
    if (owns) delete table;
    table = t;
    // A viewed table is left to its owner, and from here on the potential owns the replacement.
    owns = true;
}

bool TablePot::equals(const Potential& other) const {
    return other.getKind() == TABLE_POT && table->isEqualAndSameRepn(*static_cast<const TablePot&>(other).table);
}

double TablePot::findComplexity(int*) const { return table->numEntries; }

void TablePot::print(FileStr& out) const {
    out < "Table (over vars ";
    table->nodes.print(out, ", ");
    out < ")\n";
    {
        DeeperIndent deeper(out);
        PrintTableEntries(out, *table, true);
        out < "\n";
    }
}

void TablePot::toEqn(FileStr& out) const {
    out < "ProductTable (";
    out.add(table->nodes.num());
    out < ", ";
    for (const Bnode_bn* nd : table->nodes) {
        // A null or unnamed node still gets its separators and a count, so the later arguments
        // keep their positions.
        if (nd && nd->getName()[0]) out.add(nd->getName());
        out < ", ";
        out.add(nd ? nd->getNumStates() : 0);
        out < ", ";
    }
    {
        DeeperIndent deeper(out);
        PrintTableEntries(out, *table, false);
    }
    out < ")\n";
}

Potential* TablePot::dupInContext(SceneH& scene) const {
    vec_hv<Varbl_bn*> vars, unset;
    TableVars(vars, *table);
    GetUnsetVars(unset, vars, scene);
    // Unlike ProjectOnto, this makes a new table even when the scene fixes nothing, because
    // callers change the copy in place.
    std::unique_ptr<PotTable_bn> t = NewTableOver(unset);
    t->copyMultDataFrom(*table, scene);
    return new TablePot(t.release(), true);
}

Potential* TablePot::operPointwise(const Potential& other, PotOperEN op) {
    CheckOperation(other, op);
    FreshScene scene;
    return operPointwise_sub(other, op, scene);
}

Potential* TablePot::sumOutVars(PotVars& vars) {
    vec_hv<int> numstates;
    for (const Varbl_bn* v : vars) numstates.add(v->getNumStates());
    return sumOutVars_sub(vars, numstates);
}

void TablePot::addScalar(double s) {
    // addNum divides s by the scale factor before adding: with factor 0.5, adding 0.1 raises each
    // ordinary stored entry by 0.2. On a viewed table this writes into the owner's storage.
    if (s != 0) table->addNum(s);
}

void TablePot::subFromScalar(double s) {
    // s − T is formed as −T + s. The sign goes into the entries, since the factor must stay
    // positive.
    table->multBy(-1.0);
    if (s != 0) table->addNum(s);
}

void TablePot::multScalar(double s) {
    if (s != 1) table->multBy(s);
}

void TablePot::divScalarBy(double s) {
    ASSERT_hv(table->isAllocated());
    ASSERT_hv(std::isfinite(s));   // it becomes part of the scale factor
    CheckDivScalarBy(*table, s);
    if (s == 0) {
        // 0 over anything is 0, 0 over 0 too.
        table->multBy(0.0);
        return;
    }
    // s ÷ T as (±1 ÷ stored entries) × |s| / factor, so that s itself never
    // has to fit a float.
    auto q = std::make_unique<PotTable_bn>(table->nodes);
    q->allocateOrThrow();
    // fill also sets q's factor to 1. The sign of s goes into the numerators, because the factor
    // takes only its size.
    q->fill(s > 0 ? 1.0f : -1.0f);
    // Only stored entries are divided, in place in q, so neither scale factor is included yet.
    rept_hv* err = DivideProbsArrays(q->data, q->nodes, table->data, table->nodes);
    if (err) ThrowRept(err);
    // With s = 6, factor 2 and a stored 1.5, the true entry is 3. The stored quotient 1/1.5 times
    // the new factor 3 gives 2, which is 6/3.
    q->factor = std::fabs(s) / table->factor;
    replaceTable(q.release());
}

void TablePot::toTable_sub(PotTable_bn& dest, SceneH& scene) const { dest.copyMultDataFrom(*table, scene); }

Potential* TablePot::operPointwise_sub(const Potential& other, PotOperEN op, SceneH& scene) {
    CheckOperation(other, op);
    const int kind = other.getKind();
    // This relies on the split kinds coming last in the enum. A split operand leads the operation,
    // since its result must branch as well, and the mirrored operation keeps the operands' order:
    // T − S becomes S subtracted from T.
    if (kind >= SPLITA_POT) {
        std::unique_ptr<Potential> d(other.dupInContext(scene));
        ASSERT_hv(d != nullptr);
        Potential* r = d->operPointwise_sub(*this, MirrorOper(op), scene);
        d.release();   // now r, or destroyed by r's operation
        // The table is the other operand of the call above, so it can be deleted only once that
        // call has returned.
        delete this;
        return r;
    }
    if (kind == CONSTANT_POT) {
        const double k = static_cast<const ConstantPot&>(other).value;
        PotTable_bn* p = ProjectOnto(table, scene);
        // Only a newly made table is held here, so an exception frees it without touching the
        // member table.
        std::unique_ptr<PotTable_bn> fresh(p != table ? p : nullptr);
        // A zero divisor is refused before the table is replaced.
        if (op == DIVIDE_OPER && k == 0) CheckDivideByZero(*p);
        // The check runs on the projected entries, so a zero in a cell the scene rules out does no
        // harm.
        if (op == DIVIDE_INTO_OPER) CheckDivScalarBy(*p, k);
        // The scalar methods below work on the member table, so the projection must be in place
        // before the switch.
        if (fresh) replaceTable(fresh.release());
        switch (op) {
            case ADD_OPER: addScalar(k); break;
            case SUBTRACT_OPER: addScalar(-k); break;
            case SUBTRACT_FROM_OPER: subFromScalar(k); break;
            case MULTIPLY_OPER: multScalar(k); break;
            // With k = 0 the earlier check has shown every entry to be 0, which is already the
            // result.
            case DIVIDE_OPER: if (k != 0) multScalar(1 / k); break;
            case DIVIDE_INTO_OPER: divScalarBy(k); break;
        }
        return this;
    }
    const PotTable_bn& t2 = *static_cast<const TablePot&>(other).table;
    PotTable_bn* w = PrepareTableForOper(table, t2, scene);
    std::unique_ptr<PotTable_bn> fresh(w != table ? w : nullptr);
    switch (op) {
        case ADD_OPER: w->addOn(t2, scene, false); break;
        case SUBTRACT_OPER: w->subtractOff(t2, scene, 0); break;
        case SUBTRACT_FROM_OPER:
            // other − w is formed as −w + other, so the negation must come before the addition.
            w->multBy(-1.0);
            w->addOn(t2, scene, false);
            break;
        case MULTIPLY_OPER: w->multBy(t2, scene); break;
        case DIVIDE_OPER: {
            rept_hv* err = nullptr;
            w->divideBy(t2, scene, &err);
            if (err) ThrowRept(err);
            break;
        }
        case DIVIDE_INTO_OPER: {
            // The quotient is made apart, so the table stays as it was when a
            // divisor is 0 under a non-zero entry.
            auto q = std::make_unique<PotTable_bn>(w->nodes);
            q->allocateOrThrow();
            // Table 2's values are laid out over w's nodes first, so that both arrays match cell
            // for cell in the division.
            q->copyMultDataFrom(t2, scene);
            rept_hv* err = DivideProbsArrays(q->data, q->nodes, w->data, w->nodes);
            if (err) ThrowRept(err);
            // The factors divide like the entries. Stored 3 and 1.5 with factors 4 and 2 stand for
            // 12 and 3, and 3/1.5 times 4/2 gives the same 4.
            q->factor = q->factor / w->factor;
            replaceTable(q.release());
            // Returning here skips the replacement below, which would put the widened operand over
            // the quotient. If w was new, fresh frees it.
            return this;
        }
    }
    // fresh is empty when w is the member table, which was then changed in place.
    if (fresh) replaceTable(fresh.release());
    return this;
}

Potential* TablePot::sumOutVars_sub(PotVars& vars, vect_hv<int>& numstates) {
    if (vars.num() != numstates.num()) FailAssert_hv("over_vars.num() == numstates.num()", __FILE__, __LINE__);
    vec_hv<Varbl_bn*> tvars, rest;
    TableVars(tvars, *table);
    HashTable4<const Varbl_bn*> set(0.35, 3.0);
    for (Varbl_bn* v : tvars) set.enter(v);
    // A potential that does not depend on a variable sums over it by
    // multiplying by its number of states (kept in double: no overflow).
    double f = 1;
    for (int i = 0; i < vars.num(); ++i) {
        // Each variable removed from the set is one to sum out of the table, and its given count
        // is not used. Summing B and a 3-state C from a table over (A, B) leaves A in the set and
        // makes f = 3. A variable must not be listed twice, or its second mention would count as
        // absent.
        if (!set.remove(vars[i])) f *= numstates[i];
    }
    // The set shrinks only if the table has one of the variables. Otherwise the table keeps its
    // layout and needs only the multiplication.
    if (set.getNum() != tvars.num()) {
        // The remaining variables in the table's order.
        for (Varbl_bn* v : tvars)
            if (set.isMember(v)) rest.add(v);
        std::unique_ptr<PotTable_bn> t = NewTableOver(rest);
        t->marginalizeFrom(*table);
        replaceTable(t.release());
    }
    // Normally this changes just the scale factor and leaves the entries alone.
    if (f != 1) table->multBy(f);
    return this;
}

// ---- PolyPot -------------------------------------------------------------------

PolyPot::~PolyPot() {
    // Absent arrays are null, which delete[] accepts.
    for (double* c : coefs) delete[] c;
}

void PolyPot::subFromScalar(double s) {
    // Negating comes first so that s keeps its sign. It reaches every coefficient, while adding s
    // changes only the constant.
    multScalar(-1);
    addScalar(s);
}

void PolyPot::multScalar(double s) {
    constant *= s;
    for (double* c : coefs)
        if (c)
            for (int i = 0; i < numcoefs; ++i) c[i] *= s;
}

// A number over a polynomial is not a polynomial in general, so a call here is an internal
// failure.
void PolyPot::divScalarBy(double) { ASSERT_hv(0); }

// ---- FreqTable -------------------------------------------------------------------

FreqTable::FreqTable(const vect_hv<Varbl_bn*>& list) { vars.add(list.arr, list.num()); }
