// The conditioning sampler over a junction tree.
#include "analyses/jtsampler.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "cases/caseset.h"
#include "core/console.h"
#include "core/errors.h"
#include "core/platform.h"
#include "crypto/feistel.h"
#include "foundation/ProbUtils.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "inference/clique.h"
#include "inference/junctree.h"
#include "inference/scene.h"
#include "model/bnet.h"
#include "model/bnode.h"

// Estimates a net's beliefs by summing the results of exact propagation over the joint states of
// up to four nodes, and shows how the sum converges. ApproxUpdateBeliefsNoImpossCheck builds a
// JuncSampler, whose run makes two passes. The first leaves the finished mixture in the nodes'
// belief arrays, from where run copies it into exact; the second repeats the work from zeroed sums
// with a ProbabAccuracySummary in place, which compares the partial mixture with that copy. The
// belief arrays serve both as the output of propagation and as the place where the mixture is
// shown, so the sums themselves are kept in accum.
const char* JuncSamplerKey_setting = "jtree-sampler";

// ---- Accuracy summary ----

ProbabAccuracySummary::ProbabAccuracySummary() { reset(); }

void ProbabAccuracySummary::reset() {
    count = 0;
    klMax = klSum = deltaMax = deltaSum = ratioSum = 0;
    // Infinity lets the first comparison set the minimum, whatever its ratio.
    ratioMin = InfinityDbl_hv;
}

// For exact {0.5, 0.5} and approx {0.25, 0.75} the delta is (0.25 + 0.25) / 2 = 0.25, the ratios
// are 0.5 and 0.667 with a mean of 0.583, and the divergence is 0.5 * log2(2) + 0.5 * log2(0.667),
// about 0.21 bits.
void ProbabAccuracySummary::testProbabDist(const float* exact, const float* approx, int n) {
    ++count;
    if (n <= 0) return;
    float delta = 0, largest = 0, ratioTotal = 0, leastRatio = 1;
    double kl = 0;
    bool infinite = false;
    for (int s = 0; s < n; ++s) {
        const float e = exact[s], a = approx[s];
        const float diff = std::fabs(a - e);
        // Equality is tested first so that two zeros give a ratio of 1 instead of dividing zero by
        // zero.
        const float ratio = a == e ? 1.0f : (a < e ? a / e : e / a);
        delta += diff;
        if (diff > largest) largest = diff;
        ratioTotal += ratio;
        if (ratio < leastRatio) leastRatio = ratio;
        // A state that is impossible in the exact distribution adds nothing; one that only the
        // approximation rules out makes the divergence infinite.
        if (e != 0) {
            if (a == 0) infinite = true;
            else kl += (double)e * std::log2((double)e / (double)a);
        }
    }
    if (infinite) kl = InfinityDbl_hv;
    // Once infinite, the sum stays at the marker value, which printResults tests for by equality.
    klSum = (klSum == InfinityDbl_hv || infinite) ? InfinityDbl_hv : klSum + kl;
    if (kl > klMax) klMax = kl;
    deltaSum += delta / 2;
    if (largest > deltaMax) deltaMax = largest;
    ratioSum += ratioTotal / (float)n;
    if (leastRatio < ratioMin) ratioMin = leastRatio;
}

void ProbabAccuracySummary::printResults(strin_hv& text) const {
    const double n = count > 0 ? count : 1;
    text.printf("KL avg = %g    KL max = %g    delta avg = %g    delta max = %g    ratio avg = %g    ratio min = %g",
                 klSum == InfinityDbl_hv ? HUGE_VAL : klSum / n, klMax == InfinityDbl_hv ? HUGE_VAL : klMax,
                 deltaSum / n, deltaMax, ratioSum / n, ratioMin == InfinityDbl_hv ? HUGE_VAL : ratioMin);
}

// ---- The sampler ----

namespace {

// The two shared reports are ruled out by address before the severity is read, and null counts as
// success.
bool IsError(const rept_hv* r) { return r && r != Okay_rept_hv && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

bool HasNoFinding(const Bnode_bn& nd) { return !nd.hasFinding(); }

// The rows of accum and exact run parallel to nodes and keep the sizes given by the constructor,
// so the node list and state counts must not change during a run.
class JuncSampler {
public:
    Bnet_bn* net;
    BndList_bn nodes;
    int numNodes;
    int iterSpace = 0;
    int sampleSpace = 0;
    std::vector<std::vector<double>> accum;
    std::vector<std::vector<float>> exact;
    double exactProb = 0;
    // Null during the first pass, when exact is still empty; its presence is what switches the
    // comparisons on.
    std::unique_ptr<ProbabAccuracySummary> summary;

    explicit JuncSampler(Bnet_bn& n) : net(&n) {
        nodes.copy(n.theNodes<7>());
        numNodes = nodes.num();
        accum.resize((size_t)numNodes);
        exact.resize((size_t)numNodes);
        for (int i = 0; i < numNodes; ++i) {
            const int m = nodes[i]->getNumStates();
            accum[(size_t)i].assign((size_t)(m > 0 ? m : 0), 0.0);
        }
    }

    // Writes the normalized sums into the belief arrays but leaves accum unnormalized, since later
    // configurations are still to be added to it with their own weights.
    void outputResults(bool final) {
        // Cleared before each use so that a printed line describes the current mixture alone, not
        // an average over earlier ones.
        if (summary) summary->reset();
        for (int i = 0; i < numNodes; ++i) {
            Bnode_bn* nd = nodes[i];
            const int m = (int)accum[(size_t)i].size();
            if (m <= 0 || !nd->beliefs) continue;
            for (int s = 0; s < m; ++s) nd->beliefs[s] = ToFloatClip_hv(accum[(size_t)i][(size_t)s]);
            NormalizeBelvecCheck_hv(nd->beliefs, m, nullptr);
            if (final) SetNodeBeliefsValid_(*nd);
            if (summary) summary->testProbabDist(exact[(size_t)i].data(), nd->beliefs, m);
        }
    }

    rept_hv* run();

private:
    rept_hv* pass();
    // The largest clique under the current findings, and its size.
    Clique_bn* largestClique(double& size) const { return FindLargestClique(net->junctree, &size); }
    double sizeOfCliquesHolding(const Bnode_bn* nd) const {
        double total = 0;
        for (Clique_bn* c : net->junctree)
            if (c->indexOf(const_cast<Bnode_bn*>(nd)) >= 0) total += CliqueSizeUnderFindings(*c, false);
        return total;
    }
};

std::string NamesOf(const BndList_bn& list) {
    std::string out;
    for (int i = 0; i < list.num(); ++i) {
        if (i) out += ", ";
        out += list[i]->getName();
    }
    return out;
}

// Adds to accum without clearing it, so the caller must hand it over zeroed. An early return can
// leave partial sums there.
rept_hv* JuncSampler::pass() {
    Bnet_bn& n = *net;
    // Modes for the run, put back on every way out: ordinary propagation,
    // no automatic updating, undo recording paused (the history kept).
    struct Modes {
        Bnet_bn& net;
        bool mpe, autoupdate, undo;
        // The undo flag records that this constructor did the pausing, so the destructor does not
        // switch recording on for a net that had it off.
        explicit Modes(Bnet_bn& b) : net(b), mpe(b.mpeMode), autoupdate(b.autoupdate), undo(false) {
            if (!b.building && b.recordsUndo()) undo = true, b.undoer.setUndoingXXX(false);
            b.mpeMode = false;
            b.autoupdate = false;
        }
        ~Modes() {
            net.mpeMode = mpe;
            net.autoupdate = autoupdate;
            if (undo) net.undoer.setUndoingXXX(true);
        }
    };
    // These two outlive the inner block because the results are stored after its guards have put
    // the net back.
    double total = 0;
    rept_hv* stop = nullptr;
    {
        RestoreFindingsOnExit findings(n);
        Modes modes(n);
        // Picking needs a junction tree to search, so the net is compiled before the first clique
        // is looked for.
        rept_hv* r = CompileNetCliq(net, false, false, true, true);
        if (IsError(r)) return r;
        // Up to four nodes that cut the largest cliques; each pick is held at
        // state 0 so that the next sees the cliques with it fixed.
        BndList_bn iterNodes, sampleNodes;
        // The first two picks become iter nodes and the later two sample nodes. With two picks or
        // fewer the sample list is empty and its space is 1.
        for (int pick = 0; pick < 4; ++pick) {
            double size = 0;
            Clique_bn* c = largestClique(size);
            if (!c || size < 2) break;
            Bnode_bn* best = nullptr;
            double bestSum = -1;
            for (Bnode_bn* nd : *c) {
                // Earlier picks carry a finding by now, so this test also keeps a node from being
                // picked twice.
                if (!nd || nd->kind != NATURE_NODE || !HasNoFinding(*nd)) continue;
                const double s = sizeOfCliquesHolding(nd);
                // The score is the total size of the cliques that hold the node, not just of this
                // one; on a tie the first node stays.
                if (s > bestSum) best = nd, bestSum = s;
            }
            if (!best) break;
            (pick < 2 ? iterNodes : sampleNodes).add(best);
            best->enterFinding(0, false, 0);
        }
        r = CompileNetCliq(net, false, false, true, true);
        if (IsError(r)) return r;
        strin_hv report;
        PrintJuncTree(net, report, true);
        // The products are formed in double so that a space too large for an int can be detected
        // before it is converted. Nodes of 3 and 4 states give 12; a node without states gives 0
        // and is refused below.
        double sampleSize = 1, iterSize = 1;
        for (Bnode_bn* nd : sampleNodes) sampleSize *= nd->getNumStates() > 0 ? nd->getNumStates() : 0;
        for (Bnode_bn* nd : iterNodes) iterSize *= nd->getNumStates() > 0 ? nd->getNumStates() : 0;
        Printf_hv("%s", report.getCStr());
        Printf_hv("\nSample nodes:  (space = %g) %s\n", sampleSize, NamesOf(sampleNodes).c_str());
        Printf_hv("Iter nodes:    (space = %d) %s\n", (int)(iterSize > INT_MAX ? INT_MAX : iterSize),
                  NamesOf(iterNodes).c_str());
        if (sampleSize > INT_MAX)
            return newerr_hv(-5956,
                             "can't sample the %g configurations of the sample nodes: more than the visiting order can "
                             "hold (%d)",
                             sampleSize, INT_MAX);
        if (sampleSize == 0 || iterSize == 0)
            return newerr_hv(-3852, "Can't update beliefs because there is a continuous node that hasn't been discretized");
        sampleSpace = (int)sampleSize;
        iterSpace = (int)iterSize;
        Scene2_bn sampleScene(sampleNodes), iterScene(iterNodes);
        const int64_t startMs = GetMillisecTicks_fc_hv();
        // A single configuration needs no order (and a permutation takes two
        // values or more).
        std::unique_ptr<CipherFeistel> order;
        if (sampleSpace >= 2) {
            order = std::make_unique<CipherFeistel>(sampleSpace);
            order->setKey((const unsigned char*)JuncSamplerKey_setting, (int)std::strlen(JuncSamplerKey_setting), 10);
        }
        const double configs = (double)iterSpace * sampleSpace;
        for (int k = 0; k < sampleSpace && !stop; ++k) {
            // A permutation yields each configuration number once, so the whole loop covers the
            // full space and only the order differs.
            const int f = order ? (int)order->encrypt(k) : k;
            int rest = f;
            // Reads f as a mixed-radix number whose last node varies fastest. With 3 and 4 states,
            // f = 7 gives 7 % 4 = 3 for the last node and then 1 % 3 = 1 for the first.
            for (int j = sampleNodes.num() - 1; j >= 0; --j) {
                const int m = sampleNodes[j]->getNumStates();
                sampleScene.states[j] = rest % m;
                rest /= m;
            }
            ApplyToFindings(sampleScene, false);
            for (int i = 0; i < iterSpace; ++i) {
                int left = i;
                for (int j = iterNodes.num() - 1; j >= 0; --j) {
                    const int m = iterNodes[j]->getNumStates();
                    iterScene.states[j] = left % m;
                    left /= m;
                }
                ApplyToFindings(iterScene, false);
                double p = 0;
                rept_hv* u = UpdateBeliefsNoImpossCheck(net, 0, false, false);
                if (IsError(u)) {
                    // Findings that contradict this configuration are an ordinary outcome with
                    // probability zero, so the report is cleared and the loop goes on. Another
                    // error ends the inner loop here and the outer one through stop.
                    if (!u->isInCategory(INCONSIS_FINDINGS_COND)) {
                        stop = u;
                        break;
                    }
                    u->clear();
                    p = 0;
                } else {
                    p = n.probFindings;
                }
                for (Bnode_bn* nd : nodes) SetNodeBeliefsInvalid(*nd);
                if (p != 0) {
                    for (int x = 0; x < numNodes; ++x) {
                        const Bnode_bn* nd = nodes[x];
                        std::vector<double>& acc = accum[(size_t)x];
                        if (!nd->beliefs) continue;
                        // Weighting by p makes the later normalization come out right: beliefs of
                        // 0.5 at p = 0.02 and 0.9 at p = 0.06 sum to 0.064, and 0.064 / 0.08 =
                        // 0.8.
                        for (size_t s = 0; s < acc.size(); ++s) acc[s] += p * nd->beliefs[s];
                    }
                    total += p;
                    outputResults(false);
                }
                // Counts finished configurations, so that total / fraction extrapolates to the
                // full space. With 6 iter configurations and 4 sample ones, k = 1 and i = 2 give 9
                // of 24, or 0.375.
                const double done = i + (double)iterSpace * k + 1;
                const double fraction = done / configs;
                Printf_hv("s=%4d   f=%4d   k=%3d   prob= %-10.5g   tot_prob= %-10.5g   ~probevid= %-10.5g   time= %-.3f    "
                          "compute= %-g\n",
                          k, f, i, p, total, total / fraction, (double)(GetMillisecTicks_fc_hv() - startMs) / 1000.0,
                          TotalCliqueSizes(net, true, nullptr, nullptr, nullptr) * done);
                if (summary) {
                    strin_hv line;
                    summary->printResults(line);
                    Printf_hv("%s    ~probevid= %g    probevid_exact= %g\n", line.getCStr(), total / fraction, exactProb);
                    SingleStep_fc_hv();
                }
            }
        }
    }
    // The findings and modes are back; the mixture stays.
    if (stop) return stop;
    // The configurations exclude one another, so their probabilities add up to that of the
    // findings the net held on entry.
    n.probFindings = total;
    outputResults(true);
    return Okay_rept_hv;
}

rept_hv* JuncSampler::run() {
    rept_hv* r = pass();
    if (IsError(r)) return r;
    summary = std::make_unique<ProbabAccuracySummary>();
    for (int i = 0; i < numNodes; ++i) {
        std::vector<double>& acc = accum[(size_t)i];
        // The second pass would otherwise add its sums on top of those of the first.
        std::fill(acc.begin(), acc.end(), 0.0);
        const Bnode_bn* nd = nodes[i];
        exact[(size_t)i].assign(acc.size(), 0.0f);
        if (nd->beliefs) std::memcpy(exact[(size_t)i].data(), nd->beliefs, acc.size() * sizeof(float));
    }
    // Must be saved before the second pass, which stores its own total in the net.
    exactProb = net->probFindings;
    r = pass();
    if (IsError(r)) return r;
    return Okay_rept_hv;
}

}  // namespace

rept_hv* ApproxUpdateBeliefsNoImpossCheck(Bnet_bn* net, bool, bool, bool) {
    ASSERT_hv(net);
    JuncSampler sampler(*net);
    return sampler.run();
}
