// Factorials and the standard normal functions.
#include "foundation/mathfns.h"

#include <climits>
#include <cmath>

#include "core/errors.h"

double FactorialTable[151];
double LogFactorialTable[151];

namespace {
constexpr double SQRT_HALF = 0.7071067811865476;
// Multiplying by it spares the divisions in the Taylor expansions.
constexpr double SIXTH = 1.0 / 6;

// Tables of the normal density and of Phi - 1/2 at the points i / divs.  They
// are written only by start-up and close (under the initialisation lock) and
// read without locks afterwards.
double* GaussTable = nullptr;
double* ErfTable = nullptr;
int Divs_GaussTable = 0;
double Step_GaussTable = 0;   // 1 / Divs_GaussTable
double DivsDbl_GaussTable = 0;   // Divs_GaussTable, spared a conversion per call
double Max_GaussTable = 0;
double Max_ErfTable = 0;


inline double RoundHalfUp(double v) { return std::floor(v + 0.5); }

// round(t * divs) for 0 <= t below a table's reach; truncation is the floor
// there, and avoids a call to floor on machines without a rounding
// instruction.
inline int NearestGridPoint(double t, double divs) { return (int)(t * divs + 0.5); }

// Number of grid points from 0 to `max` inclusive.
int GridPoints(int divs, double max) {
    double r = RoundHalfUp(max * divs) + 1;
    ASSERT_hv(r >= INT_MIN);
    ASSERT_hv(r <= INT_MAX);
    return (int)r;
}

// What the table forms read on every call, kept together: for each grid
// point x_i the four coefficients of the cubic in h = t - x_i that the
// Taylor expansion about x_i gives (the density g_i (1 - x_i h + (x_i^2 - 1)
// h^2 / 2 - x_i (x_i^2 - 3) h^3 / 6), and Phi_i - 1/2 + g_i h (1 - x_i h / 2
// + (x_i^2 - 1) h^2 / 6)), so a call is one lookup of four neighbouring
// numbers and a Horner cubic.  A reach of 0 means no table.
struct NormalPolys {
    double* gauss = nullptr;   // 4 per grid point
    double* erf = nullptr;     // 4 per grid point
    double divs = 0;
    double step = 0;
    double gaussMax = 0;
    double erfMax = 0;
} Polys;

void FillGaussPolys() {
    const int n = GridPoints(Divs_GaussTable, Max_GaussTable);
    double* c = new double[4 * (size_t)n];
    for (int i = 0; i < n; ++i) {
        const double xi = i * Step_GaussTable, x2 = xi * xi, g = GaussTable[i];
        c[4 * i] = g;
        c[4 * i + 1] = -g * xi;
        c[4 * i + 2] = g * (x2 - 1) * 0.5;
        c[4 * i + 3] = -g * xi * (x2 - 3) * SIXTH;
    }
    delete[] Polys.gauss;
    Polys.gauss = c;
    Polys.divs = DivsDbl_GaussTable;
    Polys.step = Step_GaussTable;
    Polys.gaussMax = Max_GaussTable;
}

void FillErfPolys() {
    const int n = GridPoints(Divs_GaussTable, Max_ErfTable);
    double* c = new double[4 * (size_t)n];
    for (int i = 0; i < n; ++i) {
        const double xi = i * Step_GaussTable, g = GaussTable[i];
        c[4 * i] = ErfTable[i];
        c[4 * i + 1] = g;
        c[4 * i + 2] = -g * xi * 0.5;
        c[4 * i + 3] = g * (xi * xi - 1) * SIXTH;
    }
    delete[] Polys.erf;
    Polys.erf = c;
    Polys.erfMax = Max_ErfTable;
}

void FreePolys() {
    delete[] Polys.gauss;
    delete[] Polys.erf;
    Polys = NormalPolys{};
}

// Each entry of the exact table is i times the one before.
constexpr bool IntFactorialsChain() {
    for (int i = 1; i <= 20; ++i)
        if (IntFactorialTable[i] != IntFactorialTable[i - 1] * (uint64_t)i) return false;
    return IntFactorialTable[0] == 1;
}
static_assert(IntFactorialsChain());

void FillFactorialTables() {
    FactorialTable[0] = 1;
    LogFactorialTable[0] = 0;
    for (int i = 1; i <= 150; ++i) {
        FactorialTable[i] = FactorialTable[i - 1] * i;
        LogFactorialTable[i] = std::log(FactorialTable[i]);
    }
}

void FillErfTable(double max) {
    int n = GridPoints(Divs_GaussTable, max);
    double* table = new double[n];
    for (int i = 0; i < n; ++i) table[i] = myerf_acc_hv((double)i / Divs_GaussTable);
    delete[] ErfTable;
    ErfTable = table;
    Max_ErfTable = max;
    FillErfPolys();
}
}  // namespace

void BuildGaussTable_hv(int divs, double max) {
    ASSERT_hv(divs > 0);
    ASSERT_hv(max >= 0);   // also refuses NaN
    if (GaussTable && Divs_GaussTable >= divs && Max_GaussTable >= max) return;
    int newDivs = divs > Divs_GaussTable ? divs : Divs_GaussTable;
    double newMax = max > Max_GaussTable ? max : Max_GaussTable;
    int n = GridPoints(newDivs, newMax);
    double* table = new double[n];
    for (int i = 0; i < n; ++i) table[i] = mygauss_acc_hv((double)i / newDivs);
    bool divsChanged = newDivs != Divs_GaussTable;
    delete[] GaussTable;
    GaussTable = table;
    Divs_GaussTable = newDivs;
    Step_GaussTable = 1.0 / newDivs;
    DivsDbl_GaussTable = newDivs;
    Max_GaussTable = newMax;
    FillGaussPolys();
    if (divsChanged && ErfTable) FillErfTable(Max_ErfTable);
}

void BuildErfTable_hv(int divs, double max) {
    BuildGaussTable_hv(divs, max);   // checks divs and max
    if (ErfTable && Max_ErfTable >= max) return;
    FillErfTable(max);
}

void InitFunctions_hv(bool start) {
    if (start) {
        FillFactorialTables();
        BuildGaussTable_hv(120, 2);
        BuildErfTable_hv(120, 2);
    } else {
        FreePolys();
        delete[] GaussTable;
        delete[] ErfTable;
        GaussTable = nullptr;
        ErfTable = nullptr;
        Divs_GaussTable = 0;
        Step_GaussTable = 0;
        DivsDbl_GaussTable = 0;
        Max_GaussTable = 0;
        Max_ErfTable = 0;
    }
}

double LnAbsGamma_hv(double x) {
    int sign;
    return lgamma_r(x, &sign);
}

double LogFactorial_hv(int n) {
    ASSERT_hv(n >= 0);
    // The table is filled at start-up; before that, and above 150, lgamma.
    if (n <= 150 && FactorialTable[0] != 0) return LogFactorialTable[n];
    return LnAbsGamma_hv(n + 1.0);
}

double Factorial_hv(int n) {
    ASSERT_hv(n >= 0);
    if (n <= 150) {
        // The table is filled at start-up; before that, compute the value.
        if (FactorialTable[0] != 0) return FactorialTable[n];
        double f = 1;
        for (int i = 2; i <= n; ++i) f *= i;
        return f;
    }
    return RoundHalfUp(std::exp(LogFactorial_hv(n)));
}

double BinomialCoefficient_hv(int n, int k) {
    ASSERT_hv(k <= n);
    ASSERT_hv(k >= 0);
    if (n <= 150) return Factorial_hv(n) / (Factorial_hv(k) * Factorial_hv(n - k));
    return RoundHalfUp(std::exp(LogFactorial_hv(n) - LogFactorial_hv(k) - LogFactorial_hv(n - k)));
}

int BitsToStore(long long n) {
    ASSERT_hv(n >= 0);
    int bits = 0;
    while (n > 0) {
        ++bits;
        n >>= 1;
    }
    return bits;
}

double mygauss_acc_hv(double x) {
    if (std::fabs(x) > 40) return 0;
    return 0.3989422804014327 * std::exp(-x * x / 2);
}

double mygauss_hv(double x) {
    const NormalPolys& p = Polys;
    const double t = std::fabs(x);
    // Written as "not below" so that NaN takes the exact form and never
    // becomes a table index.
    if (!(t < p.gaussMax)) return t > 40 ? 0 : mygauss_acc_hv(t);
    // Third-order Taylor expansion about the nearest grid point.
    const int i = NearestGridPoint(t, p.divs);
    const double h = t - i * p.step;
    const double* c = p.gauss + 4 * (size_t)i;
    return c[0] + h * (c[1] + h * (c[2] + h * c[3]));
}

double myerf_acc_hv(double x) {
    if (x > 10) return 0.5;
    if (x < -10) return -0.5;
    return ErrorFunc_hv(x * SQRT_HALF) / 2;
}

double myerf_hv(double x) {
    const NormalPolys& p = Polys;
    const double t = std::fabs(x);
    double v;
    if (t < p.erfMax) {
        const int i = NearestGridPoint(t, p.divs);
        const double h = t - i * p.step;
        const double* c = p.erf + 4 * (size_t)i;
        v = c[0] + h * (c[1] + h * (c[2] + h * c[3]));
    } else if (t > 10) {
        v = 0.5;
    } else {
        v = ErrorFunc_hv(t * SQRT_HALF) / 2;
    }
    return std::copysign(v, x);
}

double ErrorFunc_hv(double x) { return std::erf(x); }
double ErrorFuncCompl_hv(double x) { return std::erfc(x); }
double ErrorFuncComplApprox_hv(double x) { return std::erfc(x); }

double myerfc_hv(double x) {
    if (x > 40) return 0;
    if (x < -10) return 1;
    return ErrorFuncComplApprox_hv(x * SQRT_HALF) / 2;
}

double myerfc_acc_hv(double x) {
    if (x > 40) return 0;
    if (x < -10) return 1;
    return ErrorFuncCompl_hv(x * SQRT_HALF) / 2;
}

double erfdiff_hv(double a, double b, double* cache) {
    // In the tails the difference of two values near 1/2 loses its digits;
    // the upper tails keep them.
    if (a > 2 && b > 2) return myerfc_hv(a) - myerfc_hv(b);
    if (a < -2 && b < -2) return myerfc_hv(-b) - myerfc_hv(-a);
    double fa;
    if (cache && a == cache[0]) fa = cache[1];
    else fa = myerf_hv(a);
    double fb = myerf_hv(b);
    if (cache) {
        cache[0] = b;
        cache[1] = fb;
    }
    return fb - fa;
}
