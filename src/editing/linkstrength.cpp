// Link strengths and vacuous links (see linkstrength.h).
#include "editing/linkstrength.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "editing/linkedits.h"
#include "editing/undo.h"
#include "foundation/arrays.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "foundation/strsearch.h"
#include "inference/clique.h"
#include "inference/queries.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/relation.h"
#include "tables/bnmultiarray.h"
#include "tables/linkeffect.h"
#include "tables/pottable.h"
#include "textio/Print.h"

namespace {

inline constexpr int REMOVE_NULL_LINKS_CMND = 8000;

// The node's CPT as probabilities with factor 1 (normalised and rescaled in
// place); null without one.
PotTable_bn* ProbTable(Bnode_bn* node) {
    Reln_bn& rel = node->rel;
    if (!rel.hasCPT() || !rel.probs->data) return nullptr;
    if (!rel.probs_norm) rel.normalize_();
    if (rel.probs->factor != 1) rel.probs->make_factor_do_(1);
    return rel.probs;
}

double AbsDiff(double a, double b) { return std::fabs(a - b); }

bool IsUndefReal(double x) { return x == UndefDbl_hv || std::isnan(x); }

// Whether `sought` occurs in `text` (either may be UTF-16 behind FF FE; a
// UTF-16 text is searched unit by unit against the 8-bit sought text).
bool Contains(const char* text, const char* sought, bool insens) {
    if (!text || !sought) return false;
    const bool wide = (unsigned char)text[0] == 0xFF && (unsigned char)text[1] == 0xFE;
    if (!wide) return insens ? FindSubstrInsens_hv(sought, text) != nullptr : std::strstr(text, sought) != nullptr;
    std::vector<char16_t> units;
    for (const char* p = text + 2;; p += 2) {
        char16_t u;
        std::memcpy(&u, p, sizeof u);
        if (u == 0) break;
        units.push_back(u);
    }
    units.push_back(0);
    if (insens) return FindSubstrInsens_hv(sought, units.data()) != nullptr;
    const size_t n = std::strlen(sought);
    for (size_t i = 0; i + n < units.size(); ++i) {
        size_t k = 0;
        while (k < n && units[i + k] == (unsigned char)sought[k]) ++k;
        if (k == n) return true;
    }
    return false;
}

}  // namespace

bool IsVacuousLink(Bnode_bn* node, int parent) {
    ASSERT_hv(node && 0 <= parent && parent < node->preds.num());
    PotTable_bn* t = ProbTable(node);
    return t && IsVacuousLinkOf(t->nodes, parent, t->data, true);
}

void FindVacuousLinks(vec_hv<LinkRef_bn>& out, const BndList_bn& nodes, int64_t label) {
    for (Bnode_bn* node : nodes) {
        if (!node) continue;
        if (label != 3) {
            if (node->klabel == label) continue;
            node->klabel = label;
        }
        for (int i = 0; i < node->preds.num(); ++i)
            if (IsVacuousLink(node, i)) out.add(LinkRef_bn{node, i});
    }
}

void RemoveVacuousLinks1(const BndList_bn& nodes) {
    Bnet_bn* net = nullptr;
    for (Bnode_bn* node : nodes)
        if (node && node->net) {
            net = node->net;
            break;
        }
    UndoGroupScope group(net ? &net->undoer : nullptr, net, REMOVE_NULL_LINKS_CMND);
    for (Bnode_bn* node : nodes) {
        if (!node) continue;
        int i = 0;
        while (i < node->preds.num()) {
            if (!IsVacuousLink(node, i)) {
                ++i;
                continue;
            }
            // The next parent moves into this position: test it again.
            rept_hv* r = node->removeLinksFrom(node->preds[i]);
            if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) return;
        }
    }
}

double LinkStrength(Bnode_bn* node, int parent) {
    ASSERT_hv(node && 0 <= parent && parent < node->preds.num());
    PotTable_bn* t = ProbTable(node);
    if (!t) return 0;
    double largest = 0;
    MaxProbsDiff(t->data, t->nodes, parent, node->kind == UTILITY_NODE ? AbsDiff : crossratio_hv, NegInfinityDbl_hv,
                 InfinityDbl_hv, nullptr, &largest);
    return largest;
}

double CalcMaxLinkStrength(Bnode_bn* node, int parent, int, int* out) {
    if (out) *out = 0;
    ASSERT_hv(node && 0 <= parent && parent < node->preds.num());
    PotTable_bn* t = ProbTable(node);
    if (!t) return UndefDbl_hv;
    return CalcMaxLinkEffectOnCpt(t->data, t->nodes, parent);
}

double CalcMILinkStrength(Bnode_bn* node, int parent, int, int* out) {
    if (out) *out = 0;
    ASSERT_hv(node && 0 <= parent && parent < node->preds.num());
    Reln_bn& rel = node->rel;
    if (!rel.hasCPT() && !rel.determin && !rel.determinv) return UndefDbl_hv;
    if (!rel.hasCPT() && rel.makeProbsFromDetermin_()) return UndefDbl_hv;
    if (!rel.isCPTableComplete()) return UndefDbl_hv;
    Bnet_bn* net = node->net;
    Clique_bn* home = node->homecliq;
    if (!net || net->junc_step < JS_PROPAGATED || !home || !home->prob.data || home->mpeTables) return UndefDbl_hv;
    PotTable_bn* t = ProbTable(node);
    if (!t) return UndefDbl_hv;
    const BndList_bn& pa = node->preds;
    const int k = pa.num(), m = node->getNumStates();
    const int rows = NumProduct(pa);
    if (rows <= 0 || m <= 0) return UndefDbl_hv;
    // Where each clique member lands in the CPT's row index (0: not a parent).
    const int members = home->num();
    std::vector<long long> rowStride((size_t)members, 0);
    {
        long long stride = 1;
        for (int j = k - 1; j >= 0; --j) {
            const int at = home->indexOf(pa[j]);
            if (at < 0) return UndefDbl_hv;
            rowStride[(size_t)at] += stride;
            stride *= pa[j]->getNumStates();
        }
    }
    // P(parents): the home clique's table marginalised onto them.
    std::vector<double> pPa((size_t)rows, 0.0);
    std::vector<int> idx((size_t)members, 0);
    double total = 0;
    for (int e = 0; e < home->prob.size; ++e) {
        long long row = 0;
        int rem = e;
        for (int j = members - 1; j >= 0; --j) {
            const int d = home->dims[(size_t)j];
            idx[(size_t)j] = rem % d;
            rem /= d;
            row += rowStride[(size_t)j] * idx[(size_t)j];
        }
        const double v = home->prob.data[e];
        pPa[(size_t)row] += v;
        total += v;
    }
    if (!(total > 0)) return UndefDbl_hv;
    for (double& v : pPa) v /= total;
    // P(p) and the layout of the CPT around the parent: before, own, after.
    int before = 1, after = 1;
    for (int j = 0; j < parent; ++j) before *= pa[j]->getNumStates();
    const int own = pa[parent]->getNumStates();
    for (int j = parent + 1; j < k; ++j) after *= pa[j]->getNumStates();
    std::vector<double> pP((size_t)own, 0.0);
    for (int b = 0; b < before; ++b)
        for (int s = 0; s < own; ++s)
            for (int a = 0; a < after; ++a) pP[(size_t)s] += pPa[((size_t)b * own + s) * after + a];
    // M(c, rest) = sum over the parent's states of P(c | parents) P(p).
    std::vector<double> M((size_t)before * after * m, 0.0);
    for (int b = 0; b < before; ++b)
        for (int s = 0; s < own; ++s)
            for (int a = 0; a < after; ++a) {
                const float* cond = t->data + (((size_t)b * own + s) * after + a) * m;
                double* mm = M.data() + ((size_t)b * after + a) * m;
                for (int c = 0; c < m; ++c) mm[c] += cond[c] * pP[(size_t)s];
            }
    // Sum over parents of P(parents) sum_c P(c | parents) log2(P(c | parents) / M).
    double mi = 0;
    for (int b = 0; b < before; ++b)
        for (int s = 0; s < own; ++s)
            for (int a = 0; a < after; ++a) {
                const size_t row = ((size_t)b * own + s) * after + a;
                const float* cond = t->data + row * m;
                const double* mm = M.data() + ((size_t)b * after + a) * m;
                double sum = 0;
                for (int c = 0; c < m; ++c)
                    if (cond[c] > 0 && mm[c] > 0) sum += cond[c] * std::log2(cond[c] / mm[c]);
                mi += pPa[row] * sum;
            }
    return mi;
}

double DispLinkStrength(Bnode_bn* node, int parent) {
    const double mi = CalcMILinkStrength(node, parent, 0, nullptr);
    if (IsUndefReal(mi)) return UndefDbl_hv;
    const double h = GetNodeEntropy(*node, 0, nullptr);
    if (IsUndefReal(h) || !(h > 0)) return UndefDbl_hv;
    return mi / h;
}

bool ShowLinkStrength(const Bnode_bn* node) { return node && node->kind == NATURE_NODE; }

const char* DoesNodeContainString(const Bnode_bn* node, const char* text, bool namesTitlesOnly, int caseMode,
                                  strin_hv& answer) {
    if (!node || !text) return nullptr;
    const bool insens = caseMode != 0;
    if (Contains(node->getName(), text, insens)) return "name";
    if (Contains(node->docn.title, text, insens)) return "title";
    if (namesTitlesOnly) return nullptr;
    const Varbl_bn& var = node->var;
    const int n = node->getNumStates();
    char buf[BUF_GetOrdinalStr];
    const auto hit = [&](char** arr, const char* word, bool quoted) -> const char* {
        if (!arr || (void*)arr == UNDEF_PTR) return nullptr;
        for (int i = 0; i < n; ++i)
            if (Contains(arr[i], text, insens)) {
                answer.clear();
                answer.add8(GetOrdinalStrNumeric_0_Based_hv(i + 1, buf));
                answer.add8(word);
                if (quoted) answer.addch('"').add(arr[i]).addch('"');
                return answer.getCStr();
            }
        return nullptr;
    };
    if (const char* r = hit(var.statenames, " state-name ", true)) return r;
    if (const char* r = hit(var.statetitles, " state-title ", true)) return r;
    if (const char* r = hit(var.statecomments, " state-comment", false)) return r;
    if (Contains(node->docn.comment, text, insens)) return "comment";
    return nullptr;
}
