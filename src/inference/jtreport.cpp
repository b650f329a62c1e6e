// Sizes of a compiled net's junction tree, the table of its cliques, and
// the exported size and report functions.
#include <cstdio>
#include <atomic>
#include <cstring>
#include <string>

#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/errors.h"
#include "core/memory.h"
#include "foundation/strin.h"
#include "inference/clique.h"
#include "inference/junctree.h"
#include "model/bnet.h"
#include "foundation/stredit.h"

// Multiplies the state counts of the members whose state is still open; a member with a state of 0
// or more is fixed and adds no factor. Members with 3, 4 and 2 states, the second one fixed, give
// 3 * 2 = 6. With every member fixed, or none at all, the result is 1.
double CliqueSizeUnderFindings(const Clique_bn& clique, bool byCalcval) {
    double s = 1;
    for (const Bnode_bn* nd : clique) {
        const int st = byCalcval ? nd->calcval.state : nd->finding.state;
        if (st >= 0) continue;
        s *= nd->getNumStates();
        // The cap keeps the product finite, so callers can still add up several hundred capped
        // sizes before a double overflows.
        if (s > 1.8e305) return 1.8e305;
    }
    return s;
}

// The order of the tests matters: an rex_hv of -5 refuses even the smallest request, and a request
// within the small-block allowance passes without regard to the limit. A larger one must fit on
// top of the memory already in use; reaching the limit exactly still fits.
bool WorkingMemoryFits(double bytes) {
    if (rex_hv == -5) return false;
    if (bytes <= (double)SmallBlockAllowance_hv()) return true;
    const double limit = std::atomic_ref<double>(MaxMemoryLimit).load(std::memory_order_relaxed);
    return (double)MemoryInUse_hv() + bytes <= limit;
}

// Sizes are taken under the entered findings, not calcval. On a tie the earlier clique stays; an
// empty list gives null and a size of 0.
Clique_bn* FindLargestClique(const vect_hv<Clique_bn*>& cliques, double* size) {
    Clique_bn* best = nullptr;
    double most = 0;
    for (Clique_bn* c : cliques) {
        const double s = CliqueSizeUnderFindings(*c, false);
        if (!best || s > most) {
            best = c;
            most = s;
        }
    }
    if (size) *size = most;
    return best;
}

// Returns cliques plus separators; the optional outputs split that sum or weight it. Two cliques
// of 12 and 8 joined by a separator of 4 return 24, with separators 4, sizeTimesNeighbours 12 * 1
// + 8 * 1 = 20 and twiceSeparators 8.
double TotalCliqueSizes(Bnet_bn* net, bool underFindings, double* separators, double* sizeTimesNeighbours,
                        double* twiceSeparators) {
    double cliques = 0, seps = 0, times = 0;
    // Past TABLES_ALLOC_JS the sizes follow calcval; up to that step they follow the entered
    // findings.
    const bool byCalcval = net->junc_step > TABLES_ALLOC_JS;
    for (Clique_bn* c : net->junctree) {
        const double size = underFindings ? CliqueSizeUnderFindings(*c, byCalcval) : c->sizespace;
        cliques += size;
        times += size * (double)c->neighs.size();
        // Both neighbours list the same link, so it is counted only from the clique with the lower
        // number.
        for (size_t i = 0; i < c->neighs.size(); ++i)
            if (c->number < c->neighs[i]->number)
                seps += underFindings ? CliqueSizeUnderFindings(*c->seps[i], byCalcval) : c->seps[i]->sizespace;
    }
    if (separators) *separators = seps;
    if (sizeTimesNeighbours) *sizeTimesNeighbours = times;
    if (twiceSeparators) *twiceSeparators = 2 * seps;
    return cliques + seps;
}

namespace {

// The bound is tested before the cast, so the conversion to an integer can't overflow; from
// 2147483647 up the text has six significant digits.
std::string SizeText(double x) {
    char buf[64];
    if (x < 2147483647.0) Snprintf8_hv(buf, sizeof buf, "%lld", (long long)x);
    else Snprintf8_hv(buf, sizeof buf, "%g", x);
    return buf;
}

std::string Fmt(const char* format, double x) {
    char buf[64];
    Snprintf8_hv(buf, sizeof buf, format, x);
    return buf;
}

}  // namespace

void PrintJuncTree(Bnet_bn* net, strin_hv& text, bool withDynSize) {
    const int nc = net->junctree.num();
    const bool wide = nc >= 100;
    std::string out;
    if (!wide)
        out += withDynSize ? "Clique [Joined To]  Size    DynSize   Member nodes (* means home)\n"
                           : "Clique [Joined To]  Size   Member nodes (* means home)\n";
    else
        out += withDynSize ? "Clique  [Joined To]      Size    DynSize   Member nodes (* means home)\n"
                           : "Clique  [Joined To]      Size   Member nodes (* means home)\n";
    char buf[32];
    for (Clique_bn* c : net->junctree) {
        std::string line;
        Snprintf8_hv(buf, sizeof buf, wide ? "%3d" : "%2d", c->number);
        line += buf;
        line += "  [";
        for (size_t i = 0; i < c->neighs.size(); ++i) {
            if (i) line += ' ';
            line += std::to_string(c->neighs[i]->number);
        }
        line += "]";
        line += ' ';
        const std::string size = SizeText(c->sizespace);
        // The size is right-aligned to end at this column. A long neighbour list pushes it further
        // right instead of being cut.
        const size_t endCol = wide ? 29 : 24;
        while (line.size() + size.size() < endCol) line += ' ';
        line += size;
        if (withDynSize) {
            const std::string dyn = SizeText(CliqueSizeUnderFindings(*c, false));
            line += ' ';
            for (size_t i = dyn.size(); i < 10; ++i) line += ' ';
            line += dyn;
        }
        line += "  (";
        for (int i = 0; i < c->num(); ++i) {
            if (i) line += ", ";
            if ((*c)[i]->homecliq == c) line += '*';
            line += (*c)[i]->getName();
        }
        line += ")\n";
        out += line;
    }
    text.add(out.c_str());
}

// The total already includes the separators, so they are subtracted for the first figure: 24 with
// separators of 4 prints 20, then 24. The size under findings includes them too, hence the
// comparison with the full total.
void PrintJuncTreeSize(Bnet_bn* net, strin_hv& text) {
    double seps = 0;
    const double total = TotalCliqueSizes(net, false, &seps, nullptr, nullptr);
    const double dyn = TotalCliqueSizes(net, true, nullptr, nullptr, nullptr);
    std::string out = "Sum of clique sizes = " + Fmt("%g", total - seps) + "  (with sepsets = " + Fmt("%g", total) + ")\n";
    if (dyn != total) out += "(but under current findings = " + Fmt("%g", dyn) + ")\n";
    text.add(out.c_str());
}

// ---- Exported --------------------------------------------------------------------------------------

JOVIRA_API double SizeCompiledNet_bn(net_bn* net, int method) {
    // Negative results are codes, not sizes: -2 for a net without a junction tree, -1 for a
    // failure or, at check levels below 2, an unknown method.
    return APIFrame_hv<double>("SizeCompiledNet_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, -1.0,
                               [&]() -> double {
        const int level = APICheckLevel_hv();
        // A negative method is no method either: refused, not answered -1 silently.
        if (level > 1 && (method > 1 || method < 0))
            APIArgError_hv(-5609, "argument 'method' is %d, but with this version of >-Jovira it must be 0", method);
        if (level >= 2) APICheckNet_hv(net, level);
        if (net->junc_step < JS_TREE) return -2.0;
        if (method == 0) return TotalCliqueSizes(net, true, nullptr, nullptr, nullptr);
        if (method == 1) {
            double times = 0, twice = 0;
            TotalCliqueSizes(net, true, nullptr, &times, &twice);
            return times + twice;
        }
        return -1.0;
    });
}

// The net owns the returned text: the next call for the same net frees it, so a caller that needs
// it longer must copy it.
JOVIRA_API const char* ReportJunctionTree_bn(net_bn* net) {
    return APIFrame_hv<const char*>("ReportJunctionTree_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, "error",
                                    [&]() -> const char* {
        const int level = APICheckLevel_hv();
        if (level >= 2) APICheckNet_hv(net, level);
        delete[] net->reportText;
        // Cleared at once, so a failure while the new text is built leaves no pointer to freed
        // memory.
        net->reportText = nullptr;
        strin_hv text;
        if (net->junc_step < JS_TREE) {
            char buf[160];
            // The precision bounds the name so that the whole sentence fits in the buffer.
            Snprintf8_hv(buf, sizeof buf, "Net '%.84s' has no junction tree (it is not yet compiled)\n", net->name);
            text.add(buf);
        } else {
            PrintJuncTree(net, text, false);
            PrintJuncTreeSize(net, text);
        }
        net->reportText = text.giveCStr();
        return net->reportText;
    });
}
