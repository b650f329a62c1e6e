// Special functions: factorials with cached tables and the standard normal
// density and distribution (exact and table-interpolated).  The equations,
// the belief-vector utilities and the permutation ranking share them.
#pragma once
#include <cstdint>

// 0! to 20! exactly.  The compiler builds the table, so it is there before
// start-up: the permutation ranking reads it at any time.
inline constexpr uint64_t IntFactorialTable[21] = {
    1ull,                 1ull,                  2ull,                  6ull,
    24ull,                120ull,                720ull,                5040ull,
    40320ull,             362880ull,             3628800ull,            39916800ull,
    479001600ull,         6227020800ull,         87178291200ull,        1307674368000ull,
    20922789888000ull,    355687428096000ull,    6402373705728000ull,   121645100408832000ull,
    2432902008176640000ull};
// 0! to 150! as doubles, and their natural logarithms.
extern double FactorialTable[151];
extern double LogFactorialTable[151];

// Start-up and close hook: fills the factorial tables and builds the normal
// tables; with false frees them.
void InitFunctions_hv(bool start);

// ln |Gamma(x)|.  The math library's lgamma stores the sign in a variable
// shared by the whole process, a race between threads; this form keeps it
// to itself.
double LnAbsGamma_hv(double x);
// ln n! and n! (n >= 0, else the assertion "n >= 0").
double LogFactorial_hv(int n);
double Factorial_hv(int n);
// n choose k (0 <= k <= n, else an assertion), not rounded up to n = 150.
double BinomialCoefficient_hv(int n, int k);
// Bits needed to hold n >= 0 (0 for 0).
int BitsToStore(long long n);

// The error function and its complement, as the math library gives them.
double ErrorFunc_hv(double x);
double ErrorFuncCompl_hv(double x);
double ErrorFuncComplApprox_hv(double x);

// Standard normal density: exact, and from the table.
double mygauss_acc_hv(double x);
double mygauss_hv(double x);
// Phi(x) - 1/2: exact, and from the table.
double myerf_acc_hv(double x);
double myerf_hv(double x);
// The upper tail 1 - Phi(x); 0 above 40, 1 below -10.
double myerfc_hv(double x);
double myerfc_acc_hv(double x);
// Phi(b) - Phi(a).  `cache` may be null; otherwise two doubles (the last
// argument and its Phi - 1/2, both 0 at first) that let a caller stepping
// through adjacent intervals evaluate each boundary once.
double erfdiff_hv(double a, double b, double* cache);

// Builds or widens the tables of the normal density and of Phi - 1/2.
void BuildGaussTable_hv(int divs, double max);
void BuildErfTable_hv(int divs, double max);
