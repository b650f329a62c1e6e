// Reading equation text into expression trees (see exprparse.h).
#include "equations/exprparse.h"

#include <cctype>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "core/ApiCheck.h"
#include "core/errors.h"
#include "core/memory.h"
#include "equations/builtins.h"
#include "equations/rewrite.h"
#include "foundation/numparse.h"
#include "foundation/strarray.h"
#include "foundation/utils.h"
#include "textio/Parser.h"
#include "textio/Print.h"
#include "textio/inchannel.h"
#include "textio/spans.h"

namespace {

// Longest name or operator kept.
constexpr int NAME_LEN = 30;

using Operand = EqnReader_hv::Operand;

// Owns a tree while it is being built.
struct TreeGuard {
    // Null once release() has handed the tree on, so the destructor then deletes nothing.
    exprn_hv* tree = nullptr;
    explicit TreeGuard(exprn_hv* t = nullptr) : tree(t) {}
    ~TreeGuard() { delete tree; }
    exprn_hv* release() {
        exprn_hv* t = tree;
        tree = nullptr;
        return t;
    }
    // A copied guard would delete the same tree a second time.
    TreeGuard(const TreeGuard&) = delete;
    TreeGuard& operator=(const TreeGuard&) = delete;
};

// The thrown report travels up to parseFuncDefn or parseExprn, which catch it and return it as an
// ordinary result. On the way the guards free the partly built trees and give back their nesting
// levels. A null report becomes Fail_rept_hv.
[[noreturn]] void Fail(rept_hv* r) { ThrowRept(r ? r : Fail_rept_hv); }

// An operand whose tree grew past the nesting limit is refused (and freed),
// whether an operator, a prefix operator or a call made it, so that what
// one form of an expression reads, every form it prints as reads too.
EqnReader_hv::Operand WithinNesting(EqnReader_hv::Operand out) {
    // A height of exactly MAX_EQN_HEIGHT passes. At this point no guard owns out.tree, so it has
    // to be deleted here before the throw.
    if (out.height > MAX_EQN_HEIGHT) {
        delete out.tree;
        Fail(newerrwait_hv(-5971,
                           "equation is nested more than %d levels deep (operators that don't associate, such as - "
                           "or /, nest one level each)",
                           MAX_EQN_HEIGHT));
    }
    return out;
}

// UNDEF_PTR is a marker that isn't null, so a null test alone would let it be dereferenced.
bool IsTree(const exprn_hv* e) { return e && (const void*)e != UNDEF_PTR; }

bool Applies(const exprn_hv* e, const func_hv* f) {
    return f && IsTree(e) && e->isFuncExpr() && static_cast<const exprnf_hv*>(e)->func == f;
}

// A variable, or a _levels or _discretize application.
bool RepresentsVar(const exprn_hv* e) {
    // readExprn itself puts these two wrappers around a variable: _levels when a discrete variable
    // has levels, _discretize when a continuous one is written with '#'. Checks that look for "a
    // variable" must see through both.
    return IsTree(e) && (e->isVar() || Applies(e, _levels_eqnfunc) || Applies(e, _discretize_eqnfunc));
}

bool IsStateIndex(const exprn_hv* e) {
    // Such a number comes from "#2", from "red--Color", or from a bare state name that was
    // resolved to its index.
    return IsTree(e) && e->kind == NUMBER_EXPRN && e->getNum()->units == StateUnits;
}

bool IsNoisyDist(const func_hv* f) {
    return f && (f == NoisyOrDist_eqnfunc || f == NoisyOrMultiDist_eqnfunc || f == NoisyAndDist_eqnfunc ||
                 f == NoisyMaxTableDist_eqnfunc || f == NoisySumTableDist_eqnfunc);
}

// The second symbol is the one read between the later operands, as the ':' in "b ? x : y".
bool IsConditional(const func_hv* f) { return f && f->symbol2 != nullptr; }

bool HasStateNames(const Varbl_0_bn* v) {
    return v && v->numstates > 0 && v->statenames && (const void*)v->statenames != UNDEF_PTR;
}

// The index of the state named exactly `name`, or -1.
int StateNamed(const Varbl_0_bn* v, const char* name) {
    if (!HasStateNames(v)) return -1;
    for (int s = 0; s < v->numstates; ++s)
        if (v->statenames[s] && std::strcmp(v->statenames[s], name) == 0) return s;
    return -1;
}

bool BoolNames(const Varbl_0_bn* v, bool* reversed) {
    bool rev = false;
    // `reversed` has a meaning only when the result is true; callers look at it only then.
    const bool ok = v && v->numstates == 2 && HasStateNames(v) && IsBoolStateNames_bn(v->statenames, &rev);
    if (reversed) *reversed = rev;
    return ok;
}

// The result type of an application of f whose arguments' common type is k.
EqnTypeEN ResultType(const func_hv* f, EqnTypeEN k) {
    // A numeric result narrows to the type of the arguments when they are integers or states.
    // Every other common type leaves the result as the signature declares it.
    EqnTypeEN t = f->result.type;
    if (t == NUMERIC_ETYPE && (k == STATE_ETYPE || k == INTEGER_ETYPE)) t = k;
    return t;
}

const char* TypeName(EqnTypeEN t) { return Etype_Strs_hv[t >= 0 && t < 7 ? t : 0]; }

// The type of a constant operand.
EqnTypeEN ConstType(const EqnConst_hv* c) {
    const Varbl_0_bn& v = c->var;
    // Boolean names are looked at first, so a two-state constant named that way counts as a truth
    // value rather than a state. For continuous constants 2.0 is INTEGER and 2.5 is REAL. A value
    // that is bad, undefined or not finite is NUMERIC, which FormCompatibleEtype_hv accepts for an
    // integer as well as for a real place.
    if (BoolNames(&v, nullptr)) return BOOLEAN_ETYPE;
    if (v.discrete == CONTINUOUS_VAR) {
        const double x = c->value.real;
        if (x == BadDbl_hv || x == UndefDbl_hv || !std::isfinite(x)) return NUMERIC_ETYPE;
        return x == std::floor(x) ? INTEGER_ETYPE : REAL_ETYPE;
    }
    if (c->value.state < 0) return NUMERIC_ETYPE;
    return v.hasLevels() ? INTEGER_ETYPE : STATE_ETYPE;
}

// Deletes a report that is not kept (a failed check that is ignored).
void Discard(rept_hv* r) {
    // Null and generic reports are left as they are; only a report made for this one failure is
    // uninstalled and deleted.
    if (!r || r->isGeneric()) return;
    r->uninstall();
    r->deleteThis();
}

// An application of f with room for n arguments, owning `first` when given.
exprnf_hv* NewApp(func_hv* f, int n) {
    exprnf_hv* app = new exprnf_hv(f);
    try {
        // n is a starting size, not a limit: for a function of variable arity the callers pass 2
        // and then add as many arguments as the text has.
        if (n > 0) app->args.reserve(n);
    } catch (...) {
        delete app;
        throw;
    }
    return app;
}

// Looks ahead without consuming. "-5", ".5" and "-.5" start a number, but "- 5" doesn't, since a
// space follows the sign; there '-' is read as a prefix operator. readExprn asks this only where
// an operand is due, so in "a-5" the '-' is still the binary operator.
bool StartsNumber(Parser_hv& ps) {
    const int c = ps.peekChar();
    if (c >= '0' && c <= '9') return true;
    if (c == '@') return true;
    const int c1 = ps.peekAheadChar(1);
    if ((c == '-' || c == '.') && c1 >= '0' && c1 <= '9') return true;
    if (c == '-' && c1 == '.') {
        const int c2 = ps.peekAheadChar(2);
        return c2 >= '0' && c2 <= '9';
    }
    return false;
}

bool StartsName(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// A number literal: the library's infinity value stands for every
// magnitude at or past it.
double Clamp(double x) {
    // "1e400", which strtod turns into an infinity, comes out as InfinityDbl_hv. NaN is passed
    // through unchanged.
    if (std::isnan(x)) return x;
    if (x >= InfinityDbl_hv) return InfinityDbl_hv;
    if (x <= NegInfinityDbl_hv) return NegInfinityDbl_hv;
    return x;
}

// A number at the reading position: digits with an optional sign, point
// and exponent, or '@' and a special number word.  Only what makes the
// number is consumed; a magnitude past the double range is infinite.
double ReadNumberToken(Parser_hv& ps) {
    // Characters are first peeked into buf and removed from the input only once it is known how
    // many of them belong to the number. Both loops stop at 64, which leaves room for the closing
    // zero.
    char buf[72];
    int n = 0;
    auto at = [&](int k) { return ps.peekAheadChar(k); };
    if (at(0) == '-') buf[n++] = '-';
    // n is 1 after a sign and 0 without one, so at(n) is the first character after the optional
    // sign.
    if (at(n) == '@') {
        buf[n++] = '@';
        while (n < 64 && (std::isalpha(at(n)) || at(n) == '?' || at(n) == '*')) {
            buf[n] = (char)at(n);
            ++n;
        }
        buf[n] = 0;
        double v = UndefDbl_hv;
        // When the word is known, only the characters up to `end` are removed. Otherwise the whole
        // run is removed and the value is UndefDbl_hv.
        const char* end = specialnum(&v, buf);
        ps.removeChars(end ? (int)(end - buf) : n);
        return end ? v : UndefDbl_hv;
    }
    while (n < 64) {
        const int c = at(n);
        // A sign belongs to the number only directly after the exponent letter: "1e-5" is taken
        // whole, while "1-5" stops before the '-'.
        const bool sign = (c == '+' || c == '-') && n > 0 && (buf[n - 1] == 'e' || buf[n - 1] == 'E');
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || sign)) break;
        buf[n++] = (char)c;
    }
    buf[n] = 0;
    char* end = nullptr;
    const double v = std::strtod(buf, &end);
    // strtod may use less than was collected. For "2e" it uses one character, so the 'e' stays in
    // the input; for "1.2.3" it uses "1.2" and leaves ".3".
    const int used = end && end > buf ? (int)(end - buf) : n;
    ps.removeChars(used);
    return v;
}

// The word a net file writes for an endless persistence.
bool IsInfinityWord(const char* name) {
    return std::strcmp(name, "INFINITY") == 0 || std::strcmp(name, "infinity") == 0;
}

}  // namespace

// Gives the type that a value of type `seen` takes in a place of type `required`, when the
// operands before it have the common type `context`; NONE_ETYPE means it doesn't fit. Callers feed
// the result back as the next context, so the common type develops from one operand to the next.
EqnTypeEN FormCompatibleEtype_hv(EqnTypeEN seen, EqnTypeEN required, EqnTypeEN context) {
    // Shared by the integer and numeric places. A state passes as an integer here, but a real or a
    // boolean doesn't.
    auto asInteger = [seen]() {
        return seen == STATE_ETYPE || seen == INTEGER_ETYPE || seen == NUMERIC_ETYPE || seen == ANY_ETYPE
                   ? INTEGER_ETYPE
                   : NONE_ETYPE;
    };
    switch (required) {
        case BOOLEAN_ETYPE: return seen == BOOLEAN_ETYPE || seen == ANY_ETYPE ? BOOLEAN_ETYPE : NONE_ETYPE;
        case STATE_ETYPE: return seen == STATE_ETYPE || seen == ANY_ETYPE ? STATE_ETYPE : NONE_ETYPE;
        case INTEGER_ETYPE: return asInteger();
        case REAL_ETYPE:
            // Integers widen to real here, but a state is refused.
            return seen == INTEGER_ETYPE || seen == REAL_ETYPE || seen == NUMERIC_ETYPE || seen == ANY_ETYPE
                       ? REAL_ETYPE
                       : NONE_ETYPE;
        case NUMERIC_ETYPE:
            // Must come before asInteger(), which refuses a real. An integer beside an earlier
            // real becomes REAL; with an integer or open context it stays INTEGER.
            if (seen == REAL_ETYPE || context == REAL_ETYPE) return REAL_ETYPE;
            return asInteger();
        case ANY_ETYPE: {
            // A place that takes any type is governed by the context. With no context yet, the
            // value sets the type. A boolean or state context admits its own type or a still open
            // one. After an integer, a real gives REAL and so moves the common type on; after a
            // real, an integer gives REAL too.
            const bool num = seen == INTEGER_ETYPE || seen == REAL_ETYPE || seen == NUMERIC_ETYPE || seen == ANY_ETYPE;
            switch (context) {
                case ANY_ETYPE: return seen;
                case BOOLEAN_ETYPE:
                case STATE_ETYPE: return seen == context || seen == ANY_ETYPE ? seen : NONE_ETYPE;
                case REAL_ETYPE: return num ? REAL_ETYPE : NONE_ETYPE;
                case INTEGER_ETYPE:
                case NUMERIC_ETYPE: return num ? seen : NONE_ETYPE;
                default: return NONE_ETYPE;
            }
        }
        default: return NONE_ETYPE;
    }
}

// ---- The reader -------------------------------------------------------------------------------

EqnReader_hv::~EqnReader_hv() {
    clearNames();
    delete[] vars;
}

void EqnReader_hv::clearNames() {
    // An entry may be null because readFuncDefn has passed the name to the function's formals;
    // delete[] then does nothing.
    for (int i = 0; i < names.count; ++i) delete[] names[i];
    names.count = 0;
    headerCount = 0;
}

void EqnReader_hv::setVars(const Varbl_0_bn* const* models, const char* const* varNames, int n) {
    // The pointer and the count are reset before the new array is allocated. If that allocation
    // throws, the destructor finds null instead of the freed array. For a deterministic equation
    // the last record must be the output variable, since readFuncDefn takes it from there.
    delete[] vars;
    vars = nullptr;
    numVars = 0;
    if (n <= 0) return;
    vars = new Varbl_0_bn[(size_t)n];
    numVars = n;
    for (int i = 0; i < n; ++i) {
        // Each record gets its own copy of the name given here, whatever name the model has.
        // Without a model the record has just the name.
        if (models[i]) vars[i].copy(*models[i], NewStrCopy_hv(varNames[i] ? varNames[i] : ""));
        else vars[i].setName(varNames[i]);
    }
}

// `i` indexes `names`, whose order comes from the equation's header, while `vars` has the caller's
// order, so the two are matched by name. A record with unknown discreteness and no states tells
// nothing and is reported as null, as is -1, which stands for no variable.
const Varbl_0_bn* EqnReader_hv::getEqnVarInfo(int i) const {
    if (i == -1) return nullptr;
    ASSERT_hv(0 <= i && i < names.count && "0 <= curvar && curvar < varnames_mt.num()");
    const char* n = names[i];
    for (int k = 0; k < numVars; ++k)
        if (vars[k].name && n && std::strcmp(vars[k].name, n) == 0)
            return vars[k].discrete == UNKNOWN_DISCRETENESS && vars[k].numstates == 0 ? nullptr : &vars[k];
    return nullptr;
}

void EqnReader_hv::enter() {
    // The count is taken back before failing because callers set up their matching leave() only
    // after enter() has returned. Leaving it raised would leak a level on this path.
    if (++depth > MAX_EQN_NESTING) {
        --depth;
        Fail(newerrwait_hv(-5971, "equation is nested more than %d levels deep (parentheses, operators or function calls)",
                           MAX_EQN_NESTING));
    }
}

// Makes sure that an argument can stand as a truth value, and may replace *slot. A variable is
// judged by its own record; a number or a _discretize application is judged by the current
// variable `cv`. Problems are returned, not thrown, since settleBoolArg ignores some of them.
rept_hv* EqnReader_hv::checkBoolArg(exprn_hv** slot, int cv, const func_hv* f) {
    exprn_hv* arg = *slot;
    int idx = cv;
    if (IsTree(arg) && arg->isVar()) {
        idx = static_cast<exprnv_hv*>(arg)->index;
    } else if (Applies(arg, _levels_eqnfunc)) {
        // This replaces *slot, so the variable is read again from the slot and `arg` is not used
        // from here on. As a truth value the variable is wanted by its state, not by its level.
        undo_make_levels_eqn(slot);
        idx = static_cast<exprnv_hv*>(*slot)->index;
    } else if (!(IsTree(arg) && (arg->kind == NUMBER_EXPRN || Applies(arg, _discretize_eqnfunc)))) {
        FailAssert_hv("arg->isNum() || arg->representsVar()", "EqnParse", __LINE__);
    }
    const Varbl_0_bn* v = idx >= 0 && idx < names.count ? getEqnVarInfo(idx) : nullptr;
    // With no record for the variable there is nothing to check, and the argument is accepted as
    // it stands.
    if (!v) return Okay_rept_hv;
    const char* fname = f && f->name ? f->name : "";
    if (v->numstates != 2)
        return newerrwait_hv(-2465,
                             "attempt to use variable '%s' as a boolean in function '%s', but it doesn't have 2 states "
                             "(it has %d)",
                             names[idx], fname, v->numstates);
    // Unrecognized names bring only a warning. Recognized names in reversed order put a negation
    // around the argument, so that its truth value follows the names and not the state numbers.
    // The caller sees the changed slot and adds a level of height.
    bool rev = false;
    if (!BoolNames(v, &rev)) {
        newwarnbeep_hv(-2466,
                       "variable '%s' is used as a boolean in function '%s', but it doesn't have recognized boolean "
                       "state names (e.g. true, false)",
                       names[idx], fname);
    } else if (rev) {
        *slot = Make_Priv_Negated_Eqn(*slot);
    }
    return Okay_rept_hv;
}

void EqnReader_hv::settleBoolArg(exprn_hv** slot, Operand& arg, EqnTypeEN formal, EqnTypeEN context, int cv,
                                 const func_hv* f) {
    // Each argument is typed from its own place in the signature: the common
    // type of the others retypes it only where that place takes any type
    // (the operands of == or of the conditional's branches), never a real
    // or integer place after a truth value (BernoulliDist (X, 0.25)).
    if (formal != BOOLEAN_ETYPE && !(context == BOOLEAN_ETYPE && formal == ANY_ETYPE)) return;
    // Comparisons, calls and other compound operands keep the type they were read with and are
    // judged by the caller's type check alone.
    if (!RepresentsVar(*slot) && (*slot)->kind != NUMBER_EXPRN) return;
    const exprn_hv* before = *slot;
    rept_hv* r = checkBoolArg(slot, cv, f);
    if (*slot != before) ++arg.height;   // wrapped (counted even when only re-wrapped)
    // This test relies on Okay_rept_hv being null, as do the callers that write "if (rept_hv* r =
    // checkBoolArg (...)) Fail (r)".
    if (!r) {
        arg.type = BOOLEAN_ETYPE;
        return;
    }
    // A place declared boolean makes the failure final. If the boolean came only from the other
    // operands, the report is dropped, the argument keeps its type, and the caller's compatibility
    // check decides.
    if (formal == BOOLEAN_ETYPE) Fail(r);
    Discard(r);
}

// Brings variables and state indexes onto the same scale. X with levels 10 and 20 is read as
// _levels (X), so in "X == #1" a level would be compared with a state number. The _levels is taken
// off, and two state numbers are compared. Without a state index among the direct arguments the
// levels stay.
void Check_levels_funcs(exprnf_hv* app) {
    if (IsNoisyDist(app->func)) return;
    bool state = false, levels = false;
    for (int i = 0; i < app->args.count; ++i) {
        if (IsStateIndex(app->args[i])) state = true;
        if (Applies(app->args[i], _levels_eqnfunc)) levels = true;
    }
    if (!state || !levels) return;
    for (int i = 0; i < app->args.count; ++i) undo_make_levels_eqn(&app->args.items[i]);
}

// Handles "A == B" or its negation for two variables whose state names differ in order or content.
// Comparing plain state numbers would then match different names, so B is wrapped in a mapping to
// A's numbering. Returns whether it wrapped something.
bool EqnReader_hv::checkEqualStates(exprnf_hv* app) {
    if ((app->func != equal_eqnfunc && app->func != not_equal_eqnfunc) || app->args.count != 2) return false;
    exprn_hv* a = app->args[0];
    exprn_hv* b = app->args[1];
    if (!IsTree(a) || !IsTree(b) || !a->isVar() || !b->isVar()) return false;
    const int ia = static_cast<exprnv_hv*>(a)->index, ib = static_cast<exprnv_hv*>(b)->index;
    const Varbl_0_bn* va = getEqnVarInfo(ia);
    const Varbl_0_bn* vb = getEqnVarInfo(ib);
    if (!va || !vb) return false;
    const bool na = HasStateNames(va), nb = HasStateNames(vb);
    if (na && nb) {
        // Only the states that both have are compared by position. Names x, y against x, y, z
        // count as the same and need no mapping.
        const int n = va->numstates < vb->numstates ? va->numstates : vb->numstates;
        bool same = true;
        for (int j = 0; j < n && same; ++j) {
            const char* x = va->statenames[j];
            const char* y = vb->statenames[j];
            same = (x && y) ? std::strcmp(x, y) == 0 : x == y;
        }
        if (same) return false;
        // map[j] is the state of A with the name of B's state j, or -1 if A has none. With A's
        // states low, high and B's states high, low the map is 1, 0. The array lives only until
        // this function returns.
        std::unique_ptr<int[]> map(new int[(size_t)vb->numstates]);
        for (int j = 0; j < vb->numstates; ++j)
            map[(size_t)j] = vb->statenames[j] ? StateNamed(va, vb->statenames[j]) : -1;
        app->args.items[1] = Make_Mapping_Eqn(b, map.get(), vb->numstates);
        return true;
    } else if (na != nb) {
        // One side without names can't be matched by name; the test stays as written and a warning
        // is given.
        newwarn_hv(-2463, "equation equality test of a variable having state names to one without (%s and %s)",
                   names[ia], names[ib]);
    }
    return false;
}

// The counterpart of Check_levels_funcs for continuous variables: when one argument is a state
// index, a bare continuous variable beside it is turned into the number of its interval.
bool EqnReader_hv::checkShouldBeDiscretized(exprnf_hv* app) {
    if (IsNoisyDist(app->func)) return false;
    bool state = false;
    for (int i = 0; i < app->args.count; ++i)
        if (IsStateIndex(app->args[i])) state = true;
    if (!state) return false;
    bool wrapped = false;
    for (int i = 0; i < app->args.count; ++i) {
        exprn_hv* a = app->args[i];
        if (!IsTree(a) || !a->isVar()) continue;
        const Varbl_0_bn* v = getEqnVarInfo(static_cast<exprnv_hv*>(a)->index);
        if (!v || v->discrete == DISCRETE_VAR || v->numstates <= 0 || !v->levels) continue;
        // Only the inner thresholds are passed. With levels 0, 10, 20 and 2 states that is the
        // single threshold 10. `levels + 1` skips the lower end, and numstates - 1 leaves out the
        // upper one.
        app->args.items[i] = Make_Discretize_Eqn(a, v->levels + 1, v->numstates - 1);
        wrapped = true;
    }
    return wrapped;
}

// Runs the three argument checks on an application the reader built:
// whether one of them wrapped an argument in a hidden function (which puts
// that argument one level lower).
static bool RunArgChecks(EqnReader_hv& rd, exprnf_hv* app) {
    // The checks change app->args in place. Taking a _levels off makes an argument lower, but this
    // is not reported, so the height kept by the callers can exceed the real one by a level; it
    // errs on the side of refusing.
    Check_levels_funcs(app);
    const bool mapped = rd.checkEqualStates(app);
    const bool discretized = rd.checkShouldBeDiscretized(app);
    return mapped || discretized;
}

// Reads one operand, then goes on as long as the next operator binds more tightly than the
// enclosing operator E; the first one that doesn't is put back for the caller. In "a * b + c" the
// call that reads b under '*' stops at '+'. `cv` is the current variable, whose state names give
// bare names their meaning; it is updated when the result is itself a variable or a state index. A
// null tree means that no operand was there.
Operand EqnReader_hv::readExprn(Parser_hv& ps, EqnConx_hv* cx, func_hv* E, int& cv, bool declare) {
    enter();
    // Gives back the level of this call and those of parentheses still open, also when an error is
    // thrown.
    struct Leave {
        EqnReader_hv& rd;
        int parens = 0;
        ~Leave() {
            rd.depth -= parens;
            rd.leave();
            // A remembered constant therefore serves while the rest of its own expression is read,
            // as `red` in "C == red", and is forgotten afterwards.
            rd.remembered = nullptr;
        }
    } leaveGuard{*this};
    const int baseL = E ? E->precedence : 0;
    int L = baseL;
    EqnTypeEN T = ANY_ETYPE;
    // The variable last seen in this expression. It starts as the caller's and goes back to the
    // caller only under the condition at the end.
    int lv = cv;
    TreeGuard tree;
    int height = 0;
    Operand none;
    ps.skipSpaces();
    {
        // Returning without a tree, and without consuming more than spaces, lets the caller report
        // the missing argument in its own words.
        const int c = ps.peekChar();
        if (c == 0 || c == ps.EOFChar() || c == ')' || c == ',' || c == ';') return none;
    }
    int d = 0;
    // Leading parentheses are handled in this same call, with d counting those still open. L drops
    // to 0 so that operators inside bind regardless of E. In "((a + b) * c)" d goes 2, 1, 0, and
    // '*' takes the whole of a + b as its first operand. Each parenthesis uses up a nesting level.
    while (ps.peekChar() == '(') {
        ps.readChar();
        ++d;
        enter();
        ++leaveGuard.parens;
        ps.skipSpaces();
        L = 0;
    }
    if (ps.peekChar() == ')') Fail(newerrwait_hv(-2032, "unexpected close parenthesis"));
    bool S = false;
    if (ps.peekChar() == '#') {
        ps.readChar();
        S = true;
    }
    // The operand.
    if (StartsNumber(ps)) {
        const double x = Clamp(ReadNumberToken(ps));
        exprnn_hv* num = new exprnn_hv(x);
        tree.tree = num;
        // A whole value counts as INTEGER even when written as "2.0".
        T = x == std::floor(x) ? INTEGER_ETYPE : REAL_ETYPE;
        if (S) {
            // A state index is a whole number that an int holds.
            if (x != std::floor(x) || !(x >= -2147483648.0 && x <= 2147483647.0))
                Fail(newerrwait_hv(-2477, "state indicator # is followed by a number (%g) that is not an integer", x));
            num->units = StateUnits;
            T = STATE_ETYPE;
        }
        height = 1;
    } else if (StartsName(ps.peekChar())) {
        char N[NAME_LEN + 1];
        const int spans = beads ? beads->num() : 0;
        ps.readToken(N, NAME_LEN);
        // The index of the span that readToken recorded for this name, or -1 if it recorded none.
        // Its role is set later, once the name proves to be a variable.
        const int bead = beads && beads->num() > spans ? beads->num() - 1 : -1;
        ps.skipSpaces();
        // The search doesn't stop at the first hit, so the last match wins. The output's name is
        // added after the parameters, so it is the output that is found if both have the same
        // name.
        int declared = -1;
        for (int i = 0; i < names.count; ++i)
            if (names[i] && std::strcmp(names[i], N) == 0) declared = i;
        height = 1;
        // Tested before variables, states and constants: a name followed by a parenthesis, even
        // after spaces, is a function call.
        if (ps.peekChar() == '(') {
            if (S) Fail(newerrwait_hv(-2479, "the name after a state indicator # is followed by an open parenthesis:  # %s (", N));
            ps.readChar();
            Operand f = readFuncExprn(ps, N, cx, cv, declare);
            tree.tree = f.tree;
            T = f.type;
            height = f.height;
        } else if (ps.peekChar() == '-' && ps.peekAheadChar(1) == '-') {
            ps.readChar();
            ps.readChar();
            char V[NAME_LEN + 1];
            ps.readToken(V, NAME_LEN);
            int iv = -1;
            for (int i = 0; i < names.count; ++i)
                if (names[i] && std::strcmp(names[i], V) == 0) iv = i;
            const Varbl_0_bn* rec = iv >= 0 ? getEqnVarInfo(iv) : nullptr;
            if (!rec) Fail(newerrwait_hv(-2356, "'%s--%s' refers to unknown variable '%s'", N, V, V));
            const int s = StateNamed(rec, N);
            if (s < 0) Fail(newerrwait_hv(-2464, "'%s--%s' refers to %s, which is not a state of %s", N, V, N, V));
            tree.tree = new exprnn_hv(s, DEFAULT_EQN_DIGITS, StateUnits);
            T = STATE_ETYPE;
            // Makes the named variable current, so that a bare state name in the next operand is
            // looked up in it too.
            lv = iv;
        } else if (declared >= 0) {
            // The output is the last entry of `names`, and a deterministic equation can't depend
            // on its own result.
            if (declared == names.count - 1 && !outputAllowed)
                Fail(newerrwait_hv(-2439,
                                   "'%s' appears as a variable on the right hand side of the = symbol, but it is the "
                                   "output value >-cr-(which is not allowed unless the equation is probabilistic, that "
                                   "is, starts with P)",
                                   N));
            tree.tree = new exprnv_hv(declared);
            // What a variable is used as isn't known yet. ANY fits each kind of place, and
            // settleBoolArg may later make it BOOLEAN.
            T = ANY_ETYPE;
            if (const Varbl_0_bn* rec = getEqnVarInfo(declared)) {
                // A discrete variable with levels stands for its level. With levels 10 and 20, "X"
                // means 10 or 20, while "#X" means the state number 0 or 1.
                if (rec->discrete == DISCRETE_VAR && rec->levels && !S) {
                    // The guard gives the variable up first. On success the wrapper owns it, and
                    // on failure the handler deletes it once.
                    exprn_hv* v = tree.release();
                    try {
                        tree.tree = Make_Levels_Eqn(v, rec->levels, rec->numstates);
                    } catch (...) {
                        delete v;
                        throw;
                    }
                    height = 2;
                } else if (rec->discrete != DISCRETE_VAR && S) {
                    if (rec->numstates <= 0 || !rec->levels)
                        Fail(newerrwait_hv(-2480,
                                           "continuous variable '%s' is preceded with a state indicator #, but it "
                                           "hasn't been discretized",
                                           N));
                    // "#X" on a discretized continuous variable is the number of the interval X
                    // lies in. Ownership moves as in the _levels case.
                    exprn_hv* v = tree.release();
                    try {
                        tree.tree = Make_Discretize_Eqn(v, rec->levels + 1, rec->numstates - 1);
                    } catch (...) {
                        delete v;
                        throw;
                    }
                    height = 2;
                }
                lv = declared;
                if (bead >= 0) (*beads)[bead].role = 4;
            }
        } else {
            // A bare name is tried in this order: a state of the current variable, a state of the
            // remembered constant, a constant, the infinity word, a new constant. So in "Color ==
            // red" the state red of Color hides a constant that is also called red.
            const Varbl_0_bn* cur = lv >= 0 && lv < names.count ? getEqnVarInfo(lv) : nullptr;
            int s = StateNamed(cur, N);
            if (s < 0 && remembered) s = StateNamed(&remembered->var, N);
            if (s >= 0) {
                tree.tree = new exprnn_hv(s, DEFAULT_EQN_DIGITS, StateUnits);
                T = STATE_ETYPE;
            } else {
                EqnConst_hv* c = LookupConst_hv(N, cx);
                // The infinity word after a state indicator is the number it
                // stands for, which indexes no state (as "#1e400" doesn't):
                // it is not declared as a constant of that name, which would
                // read back as another tree.
                if (!c && S && IsInfinityWord(N))
                    Fail(newerrwait_hv(-2477, "state indicator # is followed by a number (%g) that is not an integer",
                                       InfinityDbl_hv));
                if (!c && !S && IsInfinityWord(N)) {
                    // Typed as the number literal of that value is.
                    tree.tree = new exprnn_hv(InfinityDbl_hv);
                    T = INTEGER_ETYPE;
                } else {
                    // A name that is still unknown becomes a constant with BadDbl_hv as its value,
                    // if the caller permits it. Deterministic equations don't: readFuncDefn passes
                    // false, and the name is an error there.
                    if (!c && declare && cx) c = AddEqnConst_hv(cx, N, BadDbl_hv, 2, ContinVarModel);
                    if (!c)
                        Fail(newerrwait_hv(-2091, "unknown name '%s'%s", N,
                                           S ? " (was trying to interpret it as a state name, since it is preceded "
                                               "by #)"
                                             : ""));
                    tree.tree = new exprnc_hv(c);
                    T = ConstType(c);
                    // Lets the operand after this constant use the names of its states.
                    if (c->var.discrete == DISCRETE_VAR && HasStateNames(&c->var)) remembered = c;
                }
            }
        }
    } else {
        // Put back so that it can be read as part of an operator, or be the character that the
        // error names.
        if (S) ps.returnChar('#');
        const int c = ps.peekChar();
        func_hv* op = nullptr;
        char buf[NAME_LEN + 1] = {0};
        if (c != 0 && c != ps.EOFChar() && ps.control && HasCharProp_hv(ps.control->classes, (char)c, PUNC_CHAR_PROP)) {
            ps.readOperator(buf, NAME_LEN);
            // A prefix operator's operand is another prefix expression: a
            // run of signs that is no operator itself ("!!") is read as its
            // longest leading operator, the rest left to the operand.
            int len = (int)std::strlen(buf);
            while (len > 0 && !(op = LookupOper_hv(buf, 1, cx))) {
                ps.returnChars(1);
                buf[--len] = 0;
            }
        }
        if (!op) {
            const int n = ps.peekChar();
            // Whatever was read as a possible operator has been returned by now, so this is the
            // first character that fits nothing.
            if (n == 0 || n == ps.EOFChar()) Fail(newerrwait_hv(-2492, "missing end of equation"));
            Fail(newerrwait_hv(-2033, "character '%s' unexpected", CharName_hv((unsigned char)n)));
        }
        Operand u = readUnaryOperand(ps, op, cx, lv, declare);
        tree.tree = u.tree;
        T = u.type;
        height = u.height;
    }
    // The operators that follow.
    for (;;) {
        ps.skipSpaces();
        const int c = ps.peekChar();
        // With no parenthesis of its own open, the ')' belongs to a caller and stays unread.
        if (c == ')') {
            if (d == 0) break;
            ps.readChar();
            --d;
            // Both counts go down together; otherwise leaveGuard would give the same level back a
            // second time.
            --leaveGuard.parens;
            --depth;
            // Outside its own parentheses the expression is again subject to the enclosing
            // operator.
            if (d == 0) L = baseL;
            continue;
        }
        if (c == 0 || c == ps.EOFChar()) break;
        char buf[NAME_LEN + 1];
        ps.readOperator(buf, NAME_LEN);
        int len = (int)std::strlen(buf);
        if (len == 0) break;
        // A run of signs that is no operator itself ("&&!", "*!") is read as
        // its longest leading operator, the rest left to the next operand.
        func_hv* O = nullptr;
        while (len > 0) {
            // Two operands are tried before three, the latter being the conditional. A sign that
            // starts neither kind, such as ',' or ';', is put back completely and ends the
            // expression.
            O = LookupOper_hv(buf, 2, cx);
            if (!O) O = LookupOper_hv(buf, 3, cx);
            if (O) break;
            ps.returnChars(1);
            buf[--len] = 0;
        }
        if (!O) break;
        // An operator of equal precedence stops here too, so "a - b - c" groups as (a - b) - c:
        // the call reading b leaves the second '-' to its caller. The exception is the same
        // operator when it isn't left-associative. It goes on, and x op y op z groups as x op (y
        // op z).
        if (L >= O->precedence && !(O == E && !E->leftAssoc)) {
            ps.returnChars(len);
            break;
        }
        const exprn_hv* t = tree.tree;
        // After a lone variable, number or constant the next operand may use the state names of
        // that variable. After a compound operand, and in the branches of a conditional, the
        // variable current at the start applies. So in "f (B) = B ? red : green" the colors are
        // states of the output and not of B.
        const bool simple = IsTree(t) && (RepresentsVar(t) || t->kind == NUMBER_EXPRN || t->kind == CONST_EXPRN);
        const int handed = IsConditional(O) || !simple ? cv : lv;
        Operand first;
        first.tree = tree.release();
        first.type = T;
        first.height = height;
        Operand r = readRemainingOperands(ps, O, first, cx, handed, declare);
        tree.tree = r.tree;
        T = r.type;
        height = r.height;
    }
    if (d > 0) Fail(newerrwait_hv(-2034, "missing close parenthesis"));
    const exprn_hv* t = tree.tree;
    // Compound results leave the caller's current variable alone.
    if (IsTree(t) && (RepresentsVar(t) || IsStateIndex(t))) cv = lv;
    Operand out;
    out.type = T;
    out.height = height;
    out.tree = tree.release();
    return out;
}

// Called with the operator already consumed. Takes ownership of A.tree at once, so the first
// operand is freed if a later one fails.
Operand EqnReader_hv::readRemainingOperands(Parser_hv& ps, func_hv* O, Operand A, EqnConx_hv* cx, int cv,
                                            bool declare) {
    TreeGuard first(A.tree);
    const int n = O->varArity ? 2 : O->formals.count;
    EqnTypeEN TA = A.type;
    // The first operand was read before its operator was known, so its use as a truth value is
    // settled only now.
    if (O->formal(0).type == BOOLEAN_ETYPE && (RepresentsVar(first.tree) || IsStateIndex(first.tree))) {
        const exprn_hv* before = first.tree;
        if (rept_hv* r = checkBoolArg(&first.tree, cv, O)) Fail(r);
        if (first.tree != before) ++A.height;
        TA = BOOLEAN_ETYPE;
    }
    const EqnTypeEN C = FormCompatibleEtype_hv(TA, O->formal(0).type, ANY_ETYPE);
    if (C == NONE_ETYPE)
        Fail(newerrwait_hv(-2323, "the first argument of operator '%s' should be of type '%s', but it is type '%s'",
                           O->symbol, TypeName(O->formal(0).type), TypeName(TA)));
    TreeGuard app(NewApp(O, n));
    exprnf_hv* ap = static_cast<exprnf_hv*>(app.tree);
    // Added first and released after: if add() throws, the guard still owns the tree.
    ap->args.add(first.tree);
    first.release();
    // The truth value in front of a conditional says nothing about the type of its branches, so
    // they start from an open context.
    EqnTypeEN K = IsConditional(O) ? ANY_ETYPE : C;
    int height = A.height;   // of the operands
    int later = 0;           // of the operands after the first
    for (int i = 1; i < n; ++i) {
        // A copy for each operand, so that a variable met in one doesn't become current for the
        // next.
        int cvi = cv;
        Operand B = readExprn(ps, cx, O, cvi, declare);
        char ord[32];
        if (!B.tree)
            Fail(newerrwait_hv(-2496, "missing %s argument of operator %s", GetOrdinalStr_0_Based_hv(i + 1, ord), O->symbol));
        ap->args.add(B.tree);
        const EqnTypeEN F = O->formal(i).type;
        exprn_hv** slot = &ap->args.items[ap->args.count - 1];
        settleBoolArg(slot, B, F, K, cv, O);
        if (B.height > height) height = B.height;
        if (B.height > later) later = B.height;
        const EqnTypeEN W = FormCompatibleEtype_hv(B.type, F, K);
        if (W == NONE_ETYPE) {
            // If the type would fit the signature by itself, the clash is with the other operands,
            // and the message says so.
            if (FormCompatibleEtype_hv(B.type, F, ANY_ETYPE) != NONE_ETYPE)
                Fail(newerrwait_hv(-2036,
                                   "the %s argument of operator '%s' is of type '%s', which is not compatible with the "
                                   "other argument(s) (of type '%s')",
                                   GetOrdinalStr_0_Based_hv(i + 1, ord), O->symbol, TypeName(B.type), TypeName(K)));
            Fail(newerrwait_hv(-2324, "the %s argument of operator '%s' should be type '%s', but it is type '%s'",
                               GetOrdinalStr_0_Based_hv(i + 1, ord), O->symbol, TypeName(F), TypeName(B.type)));
        }
        K = W;
        // Between later operands the separating symbol is required: for "b ? x : y" the ':' after
        // x. Characters that matched in part are returned before failing.
        if (i < n - 1) {
            ps.skipSpaces();
            const char* sym = O->symbol2 ? O->symbol2 : O->symbol;
            const int len = (int)std::strlen(sym);
            int k = 0;
            while (k < len && ps.peekChar() == (unsigned char)sym[k]) {
                ps.readChar();
                ++k;
            }
            if (k < len) {
                ps.returnChars(k);
                Fail(newerrwait_hv(-2035, "missing '%s' for '%s' operator", sym, O->symbol));
            }
        }
    }
    const bool wrapped = RunArgChecks(*this, ap);
    Operand out;
    // A conditional has the type of its branches: "b ? 1 : 2.5" goes from INTEGER to REAL. Other
    // operators follow their signature.
    out.type = IsConditional(O) ? K : ResultType(O, K);
    out.height = height + 1 + (wrapped ? 1 : 0);
    // A chain of an associative operator (a + b + c ...) is one call, as
    // AssocFlattenEqn would leave it: the new operand joins the call the
    // chain has built so far, and the tree grows no deeper with the chain.
    if (O->assoc && O->varArity && ap->args.count == 2 && Applies(ap->args[0], O)) {
        exprnf_hv* chain = static_cast<exprnf_hv*>(ap->args[0]);
        // For "a + b + c" the call a + b already exists, and c moves into it. The new call's count
        // is set to 0 before it is deleted, as its arguments now live on elsewhere. With operands
        // of height 1 the chain has height 2, and the joined one max (2, 1 + 1) = 2, however many
        // terms follow.
        chain->args.add(ap->args[1]);   // on a failure nothing has moved
        ap->args.count = 0;
        delete app.release();
        const int joined = later + 1 + (wrapped ? 1 : 0);
        out.height = A.height > joined ? A.height : joined;
        out.tree = chain;
        return WithinNesting(out);
    }
    out.tree = app.release();
    return WithinNesting(out);
}

Operand EqnReader_hv::readUnaryOperand(Parser_hv& ps, func_hv* O, EqnConx_hv* cx, int& cv, bool declare) {
    // An operator that is no true prefix operator (a variable-arity one such
    // as + or * read with one operand) prints as a call, name and
    // parentheses, which reads one level deeper than the prefix form: the
    // prefix form is charged that level too, so that whatever reads prints
    // as text that reads back.
    struct ExtraLevel {
        EqnReader_hv* rd = nullptr;
        ~ExtraLevel() {
            if (rd) rd->leave();
        }
    } extra;
    if (O->varArity || O->formals.count != 1) {
        // enter() may throw, so the guard gets its reader only afterwards and doesn't give back a
        // level that was never taken.
        enter();
        extra.rd = this;
    }
    TreeGuard app(NewApp(O, 1));
    exprnf_hv* ap = static_cast<exprnf_hv*>(app.tree);
    // The caller's `cv` is passed straight through, so a variable under the sign can change it.
    Operand a = readExprn(ps, cx, O, cv, declare);
    if (!a.tree) Fail(newerrwait_hv(-2495, "argument of operator '%s' is missing", O->symbol));
    ap->args.add(a.tree);
    Operand out;
    const EqnTypeEN F = O->formal(0).type;
    // An operand accepted by checkBoolArg is a truth value, and the general type check isn't
    // needed. A wrapped operand is noticed by the changed slot.
    if (F == BOOLEAN_ETYPE && (RepresentsVar(a.tree) || a.tree->kind == NUMBER_EXPRN)) {
        if (rept_hv* r = checkBoolArg(&ap->args.items[0], cv, O)) Fail(r);
        if (ap->args[0] != a.tree) ++a.height;
        out.type = O->result.type;
    } else {
        const EqnTypeEN C = FormCompatibleEtype_hv(a.type, F, ANY_ETYPE);
        if (C == NONE_ETYPE)
            Fail(newerrwait_hv(-2322, "argument of operator '%s' should be of type '%s', but it is type %s", O->symbol,
                               TypeName(F), TypeName(a.type)));
        out.type = ResultType(O, C);
    }
    out.height = a.height + 1;
    out.tree = app.release();
    return WithinNesting(out);
}

// Called with the name and its open parenthesis consumed. Names starting with '_' are refused,
// which keeps the hidden functions, such as _levels, out of equation text.
Operand EqnReader_hv::readFuncExprn(Parser_hv& ps, const char* N, EqnConx_hv* cx, int& cv, bool declare) {
    func_hv* F = N[0] == '_' ? nullptr : LookupFunc_hv(N, -1, cx);
    if (!F) Fail(newerrwait_hv(-2355, "unknown function '%s'", N));
    enter();
    struct Leave {
        EqnReader_hv& rd;
        ~Leave() { rd.leave(); }
    } leaveGuard{*this};
    // These two have clauses whose length depends on earlier arguments, which the loop below can't
    // express.
    if (F == NoisyMaxTableDist_eqnfunc || F == NoisySumTableDist_eqnfunc)
        return readNoisyTable(ps, F, cx, F == NoisySumTableDist_eqnfunc);
    TreeGuard app(NewApp(F, F->varArity ? 2 : F->formals.count));
    exprnf_hv* ap = static_cast<exprnf_hv*>(app.tree);
    EqnTypeEN K = ANY_ETYPE;
    int height = 1;
    ps.skipSpaces();
    bool empty = false;
    if (ps.peekChar() == ')') {
        ps.readChar();
        empty = true;
    }
    int m = -1;   // NoisyOrMultiDist: the number of leak probabilities, once read
    char ord[32];
    for (int k = 0; !empty; ++k) {
        // Tested before another argument is read, so the excess is reported even if its text is
        // malformed. Too few arguments are found after the loop.
        if (!F->varArity && k == F->formals.count)
            Fail(newerrwait_hv(-2325, "too many arguments for function '%s' (requires %d)", N, F->formals.count));
        EqnTypeEN R;
        EqnTypeEN Kctx = K;
        // In these functions neighboring arguments differ in type on purpose, so each is checked
        // against its own place with an open context.
        if (F == NoisyOrDist_eqnfunc || F == NoisyAndDist_eqnfunc) {
            R = k % 2 == 0 ? BOOLEAN_ETYPE : REAL_ETYPE;
            Kctx = ANY_ETYPE;
        } else if (F == NoisyOrMultiDist_eqnfunc) {
            // The layout is a state, a count m, m reals, then triples of boolean, state and real.
            // With m = 2 the reals are at k = 2 and 3, and k = 4, 5, 6 give r = 0, 1, 2. While m
            // isn't known, only k = 2 has to be real and the later places take any type.
            Kctx = ANY_ETYPE;
            if (k == 0) R = STATE_ETYPE;
            else if (k == 1) R = INTEGER_ETYPE;
            else if (m < 0) R = k == 2 ? REAL_ETYPE : ANY_ETYPE;
            else if (k <= m + 1) R = REAL_ETYPE;
            else {
                const int r = (k - m - 2) % 3;
                R = r == 0 ? BOOLEAN_ETYPE : r == 1 ? STATE_ETYPE : REAL_ETYPE;
            }
            if (k == 1) {
                // The count of leak probabilities is peeked before it is read.
                ps.skipSpaces();
                // The position is restored so that readExprn below reads the count as an ordinary
                // argument. A count that doesn't start with a digit, or is below 1, leaves m at
                // -1.
                const int64_t at = ps.getCurPosn();
                const int c = ps.peekChar();
                if (c >= '0' && c <= '9') {
                    const int v = ps.readInt();
                    if (v >= 1) m = v;
                }
                ps.gotoPosn(at);
            }
        } else if (F == MultinomialDist_eqnfunc) {
            Kctx = ANY_ETYPE;
            R = k == 0 ? BOOLEAN_ETYPE : k == 1 ? INTEGER_ETYPE : k % 2 == 0 ? INTEGER_ETYPE : REAL_ETYPE;
        } else {
            R = F->formal(k).type;
            // The condition or selector in front doesn't have to agree in type with the values
            // that follow it.
            if (k == 1 && (F == if_eqnfunc || F == select0_eqnfunc || F == select1_eqnfunc)) Kctx = ANY_ETYPE;
        }
        int cvi = cv;
        // No enclosing operator is passed, so the argument extends to the comma or parenthesis
        // that ends it.
        Operand a = readExprn(ps, cx, nullptr, cvi, declare);
        if (!a.tree) Fail(newerrwait_hv(-2497, "missing %s argument of function %s", GetOrdinalStr_0_Based_hv(k + 1, ord), N));
        ap->args.add(a.tree);
        exprn_hv** slot = &ap->args.items[ap->args.count - 1];
        settleBoolArg(slot, a, R, Kctx, cv, F);
        if (a.height > height) height = a.height;
        const EqnTypeEN W = FormCompatibleEtype_hv(a.type, R, Kctx);
        if (W == NONE_ETYPE) {
            if (FormCompatibleEtype_hv(a.type, R, ANY_ETYPE) != NONE_ETYPE)
                Fail(newerrwait_hv(-2467,
                                   "%s argument of function '%s' is of type %s, which is not compatible with the other "
                                   "argument(s) of type %s",
                                   GetOrdinalStr_0_Based_hv(k + 1, ord), N, TypeName(a.type), TypeName(Kctx)));
            Fail(newerrwait_hv(-2326, "%s argument of function '%s' should be of type %s, but it is type %s",
                               GetOrdinalStr_0_Based_hv(k + 1, ord), N, TypeName(R), TypeName(a.type)));
        }
        K = W;
        const char c = ps.readPunc();
        if (c == ',') continue;
        if (c == ')') break;
        // Put back, so that the position parseExprn stores in the report is that of the unexpected
        // character.
        if (c) ps.returnChar((unsigned char)c);
        Fail(newerrwait_hv(-2369, "missing comma or close parenthesis, or malformed expression in function '%s'", N));
    }
    if (!F->varArity && ap->args.count < F->formals.count)
        Fail(newerrwait_hv(-2038, "too few arguments for function '%s' (requires %d, but %d supplied)", N,
                           F->formals.count, ap->args.count));
    // Done once the call is complete, since the checks compare the arguments with one another.
    const bool wrapped = RunArgChecks(*this, ap);
    // The conditional read as a call is typed as the call (see exprnf_hv).
    if (F->symbol2) ap->writtenAsCall = true;
    Operand out;
    out.type = ResultType(F, K);
    out.height = height + 1 + (wrapped ? 1 : 0);
    out.tree = app.release();
    return WithinNesting(out);
}

// Reads the arguments of both table functions: a variable, a number, then clauses. The position
// within a clause is tracked by inClause, and the list may close only where canEnd is true. The
// arguments are read with declare false, so unknown names are errors.
Operand EqnReader_hv::readNoisyTable(Parser_hv& ps, func_hv* F, EqnConx_hv* cx, bool sum) {
    const char* N = F->name;
    TreeGuard app(NewApp(F, 2));
    exprnf_hv* ap = static_cast<exprnf_hv*>(app.tree);
    char ord[32];
    const int missingLast = sum ? -2545 : -2512;
    ps.skipSpaces();
    if (ps.peekChar() == ')') {
        ps.readChar();
        Fail(newerrwait_hv(missingLast, "function '%s' is missing its last arguments", N));
    }
    int height = 1;
    int m = 0;          // NoisyMax: states of the child
    int inClause = 0;   // position within the current clause
    int count = 0;      // NoisySum: pairs in the current clause
    double psum = 0;
    bool canEnd = false;
    for (int k = 0;; ++k) {
        int cvi = sum ? 0 : -1;
        Operand a = readExprn(ps, cx, nullptr, cvi, false);
        if (!a.tree)
            Fail(newerrwait_hv(sum ? -2533 : -2501, "missing %s argument of function %s", GetOrdinalStr_0_Based_hv(k + 1, ord), N));
        ap->args.add(a.tree);
        if (a.height > height) height = a.height;
        exprn_hv** slot = &ap->args.items[ap->args.count - 1];
        // Cleared for each argument and set again only by one that completes a clause or the two
        // leading arguments.
        canEnd = false;
        // Wants a literal: "0.5" or "-1" passes, while "1/2" is an expression and fails, though
        // its value is known.
        auto number = [&](int num) -> double {
            if ((*slot)->kind != NUMBER_EXPRN)
                Fail(newerrwait_hv(num, "%s argument of function %s should be a number, but it isn't",
                                   GetOrdinalStr_0_Based_hv(k + 1, ord), N));
            return (*slot)->getNum()->value;
        };
        if (k == 0) {
            // A variable with levels arrives wrapped in _levels; only the variable itself is
            // wanted here.
            RepnsVarToJustVar(slot);
            if (!(*slot)->isVar())
                Fail(newerrwait_hv(sum ? -2534 : -2502, "%s argument of function %s should be a variable (>-node), but it isn't",
                                   GetOrdinalStr_0_Based_hv(k + 1, ord), N));
            const int idx = static_cast<exprnv_hv*>(*slot)->index;
            const Varbl_0_bn* v = getEqnVarInfo(idx);
            if (!v) Fail(Fail_rept_hv);
            if (!sum) {
                if (v->numstates <= 0)
                    Fail(newerrwait_hv(-2503,
                                       "%s is a continuous variable (>-node), but only discrete or discretized ones are "
                                       "allowed (in %s argument of %s)",
                                       names[idx], GetOrdinalStr_0_Based_hv(k + 1, ord), N));
                // Also the length of each run of probabilities in the clauses below.
                m = v->numstates;
            } else if (v->discrete != CONTINUOUS_VAR) {
                Fail(newerrwait_hv(-2535,
                                   "%s is not a continuous variable (>-node), however only continuous (but discretized) "
                                   "ones are allowed (in %s argument of %s)",
                                   names[idx], GetOrdinalStr_0_Based_hv(k + 1, ord), N));
            }
        } else if (k == 1) {
            if (!sum) {
                if ((*slot)->kind != NUMBER_EXPRN)
                    Fail(newerrwait_hv(-2504, "%s argument of function %s should be an integer, but it isn't",
                                       GetOrdinalStr_0_Based_hv(k + 1, ord), N));
                const double x = (*slot)->getNum()->value;
                if (x != m)
                    Fail(newerrwait_hv(-2505,
                                       "%s argument of function %s is %g, but it should be the number of states of the "
                                       "output variable (=%d)",
                                       GetOrdinalStr_0_Based_hv(k + 1, ord), N, x, m));
            } else {
                const double x = number(-2536);
                if (x != 0)
                    Fail(newerrwait_hv(-2711, "%s argument of function %s must be zero with this version of >-Jovira, but it is %g",
                                       GetOrdinalStr_0_Based_hv(k + 1, ord), N, x));
            }
            // A call with just the two leading arguments is complete.
            canEnd = true;
            inClause = 0;
        } else if (!sum) {
            // Clauses of m probabilities and a condition.
            if (inClause < m) {
                if (FormCompatibleEtype_hv(a.type, NUMERIC_ETYPE, ANY_ETYPE) == NONE_ETYPE)
                    Fail(newerrwait_hv(-2506, "%s argument of function '%s' should be of type %s, but it is type %s",
                                       GetOrdinalStr_0_Based_hv(k + 1, ord), N, "numeric", TypeName(a.type)));
                const double p = number(-2508);
                if (!(p >= 0 && p <= 1))
                    Fail(newerrwait_hv(-2507, "%s argument of function %s should be a probability (between 0 and 1), but it is %g",
                                       GetOrdinalStr_0_Based_hv(k + 1, ord), N, p));
                // The sum starts afresh with the first probability of a clause and is tested at
                // the m-th. With m = 3, the values 0.2, 0.3, 0.5 bring inClause to 3, and the next
                // argument must be the condition.
                psum = inClause == 0 ? p : psum + p;
                if (++inClause == m && !eqf_hv(psum, 1, 1e-5))
                    Fail(newerrwait_hv(-2509, "sum of probabilities for a condition of function %s should be 1, but it is %g", N,
                                       psum));
            } else {
                if (a.type != BOOLEAN_ETYPE) {
                    if (RepresentsVar(*slot)) {
                        // Passing -1 means that no current variable is offered; a plain variable
                        // is judged by its own record. A negation added here is covered by the
                        // extra level in the height below.
                        if (rept_hv* r = checkBoolArg(slot, -1, F)) Fail(r);
                    } else {
                        Fail(newerrwait_hv(-2510, "%s argument of function '%s' should be of type %s, but it is type %s",
                                           GetOrdinalStr_0_Based_hv(k + 1, ord), N, "boolean", TypeName(a.type)));
                    }
                }
                inClause = 0;
                canEnd = true;
            }
        } else {
            // Clauses of a condition, a count n and n pairs of a probability
            // and an amount.
            if (inClause == 0) {
                if (FormCompatibleEtype_hv(a.type, BOOLEAN_ETYPE, ANY_ETYPE) == NONE_ETYPE)
                    Fail(newerrwait_hv(-2537,
                                       "%s argument of function '%s' should be of type %s, but it is type %s (perhaps "
                                       "wrong number of prob/amount pairs specified)",
                                       GetOrdinalStr_0_Based_hv(k + 1, ord), N, "boolean", TypeName(a.type)));
                inClause = 1;
            } else if (inClause == 1) {
                const bool fits = FormCompatibleEtype_hv(a.type, INTEGER_ETYPE, ANY_ETYPE) != NONE_ETYPE;
                const double x = (*slot)->kind == NUMBER_EXPRN ? (*slot)->getNum()->value : -1;
                // The upper bound keeps the conversion to int, and the 2 * count below, within the
                // range of an int.
                if (!fits || (*slot)->kind != NUMBER_EXPRN || !(x >= 0) || x != std::floor(x) || x > 1e9)
                    Fail(newerrwait_hv(-2538,
                                       "%s argument of function %s should be a count (a whole number, 0 or more), but "
                                       "it isn't",
                                       GetOrdinalStr_0_Based_hv(k + 1, ord), N));
                count = (int)x;
                psum = 0;
                inClause = 2;
                // A clause without pairs ends right here, and the next argument is a new
                // condition.
                if (count == 0) {
                    inClause = 0;
                    canEnd = true;
                }
            } else {
                // With count = 2, inClause runs from 2 to 5 and pos from 0 to 3: probability,
                // amount, probability, amount. After the fourth, inClause - 2 is 4 = 2 * count and
                // the clause is complete.
                const int pos = inClause - 2;   // 0, 1, 2, 3 ...: probability, amount, ...
                if (pos % 2 == 0) {
                    if (FormCompatibleEtype_hv(a.type, NUMERIC_ETYPE, ANY_ETYPE) == NONE_ETYPE)
                        Fail(newerrwait_hv(-2539, "%s argument of function '%s' should be of type %s, but it is type %s",
                                           GetOrdinalStr_0_Based_hv(k + 1, ord), N, "numeric", TypeName(a.type)));
                    const double p = number(-2541);
                    if (!(p >= 0 && p <= 1))
                        Fail(newerrwait_hv(-2540,
                                           "%s argument of function %s should be a probability (between 0 and 1), but it "
                                           "is %g",
                                           GetOrdinalStr_0_Based_hv(k + 1, ord), N, p));
                    psum += p;
                } else if (FormCompatibleEtype_hv(a.type, NUMERIC_ETYPE, ANY_ETYPE) == NONE_ETYPE) {
                    Fail(newerrwait_hv(-2542, "%s argument of function '%s' should be of type %s, but it is type %s",
                                       GetOrdinalStr_0_Based_hv(k + 1, ord), N, "numeric", TypeName(a.type)));
                }
                ++inClause;
                if (inClause - 2 == 2 * count) {
                    // Unlike the other table function, the sum may stay below 1; the small excess
                    // allowed covers rounding.
                    if (psum > 1.000002)
                        Fail(newerrwait_hv(-2543,
                                           "sum of probabilities for a condition of function %s should not be more than "
                                           "1, but it is %g",
                                           N, psum));
                    inClause = 0;
                    canEnd = true;
                }
            }
        }
        const char c = ps.readPunc();
        if (c == ',') continue;
        if (c == ')') {
            if (!canEnd) Fail(newerrwait_hv(missingLast, "function '%s' is missing its last arguments", N));
            break;
        }
        if (c) ps.returnChar((unsigned char)c);
        Fail(newerrwait_hv(sum ? -2544 : -2511, "missing comma or close parenthesis, or malformed expression in function '%s'",
                           N));
    }
    RunArgChecks(*this, ap);
    Operand out;
    out.type = ResultType(F, ANY_ETYPE);
    // One level for the call and one for a wrapper that checkBoolArg may have put around a
    // condition, which isn't tracked separately.
    out.height = height + 2;
    out.tree = app.release();
    return out;
}

// ---- Deterministic equations --------------------------------------------------------------------

func_hv* EqnReader_hv::readFuncDefn(Parser_hv& ps, EqnConx_hv* cx) {
    // Reads "name (a, b) = body". The parameters go into `names` first and the output last, an
    // order the body depends on. parseFuncDefn must wrap this call, as it restores outputAllowed
    // and clears the names afterwards.
    clearNames();
    ASSERT_hv(numVars > 0 && "variable records of a deterministic equation");
    const Varbl_0_bn& outVar = vars[numVars - 1];
    const char* outName = outVar.getName();
    char N[NAME_LEN + 1];
    const int spans = beads ? beads->num() : 0;
    ps.skipSpaces();
    if (StartsName(ps.peekChar())) ps.readToken(N, NAME_LEN);
    else N[0] = 0;
    // The function may go by the output variable's name or simply by "f".
    if (std::strcmp(N, outName) != 0 && std::strcmp(N, "f") != 0)
        Fail(newerrwait_hv(-2460, "'%s' is not the correct name for the output variable", N));
    if (beads && beads->num() > spans) (*beads)[beads->num() - 1].role = 0;
    ps.skipSpaces();
    if (ps.readChar() != '(') Fail(newerrwait_hv(-2026, "missing open parenthesis in function declaration"));
    bool afterComma = false, afterName = false;
    for (;;) {
        ps.skipSpaces();
        const int c = ps.peekChar();
        // An end of text here falls through to the missing '=' error.
        if (c == 0 || c == ps.EOFChar()) break;
        if (c == ')') {
            ps.readChar();
            break;
        }
        if (StartsName(c) || !HasCharProp_hv(ps.control->classes, (char)c, PUNC_CHAR_PROP)) {
            if (afterName) Fail(newerrwait_hv(-2027, "missing comma"));
            const int before = beads ? beads->num() : 0;
            char A[NAME_LEN + 1];
            ps.readToken(A, NAME_LEN);
            if (!A[0]) {
                // A character that makes no name.
                Fail(newerrwait_hv(-2028, "unexpected punctuation '%c'", c));
            }
            for (int i = 0; i < names.count; ++i)
                if (std::strcmp(names[i], A) == 0) Fail(newerrwait_hv(-2030, "repeated variable name"));
            // Added before it is checked, since getEqnVarInfo looks the name up by its index. On a
            // failure clearNames frees it.
            names.add(NewStrCopy_hv(A));
            if (!getEqnVarInfo(names.count - 1))
                Fail(newerrwait_hv(-2459,
                                   "unknown variable '%s' to the left of = in function definition >-cr-(if links are "
                                   "named, remember to use link names instead of parent names)",
                                   A));
            if (beads && beads->num() > before) (*beads)[beads->num() - 1].role = 1;
            afterName = true;
            afterComma = false;
            continue;
        }
        ps.readChar();
        if (c == ',' && afterName) {
            afterName = false;
            afterComma = true;
            continue;
        }
        Fail(newerrwait_hv(afterComma ? -2029 : -2028, "unexpected punctuation '%c'", c));
    }
    ps.skipSpaces();
    if (ps.peekChar() != '=') Fail(newerrwait_hv(-2031, "missing '=' in function definition"));
    ps.readChar();
    const int nparams = names.count;
    headerCount = nparams;
    std::unique_ptr<func_hv> fn(new func_hv(NewStrCopy_hv(outName), nparams, cx));
    fn->bodyIsTree = 1;
    // As the last entry it is what readExprn refuses on the right hand side. With cv pointing at
    // it, bare state names in the body are taken as states of the output, as in "f (B) = B ? red :
    // green".
    names.add(NewStrCopy_hv(outName));
    outputAllowed = false;
    int cv = names.count - 1;
    Operand body = readExprn(ps, cx, nullptr, cv, false);
    if (!body.tree) Fail(newerrwait_hv(-2494, "missing equation after '=' symbol in function definition"));
    // From here the function owns the body, so the failures below free it along with the function.
    fn->body.tree = body.tree;
    fn->bodyType = body.type;
    if (body.type == BOOLEAN_ETYPE) {
        if (outVar.numstates != 2)
            Fail(newerrwait_hv(-2461,
                               "attempt to assign a boolean expression to variable '%s', which doesn't have 2 states "
                               "(it has %d)",
                               outName, outVar.numstates));
        bool rev = false;
        if (!BoolNames(&outVar, &rev))
            newwarn_hv(-2462,
                       "assigning boolean expression to variable '%s' but it doesn't have recognized boolean state "
                       "names (e.g. true, false)",
                       outName);
        else if (rev)
            fn->body.tree = Make_Priv_Negated_Eqn(fn->body.tree);
    } else if (outVar.discrete == DISCRETE_VAR && outVar.levels) {
        // For an output with levels a numeric body yields a level, which is converted to the state
        // having it. An outer AsState says that the value is a state number already, so just that
        // call is taken off. A body of type STATE stays as it is.
        if (Applies(fn->body.tree, AsState_eqnfunc)) {
            RemoveOuterFuncCall(&fn->body.tree);
        } else if (body.type == INTEGER_ETYPE || body.type == REAL_ETYPE || body.type == NUMERIC_ETYPE ||
                   body.type == ANY_ETYPE) {
            fn->body.tree = Make_Level_To_State_Eqn(fn->body.tree, outVar.levels, outVar.numstates);
        }
    }
    for (int i = 0; i < nparams; ++i) {
        // The name strings pass to the function's formals; setting the entries to null keeps
        // clearNames from freeing them as well.
        delete[] fn->formals[i].name;
        fn->formals[i].name = names[i];
        names[i] = nullptr;
    }
    AssocFlattenEqn(fn->body.tree);
    return fn.release();
}

rept_hv* EqnReader_hv::parseFuncDefn(Parser_hv& ps, EqnConx_hv* context, func_hv** out) {
    *out = nullptr;
    rept_hv* result = Okay_rept_hv;
    try {
        *out = readFuncDefn(ps, context);
    } catch (rept_hv* r) {
        result = r ? r : Fail_rept_hv;
    }
    // Done after success and failure alike, so the next use of this reader starts without names
    // and with the output allowed.
    clearNames();
    outputAllowed = true;
    return result;
}

rept_hv* EqnReader_hv::parseExprn(Parser_hv& ps, EqnConx_hv* context, func_hv* enclosing, exprn_hv** out,
                                  int* type, int* curvar, bool declare) {
    *out = nullptr;
    if (type) *type = NONE_ETYPE;
    // Without a context the root's functions and constants serve, and
    // nothing is declared.
    if (!context) {
        context = GlobalEqnContext_hv;
        declare = false;
    }
    int cv = curvar ? *curvar : -1;
    try {
        Operand o = readExprn(ps, context, enclosing, cv, declare);
        // A null tree together with an okay result means that the text had no operand where one
        // could start, so callers have to test *out too.
        AssocFlattenEqn(o.tree);
        *out = o.tree;
        if (type) *type = o.tree ? o.type : NONE_ETYPE;
    } catch (rept_hv* r) {
        // The position is where reading stopped. Generic reports are left unmarked.
        if (r && !r->isGeneric()) r->posn = ps.getCurPosn();
        return r ? r : Fail_rept_hv;
    }
    // Updated only on success; after a failure the caller's value is unchanged.
    if (curvar) *curvar = cv;
    return Okay_rept_hv;
}

// ---- Entry points -------------------------------------------------------------------------------

rept_hv* ParseExprn(Parser_hv& ps, EqnConx_hv* context, func_hv* enclosing, exprn_hv** out, int* type, int* curvar,
                    bool declare) {
    // A new reader has no variable records and no names, so here names can only be functions,
    // constants or states of a constant.
    EqnReader_hv reader;
    return reader.parseExprn(ps, context, enclosing, out, type, curvar, declare);
}

rept_hv* ReadExprn(Parser_hv& ps, EqnConx_hv* context, func_hv* enclosing, exprn_hv** out, int* type, int* curvar,
                   bool declare) {
    // The parser may be in the middle of other text with its own character classes, so they are
    // put back on every way out, including exceptions other than a report, which parseExprn
    // doesn't catch.
    const ParseControl* was = ps.control;
    ps.control = EqnParseControl;
    rept_hv* r;
    try {
        r = ParseExprn(ps, context, enclosing, out, type, curvar, declare);
    } catch (...) {
        ps.control = was;
        throw;
    }
    ps.control = was;
    return r;
}

rept_hv* ParseExprn(const char* text, EqnConx_hv* context, func_hv* enclosing, exprn_hv** out, int64_t* end,
                    int* type, int* curvar, bool declare) {
    *out = nullptr;
    if (type) *type = NONE_ETYPE;
    if (end) *end = 0;
    if (!text) text = "";
    // The bytes FF FE mark UTF-16 text with the low byte first. The second byte is looked at only
    // if the first matches, so an empty text isn't read past its end.
    if ((unsigned char)text[0] == 0xFF && (unsigned char)text[1] == 0xFE)
    {
        std::u16string u;
        const size_t n = std::strlen(text);
        // strlen stops at a zero byte, so for a plain letter the high byte isn't counted; i + 1 <
        // n is then false and the high byte is taken as 0.
        for (size_t i = 2; i < n; i += 2)
            u += (char16_t)((unsigned char)text[i] | (i + 1 < n ? (unsigned char)text[i + 1] << 8 : 0));
        rept_hv* r = MakeUnicodeErrorV_hv(-4136, u.c_str(), nullptr);
        return r ? r : newerrwait_hv(-4136, "a UTF-16 text can't be read as an expression");
    }
    InChannel_CString_hv ch(text, (int64_t)std::strlen(text), "parsing expression");
    Parser_CString_hv ps(*EqnParseControl, ch);
    rept_hv* r = ParseExprn(ps, context, enclosing, out, type, curvar, declare);
    // Set after a failure too, where it tells how far reading got.
    if (end) *end = ps.getCurPosn();
    return r;
}

// Unlike the form above, this one demands that the expression take up the whole text, apart from
// spaces, tabs and line ends after it.
rept_hv* ParseExprn(const char* text, EqnConx_hv* context, exprn_hv** out, int* type, bool declare) {
    int64_t end = 0;
    rept_hv* r = ParseExprn(text, context, nullptr, out, &end, type, nullptr, declare);
    // A report below ERROR_ERR with a tree present is only a notice: the rest of the text is still
    // checked, and the report is returned at the end.
    if (r && (r->severity >= ERROR_ERR || !*out)) return r;
    const char* rest = (text ? text : "") + end;
    if (!*out) {
        while (*rest == ' ' || *rest == '\t' || *rest == '\n' || *rest == '\r') ++rest;
        if (*rest == ')') return newerrwait_hv(-2032, "unexpected close parenthesis");
        return newerrwait_hv(-2492, "missing end of equation");
    }
    while (*rest == ' ' || *rest == '\t' || *rest == '\n' || *rest == '\r') ++rest;
    if (*rest) {
        // The tree is complete but refused, so it is freed and the caller's pointer cleared. "a +
        // b c" ends this way, with "c" left over.
        delete *out;
        *out = nullptr;
        if (type) *type = NONE_ETYPE;
        return newerrwait_hv(-5972, "the expression is complete, but followed by '%.30s'", rest);
    }
    return r;
}
