// Names, status arrays, and compare and copy functions of the numbered net
// and node fields.
#include "model/fieldtables.h"

#include <cstring>

#include "core/errors.h"
#include "core/memory.h"
#include "foundation/ProbUtils.h"
#include "foundation/numparse.h"
#include "foundation/strarray.h"
#include "foundation/strin.h"
#include "foundation/strsearch.h"
#include "foundation/unicode.h"
#include "foundation/utils.h"
#include "model/bnet.h"
#include "model/exprn.h"
#include "model/linknames.h"
#include "tables/bnmultiarray.h"
#include "tables/pottable.h"

// Ties each field number of a net or node to a name, a compare function and, for nodes, a copy
// function, through parallel tables indexed by that number. Position is the only link between
// them, so an entry added or moved in one table must move in the others too. A field without a
// compare or copy holds a stub that ends in an assertion failure, so a caller must know which
// numbers are served. The compares lean on a few helpers that decide missing arrays first and then
// look at contents. The copies fill one field at a time, and several read other fields of the
// destination, so the order in which fields are copied affects the result.
const char* const BNetFieldNames_bn[NUM_BNET_FIELDS_bn] = {
    "name",     "nodes", "numdimensions", "eqncontext", "AutoCompile", "autoupdate", "NodeSet", "ElimOrder",
    "title",    "comment", "author",      "whochanged", "whenchanged", "<dummy>",    "definenodes"};

// The entry at index 34 is itself "<NotDefn>", the text BNodeFieldName gives for a number out of
// range, so that text alone does not prove a bad index.
const char* const BNodeFieldNames_bn[NUM_BNODE_FIELDS_bn] = {
    "name",        "discrete",  "measure",    "numstates", "states",     "statetitles", "StateComments",
    "levels",      "units",     "kind",       "chance",    "parents",    "inputs",      "functable",
    "probs",       "numcases",  "ExperBase",  "equation",  "EqnDirty",   "delays",      "persist",
    "position",    "title",     "comment",    "author",    "whochanged", "whenchanged", "evidence",
    "value",       "likelihood", "Finding",   "belief",    "<dummy>",    "children",    "<NotDefn>",
    "net",         "visual",    "definenodes", "isdefine", "fields"};

// Written out by a loop at load time would need a start-up hook; the four
// arrays are constants instead.
const int32_t NoBnetFields_bn[NUM_BNET_FIELDS_bn] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
const int32_t AllBnetFields_bn[NUM_BNET_FIELDS_bn] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
// Each entry is spelled out because the initializer must keep pace with NUM_BNODE_FIELDS_bn: if
// the constant grows and the list does not, C++ fills the rest with 0, not 1, and the compiler
// accepts it.
const int32_t NoBnodeFields_bn[NUM_BNODE_FIELDS_bn] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                       1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
const int32_t AllBnodeFields_bn[NUM_BNODE_FIELDS_bn] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
                                                        3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};

// A number out of range, negative ones included, gives a fixed text rather than null, so the
// result can be printed without a check.
const char* BNetFieldName(int field) {
    return field >= 0 && field < NUM_BNET_FIELDS_bn ? BNetFieldNames_bn[field] : "<NotDefn>";
}

const char* BNodeFieldName(int field) {
    return field >= 0 && field < NUM_BNODE_FIELDS_bn ? BNodeFieldNames_bn[field] : "<NotDefn>";
}

namespace {

// ---- Shared helpers ----

bool SameBits(double a, double b) {
    // Comparing bytes makes a NaN equal to another with the same bits, which == would deny, so two
    // undefined values can match. The price is that 0.0 and -0.0 count as different.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The stubs below have no return statement and rely on this never returning; FailAssert_hv must
// therefore not come back, or the behaviour is undefined.
[[noreturn]] void NoField() {
    FailAssert_hv("0", "BnFields", 0);
}
bool NoNetCompare(const Bnet_bn&, const Bnet_bn&) {
    NoField();
}
bool NoNodeCompare(const Bnode_bn&, const Bnode_bn&) {
    NoField();
}
void NoNodeCopy(Bnode_bn&, const Bnode_bn&) {
    NoField();
}

bool IsUndefDbl(double x) {
    // The x != x test is true just for NaN, so every NaN counts as undefined whatever its bits,
    // besides the exact pattern of UndefDbl_hv.
    return SameBits(x, UndefDbl_hv) || x != x;
}

// UNDEF_PTR is a non-null marker that must not be followed as an array, so a plain null test is
// not enough for fields that may hold it.
bool Present(const void* p) {
    return p && p != UNDEF_PTR;
}

// Bytewise equality of n entries: the same array, or both present and equal.
template <class T>
bool SameEntries(const T* a, const T* b, long long n) {
    // Two null arrays also end here as equal, so n matters only when two different arrays are
    // present.
    if (a == b) return true;
    // One missing array is a difference even when n is 0; a caller that sees it otherwise must
    // test for that first.
    if (!a || !b) return false;
    // The n <= 0 test comes before the cast, which would turn a negative count into a huge size.
    // Being bytewise, the compare tells 0.0 from -0.0 in number arrays.
    return n <= 0 || std::memcmp(a, b, sizeof(T) * (size_t)n) == 0;
}

// Order counts, and nodes are matched by address: lists of like-named nodes in two different nets
// are unequal, while two empty lists are equal.
bool SameList(const BndList_bn& a, const BndList_bn& b) {
    if (a.num() != b.num()) return false;
    for (int i = 0; i < a.num(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// A text compare that takes missing texts as equal to each other only.
bool SameText(const char* a, const char* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return EqlStr_hv(a, b);
}

// The shared-array shortcut also covers two nulls. Otherwise n must fit both arrays, so callers
// compare the counts first.
bool SameStrings(char** a, char** b, int n) {
    if (a == b) return true;
    return EqlArrStrs_hv(a, b, n, true);
}

// Texts per state (titles, comments): a first node without them equals a
// second without them.
bool SameStateTexts(char** a, char** b, const Bnode_bn& na, const Bnode_bn& nb) {
    // Null and UNDEF_PTR both mean no texts here, so a node with one equals a node with the other.
    if (!Present(a)) return !Present(b);
    if (na.getNumStates() != nb.getNumStates() || !Present(b)) return false;
    return SameStrings(a, b, na.getNumStates());
}

// The number of level values a variable keeps.
int LevelCount(const Varbl_bn& v) {
    // A discrete variable keeps one value per state. Any other keeps one more than its states, so
    // 3 states give 4 values, and with no states it keeps 2.
    if (v.discrete == DISCRETE_VAR) return v.numstates;
    return v.numstates > 0 ? v.numstates + 1 : 2;
}

// Without a net the answer is 0, which makes the per-dimension arrays count as empty in the
// compares and makes DupPosition store null.
int Dims(const Bnode_bn& n) {
    const Bnet_bn* net = n.getNetOrOrigin();
    return net ? net->numdimensions : 0;
}

// This is the entry count used for the determin, determinv and numcases arrays when they are
// compared.
int Configs(const Bnode_bn& n) {
    return NumProduct(n.preds);
}

// The result is a new[] array that belongs to the caller. A present source with n <= 0 also gives
// null, so an empty array becomes a missing one in the copy.
double* CopyDoubles(const double* src, int n) {
    if (!src || n <= 0) return nullptr;
    double* out = new double[(size_t)n];
    std::memcpy(out, src, sizeof(double) * (size_t)n);
    return out;
}

float* CopyFloats(const float* src, int n) {
    if (!src || n <= 0) return nullptr;
    float* out = new float[(size_t)n];
    std::memcpy(out, src, sizeof(float) * (size_t)n);
    return out;
}

// ---- Net fields ----

bool NetName(const Bnet_bn& a, const Bnet_bn& b) { return streql_hv(a.name, b.name); }
bool NetDims(const Bnet_bn& a, const Bnet_bn& b) { return a.numdimensions == b.numdimensions; }
bool NetAutoCompile(const Bnet_bn& a, const Bnet_bn& b) { return a.autocompile == b.autocompile; }
bool NetAutoUpdate(const Bnet_bn& a, const Bnet_bn& b) { return a.autoupdate == b.autoupdate; }
bool NetElimOrder(const Bnet_bn& a, const Bnet_bn& b) { return SameList(a.elimOrder, b.elimOrder); }
bool NetTitle(const Bnet_bn& a, const Bnet_bn& b) { return SameText(a.docn.title, b.docn.title); }
bool NetComment(const Bnet_bn& a, const Bnet_bn& b) { return SameText(a.docn.comment, b.docn.comment); }
bool NetAuthor(const Bnet_bn& a, const Bnet_bn& b) { return a.docn.author == b.docn.author; }
bool NetWho(const Bnet_bn& a, const Bnet_bn& b) { return a.docn.whochanged == b.docn.whochanged; }
bool NetWhen(const Bnet_bn& a, const Bnet_bn& b) { return a.docn.whenchanged == b.docn.whenchanged; }

// ---- Node fields: compare ----

bool Name(const Bnode_bn& a, const Bnode_bn& b) { return streql_hv(a.getName(), b.getName()); }
bool Discrete(const Bnode_bn& a, const Bnode_bn& b) { return a.var.discrete == b.var.discrete; }
bool Measure(const Bnode_bn& a, const Bnode_bn& b) { return a.var.measure == b.var.measure; }
bool NumStates(const Bnode_bn& a, const Bnode_bn& b) { return a.var.numstates == b.var.numstates; }
bool States(const Bnode_bn& a, const Bnode_bn& b) {
    char** x = a.var.statenames;
    char** y = b.var.statenames;
    // If either side has no names, the nodes are equal only when both have none; the arrays are
    // not touched.
    if (!Present(x) || !Present(y)) return Present(x) == Present(y);
    if (a.var.numstates != b.var.numstates) return false;
    return SameStrings(x, y, a.var.numstates);
}
bool StateTitles(const Bnode_bn& a, const Bnode_bn& b) {
    return SameStateTexts(a.var.statetitles, b.var.statetitles, a, b);
}
bool StateComments(const Bnode_bn& a, const Bnode_bn& b) {
    return SameStateTexts(a.var.statecomments, b.var.statecomments, a, b);
}
bool Levels(const Bnode_bn& a, const Bnode_bn& b) {
    if (a.var.levels == b.var.levels) return true;
    // Both properties must agree because the count below is taken from a alone. Comparing the
    // counts would not do: a discrete variable of 4 states and a continuous one of 3 both keep 4
    // values.
    if (a.var.discrete != b.var.discrete || a.var.numstates != b.var.numstates) return false;
    return SameEntries(a.var.levels, b.var.levels, LevelCount(a.var));
}
bool Units(const Bnode_bn& a, const Bnode_bn& b) { return UnitsMeasure_hv::Equals(a.var.units, b.var.units); }
bool Kind(const Bnode_bn& a, const Bnode_bn& b) { return a.kind == b.kind; }
bool Chance(const Bnode_bn& a, const Bnode_bn& b) { return a.rel.chance == b.rel.chance; }
bool Parents(const Bnode_bn& a, const Bnode_bn& b) { return SameList(a.preds, b.preds); }
bool Inputs(const Bnode_bn& a, const Bnode_bn& b) {
    char** x = a.rel.linknames;
    char** y = b.rel.linknames;
    // As with state names, missing link names match only missing ones, and the parent counts are
    // checked before the arrays are walked.
    if (!Present(x) || !Present(y)) return Present(x) == Present(y);
    if (a.preds.num() != b.preds.num()) return false;
    return SameStrings(x, y, a.preds.num());
}
bool FuncTable(const Bnode_bn& a, const Bnode_bn& b) {
    const Reln_bn& x = a.rel;
    const Reln_bn& y = b.rel;
    // Equal pointers in both fields settle it, which includes two nodes with no function table at
    // all.
    if (x.determin == y.determin && x.determinv == y.determinv) return true;
    // Reaching here with nothing in a means b has at least one of the two arrays, so the nodes
    // differ.
    if (!x.determin && !x.determinv) return false;
    const int n = Configs(a);
    if (n != Configs(b)) return false;
    // Both arrays must agree; a pair that is null on both sides passes without being read.
    return SameEntries(x.determin, y.determin, n) && SameEntries(x.determinv, y.determinv, n);
}
bool Probs(const Bnode_bn& a, const Bnode_bn& b) {
    // Counts are compared as the probabilities they stand for (on copies:
    // comparing changes neither node).
    const NormalizedView x(a.rel, false), y(b.rel, false);
    if (!x.probs() || !y.probs()) return !x.probs() && !y.probs();
    return x.probs()->isEqualAndSameRepn(*y.probs());
}
bool NumCases(const Bnode_bn& a, const Bnode_bn& b) {
    // Beside counts, the experience is their row totals.
    const NormalizedView x(a.rel, false), y(b.rel, false);
    // These pointers come from the views, so x and y must stay alive until the compare is done.
    const float* p = x.numcases();
    const float* q = y.numcases();
    if (p == q) return true;
    if (!p || !q) return false;
    const int n = Configs(a);
    return n == Configs(b) && SameEntries(p, q, n);
}
bool ExperBase(const Bnode_bn& a, const Bnode_bn& b) { return SameBits(a.rel.ExperBase, b.rel.ExperBase); }
bool Equation(const Bnode_bn& a, const Bnode_bn& b) { return streql_hv(a.rel.eqntext, b.rel.eqntext); }
bool EqnDirty(const Bnode_bn& a, const Bnode_bn& b) { return a.rel.EqnDirty == b.rel.EqnDirty; }
bool Delays(const Bnode_bn& a, const Bnode_bn& b) {
    const int np = a.preds.num();
    // With different parent counts the arrays have different shapes, so the nodes are equal only
    // if neither has delays in either form.
    if (np != b.preds.num()) return !a.delays && !a.delayeqns && !b.delays && !b.delayeqns;
    // One entry per parent and dimension: 3 parents in a net of 2 dimensions give 6.
    const int n = np * Dims(a);
    if (!SameEntries(a.delays, b.delays, n) && (a.delays || b.delays)) return false;
    if (a.delayeqns == b.delayeqns) return true;
    if (!a.delayeqns || !b.delayeqns) return false;
    return EqualArrEqn(a.delayeqns, b.delayeqns, n);
}
// Both forms must match, the plain values bytewise and the equations as trees through EqualArrEqn,
// so trees held at different addresses can still be equal.
bool Persist(const Bnode_bn& a, const Bnode_bn& b) {
    const int n = Dims(a);
    if (!SameEntries(a.persist, b.persist, n) && (a.persist || b.persist)) return false;
    if (a.persisteqns == b.persisteqns) return true;
    if (!a.persisteqns || !b.persisteqns) return false;
    return EqualArrEqn(a.persisteqns, b.persisteqns, n);
}
bool Position(const Bnode_bn& a, const Bnode_bn& b) { return SameEntries(a.position, b.position, Dims(a)); }
bool Title(const Bnode_bn& a, const Bnode_bn& b) { return SameText(a.docn.title, b.docn.title); }
bool Comment(const Bnode_bn& a, const Bnode_bn& b) { return SameText(a.docn.comment, b.docn.comment); }
bool Author(const Bnode_bn& a, const Bnode_bn& b) { return a.docn.author == b.docn.author; }
bool Who(const Bnode_bn& a, const Bnode_bn& b) { return a.docn.whochanged == b.docn.whochanged; }
bool When(const Bnode_bn& a, const Bnode_bn& b) { return a.docn.whenchanged == b.docn.whenchanged; }
bool Evidence(const Bnode_bn& a, const Bnode_bn& b) { return a.finding.state == b.finding.state; }
// Bytewise, so that two nodes whose real value is the same undefined pattern compare equal.
bool Value(const Bnode_bn& a, const Bnode_bn& b) { return SameBits(a.finding.real, b.finding.real); }
// The likeli pointer is used only when hasLikeli says so; null from here means the node has no
// likelihood.
const float* LikeliOf(const Bnode_bn& n) {
    return n.finding.hasLikeli() ? n.finding.likeli : nullptr;
}
bool Likelihood(const Bnode_bn& a, const Bnode_bn& b) {
    const float* x = LikeliOf(a);
    const float* y = LikeliOf(b);
    if (x == y) return true;
    if (!x || !y || a.getNumStates() != b.getNumStates()) return false;
    return SameEntries(x, y, a.getNumStates());
}
// A finding is empty only when all four hold: no state, isValuU false, no real value and no
// likelihood.
bool EmptyFinding(const Bnode_bn& n) {
    return n.finding.state < 0 && !n.finding.isValuU() && IsUndefDbl(n.finding.real) && !LikeliOf(n);
}
bool Finding(const Bnode_bn& a, const Bnode_bn& b) {
    // States and likelihoods of different state counts cannot be matched, so such nodes agree only
    // when neither has a finding.
    if (a.getNumStates() != b.getNumStates()) return EmptyFinding(a) && EmptyFinding(b);
    if (a.finding.state != b.finding.state || !SameBits(a.finding.real, b.finding.real)) return false;
    const float* x = LikeliOf(a);
    const float* y = LikeliOf(b);
    if (x == y) return true;
    // Likelihoods go through AreEqualBelvecs_hv here, while the Likelihood field compares them
    // byte by byte.
    return x && y && AreEqualBelvecs_hv(x, y, a.getNumStates());
}
bool Belief(const Bnode_bn& a, const Bnode_bn& b) {
    if (a.beliefs == b.beliefs) return true;
    return a.beliefs && b.beliefs && a.getNumStates() == b.getNumStates() &&
           AreEqualBelvecs_hv(a.beliefs, b.beliefs, a.getNumStates());
}
bool Children(const Bnode_bn& a, const Bnode_bn& b) { return SameList(a.succs, b.succs); }

// ---- Node fields: copy ----

void DupName(Bnode_bn& d, const Bnode_bn& s) {
    if (d.var.sharesubs) {
        // A variable marked sharesubs takes the source's pointer itself, with no copy made and the
        // old name left unfreed, since shared text is not this variable's to delete.
        d.var.name = s.var.name;
        return;
    }
    // The old name is freed only after the copy is made, so copying a node onto itself still reads
    // a live string.
    char* old = d.var.name;
    d.var.name = s.var.name ? NewStrCopy_hv(s.var.name) : nullptr;
    if (old != d.var.name) delete[] old;
}
void DupDiscrete(Bnode_bn& d, const Bnode_bn& s) { d.var.discrete = s.var.discrete; }
void DupMeasure(Bnode_bn& d, const Bnode_bn& s) { d.var.measure = s.var.measure; }
void DupNumStates(Bnode_bn& d, const Bnode_bn& s) { d.var.numstates = s.var.numstates; }
void DupStates(Bnode_bn& d, const Bnode_bn& s) {
    // The count comes from the source here and in the copies of titles, comments and levels, so
    // these do not depend on numstates having been copied to d first.
    d.var.statenames = DupStateNames_bn(s.var.statenames, s.var.numstates, 0);
}
void DupStateTitles(Bnode_bn& d, const Bnode_bn& s) {
    d.var.statetitles = Present(s.var.statetitles) ? DupArrStrings_hv(s.var.statetitles, s.var.numstates) : nullptr;
}
void DupStateComments(Bnode_bn& d, const Bnode_bn& s) {
    d.var.statecomments =
        Present(s.var.statecomments) ? DupArrStrings_hv(s.var.statecomments, s.var.numstates) : nullptr;
}
// The pointer in d is overwritten without a delete, so d must not own a levels array when this is
// called.
void DupLevels(Bnode_bn& d, const Bnode_bn& s) { d.var.levels = CopyDoubles(s.var.levels, LevelCount(s.var)); }
void DupUnits(Bnode_bn& d, const Bnode_bn& s) { d.var.units = UnitsMeasure_hv::clone(s.var.units); }
void DupKind(Bnode_bn& d, const Bnode_bn& s) { d.kind = s.kind; }
void DupChance(Bnode_bn& d, const Bnode_bn& s) { d.rel.chance = s.rel.chance; }
void DupParents(Bnode_bn& d, const Bnode_bn& s) {
    // The list's own array is replaced (a new node holds just itself there).
    d.preds_self.freeArr();
    for (Bnode_bn* p : s.preds) d.preds_self.add(p);
    // The node itself goes last, after its parents: parents P and Q give the list P, Q, d. The
    // parents are the source's own nodes, not counterparts in d's net.
    d.preds_self.add(&d);
    d.syncPreds_();
    // A table already present must refer to the new list. DupProbs makes the same call after
    // copying a table, so the table ends up on d's inputs whichever of the two runs last.
    if (d.rel.probs) d.rel.probs->switchInputs(d.preds_self);
}
void DupInputs(Bnode_bn& d, const Bnode_bn& s) {
    d.rel.linknames = DupLinkNames_bn(s.rel.linknames, s.preds.num(), 0);
}
void DupFuncTable(Bnode_bn& d, const Bnode_bn& s) {
    d.rel.determin = DupDetermin(s);
    d.rel.determinv = DupDeterminv(s);
}
void DupProbs(Bnode_bn& d, const Bnode_bn& s) {
    Reln_bn& r = d.rel;
    // Without a table in the source, d's own table is left as it was, yet the flags at the end are
    // still copied.
    if (s.rel.hasCPT()) {
        // A new node's relation may hold an empty table object: it is reused.
        if (!r.probs) r.probs = new PotTable_bn();
        r.probs->copy(*s.rel.probs);
        // The copied table was built on the source's inputs, so it is switched to d's list, which
        // DupParents must have filled for the parents to be in it.
        r.probs->switchInputs(d.preds_self);
    }
    // This looks at d's own equation and tables, so only those set before this call count. A later
    // DupEqnDirty replaces the mark with the source's.
    if (r.eqntext && (r.probs || r.determin || r.determinv)) r.EqnDirty = 1;
    r.probs_norm = s.rel.probs_norm;
    r.complete = s.rel.complete;
}
void DupNumCases(Bnode_bn& d, const Bnode_bn& s) { d.rel.numcases = DupExper(s); }
void DupExperBase(Bnode_bn& d, const Bnode_bn& s) { d.rel.ExperBase = s.rel.ExperBase; }
void DupEquation(Bnode_bn& d, const Bnode_bn& s) {
    d.rel.setEqnText(s.rel.eqntext ? NewStrCopy_hv(s.rel.eqntext) : nullptr);
}
void DupEqnDirty(Bnode_bn& d, const Bnode_bn& s) { d.rel.EqnDirty = s.rel.EqnDirty; }
void DupDelays(Bnode_bn& d, const Bnode_bn& s) { d.dupDelays_(s, true); }
void DupPersist(Bnode_bn& d, const Bnode_bn& s) { d.dupPersist_(s, true); }
void DupPosition(Bnode_bn& d, const Bnode_bn& s) { d.position = CopyDoubles(s.position, Dims(s)); }
void DupTitle(Bnode_bn& d, const Bnode_bn& s) { d.docn.title = s.docn.title ? DupStr_hv(s.docn.title) : nullptr; }
void DupComment(Bnode_bn& d, const Bnode_bn& s) {
    d.docn.comment = s.docn.comment ? DupStr_hv(s.docn.comment) : nullptr;
}
void DupAuthor(Bnode_bn& d, const Bnode_bn& s) { d.docn.author = s.docn.author; }
void DupWho(Bnode_bn& d, const Bnode_bn& s) { d.docn.whochanged = s.docn.whochanged; }
void DupWhen(Bnode_bn& d, const Bnode_bn& s) { d.docn.whenchanged = s.docn.whenchanged; }
void DupEvidence(Bnode_bn& d, const Bnode_bn& s) {
    // A negative state means there is none to copy. A finding in d for which isValuU holds is left
    // alone, and d.var is passed along, so the variable's fields should be copied before this.
    if (s.finding.state >= 0 && !d.finding.isValuU()) d.finding.addState(s.finding.state, d.var);
}
void DupValue(Bnode_bn& d, const Bnode_bn& s) {
    // The same guards as for the state: an undefined real adds nothing, so whatever d already
    // holds is not cleared by it.
    if (!IsUndefDbl(s.finding.real) && !d.finding.isValuU()) d.finding.addReal(s.finding.real, d.var);
}
void DupLikelihood(Bnode_bn& d, const Bnode_bn& s) {
    const float* p = LikeliOf(s);
    // If d's state count has not been copied yet, the counts differ and the likelihood is skipped
    // without any error, so numstates must come first. The finding gets its own copy, not the
    // source's array.
    if (p && !d.finding.isValuU() && s.getNumStates() == d.getNumStates())
        d.finding.addLikeli(CopyFloats(p, s.getNumStates()), d.var);
}
// Takes the whole finding over in one call, without the isValuU guard that the three partial
// copies above apply.
void DupFinding(Bnode_bn& d, const Bnode_bn& s) { d.finding.dup(s.finding, s.getNumStates()); }
void DupBelief(Bnode_bn& d, const Bnode_bn& s) { d.beliefs = CopyFloats(s.beliefs, s.getNumStates()); }
// Only the pointers are copied: d lists the source's children, but the parent lists of those
// children are not changed to name d.
void DupChildren(Bnode_bn& d, const Bnode_bn& s) {
    d.succs.freeArr();
    for (Bnode_bn* c : s.succs) d.succs.add(c);
}

}  // namespace

// The order is that of BNetFieldNames_bn. Nodes, eqncontext, NodeSet, definenodes and the dummy
// slot have the failing stub, so a loop over all net fields must skip them.
const EqualBnetField_fn equal_bnetfield[NUM_BNET_FIELDS_bn] = {
    NetName,     NoNetCompare, NetDims, NoNetCompare, NetAutoCompile, NetAutoUpdate, NoNetCompare, NetElimOrder,
    NetTitle,    NetComment,   NetAuthor, NetWho,     NetWhen,        NoNetCompare,  NoNetCompare};

// The order is that of BNodeFieldNames_bn: index 14, "probs", finds Probs. Index 32 and those from
// 34 to 39 hold the stub. If the field count grows without new entries here, the rest are null
// pointers, and calling one is undefined rather than a reported failure.
const EqualBnodeField_fn equal_bnodefield[NUM_BNODE_FIELDS_bn] = {
    Name,      Discrete, Measure,  NumStates,     States,   StateTitles,   StateComments, Levels,
    Units,     Kind,     Chance,   Parents,       Inputs,   FuncTable,     Probs,         NumCases,
    ExperBase, Equation, EqnDirty, Delays,        Persist,  Position,      Title,         Comment,
    Author,    Who,      When,     Evidence,      Value,    Likelihood,    Finding,       Belief,
    NoNodeCompare, Children, NoNodeCompare, NoNodeCompare, NoNodeCompare, NoNodeCompare, NoNodeCompare,
    NoNodeCompare};

// The stubs sit at the same indexes as in equal_bnodefield, so a field that can be compared can
// also be copied, and the two tables must stay in step.
const DupBnodeField_fn dup_bnodefield[NUM_BNODE_FIELDS_bn] = {
    DupName,      DupDiscrete, DupMeasure,  DupNumStates, DupStates,     DupStateTitles, DupStateComments,
    DupLevels,    DupUnits,    DupKind,     DupChance,    DupParents,    DupInputs,      DupFuncTable,
    DupProbs,     DupNumCases, DupExperBase, DupEquation, DupEqnDirty,   DupDelays,      DupPersist,
    DupPosition,  DupTitle,    DupComment,  DupAuthor,    DupWho,        DupWhen,        DupEvidence,
    DupValue,     DupLikelihood, DupFinding, DupBelief,   NoNodeCopy,    DupChildren,    NoNodeCopy,
    NoNodeCopy,   NoNodeCopy,  NoNodeCopy,  NoNodeCopy,   NoNodeCopy};
