// Learning CPTs by conjugate-gradient ascent of the log-likelihood over
// log-space parameters (each CPT row the normalised exponential of a row of
// free parameters, so every point searched is a valid CPT), with a line
// search along each direction: bracketing by golden-ratio steps and
// parabolic extrapolation, then Brent's method.
#pragma once
#include <memory>

#include "learning/em.h"

class BetaTables;
class GradientTables;
class ParameterTables;

class GradientAscent : public LearningAlgo {
public:
    int restartPeriod = 0;   // the direction is the plain gradient every this many steps
    int evaluations = 0;     // points the line searches evaluated, over the learner's life
    double lastSearchBest = 0;    // the lowest score the last line search found (the nodes hold its point)
    double lastSearchTrial = 0;   // the score of the last point it tried

    GradientAscent(const BndList_bn& nodesToLearn, const BndList_bn& caseNodes);
    ~GradientAscent() override;
    double learn() override;
    int explore() override;

    // G = the gradient of the log-likelihood over the data, each row scaled
    // to length 1.  The findings of the last case stay entered.
    void computeGradient(GradientTables& G);
    // G = the gradient, D = G, *gg = G · G.
    void initializeGradient(GradientTables& D, GradientTables& G, double* gg);
    // A new gradient and the Polak-Ribière direction (the plain gradient on
    // restarts and when the factor is negative).
    void computeDirection(GradientTables& D, GradientTables& G, double* gg, int step, Userwait_hv* progress);
    // Moves the CPTs along D to the lowest score the search finds.
    void lineSearch(GradientTables& D, Userwait_hv* progress);

private:
    std::unique_ptr<GradientTables> old_;   // the previous gradient, kept between steps
};

// The score along a direction: the mean negative log-likelihood of the data
// after moving the log-space parameters of the nodes by t along it.
class LineFunction {
public:
    Bnet_bn* net;
    const BndList_bn* nodes;
    WorkingData* data;              // not owned
    ParameterTables* direction;     // not owned
    std::unique_ptr<BetaTables> base;    // the parameters at t = 0
    std::unique_ptr<BetaTables> trial;   // the parameters of the last point moved to
    double lastPoint = 0;           // t of the last move
    int evaluations = 0;
    double bestPoint = 0;           // the lowest point evaluated and its value
    double bestValue = 0;
    double lastValue = 0;           // the value of the last point evaluated
    double lastTrialValue = 0;      // the value of the last point a search evaluated
    double startValue = 0;          // the value of the first point evaluated (t = 0 in a search)

    LineFunction(WorkingData* data, Bnet_bn& net, const BndList_bn& nodes, ParameterTables& direction);
    LineFunction(Bnet_bn& net, const BndList_bn& nodes);
    virtual ~LineFunction();
    LineFunction(const LineFunction&) = delete;
    LineFunction& operator=(const LineFunction&) = delete;

    void setDirectionTables(ParameterTables* d) { direction = d; }
    void setData(WorkingData* d) { data = d; }
    // base = ln of the nodes' current CPTs.
    void initializeBetaTables();
    // trial = base + t × direction, installed as the nodes' CPTs (without a
    // direction, only t is noted).
    void moveAlongDirection(double t);
    // The score at t (the nodes keep the CPTs of t).
    double evaluate(double t);
    // Keeps the lowest point evaluated.
    void noteValue(double t, double f);
    // base = trial.
    void updateFunction();

protected:
    // The value once the nodes hold the CPTs of t: the data's score.
    virtual double valueAt_(double t);
};

// Three points along a line with the middle one lowest.
class Bracket {
public:
    double a = 0, b = 0, c = 0;
    double fa = 0, fb = 0, fc = 0;
    LineFunction* fn;
    int extensions = 0;   // steps outward taken

    // Evaluates f at a and b and steps downhill until the values rise
    // again; after 100 steps outward it raises -2631 and stops where it is.
    Bracket(LineFunction& fn, double a, double b);
    // A magnitude below 1e-20 becomes ±1e-20 (keeping the sign; 0 counts as
    // positive).
    static double checkForZero(double x);
    void print() const {}

private:
    void findBracket_();
};

// Searches along the line from 0 and 0.1 (again from 0 and smaller steps,
// down to 1e-4, while nothing better than t = 0 is found) and leaves the
// nodes at the lowest point evaluated (also when the last point tried was
// worse); its value.
double SearchAndKeepBest(LineFunction& fn, Userwait_hv* progress);

// Brent's method inside a bracket.
class LineSearch {
public:
    double a = 0, b = 0;          // the interval, a < b
    double x = 0, w = 0, v = 0;   // the lowest point, the second lowest, the previous w
    double fx = 0, fw = 0, fv = 0;
    double d = 0, e = 0;          // the last step and the one before
    double xmin = 0, fmin = 0;
    int steps = 0;

    // Brackets from a and b, then narrows down with Brent's method.
    void search(LineFunction& fn, double a, double b, Userwait_hv* progress);
    void findByBrentsMethod(LineFunction& fn, Bracket& bracket);
    void initialize(Bracket& bracket);
    // The next step from x; 0 once converged.
    double findStepSize();
    void takeStep(double d, LineFunction& fn);
};
