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
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/relation.h"
#include "tables/bnmultiarray.h"
#include "tables/linkeffect.h"
#include "tables/pottable.h"
#include "textio/Print.h"

// The node keeps ownership of the table returned. IsVacuousLink, LinkStrength and
// CalcMaxLinkStrength all read t->data through here, so even a question about a link can rewrite
// the stored numbers of the table.
PotTable_bn* ProbTable(Bnode_bn* node) {
    Reln_bn& rel = node->rel;
    if (!rel.hasCPT() || !rel.probs->data) return nullptr;
    if (!rel.probs_norm) rel.normalize_();
    if (rel.probs->factor != 1) rel.probs->make_factor_do_(1);
    return rel.probs;
}

namespace {

inline constexpr int REMOVE_NULL_LINKS_CMND = 8000;

double AbsDiff(double a, double b) { return std::fabs(a - b); }

// Whether `sought` occurs in `text` (either may be UTF-16 behind FF FE; a
// UTF-16 text is searched unit by unit against the 8-bit sought text).
bool Contains(const char* text, const char* sought, bool insens) {
    if (!text || !sought) return false;
    // The second byte is read only when the first is FF, so an empty text is never read past its
    // terminator.
    const bool wide = (unsigned char)text[0] == 0xFF && (unsigned char)text[1] == 0xFE;
    if (!wide) return insens ? FindSubstrInsens_hv(sought, text) != nullptr : std::strstr(text, sought) != nullptr;
    std::vector<char16_t> units;
    for (const char* p = text + 2;; p += 2) {
        char16_t u;
        // Copied bytewise because a char pointer need not be aligned for 16-bit reads. The text
        // ends at the first zero unit, not the first zero byte.
        std::memcpy(&u, p, sizeof u);
        if (u == 0) break;
        units.push_back(u);
    }
    // The terminator goes back in for FindSubstrInsens_hv, and the loop bound below counts on it.
    units.push_back(0);
    if (insens) return FindSubstrInsens_hv(sought, units.data()) != nullptr;
    const size_t n = std::strlen(sought);
    // The size includes the terminator, so a match can end at the last real unit but not beyond:
    // with 5 units (size 6) and a sought text of 2, i runs from 0 to 3. An empty sought text
    // matches at once, as with strstr.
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
        // With a label other than 3, a node listed twice is tested once; with 3 its vacuous links
        // are appended once per listing.
        if (label != 3) {
            if (node->klabel == label) continue;
            node->klabel = label;
        }
        for (int i = 0; i < node->preds.num(); ++i)
            if (IsVacuousLink(node, i)) out.add(LinkRef_bn{node, i});
    }
}

void RemoveVacuousLinks1(const BndList_bn& nodes) {
    // The undo group needs a net, taken from the first listed node that has one; with none the
    // scope gets null pointers.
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
        // The index moves on only past a link that stays, and the parent count is read anew each
        // round. With parents A, B, C and only B vacuous, i goes 0, 1, 1: C is tested in the place
        // B left.
        while (i < node->preds.num()) {
            if (!IsVacuousLink(node, i)) {
                ++i;
                continue;
            }
            // The next parent moves into this position: test it again.
            rept_hv* r = node->removeLinksFrom(node->preds[i]);
            // An error ends the whole operation. Going on would test the same position again,
            // since i has not moved; links already removed stay removed.
            if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) return;
        }
    }
}

double LinkStrength(Bnode_bn* node, int parent) {
    ASSERT_hv(node && 0 <= parent && parent < node->preds.num());
    PotTable_bn* t = ProbTable(node);
    if (!t) return 0;
    double largest = 0;
    // Utility tables hold values rather than probabilities, so odds ratios do not apply and plain
    // differences are compared.
    MaxProbsDiff(t->data, t->nodes, parent, node->kind == UTILITY_NODE ? AbsDiff : crossratio_hv, NegInfinityDbl_hv,
                 InfinityDbl_hv, nullptr, &largest);
    return largest;
}

double CalcMaxLinkStrength(Bnode_bn* node, int parent, int, int* out) {
    // Set before the table is looked for, so the caller gets a defined value even when there is no
    // table.
    if (out) *out = 0;
    ASSERT_hv(node && 0 <= parent && parent < node->preds.num());
    PotTable_bn* t = ProbTable(node);
    // Unlike LinkStrength, which gives 0 here, this keeps a missing table apart from a link of no
    // strength.
    if (!t) return UndefDbl_hv;
    return CalcMaxLinkEffectOnCpt(t->data, t->nodes, parent);
}

bool ShowLinkStrength(const Bnode_bn* node) { return node && node->kind == NATURE_NODE; }

const char* DoesNodeContainString(const Bnode_bn* node, const char* text, bool namesTitlesOnly, int caseMode,
                                  strin_hv& answer) {
    if (!node || !text) return nullptr;
    const bool insens = caseMode != 0;
    if (Contains(node->getName(), text, insens)) return "name";
    if (Contains(node->docn.title, text, insens)) return "title";
    // This also leaves out the state names, not just the comments.
    if (namesTitlesOnly) return nullptr;
    const Varbl_bn& var = node->var;
    const int n = node->getNumStates();
    char buf[BUF_GetOrdinalStr];
    // Searches one array of state texts and reports the first state that matches. The result
    // points into `answer`, so it lasts only while the caller leaves that buffer alone; the other
    // results are literals.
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
