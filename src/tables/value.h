// The value of a variable: a state, a real and an optional likelihood vector
// over the states, or, for a variable without states, an interval or a
// Gaussian.  Findings, calculated values and case entries are values.
#pragma once

#include "tables/variable.h"

struct rept_hv;
class strin_hv;

inline constexpr int VALU_INTERVAL = -10;
inline constexpr int VALU_GAUSSIAN = -15;

class Valu2_bn {
public:
    int state;             // a state index, UNDEF_STATE, VALU_INTERVAL or VALU_GAUSSIAN
    double real;           // UndefDbl_hv when no real is known
    union {
        float* likeli;     // owned likelihood vector over the states, or null
        double upper;      // interval: high end; Gaussian: standard deviation
    };

    Valu2_bn();
    ~Valu2_bn() { deleteLikeli_(); }
    Valu2_bn(const Valu2_bn&) = delete;
    Valu2_bn& operator=(const Valu2_bn&) = delete;

    bool isValuU() const { return state == VALU_INTERVAL || state == VALU_GAUSSIAN; }
    bool hasLikeli() const { return !isValuU() && likeli != nullptr; }
    // Whether the value holds anything: a state, a real or a vector.
    bool isSet() const;
    // Makes this value a copy of `other` (vector copied over `numstates`).
    void dup(const Valu2_bn& other, int numstates);

    double setState(int st, const Varbl_bn& var);
    void setStateReal(int st, double x, const Varbl_bn& var);
    void setLikeli(float* p, const Varbl_bn& var);
    void makeInterval(double lo, double hi);
    void makeGaussian(double mean, double sd);
    void deleteLikeli_();

    int addState(int st, const Varbl_bn& var);
    int addReal(double x, const Varbl_bn& var);
    int addStateReal(int st, double x, const Varbl_bn& var);
    int addLikeli(float* p, const Varbl_bn& var);
    void addLikeliSave(float* p, const Varbl_bn& var);
    void add(const Valu2_bn& other, const Varbl_bn& var);
    void addSetLikeli(const Valu2_bn& other, const Varbl_bn& var);

    bool isConsistentWith(const Valu2_bn& other, const Varbl_bn& var) const;
    // At most 63 characters into buf.
    char* toStringReal(char* buf, const Varbl_bn& var) const;

    // ---- Text form (valuetext.cpp) ----
    // Reads the value from the text [start, end), skipping leading blanks:
    // a state, an interval, a likelihood list, a real or a Gaussian.  Null
    // on success, with *stop (when given) after what was read; otherwise an
    // error report (installed, not shown) and the value exactly as it was.
    // `policy` says what a real outside the variable's range does.
    rept_hv* fromStringm(const char* start, const char* end, Varbl_bn& var, OutBoundsEN policy,
                         const char** stop = nullptr);
    rept_hv* fromStringm(const strin_hv& text, Varbl_bn& var, OutBoundsEN policy, const char** stop = nullptr);
    // Appends the text that fromStringm reads back.
    void toStringm(strin_hv& out, const Varbl_bn& var) const;
    // The same shapes with the state labels people see; `noneText` (may be
    // null) stands for no value.
    void toStringHuman(strin_hv& out, const Varbl_bn& var, const char* noneText) const;

private:
    void zeroOthers(int n);
    // Takes the real of `o` when it has one, and its state when this has
    // none (zeroing the other states of this likelihood).
    void takeRealAndState(const Valu2_bn& o, int n);
    void stateFromVector(const Varbl_bn& var);
    void realFromLevel(const Varbl_bn& var);
};

// Exchanges all three words of two values.
void SWAPc(Valu2_bn& a, Valu2_bn& b);

// ---- Text form (valuetext.cpp) ----
// The character written for a missing value (0: nothing).
extern int CaseFileMissingChar;
