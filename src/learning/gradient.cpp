// Conjugate-gradient ascent of the log-likelihood, and its line search.
#include "learning/gradient.h"

#include <cmath>

#include "model/caserecord.h"
#include "core/console.h"
#include "core/errors.h"
#include "foundation/numparse.h"
#include "learning/paramtable.h"
#include "learning/workingdata.h"
#include "model/bnet.h"

namespace {

constexpr double Gold = 1.618034;
constexpr double GrowLimit = 100.0;
constexpr int MaxExtensions = 100;
constexpr int MaxBrentSteps = 100;
constexpr double ShortGolden = 0.381966;

}  // namespace

// ---- The learner ------------------------------------------------------------------------------

GradientAscent::GradientAscent(const BndList_bn& learn, const BndList_bn& cases) : LearningAlgo(learn, cases) {}

GradientAscent::~GradientAscent() = default;

void GradientAscent::computeGradient(GradientTables& G) {
    ASSERT_hv(data != nullptr);
    G.setToZero();
    for (int c = 0; c < data->numCases(); ++c) {
        icase_bn& cs = *data->caseAt(c);
        cs.applyToFindings();
        G.updateGradient(cs.freq);
    }
    G.normalizeMagnitude();
}

void GradientAscent::initializeGradient(GradientTables& D, GradientTables& G, double* gg) {
    computeGradient(G);
    D.fillFromTables(G);
    *gg = G.dotProduct(G);
}

void GradientAscent::computeDirection(GradientTables& D, GradientTables& G, double* gg, int step, Userwait_hv*) {
    if (!old_) old_.reset(new GradientTables(nodesToLearn));
    GradientTables& old = *old_;
    old.fillFromTables(G);
    const double ggOld = *gg;
    computeGradient(G);
    const double dgo = G.dotProduct(old);
    *gg = G.dotProduct(G);
    if (restartPeriod > 0 && (step + 1) % restartPeriod == 0) {
        D.fillFromTables(G);
        return;
    }
    // Polak-Ribière; a negative factor restarts from the gradient.
    const double beta = ggOld != 0 ? (*gg - dgo) / ggOld : 0;
    if (beta < 0)
        D.fillFromTables(G);
    else
        D.add(G, beta, 1);
}

void GradientAscent::lineSearch(GradientTables& D, Userwait_hv* progress) {
    LineFunction fn(data, *net, nodesToLearn, D);
    fn.initializeBetaTables();
    lastSearchBest = SearchAndKeepBest(fn, progress);
    lastSearchTrial = fn.lastTrialValue;
    evaluations += fn.evaluations;
}

double SearchAndKeepBest(LineFunction& fn, Userwait_hv* progress) {
    // The search starts with a step of 0.1.  Close to the optimum the gain
    // along the line can be smaller than Brent's tolerance at that scale, so
    // the search stops where it started; it is then tried again with steps
    // ten times smaller, a few times, before the line is given up.
    LineSearch search;
    double step = 0.1;
    for (int tries = 0; tries < 4; ++tries, step /= 10) {
        search.search(fn, 0, step, progress);
        if (fn.bestValue < fn.startValue || search.fmin < fn.startValue) break;
    }
    // The nodes end with the lowest point evaluated, whatever was tried
    // last (bracketing cut short can leave a lower point than Brent's x).
    const bool bracketBetter = fn.bestValue < search.fmin;
    const double best = bracketBetter ? fn.bestPoint : search.xmin;
    fn.lastTrialValue = fn.lastValue;
    if (fn.lastPoint != best) fn.moveAlongDirection(best);
    return bracketBetter ? fn.bestValue : search.fmin;
}

double GradientAscent::learn() {
    ASSERT_hv(data != nullptr);
    ASSERT_hv(numberIterations >= 0);
    // Learning that moves no table changed nothing: the cases' findings
    // entered and retracted leave the stamps of change as they were.
    KeptChangeStamps stamps(caseNodes);
    GradientTables G(nodesToLearn), D(nodesToLearn);
    restartPeriod = G.numberParameters();
    double gg = 0;
    initializeGradient(D, G, &gg);
    // The gradient entered each case as findings; learning starts without them.
    retractCaseFindings_();
    ConvergenceRule rule(numberIterations, tolerance, scoreOf(*data));
    while (rule.goOn()) {
        if (gg == 0) {
            RawPrintf_hv("Gradient is zero.\n");
            break;
        }
        lineSearch(D, nullptr);
        computeDirection(D, G, &gg, rule.steps(), nullptr);
        retractCaseFindings_();
        rule.record(scoreOf(*data));
    }
    return rule.result();
}

int GradientAscent::explore() {
    ASSERT_hv(data != nullptr && testData != nullptr);
    ASSERT_hv(numberIterations >= 0);
    KeptChangeStamps stamps(caseNodes);
    BestScore best;
    GradientTables G(nodesToLearn), D(nodesToLearn);
    restartPeriod = G.numberParameters();
    double gg = 0;
    initializeGradient(D, G, &gg);
    for (int step = 0;; ++step) {
        best.update(step, scoreOf(*testData));
        if (step >= numberIterations || gg == 0) break;
        lineSearch(D, nullptr);
        computeDirection(D, G, &gg, step, nullptr);
    }
    return best.getIterationNumber();
}

// ---- The function along a line ----------------------------------------------------------------

LineFunction::LineFunction(WorkingData* d, Bnet_bn& n, const BndList_bn& nds, ParameterTables& dir)
    : net(&n), nodes(&nds), data(d), direction(&dir), base(new BetaTables(nds)), trial(new BetaTables(nds)) {}

LineFunction::LineFunction(Bnet_bn& n, const BndList_bn& nds)
    : net(&n), nodes(&nds), data(nullptr), direction(nullptr), base(new BetaTables(nds)), trial(new BetaTables(nds)) {}

LineFunction::~LineFunction() = default;

void LineFunction::initializeBetaTables() { base->fillFromCPT(); }

void LineFunction::moveAlongDirection(double t) {
    lastPoint = t;
    if (!direction) return;   // a function of t alone
    trial->fillFromTables(*base);
    trial->add(*direction, 1, t);
    trial->toCPT();
}

double LineFunction::evaluate(double t) {
    moveAlongDirection(t);
    ++evaluations;
    const double f = valueAt_(t);
    noteValue(t, f);
    lastValue = f;
    return f;
}

double LineFunction::valueAt_(double) {
    ASSERT_hv(data != nullptr);
    return CalcMeanNegLogLikeli(*data, *net, nullptr);
}

void LineFunction::noteValue(double t, double f) {
    if (evaluations == 1) startValue = f;
    if (evaluations == 1 || f < bestValue) {
        bestPoint = t;
        bestValue = f;
    }
}

void LineFunction::updateFunction() { base->fillFromTables(*trial); }

// ---- Bracketing -------------------------------------------------------------------------------

double Bracket::checkForZero(double x) {
    if (std::fabs(x) < 1e-20) return x >= 0 ? 1e-20 : -1e-20;
    return x;
}

Bracket::Bracket(LineFunction& f, double a0, double b0) : a(a0), b(b0), fn(&f) { findBracket_(); }

void Bracket::findBracket_() {
    LineFunction& f = *fn;
    fa = f.evaluate(a);
    fb = f.evaluate(b);
    if (fb > fa) {
        std::swap(a, b);
        std::swap(fa, fb);
    }
    c = b + Gold * (b - a);
    fc = f.evaluate(c);
    // Counts one step outward; false once the last allowed one is used.
    auto extend = [this] {
        if (++extensions < MaxExtensions) return true;
        newerr_hv(-2631, "too many iterations in bracket");
        return false;
    };
    while (fc < fb) {
        const double r = (b - a) * (fb - fc);
        const double q = (b - c) * (fb - fa);
        const double den = checkForZero(2 * (q - r));
        const double u = b - ((b - c) * q - (b - a) * r) / den;
        const double ulim = b + GrowLimit * (c - b);
        if ((b - u) * (u - c) > 0) {
            const double fu = f.evaluate(u);
            if (fu < fc) {
                a = b, fa = fb;
                b = u, fb = fu;
                return;
            }
            if (fu > fb) {
                c = u, fc = fu;
                return;
            }
            a = b, fa = fb;
            b = c, fb = fc;
            c = c + Gold * (c - a);
            fc = f.evaluate(c);
            if (!extend()) return;
        } else if ((c - u) * (u - ulim) > 0) {
            const double fu = f.evaluate(u);
            if (fu < fc) {
                const double oldc = c;
                a = c, fa = fc;
                b = u, fb = fu;
                c = oldc + Gold * (u - oldc);
                fc = f.evaluate(c);
                if (!extend()) return;
            } else {
                a = b, fa = fb;
                b = c, fb = fc;
                c = u, fc = fu;
                return;
            }
        } else if ((u - ulim) * (ulim - c) > 0) {
            a = b, fa = fb;
            b = c, fb = fc;
            c = ulim;
            fc = f.evaluate(c);
            if (!extend()) return;
        } else {
            a = b, fa = fb;
            b = c, fb = fc;
            c = c + Gold * (c - a);
            fc = f.evaluate(c);
            if (!extend()) return;
        }
    }
}

// ---- Brent's method ---------------------------------------------------------------------------

void LineSearch::search(LineFunction& fn, double a0, double b0, Userwait_hv*) {
    Bracket bracket(fn, a0, b0);
    findByBrentsMethod(fn, bracket);
}

void LineSearch::initialize(Bracket& br) {
    a = br.a < br.c ? br.a : br.c;
    b = br.a < br.c ? br.c : br.a;
    x = br.b, fx = br.fb;
    d = e = b - a;
    if (br.fc > br.fa) {
        w = br.a, fw = br.fa;
        v = br.c, fv = br.fc;
    } else {
        w = br.c, fw = br.fc;
        v = br.a, fv = br.fa;
    }
}

void LineSearch::findByBrentsMethod(LineFunction& fn, Bracket& bracket) {
    initialize(bracket);
    bool converged = false;
    for (steps = 0; steps < MaxBrentSteps; ++steps) {
        const double step = findStepSize();
        if (step == 0) {
            converged = true;
            break;
        }
        takeStep(step, fn);
    }
    xmin = x;
    fmin = fx;
    // The search keeps the best point found, and learning goes on from it:
    // a warning, since a call that goes on to change the net succeeds.
    if (!converged) newwarn_hv(-2630, "too many iterations in Brent's method");
}

double LineSearch::findStepSize() {
    if (fx * 1e-4 >= fw - fx) return 0;
    const double tol1 = std::fabs(x) * 1e-4 + 1e-10;
    const double xm = (a + b) / 2;
    double step;
    if (std::fabs(e) > tol1) {
        const double r = (x - w) * (fx - fv);
        double q = (x - v) * (fx - fw);
        double p = (x - v) * q - (x - w) * r;
        q = 2 * (q - r);
        if (q > 0) p = -p;
        q = std::fabs(q);
        if (std::fabs(p) >= std::fabs(0.5 * q * e) || p <= q * (a - x) || p >= q * (b - x)) {
            step = ShortGolden * (x >= xm ? a - x : b - x);
        } else {
            // The step before this one becomes e.
            e = d;
            step = p / q;
            const double u = x + step;
            if (u - a < 2 * tol1)
                step += tol1;
            else if (b - u < 2 * tol1)
                step -= tol1;
        }
    } else {
        e = x >= xm ? a - x : b - x;
        step = ShortGolden * e;
    }
    if (step >= 0 && step < tol1)
        step = tol1;
    else if (step < 0 && step > -tol1)
        step = -tol1;
    d = step;
    return step;
}

void LineSearch::takeStep(double step, LineFunction& fn) {
    const double u = x + step;
    const double fu = fn.evaluate(u);
    if (fu <= fx) {
        if (u >= x)
            a = x;
        else
            b = x;
        v = w, fv = fw;
        w = x, fw = fx;
        x = u, fx = fu;
    } else {
        if (u < x)
            a = u;
        else
            b = u;
        if (fu <= fw) {
            v = w, fv = fw;
            w = u, fw = fu;
        } else if (fu <= fv) {
            v = u, fv = fu;
        }
    }
}
