// Binary test scores: one state of a test node against the rest, swept over
// the cutoffs of its calibration bins (ROC points, rates, Gini and area).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/errors.h"
#include "foundation/numparse.h"
#include "core/memory.h"
#include "foundation/stredit.h"
#include "model/bnode.h"
#include "testing/nettest.h"

// Turns the bin counts of a test node into two-way scores for one state against the others. A
// sweep comes first: it moves a cutoff up through the bins and stores the counts at each kept
// point in parallel arrays. Rates, Gini score and area are worked out from those arrays on
// request, so they describe the sweep that ran last. The printed report runs one sweep for its
// table and another for the area.
void NetTest_bn::calcBinaryTestConfusion(const cumul& r, const Bnode_bn* node, int p, double g, bool plot) {
    if (!binArrays[BA_CUTOFF].empty() && binNode == node && binState == p && binGranularity == g && binPlot == plot)
        return;
    // Must empty the rate arrays too: rateArray takes a matching size as the sign of a filled
    // array, so old rates could pass for new ones.
    for (auto& a : binArrays) a.clear();
    gini = UndefDbl_hv;
    ASSERT_hv(g >= 0);
    const int nb = r.numbins;
    const int n = r.numstates;
    const double* e = r.edges;
    cumul& rc = const_cast<cumul&>(r);
    double P = 0, N = 0;
    for (int s = 0; s < n; ++s)
        for (int j = 0; j < nb; ++j) (s == p ? P : N) += rc.hit(s, j);
    binP = P;
    binN = N;
    binTotal = P + N;
    std::vector<double>& cut = binArrays[BA_CUTOFF];
    std::vector<double>& pp = binArrays[BA_PP];
    std::vector<double>& np = binArrays[BA_NP];
    double tp = P, all = binTotal;
    cut.push_back(e[0]);
    pp.push_back(P);
    np.push_back(N);
    for (int j = 0; j < nb; ++j) {
        // Raising the cutoff past bin j takes its cases off the positive side. With P = 10, N = 20
        // and a first bin of 9 cases, 1 of them in state p, tp becomes 9, all 21 and fp 12.
        tp -= rc.hit(p, j);
        all -= rc.tot(p, j);
        const double fp = all - tp;
        // Drops are measured from the last kept point, so small bins add up until they reach g.
        // The last bin gets a point regardless, which ends the curve at the top edge.
        if (g <= pp.back() - tp || g <= np.back() - fp || j == nb - 1) {
            const size_t k = cut.size();
            // When three points in a row share tp, or share fp, the middle one lies on a straight
            // line and is dropped, from all three arrays to keep them parallel. A plot keeps it.
            if (!plot && k >= 2 &&
                ((tp == pp[k - 1] && tp == pp[k - 2]) || (fp == np[k - 1] && fp == np[k - 2]))) {
                cut.pop_back();
                pp.pop_back();
                np.pop_back();
            }
            cut.push_back(e[j + 1]);
            pp.push_back(tp);
            np.push_back(fp);
        }
    }
    binArrays[BA_PN].resize(cut.size());
    binArrays[BA_NN].resize(cut.size());
    for (size_t k = 0; k < cut.size(); ++k) {
        binArrays[BA_PN][k] = P - pp[k];
        binArrays[BA_NN][k] = N - np[k];
    }
    binNode = node;
    binState = p;
    binGranularity = g;
    binPlot = plot;
}

// One of the nine rate arrays, filled on first request: numerator over
// denominator per point, `empty` where the denominator is 0.
const double* NetTest_bn::rateArray(int which) {
    std::vector<double>& out = binArrays[which];
    const size_t n = binArrays[BA_CUTOFF].size();
    if (out.size() == n && n > 0) return out.data();
    out.assign(n, 0.0);
    for (size_t k = 0; k < n; ++k) {
        const double Pp = binArrays[BA_PP][k], Pn = binArrays[BA_PN][k];
        const double Np = binArrays[BA_NP][k], Nn = binArrays[BA_NN][k];
        double num = 0, den = 0, empty = 0;
        switch (which) {
        case BA_SENS: num = Pp, den = binP, empty = 1; break;
        case BA_SPEC: num = Nn, den = binN, empty = 1; break;
        case BA_PPV: num = Pp, den = Pp + Np, empty = 1; break;
        case BA_NPV: num = Nn, den = Nn + Pn, empty = 1; break;
        case BA_FPR: num = Np, den = binN, empty = 0; break;
        case BA_FNR: num = Pn, den = binP, empty = 0; break;
        case BA_FDR: num = Np, den = Np + Pp, empty = 0; break;
        case BA_ACC: num = Pp + Nn, den = binP + binN, empty = 1; break;
        case BA_ERR: num = Pn + Np, den = binP + binN, empty = 0; break;
        default: ASSERT_hv(false);
        }
        // With no case above the cutoff, Pp and Np are both 0: the predictive value becomes 1 and
        // the false discovery rate 0, so they still add up to 1.
        out[k] = den != 0 ? num / den : empty;
    }
    return out.data();
}

double NetTest_bn::calcGiniScore(bool* dipsOut) {
    const size_t n = binArrays[BA_CUTOFF].size();
    if (dipsOut) *dipsOut = false;
    if (n <= 1) return -1;
    const double* sens = rateArray(BA_SENS);
    const double* specif = rateArray(BA_SPEC);
    double sum = 0;
    // Each term is twice the area of a trapezoid under the ROC curve. Points (specificity,
    // sensitivity) of (0, 1), (0.5, 0.8), (1, 0) give 0.9 + 0.4 = 1.3, hence a Gini score of 0.3
    // and an area of 0.65.
    for (size_t i = 0; i + 1 < n; ++i) sum += (specif[i + 1] - specif[i]) * (sens[i] + sens[i + 1]);
    if (dipsOut)
        for (size_t i = 0; i + 1 < n; ++i)
            if (1 - specif[i] > sens[i] + 1e-4) *dipsOut = true;
    return sum - 1;
}

namespace {

struct ScoreName {
    const char* name;
    int which;   // a BinaryArrayEN, or -1 Gini, -2 area, -3 dips
};

// Names match by prefix and the first match wins, so an entry "hit" placed ahead of "hit_rate"
// would take its requests.
const ScoreName ScoreNames[] = {
    {"Pp", BA_PP}, {"true_positives", BA_PP}, {"Pn", BA_PN}, {"false_negatives", BA_PN},
    {"Np", BA_NP}, {"false_positives", BA_NP}, {"Nn", BA_NN}, {"true_negatives", BA_NN},
    {"sensitivity", BA_SENS}, {"true_positive_rate", BA_SENS},
    {"specificity", BA_SPEC}, {"true_negative_rate", BA_SPEC},
    {"predictive_value", BA_PPV}, {"positive_predictive_value", BA_PPV}, {"precision", BA_PPV},
    {"negative_predictive_value", BA_NPV},
    {"false_positive_rate", BA_FPR}, {"false_negative_rate", BA_FNR}, {"false_discovery_rate", BA_FDR},
    {"accuracy", BA_ACC}, {"error_rate", BA_ERR},
    {"Gini_score", -1}, {"area_under_ROC", -2}, {"ROC_curve_dips", -3},
    {"hits", BA_PP}, {"misses", BA_PN}, {"false_alarms", BA_NP}, {"correct_rejections", BA_NN},
    {"type_I_errors", BA_NP}, {"type_II_errors", BA_PN}, {"hit_rate", BA_SENS}, {"recall", BA_SENS},
    {"miss_rate", BA_FNR}, {"fall_out", BA_FPR}, {"AUROC", -2},
};

}  // namespace

// The result points into cached storage: one value per cutoff, or a single number for Gini score,
// area and dips. A new sweep clears the arrays behind it.
const double* NetTest_bn::getBinaryTestScore(const char* name) {
    if (!name) return nullptr;
    for (const ScoreName& s : ScoreNames) {
        if (std::strncmp(name, s.name, std::strlen(s.name)) != 0) continue;
        if (s.which >= 0) {
            if (s.which <= BA_NN) return binArrays[s.which].data();
            return rateArray(s.which);
        }
        if (gini == UndefDbl_hv) {
            bool d = false;
            gini = calcGiniScore(&d);
            areaROC = (gini + 1) * 0.5;
            dips = d ? 1.0 : 0.0;
        }
        return s.which == -1 ? &gini : s.which == -2 ? &areaROC : &dips;
    }
    return nullptr;
}

void NetTest_bn::printBinaryTestScores(const cumul& r, const Bnode_bn& node, int p) {
    ASSERT_hv(p >= 0);
    // The smallest change that earns a table row: a total of 400 gives 6, raised to 8, and 10000
    // gives 30.
    const double g = higherRes ? 1 : std::max(8.0, 0.3 * std::sqrt(r.total));
    calcBinaryTestConfusion(r, &node, p, g, false);
    char label[64];
    // States without names are shown by their number.
    char** names = node.var.statenames && (void*)node.var.statenames != UNDEF_PTR ? node.var.statenames : nullptr;
    const char* stateName = names ? names[p] : nullptr;
    if (!stateName || !stateName[0]) {
        Snprintf8_hv(label, sizeof label, "%d", p);
        stateName = label;
    }
    Printf_hv("\nQuality of Test for state '%s'%s:\n", stateName, higherRes ? " (higher resolution)" : "");
    Printf_hv("  Cutoff   Sensitivity   Specificity    Predictive   Predict-Neg    Error-Rate\n");
    // These pointers must be used up before the second sweep below, which can clear the arrays
    // behind them.
    const double* sens = rateArray(BA_SENS);
    const double* specif = rateArray(BA_SPEC);
    const double* ppv = rateArray(BA_PPV);
    const double* npv = rateArray(BA_NPV);
    const double* err = rateArray(BA_ERR);
    const std::vector<double>& cut = binArrays[BA_CUTOFF];
    const bool even = r.edges == EvenBreaks.load(std::memory_order_relaxed);
    const bool mixed = r.edges == MixedBreaks.load(std::memory_order_relaxed);
    for (size_t k = 0; k < cut.size(); ++k) {
        char buf[64];
        // Small cutoffs on mixed edges keep their digits: 0.0001 prints as 0.01, where one decimal
        // would show 0.0.
        if (even || (mixed && cut[k] >= 0.001)) Snprintf8_hv(buf, sizeof buf, "%8.1f", cut[k] * 100);
        else Snprintf8_hv(buf, sizeof buf, "%8g", cut[k] * 100);
        std::string out = buf;
        for (const double* col : {sens, specif, ppv, npv, err}) {
            const double pc = col[k] * 100;
            if (pc > 99.9 && pc < 100) Snprintf8_hv(buf, sizeof buf, " %13.7g", pc);
            else Snprintf8_hv(buf, sizeof buf, " %13.2f", pc);
            out += buf;
        }
        RawPrintfCont_hv("%s\n", out.c_str());
    }
    // Granularity 1 follows the curve more closely for the area; with higherRes the key is
    // unchanged and the arrays are reused.
    calcBinaryTestConfusion(r, &node, p, 1, false);
    bool d = false;
    const double gs = calcGiniScore(&d);
    Printf_hv("  Gini coeff = %.4g\n", gs);
    Printf_hv("  Area under ROC = %.4g    %s\n", (1 + gs) * 0.5, d ? "(ROC curve dips below main diagonal)" : "");
}
