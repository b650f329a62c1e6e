// Net testers: the bin tables, making and freeing a tester, and the pass
// over a case file that scores each test node.
#include "testing/nettest.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "model/caserecord.h"
#include "core/console.h"
#include "core/errors.h"
#include "core/liveset.h"
#include "core/mutex.h"
#include "core/typed.h"
#include "foundation/arrays.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "model/netnames.h"
#include "inference/beliefs.h"
#include "inference/junctree.h"
#include "inference/queries.h"
#include "model/bnode.h"
#include "textio/inchannel.h"
#include "textio/stream.h"

std::atomic<double*> EvenBreaks{nullptr};
std::atomic<double*> ExtremeBreaks{nullptr};
std::atomic<double*> MixedBreaks{nullptr};
int MixedBreaksNum = 0;

const double DisplayBreaks[DISPLAY_BREAKS_NUM] = {
    0,    0,    1e-5, 2e-5, 5e-5, 1e-4, 2e-4, 5e-4, 0.001, 0.002, 0.005, 0.01,  0.02,  0.05, 0.1, 0.15, 0.2, 0.25,
    0.3,  0.4,  0.5,  0.6,  0.7,  0.75, 0.8,  0.85, 0.9,   0.95,  0.98,  0.99,  0.995, 0.998, 0.999, 1, 1};

namespace {

// 200 * sqrt(ln 2): puts entry 900 of the extreme table at exactly one half.
const double EXTREME_C = 166.51092223153952;

double* BuildEven() {
    double* t = new double[EVEN_BREAKS_NUM];
    t[0] = 0;
    for (int k = 1; k < EVEN_BREAKS_NUM; ++k) t[k] = k == 1 ? 0.0 : k <= 1000 ? (k - 1) / 1000.0 : 1.0;
    return t;
}

double* BuildExtreme() {
    double* t = new double[EXTREME_BREAKS_NUM];
    t[0] = t[1] = 0;
    for (int i = 2; i <= 899; ++i) {
        const double x = (900 - i + EXTREME_C) / 200;
        t[i] = std::exp(-x * x);
    }
    for (int i = 900; i <= 1399; ++i) {
        const double x = (i - 900 + EXTREME_C) / 200;
        t[i] = 1 - std::exp(-x * x);
    }
    t[900] = 0.5;   // 1 - exp(-ln 2), free of its rounding
    t[1400] = t[1401] = 1;
    return t;
}

double* BuildMixed(int& count) {
    std::vector<double> v;
    v.push_back(0);
    v.push_back(0);
    for (int p = -12; p <= -4; ++p) {
        const double scale = std::pow(10.0, p);
        for (int m = 1; m <= 9; ++m) v.push_back(m * scale);
    }
    for (int i = 1; i <= 999; ++i) v.push_back(i / 1000.0);
    v.push_back(1);
    v.push_back(1);
    double* t = new double[v.size()];
    std::copy(v.begin(), v.end(), t);
    count = (int)v.size();
    return t;
}

// Moves a bin found by formula onto the general rule (largest k with
// edge[k] <= y, for 0 < y < 1), so rounding at an edge can't misplace it.
int SettleBin(int b, double y, const double* e, int numEdges) {
    const int hi = numEdges - 3;   // the last bin below the one for exactly 1
    if (b < 1) b = 1;
    if (b > hi) b = hi;
    while (b > 1 && e[b] > y) --b;
    while (b < hi && e[b + 1] <= y) ++b;
    return b;
}

}  // namespace

void InitNetTestBreaks_hv(bool start) {
    MutexLock_hv lock(InitGlobal_mutx);
    if (start) {
        if (!EvenBreaks.load(std::memory_order_acquire)) EvenBreaks.store(BuildEven(), std::memory_order_release);
        if (!ExtremeBreaks.load(std::memory_order_acquire))
            ExtremeBreaks.store(BuildExtreme(), std::memory_order_release);
        if (!MixedBreaks.load(std::memory_order_acquire)) {
            int count = 0;
            double* t = BuildMixed(count);
            MixedBreaksNum = count;
            MixedBreaks.store(t, std::memory_order_release);
        }
    } else {
        delete[] EvenBreaks.exchange(nullptr);
        delete[] ExtremeBreaks.exchange(nullptr);
        delete[] MixedBreaks.exchange(nullptr);
        MixedBreaksNum = 0;
    }
}

void EnsureNetTestBreaks_hv() {
    if (!EvenBreaks.load(std::memory_order_acquire) || !ExtremeBreaks.load(std::memory_order_acquire) ||
        !MixedBreaks.load(std::memory_order_acquire))
        InitNetTestBreaks_hv(true);
}

int TestBinOf(float belief, const double* e, int numbins) {
    const double y = belief;
    if (!(y >= 0 && y <= 1)) return -1;
    const int numEdges = numbins + 1;
    if (e == MixedBreaks.load(std::memory_order_relaxed) && numEdges == MixedBreaksNum) {
        if (y == 0) return 0;
        if (y == 1) return numbins - 1;
        if (y >= 0.001) return SettleBin((MixedBreaksNum - 1002) + (int)std::floor(1000 * y + 1e-10), y, e, numEdges);
        return FindByBisection_hv<double>(y, e, MixedBreaksNum - 1000);
    }
    if (e == EvenBreaks.load(std::memory_order_relaxed) && numEdges == EVEN_BREAKS_NUM) {
        if (y == 0) return 0;
        if (y == 1) return 1001;
        return SettleBin(1 + (int)std::floor(1000 * y + 1e-10), y, e, numEdges);
    }
    if (e == ExtremeBreaks.load(std::memory_order_relaxed) && numEdges == EXTREME_BREAKS_NUM) {
        if (y == 0) return 0;
        if (y == 1) return 1400;
        int b;
        if (y < 0.5) b = std::max(1, 900 - (int)std::ceil(200 * std::sqrt(-std::log(y)) - EXTREME_C - 1e-10));
        else b = std::min(1399, 900 + (int)std::floor(200 * std::sqrt(-std::log(1 - y)) - EXTREME_C + 1e-10));
        return SettleBin(b, y, e, numEdges);
    }
    return FindByBisection_hv<double>(y, e, numbins);
}

// ---- Making and freeing ----------------------------------------------------------

namespace {

// Every tester made, so that a deleted one is refused without reading it.
// Made on first use and never destroyed, like the other kinds' sets.
LiveSet_hv& LiveTesters() {
    static LiveSet_hv* set = new LiveSet_hv;
    return *set;
}

}  // namespace

void RegisterTesterKind_hv() { RegisterHandleKind_hv(NETTEST_TYPE, &LiveTesters(), nullptr, nullptr); }

NetTest_bn::NetTest_bn() : gini(UndefDbl_hv) { LiveTesters().add(this); }

NetTest_bn::~NetTest_bn() {
    LiveTesters().remove(this);
    tag = NETTEST_DELETED_TAG_bn;
}

NetTest_bn* StartTestingNet_ibn(const BndList_bn& testNodes, const BndList_bn* unobserved, int /*tests*/,
                                const double* edges, int numEdges) {
    if (testNodes.num() > 0 && testNodes[0] && testNodes[0]->net && testNodes[0]->net->isDecnNet()) {
        newerr_hv(-2363, "can't test >-net '%s', because it contains decision >-node-s", testNodes[0]->net->name);
        return nullptr;
    }
    for (const Bnode_bn* nd : testNodes) {
        if (!nd) continue;
        if (nd->kind == CONSTANT_NODE) {
            newerr_hv(-2579, "can't make >-node '%s' a test >-node, because it is a constant >-node", nd->getName());
            return nullptr;
        }
        if (nd->getNumStates() <= 0) {
            newerr_hv(-2843,
                      "can't make >-node '%s' a test >-node, because it is for a continuous variable, and has not "
                      "been discretized",
                      nd->getName());
            return nullptr;
        }
        if (!nd->var.isDiscrete() && nd->kind != NATURE_NODE && nd->kind != DISCONNECTED_NODE) {
            newerr_hv(-3801,
                      "can't make >-node '%s' a test >-node, because it is a continuous >-node but not a "
                      ">-nature_node (it is a %s >-node)",
                      nd->getName(), Kind_Strs_bn[std::clamp((int)nd->kind, 0, 6)]);
            return nullptr;
        }
    }
    std::unique_ptr<NetTest_bn> t(new NetTest_bn);
    for (Bnode_bn* nd : testNodes) {
        t->nodes.add(nd);
        t->withheld.add(nd);
    }
    if (unobserved)
        for (Bnode_bn* nd : *unobserved)
            if (nd && t->withheld.indexOf(nd) < 0) t->withheld.add(nd);
    t->cums.resize((size_t)testNodes.num());
    for (int i = 0; i < testNodes.num(); ++i) {
        cumul& c = t->cums[(size_t)i];
        const int n = testNodes[i] ? testNodes[i]->getNumStates() : 0;
        c.numstates = n;
        c.numbins = numEdges - 1;
        c.edges = edges;
        c.confusion.assign((size_t)n * n, 0.0);
        c.hits.assign((size_t)(n + 1) * c.numbins, 0.0);
        c.totals.assign((size_t)(n + 1) * c.numbins, 0.0);
    }
    t->tag = NETTEST_TAG_bn;
    return t.release();
}

void EndTestingNet_ibn(NetTest_bn* tester) { delete tester; }

int FindIndex(const Bnode_bn* node, NetTest_bn& t) {
    if (t.lastFound >= 0 && t.lastFound < t.nodes.num() && t.nodes[t.lastFound] == node) return t.lastFound;
    for (int i = 0; i < t.nodes.num(); ++i)
        if (t.nodes[i] == node) return t.lastFound = i;
    newerr_hv(-5583,
              ">-node '%s' was not one of the >-node-s tested (i.e. not in the test_nodes list passed to "
              ">-NewNetTester_bn)",
              node ? node->getName() : "");
    return -1;
}

Mutex_hv* GetMx(const NetTest_bn* t) {
    if (!t || t->tag != NETTEST_TAG_bn) return nullptr;
    for (const Bnode_bn* nd : t->nodes)
        if (nd) return nd->net && nd->net->tag == BNET_TAG_bn ? nd->net->mutex : nullptr;
    return nullptr;
}

// ---- The pass over a case file ---------------------------------------------------

namespace {

// Whether a sum of weighted scores still holds a number: below the
// library's infinity, which the score getters would take for an infinite
// loss (the sum of weights each near the largest double passes it).
bool Holds(double sum) { return !IsPosInfinity_hv(sum) && !std::isnan(sum); }

// Scores one test node for one case of weight w.  False when a sum of
// weights or of weighted scores would pass the largest number it can hold
// (the record is then spoilt, and the caller puts back the one it kept).
bool ScoreNode(cumul& c, Bnode_bn& nd, const Valu2_bn& value, double w) {
    const int n = c.numstates;
    const int outcome = value.state;
    if (outcome != UNDEF_STATE && !value.isValuU()) {
        ASSERT_hv(0 <= outcome && outcome < nd.getNumStates());
        const float* b = nd.beliefs;
        ASSERT_hv(b);
        const int predicted = MaxArrIndex_hv(b, n);
        c.confusion[(size_t)outcome * n + predicted] += w;
        c.total += w;
        if (predicted != outcome) c.errors += w;
        double s = 0;
        for (int i = 0; i < n; ++i) {
            const float y = std::clamp(b[i], 0.0f, 1.0f);
            const int bin = TestBinOf(y, c.edges, c.numbins);
            ASSERT_hv(0 <= bin && bin < c.numbins);
            c.tot(i, bin) += w;
            if (i == outcome) c.hit(i, bin) += w;
            s += (double)b[i] * b[i];
        }
        const double p = b[outcome];
        if (c.logloss != INFINITY) {
            // A belief of 0 in what happened is an infinite loss; any other
            // belief gives a finite one, whose sum must stay finite.
            c.logloss = p != 0 ? c.logloss - std::log(p) * w : INFINITY;
            if (p != 0 && !Holds(c.logloss)) return false;
        }
        c.quadloss += (1 - 2 * p + s) * w;
        c.spherical += (s > 0 ? p / std::sqrt(s) : 0) * w;
        // Every other weight sum of the record is at most c.total.
        if (!Holds(c.total) || !Holds(c.quadloss) || !Holds(c.spherical)) return false;
    }
    if (!nd.var.isDiscrete() && value.real != UndefDbl_hv && !std::isnan(value.real)) {
        ASSERT_hv(nd.kind == NATURE_NODE || nd.kind == DISCONNECTED_NODE);
        double sd = 0;
        const double e = GetNodeExpectedValue_ibn(nd, &sd, 0, nd.beliefs);
        if (e == UndefDbl_hv) return true;
        const double a = value.real;
        const double d = a - e;
        const double ad = std::fabs(d);
        c.realWeight += w;
        c.absErr += w * ad;
        c.sqErr += w * d * d;
        c.maxAbsErr = std::max(c.maxAbsErr, ad);
        if (c.relErr != INFINITY) {
            if (a != 0) {
                const double r = std::fabs(d / a);
                c.relErr += w * r;
                c.maxRelErr = std::max(c.maxRelErr, r);
            } else if (d != 0) {
                c.relErr = c.maxRelErr = INFINITY;
            }
        }
        if (sd == 0 || sd == UndefDbl_hv) {
            if (d != 0) {
                c.stdErr = c.maxStdErr = INFINITY;
                c.w3 += w;
            }
        } else {
            const double z = ad / sd;
            if (c.stdErr != INFINITY) c.stdErr += w * z;
            c.maxStdErr = std::max(c.maxStdErr, z);
            if (z > 3) c.w3 += w;
            else if (z > 2) c.w23 += w;
            else if (z > 1) c.w12 += w;
        }
        if (!Holds(c.realWeight) || !Holds(c.absErr) || !Holds(c.sqErr) ||
            (c.relErr != INFINITY && !Holds(c.relErr)) || (c.stdErr != INFINITY && !Holds(c.stdErr)))
            return false;
    }
    return true;
}

// Whether a report ends the run (errors, halts), as opposed to notes.
bool Ends(rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

}  // namespace

rept_hv* TestWithCaseFile(NetTest_bn& t, FileSpec_hv& file, Userwait_hv* progress, bool announce) {
    t.invalidateBinary();
    if (t.nodes.num() == 0) return NoReq_rept_hv;
    Bnode_bn* first = nullptr;
    for (Bnode_bn* nd : t.nodes)
        if (nd) {
            first = nd;
            break;
        }
    if (!first || !first->net) return NoReq_rept_hv;
    Bnet_bn& net = *first->net;
    if (net.junc_step <= 0)
        return newerr_hv(-2448, "can't test >-net '%s', because it hasn't been recently compiled", net.name);

    const bool wasOpen = file.isOpen();
    const bool autoWasOn = net.autoupdate;
    if (autoWasOn) (void)net.setAutoUpdateLocal(false);

    BndList_bn columns;     // the case file's columns (null for no node)
    BndList_bn fileNodes;   // its nodes that take findings: no constants
    std::unique_ptr<icase_bn> saved;   // their findings before the run
    bool restoreFindings = false;
    int numRead = 0, numUsed = 0, numInconsistent = 0;
    rept_hv* result = Okay_rept_hv;
    // The sums as they were: a file whose weights pass what the sums can
    // hold is not scored at all.
    std::vector<cumul> sumsBefore = t.cums;
    bool overflowed = false;
    bool refused = false;   // a row the reader could not take ends the test, and scores nothing
    try {
        InChannel_hv* chan = OpenCaseFileChan(file, false);
        ASSERT_hv(chan);
        int idCol = -1, freqCol = -1;
        char* unmatched = nullptr;
        ReadCaseFileHeading(file, &net, columns, &idCol, &freqCol, DONT_ADD_NEW, &unmatched, nullptr);
        std::unique_ptr<char[]> unmatchedOwner(unmatched);
        if (unmatched && unmatched[0])
            Printf_hv("Case file '%s' referred to these >-node-s not in >-net '%s':\n  %s\n",
                      file.path ? file.path : "", net.name, unmatched);
        bool any = false;
        for (Bnode_bn* nd : columns)
            if (nd) any = true;
        if (!any) ThrowRept(newnotice_hv(-2844, "there is no applicable information in this set of cases for >-net %s",
                                         net.name));

        BndList_bn entered;
        for (Bnode_bn* nd : columns) {
            if (!nd || nd->kind == CONSTANT_NODE) continue;
            if (fileNodes.indexOf(nd) < 0) fileNodes.add(nd);
            if (t.withheld.indexOf(nd) < 0 && entered.indexOf(nd) < 0) entered.add(nd);
        }
        // Findings on the file's nodes give way to the cases' values for the
        // run and are entered again at the end.
        saved.reset(new icase_bn(fileNodes, true));
        for (Bnode_bn* nd : fileNodes)
            if (nd->hasFinding())
                newwarn_hv(-2335,
                           "finding for >-node '%s' (and possibly others) will be removed, because case file will "
                           "supply values for it",
                           nd->getName());
        restoreFindings = true;
        {
            icase_bn none(fileNodes, false);
            none.applyToFindings(&fileNodes, 0, true, nullptr, nullptr);
        }
        if (net.updateHasFinding_())
            newnotice_hv(-2449,
                         "there was at least one finding entered during test >-net %s with cases, which was used in "
                         "conjunction with the cases during testing",
                         net.name);

        // Each test node's column (-1: not in the file).
        std::vector<int> testCol((size_t)t.nodes.num(), -1);
        for (int i = 0; i < t.nodes.num(); ++i) testCol[(size_t)i] = t.nodes[i] ? columns.indexOf(t.nodes[i]) : -1;

        icase_bn cs(columns, false);
        strin_hv line;
        const long long room = 30LL * columns.num();
        line.reserveMore(room > (1 << 20) ? (1 << 20) : (int)room);
        for (;;) {
            const int res = ReadCase(cs, *chan, columns, nullptr, idCol, freqCol, nullptr, t.statePolicy,
                                     t.numberPolicy, line);
            if (res == -13) break;
            if (res == -4) {
                result = Fail_rept_hv;
                break;
            }
            if (res < -1) {
                result = Fail_rept_hv;
                refused = true;
                break;
            }
            ++numRead;
            cs.applyToFindings(&entered, 0, true, nullptr, nullptr);
            rept_hv* r = UpdateBeliefs(&net, -1, false, false);
            bool scored = !Ends(r);
            if (!scored) {
                if (!r->isInCategory(INCONSIS_FINDINGS_COND)) ThrowRept(r);
                // Findings that can't occur together: the case is read, not used.
                if (!r->isGeneric()) r->clear();
                ++numInconsistent;
            }
            if (scored) {
                // A belief that is not a number spoils the case for every node.
                for (int i = 0; i < t.nodes.num() && scored; ++i) {
                    Bnode_bn* nd = t.nodes[i];
                    if (!nd || testCol[(size_t)i] < 0) continue;
                    const float* b = NodeBeliefs(*nd);
                    if (!b) ThrowLastError();
                    for (int s = 0; s < nd->getNumStates(); ++s)
                        if (std::isnan(b[s])) scored = false;
                }
                if (!scored) ++numInconsistent;
            }
            if (scored) {
                const double w = freqCol >= 0 ? cs.freq : 1.0;
                for (int i = 0; i < t.nodes.num(); ++i)
                    if (t.nodes[i] && testCol[(size_t)i] >= 0 &&
                        !ScoreNode(t.cums[(size_t)i], *t.nodes[i], cs.getValue(testCol[(size_t)i]), w)) {
                        overflowed = true;
                        ThrowRept(newerr_hv(-5959,
                                            "a sum of the weighted scores of the cases of file '%s' passes the "
                                            "largest number the tester can hold, for >-node '%s' (their NumCases "
                                            "weights or real values are too large); nothing of the file was scored",
                                            file.path ? file.path : "", t.nodes[i]->getName()));
                    }
                ++numUsed;
            }
            if (progress && UpdateProgressBar(progress, file, -1, numRead, nullptr)) {
                result = Abort_rept_hv;
                break;
            }
        }
    } catch (rept_hv* r) {
        result = r ? r : Fail_rept_hv;
        // A fault thrown while rows were read (a NUL byte, a read error, a
        // net that could not be updated) scores nothing of the file either.
        if (!result->didUserAbort()) refused = true;
    }
    if (overflowed || refused) t.cums = std::move(sumsBefore);

    // Put the net back: the file's nodes get their own findings again, the
    // clique tables are filled afresh and beliefs brought up to date.
    try {
        if (!wasOpen) file.close();
        if (restoreFindings && saved) saved->applyToFindings(&fileNodes, 0, true, nullptr, nullptr);
        (void)net.updateHasFinding_();
        net.invalidateJuncTablesInit();
        net.invalidateBeliefs();
        (void)UpdateBeliefs(&net, -1, false, false);
    } catch (rept_hv* r) {
        if (result == Okay_rept_hv) result = r ? r : Fail_rept_hv;
    }
    if (numInconsistent > 0)
        newwarn_hv(-5953, "%d case%s of the case file not used to test >-net '%s', because %s inconsistent findings",
                   numInconsistent, numInconsistent == 1 ? " was" : "s were", net.name,
                   numInconsistent == 1 ? "it gave" : "they gave");
    if (progress || announce) Printf_hv("Read %d cases, and used %d of them to test net.\n", numRead, numUsed);
    if (autoWasOn) (void)net.setAutoUpdateLocal(true);
    return result;
}
