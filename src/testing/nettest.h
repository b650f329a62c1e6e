// Net testers: how well a compiled net predicts chosen nodes (the test
// nodes) from the other values of each case of a case file, accumulated per
// test node and weighted by the cases' frequencies.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "cases/casefile.h"
#include "model/bnet.h"

struct rept_hv;
struct Mutex_hv;

inline constexpr uint16_t NETTEST_TAG_bn = 38069;
inline constexpr uint16_t NETTEST_BUILDING_TAG_bn = 38275;
inline constexpr uint16_t NETTEST_DELETED_TAG_bn = 38276;

// ---- Shared tables of bin edges ----------------------------------------------
//
// Each table ascends, starts with two zeros and ends with two ones; n edges
// give n - 1 bins.  Bin 0 holds beliefs of exactly 0, the last bin beliefs
// of exactly 1, and a belief 0 < y < 1 falls in the largest k with
// edge[k] <= y.  The three built tables are made on first use (under
// InitGlobal_mutx) and freed at the library close; readers load them with
// acquire.
inline constexpr int EVEN_BREAKS_NUM = 1003;
inline constexpr int EXTREME_BREAKS_NUM = 1402;
inline constexpr int DISPLAY_BREAKS_NUM = 35;
extern std::atomic<double*> EvenBreaks;      // 0, 0, k/1000 (k = 1..999), 1, 1
extern std::atomic<double*> ExtremeBreaks;   // dense near 0 and 1; entry 900 is 0.5
extern std::atomic<double*> MixedBreaks;     // 0, 0, m*10^p (p = -12..-4), k/1000, 1, 1
extern int MixedBreaksNum;                   // 1084 once built
extern const double DisplayBreaks[DISPLAY_BREAKS_NUM];

// With true builds each of the three tables that is missing (under the
// initialisation mutex); with false frees them.
void InitNetTestBreaks_hv(bool start);
// The three tables, built when missing.
void EnsureNetTestBreaks_hv();

// ---- The tester -----------------------------------------------------------------

// The sums of one test node.  Weights are sums of case frequencies.
struct cumul {
    int numstates = 0;
    std::vector<double> confusion;   // [actual][predicted], numstates^2
    double total = 0;                // weight scored
    double errors = 0;               // weight mispredicted
    std::vector<double> hits;        // [(numstates + 1) x numbins]: belief in the bin, state actual
    std::vector<double> totals;      // [(numstates + 1) x numbins]: belief in the bin
    int numbins = 0;
    const double* edges = nullptr;   // one of the shared tables, not owned
    double logloss = 0, quadloss = 0, spherical = 0;
    double realWeight = 0;
    double absErr = 0, sqErr = 0, maxAbsErr = 0;
    double relErr = 0, maxRelErr = 0;
    double stdErr = 0, maxStdErr = 0;
    double w12 = 0, w23 = 0, w3 = 0;   // weights with standardized error in (1,2], (2,3], above 3

    double& hit(int state, int bin) { return hits[(size_t)state * numbins + bin]; }
    double& tot(int state, int bin) { return totals[(size_t)state * numbins + bin]; }
};

// The number of score arrays of a binary sweep.
inline constexpr int NUM_BINARY_ARRAYS = 14;
// Their order in NetTest_bn::binArrays.
enum BinaryArrayEN { BA_CUTOFF = 0, BA_PP, BA_PN, BA_NP, BA_NN, BA_SENS, BA_SPEC, BA_PPV, BA_NPV, BA_FPR,
                     BA_FNR, BA_FDR, BA_ACC, BA_ERR };

struct NetTest_bn {
    uint16_t tag = NETTEST_BUILDING_TAG_bn;
    BndList_bn nodes;      // the test nodes; index i is the node's test index
    BndList_bn withheld;   // the test nodes, then the unobserved nodes not among them
    AddCaseNewEN statePolicy = REPORT_NEW;
    AddCaseNewEN numberPolicy = QUERY_ADD_NEW;
    bool higherRes = false;
    std::vector<cumul> cums;   // one per test node
    int lastFound = -1;        // the test index FindIndex found last

    // The binary-score cache: the key of the last sweep, the class weights,
    // the arrays (one entry per point) and the single values.
    const Bnode_bn* binNode = nullptr;
    int binState = -1;
    double binGranularity = -1;
    bool binPlot = false;
    double binP = 0, binN = 0, binTotal = 0;
    std::vector<double> binArrays[NUM_BINARY_ARRAYS];
    double gini, areaROC = 0, dips = 0;

    NetTest_bn();
    ~NetTest_bn();
    NetTest_bn(const NetTest_bn&) = delete;
    NetTest_bn& operator=(const NetTest_bn&) = delete;

    // Fills the binary cache for one record: positive state `posState`, a
    // point emitted whenever a count moved by at least `granularity`; with
    // `plot` false, points inside straight runs of the curve are dropped.
    void calcBinaryTestConfusion(const cumul& rec, const Bnode_bn* node, int posState, double granularity, bool plot);
    // The values of the named score over the last sweep (prefix match), or
    // null for a name it does not know.
    const double* getBinaryTestScore(const char* name);
    // The Gini coefficient of the last sweep; `dips` (may be null) gets
    // whether the ROC curve goes below the main diagonal.
    double calcGiniScore(bool* dips);
    // Prints the table of binary scores for the positive state.
    void printBinaryTestScores(const cumul& rec, const Bnode_bn& node, int posState);
    // Prints the text report of one test node (filling the Total rows of
    // its calibration tables).
    void finishProcessing(const Bnode_bn& node, cumul& rec);
    // Empties the sweep, forcing the next one.
    void invalidateBinary() { binArrays[BA_CUTOFF].clear(); }

private:
    const double* rateArray(int which);
};

// Makes a tester, or installs the error and returns null: a decision net
// (-2363), a test node without states (-2843), a constant (-2579), or a
// continuous node that is not a nature node (-3801).  `tests` is not read.
NetTest_bn* StartTestingNet_ibn(const BndList_bn& testNodes, const BndList_bn* unobserved, int tests,
                                const double* edges, int numEdges);
// Destroys a tester; null is ignored.
void EndTestingNet_ibn(NetTest_bn* tester);
// Registers the testers' live set with the frame's checks (start-up).
void RegisterTesterKind_hv();

// Runs every case of the file through the net and adds to the sums.  Null
// (success) when the file was read to its end; NoReq_rept_hv without test
// nodes; -2448 for an uncompiled net; Abort_rept_hv when `progress` asked to
// halt; Fail_rept_hv at a bad row; else the report that ended the run.  The
// findings of the file's nodes are put back as they were on every way out.
// With `announce` the counts of cases read and used are printed at the end.
rept_hv* TestWithCaseFile(NetTest_bn& tester, FileSpec_hv& file, Userwait_hv* progress, bool announce = false);

// The test index of `node`, or -1 with error -5583.
int FindIndex(const Bnode_bn* node, NetTest_bn& tester);
// The mutex of the tester's net (its first test node's), or null.
Mutex_hv* GetMx(const NetTest_bn* tester);

// The bin of belief `y` in the record's table: a closed formula for the
// three built tables, bisection for others; -1 for a belief outside 0..1.
int TestBinOf(float y, const double* edges, int numbins);

// The mutex of the object rule in mode 2 for a net tester: the net of its
// first node (null in other modes, and for a null or wrongly tagged tester).
Mutex_hv* APITesterMutex_hv(const NetTest_bn* tester);
