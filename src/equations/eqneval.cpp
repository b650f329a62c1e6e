// Printing and computing expression trees (see eqneval.h).
#include "equations/eqneval.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "core/errors.h"
#include "core/memory.h"
#include "equations/builtins.h"
#include "equations/eqncontext.h"
#include "foundation/numparse.h"
#include "foundation/stredit.h"
#include "foundation/strin.h"
#include "foundation/utils.h"
#include "textio/Print.h"
#include "textio/parsecontrol.h"

namespace {

// Turns expression trees into text and into numbers, by two recursive walks. Print carries the
// enclosing operator down so that each operand can decide on its own parentheses, while Eval and
// EvalApp call each other, passing an array of values that variables index. A function whose body
// is itself a tree is computed by the same walk, its arguments becoming the array. Failure travels
// up as BadDbl_hv, with the reason left in the shared `rep`.
bool IsTree(const exprn_hv* e) { return e && (const void*)e != UNDEF_PTR; }

// A name as text: UTF-16 names (marked FF FE) converted.
void AddName(std::string& out, const char* name) {
    if (!name) return;
    if ((unsigned char)name[0] == 0xFF && (unsigned char)name[1] == 0xFE) {
        strin_hv s;
        std::u16string u;
        const size_t n = std::strlen(name);
        // Starts past the two mark bytes and joins low byte then high byte, so 41 01 gives U+0141.
        // An odd last byte gets a high byte of 0.
        for (size_t i = 2; i < n; i += 2)
            u += (char16_t)((unsigned char)name[i] | (i + 1 < n ? (unsigned char)name[i + 1] << 8 : 0));
        s.addUnicode(u.c_str());
        out.append(s.start ? s.start : "", (size_t)s.num());
        return;
    }
    out += name;
}

void PrintNumber(std::string& out, const exprnn_hv& n) {
    if (n.units == StateUnits) out += '#';
    const double x = n.value;
    if (x >= InfinityDbl_hv) {
        out += "INFINITY";
    } else if (std::isnan(x) || x == UndefDbl_hv) {
        out += "@undef";
    } else if (n.digits == FULL_EQN_DIGITS || x <= NegInfinityDbl_hv) {
        // Negative infinity in full, as "-INFINITY" would read as a negation.
        // The shortest text that reads back as the same double.
        char buf[64];
        // to_chars writes no terminator, so one byte of the buffer is held back for the zero.
        auto r = std::to_chars(buf, buf + sizeof buf - 1, x);
        *r.ptr = 0;
        out += buf;
    } else {
        // Unset or non-positive digits mean 5, and larger requests are capped at FULL_EQN_DIGITS.
        int d = n.digits == DEFAULT_EQN_DIGITS || n.digits <= 0 ? 5 : n.digits;
        if (d > FULL_EQN_DIGITS) d = FULL_EQN_DIGITS;
        const NumFormat_hv format{d, 0, 2, false, false, false, false, 0, 0};
        char buf[64];
        out += PrintNumber_hv(buf, x, format);
    }
    if (n.units && n.units != StateUnits) out += UnitsMeasure_hv::toStringSpace(n.units);
}

// `B` is the operator this expression is an operand of, null at the top or inside a call's
// argument list, and `first` says whether it is that operator's first operand.
void Print(std::string& out, const exprn_hv* e, const EqnVar_hv* vars, int nv, const func_hv* B, bool first) {
    if (!IsTree(e)) return;
    switch (e->kind) {
        case NUMBER_EXPRN: PrintNumber(out, *e->getNum()); return;
        case CONST_EXPRN: {
            const EqnConst_hv* c = static_cast<const exprnc_hv*>(e)->constant;
            if (c) AddName(out, c->getName());
            return;
        }
        case VAR_EXPRN: {
            const int i = static_cast<const exprnv_hv*>(e)->index;
            // An index outside the list, or a null list, prints as a question mark instead of
            // failing.
            if (vars && i >= 0 && i < nv && vars[i].name) AddName(out, vars[i].name);
            else out += '?';
            return;
        }
        case FUNC_EXPRN: break;
        default: return;
    }
    const exprnf_hv* app = static_cast<const exprnf_hv*>(e);
    const func_hv* F = app->func;
    const int n = app->args.count;
    const bool prefix = n == 1 && F->symbol && !F->varArity && F->formals.count == 1;
    // A plain number first where a boolean is asked for reads as a number
    // in the operator form, but as a truth value in the call form.
    const exprn_hv* a0 = n > 1 ? app->args[0] : nullptr;
    const bool numberFirst = IsTree(a0) && a0->kind == NUMBER_EXPRN && a0->getNum()->units != StateUnits &&
                             F->formal(0).type == BOOLEAN_ETYPE;
    if (F->symbol && (n > 1 || prefix) && !numberFirst && !(F->symbol2 && app->writtenAsCall)) {
        const int P = B ? B->precedence : 0, C = F->precedence;
        bool parens = C < P;
        // At equal precedence the grouping must survive being read back. For a left-associative,
        // non-associative minus, (a - b) - c prints bare because the inner term comes first, but a
        // - (b - c) keeps its parentheses.
        if (C == P && B && !((B == F && F->assoc) || (B->leftAssoc && first))) parens = true;
        if (parens) out += '(';
        if (prefix) {
            out += F->symbol;
            // The operand is printed apart first, because its first character decides whether a
            // space is needed.
            std::string arg;
            Print(arg, app->args[0], vars, nv, F, true);
            // A second operator symbol would run into this one, and a number
            // right after a minus would read as a negative number (typed
            // by its own value, not as the negation).
            const char c = arg.empty() ? 0 : arg[0];
            if (c && ((c != '(' && EqnParseControl && HasCharProp_hv(EqnParseControl->classes, c, PUNC_CHAR_PROP)) ||
                      app->args[0]->kind == NUMBER_EXPRN))
                out += ' ';
            out += arg;
        } else {
            for (int i = 0; i < n; ++i) {
                if (i > 0) {
                    out += ' ';
                    // With a second symbol, the one before the third operand differs: a symbol b
                    // symbol2 c.
                    out += i == 2 && F->symbol2 ? F->symbol2 : F->symbol;
                    out += ' ';
                }
                Print(out, app->args[i], vars, nv, F, i == 0);
            }
        }
        if (parens) out += ')';
        return;
    }
    AddName(out, F->name);
    out += " (";
    for (int i = 0; i < n; ++i) {
        if (i > 0) out += ", ";
        // Commas already separate the arguments, so no enclosing operator is passed and none gets
        // outer parentheses.
        Print(out, app->args[i], vars, nv, nullptr, false);
    }
    out += ')';
}

// ---- Evaluation ----

constexpr int SMALL_ARGS = 11;

double Eval(const exprn_hv* e, const double* values, rept_hv*& rep);

// A negative state means that only the real value counts. With a state, two boolean state names
// give the truth value even if a real value is set, a reversed pair turning state 0 into 1.
// Otherwise the real value wins, and the state number stands in when it is undefined.
double EvalConst(const EqnConst_hv* c, rept_hv*& rep) {
    const int s = c->value.state;
    const double r = c->value.real;
    const int n = c->var.numstates;
    if (s < 0) {
        if (r == UndefDbl_hv) {
            rep = newerrwait_hv(-2280, "undefined value '%s'", c->getName());
            return BadDbl_hv;
        }
        if (n != 2) return r;
    }
    if (n == 2) {
        bool rev = false;
        if (s >= 0 && c->var.statenames && (const void*)c->var.statenames != UNDEF_PTR &&
            IsBoolStateNames_bn(c->var.statenames, &rev))
            return rev ? 1 - s : s;
        if (s < 0) return r;
    }
    return r == UndefDbl_hv ? (double)s : r;
}

double EvalApp(const exprnf_hv* app, const double* values, rept_hv*& rep) {
    const func_hv* F = app->func;
    const int n = app->args.count;
    if (!F || (!F->varArity && n != F->formals.count) || !F->body.any)
        FailAssert_hv("n == func->numArgs() || func->varArity", "EqnEval", __LINE__);
    // Up to SMALL_ARGS arguments stay on the stack; a longer list goes to the heap and is freed on
    // every return.
    double small[SMALL_ARGS];
    std::unique_ptr<double[]> big;
    double* v = small;
    if (n > SMALL_ARGS) {
        big.reset(new double[(size_t)n]);
        v = big.get();
    }
    // Arguments that lazy evaluation skips reach the body, and the error text, as 0.
    for (int i = 0; i < n; ++i) v[i] = 0;
    for (int i = 0; i < n;) {
        const double x = Eval(app->args[i], values, rep);
        v[i] = x;
        // Stops at once, keeping whatever report the argument left in `rep`.
        if (x == BadDbl_hv) return BadDbl_hv;
        int next = i + 1;
        switch (F->lazy) {
            case LAZY_AND: next = x == 0 ? n : i + 1; break;
            case LAZY_OR: next = x == 0 ? i + 1 : n; break;
            // A NaN condition counts as true and takes argument 1.
            case LAZY_IF: next = i == 0 ? (x != 0 || std::isnan(x) ? 1 : 2) : n; break;
            case LAZY_SELECT0:
                // Argument 0 is the selector and choices count from 0: x = 2 evaluates argument 3
                // and then ends. Writing !(x < n) also catches NaN, which must not reach the cast
                // to int.
                if (i != 0 || x < 0 || !(x < n)) next = n;
                else next = (int)std::trunc(x) + 1;
                break;
            case LAZY_SELECT1:
                if (i != 0 || x < 1 || !(x < n)) next = n;
                else next = (int)std::trunc(x);
                break;
            // Stops at the first argument equal to argument 0.
            case LAZY_MEMBER: next = i == 0 ? 1 : (x == v[0] ? n : i + 1); break;
            default: break;
        }
        i = next;
    }
    double r = BadDbl_hv;
    // The argument array serves as the variables of the body, whose indexes are the formals'
    // positions.
    if (F->bodyIsTree) r = Eval(F->body.tree, v, rep);
    else if (F->varArity) F->body.var(n, v, r);
    else F->body.fixed(v, r);
    // Infinity and NaN from a body become the bad value, so an overflow is reported as an error as
    // well.
    if (!std::isfinite(r)) r = BadDbl_hv;
    // The report made here replaces one set inside a tree body, so the message names the function
    // called, not a step within it.
    if (r == BadDbl_hv) {
        std::string args;
        char buf[40];
        // The message already gives argument 0 as the computed level, so the list starts after it.
        const int from = F == _find0_eqnfunc ? 1 : 0;
        for (int i = from; i < n; ++i) {
            Snprintf8_hv(buf, sizeof buf, i + 1 < n ? "%g, " : "%g", v[i]);
            args += buf;
        }
        // The hidden functions the reader adds are named as the host wrote
        // them: the mapping of a computed level back to its state says so.
        if (F == _find0_eqnfunc)
            rep = newerrwait_hv(-2354, "the equation gives %g, which is not one of the levels of its >-node (%s)",
                                n > 0 ? v[0] : BadDbl_hv, args.c_str());
        else
            rep = newerrwait_hv(-2354, "error evaluating function:  %s (%s)", PublicFuncName_hv(F), args.c_str());
    }
    return r;
}

double Eval(const exprn_hv* e, const double* values, rept_hv*& rep) {
    if (!IsTree(e)) FailAssert_hv("eqn", "EqnEval", __LINE__);
    switch (e->kind) {
        case NUMBER_EXPRN: return e->getNum()->value;
        case VAR_EXPRN: {
            // Null values are accepted as long as the tree holds no variables. The index is not
            // checked against the array's length, so the caller must supply a value for every
            // index used.
            if (!values) FailAssert_hv("values", "EqnEval", __LINE__);
            return values[static_cast<const exprnv_hv*>(e)->index];
        }
        case CONST_EXPRN: {
            const EqnConst_hv* c = static_cast<const exprnc_hv*>(e)->constant;
            if (!c) FailAssert_hv("constant", "EqnEval", __LINE__);
            return EvalConst(c, rep);
        }
        case FUNC_EXPRN: return EvalApp(static_cast<const exprnf_hv*>(e), values, rep);
        default: FailAssert_hv("kind of expression", "EqnEval", __LINE__);
    }
}

}  // namespace

// Passing `enclosing` and `firstArg` lets a caller print the tree as an operand, with the
// parentheses that place needs.
void PrintExprn(strin_hv& out, const exprn_hv* tree, const EqnVar_hv* vars, int n, const EqnConx_hv*,
                const func_hv* enclosing, bool firstArg) {
    std::string s;
    Print(s, tree, vars, n, enclosing, firstArg);
    out.add(s.c_str(), (int)s.size());
}

void PrintFunc(strin_hv& out, const func_hv& f, const EqnConx_hv* context) {
    std::string s;
    AddName(s, f.name);
    s += " (";
    for (int i = 0; i < f.formals.count; ++i) {
        if (i > 0) s += ", ";
        AddName(s, f.formals[i].name);
    }
    s += ") = ";
    out.add(s.c_str(), (int)s.size());
    // The formals act as the variable list, so the body prints with their names. Without a tree
    // body the text ends after the equals sign.
    if (f.bodyIsTree) PrintExprn(out, f.body.tree, f.formals.items, f.formals.count, context);
}

char* ToNewString(const exprn_hv* e, const EqnConx_hv*) {
    std::string s;
    Print(s, e, nullptr, 0, nullptr, false);
    // Two zero bytes follow the text, hence the size + 2.
    char* t = new char[s.size() + 2];
    std::memcpy(t, s.data(), s.size());
    t[s.size()] = 0;
    t[s.size() + 1] = 0;
    return t;
}

rept_hv* eval_num_eqn(const exprn_hv* tree, const EqnConx_hv*, const double* values, double* result) {
    // Stays the okay report unless a constant or function fails during the walk.
    rept_hv* rep = Okay_rept_hv;
    *result = BadDbl_hv;
    *result = Eval(tree, values, rep);
    return rep;
}
