// Least form of expression parsing (see exprparse.h).
#include "equations/exprparse.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "core/errors.h"
#include "core/memory.h"
#include "equations/eqncontext.h"
#include "foundation/numparse.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The text without surrounding blanks.
std::string Trimmed(const char* text) {
    size_t n = std::strlen(text), b = 0;
    while (b < n && IsBlank(text[b])) ++b;
    while (n > b && IsBlank(text[n - 1])) --n;
    return std::string(text + b, n - b);
}

// Parses a number; false unless the whole text is one.
bool ReadNumber(const std::string& t, double* value, bool* integral) {
    if (t.empty()) return false;
    size_t k = 0;
    bool neg = false;
    if (t[0] == '+' || t[0] == '-') {
        neg = t[0] == '-';
        k = 1;
    }
    const std::string rest = t.substr(k);
    if (rest == "infinity" || rest == "INFINITY") {
        *value = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        *integral = false;
        return true;
    }
    // Only plain decimal forms: digits, one point, an exponent.
    bool digits = false;
    for (char ch : rest) {
        if (ch >= '0' && ch <= '9') digits = true;
        else if (ch != '.' && ch != 'e' && ch != 'E' && ch != '+' && ch != '-') return false;
    }
    if (!digits) return false;
    errno = 0;
    char* end = nullptr;
    const double x = std::strtod(t.c_str(), &end);
    if (!end || *end != 0) return false;
    *value = x;
    *integral = rest.find_first_of(".eE") == std::string::npos;
    return true;
}

// A boolean: the named constant when one is registered, else the number.
exprn_hv* BooleanExprn(bool value, EqnConx_hv* context) {
    const char* name = value ? "true" : "false";
    if (EqnConst_hv* c = LookupConst_hv(name, context ? context : GlobalEqnContext_hv)) return new exprnc_hv(c);
    return new exprnn_hv(value ? 1 : 0);
}

}  // namespace

rept_hv* ParseExprn(const char* text, EqnConx_hv* context, exprn_hv** out, int* type) {
    *out = nullptr;
    if (type) *type = NONE_ETYPE;
    if (!text) text = "";
    if ((unsigned char)text[0] == 0xFF && (unsigned char)text[1] == 0xFE)
        return newerr_hv(-4136, "a UTF-16 text can't be read as an expression");
    const std::string t = Trimmed(text);
    int ty = NONE_ETYPE;
    double x = 0;
    bool integral = false;
    if (t == "true" || t == "false") {
        *out = BooleanExprn(t == "true", context);
        ty = BOOLEAN_ETYPE;
    } else if (ReadNumber(t, &x, &integral)) {
        // Magnitudes at or past the library's infinity value are that value.
        if (x >= InfinityDbl_hv) x = InfinityDbl_hv;
        else if (x <= NegInfinityDbl_hv) x = NegInfinityDbl_hv;
        *out = new exprnn_hv(x, FULL_EQN_DIGITS);
        ty = integral ? INTEGER_ETYPE : REAL_ETYPE;
    } else {
        return newerr_hv(-5718, "can't read the expression '%.30s'", t.c_str());
    }
    if (type) *type = ty;
    return Okay_rept_hv;
}

bool ExprnNumber(const exprn_hv* e, double* value) {
    if (!e || (const void*)e == UNDEF_PTR) return false;
    if (e->kind == NUMBER_EXPRN) {
        *value = e->getNum()->value;
        return true;
    }
    if (e->kind == CONST_EXPRN) {
        const EqnConst_hv* c = static_cast<const exprnc_hv*>(e)->constant;
        if (c && c->var.discrete == CONTINUOUS_VAR) {
            *value = c->value.real;
            return true;
        }
    }
    return false;
}
