// Least form of expression parsing (see exprparse.h).
#include "equations/exprparse.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "core/errors.h"
#include "equations/eqncontext.h"

const char* const Etype_Strs_hv[7] = {"none", "boolean", "state", "integer", "real", "numeric", "any"};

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

}  // namespace

rept_hv* ParseExprn(const char* text, EqnConx_hv*, exprn_hv** out, int* type) {
    *out = nullptr;
    if (type) *type = ETYPE_NONE;
    if (!text) text = "";
    if ((unsigned char)text[0] == 0xFF && (unsigned char)text[1] == 0xFE)
        return newerr_hv(-4136, "a UTF-16 text can't be read as an expression");
    const std::string t = Trimmed(text);
    int ty = ETYPE_NONE;
    double x = 0;
    bool integral = false;
    if (t == "true" || t == "false") ty = ETYPE_BOOLEAN;
    else if (ReadNumber(t, &x, &integral)) ty = integral ? ETYPE_INTEGER : ETYPE_REAL;
    else return newerr_hv(-5718, "can't read the expression '%.30s'", t.c_str());
    *out = new exprn_hv(t.c_str());
    if (type) *type = ty;
    return Okay_rept_hv;
}

bool ExprnNumber(const exprn_hv* e, double* value) {
    if (!e || !e->text) return false;
    bool integral = false;
    return ReadNumber(Trimmed(e->text), value, &integral);
}
