// Noisy-OR and noisy-max equations from arbitrary bytes.  The first byte
// picks: an equation text for a boolean node over three to five parents
// (some under link names), or parameter arrays built from the bytes for a
// node of two to four states.
//   Text: when the node takes the text and it reads as a noisy-OR over its
//   parents, the parameters read are written as a noisy-OR equation and read
//   back, giving the same numbers and the same probabilities; written again
//   the text is the same; the node split into a chain gives the same
//   probabilities again.
//   Parameters: a noisy-max text never passes its buffer; the equation
//   written is taken by the node and, for rows of probabilities, gives the
//   noisy-max formula; a noisy-OR text reads back as its parameters.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "core/errors.h"
#include "editing/linkedits.h"
#include "equations/eqneval.h"
#include "equations/nodecompile.h"
#include "equations/nodeeqn.h"
#include "equations/noisymax.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "foundation/vect.h"
#include "model/bnet.h"
#include "model/bnode.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    fprintf(stderr, "fuzz_noisyeqn: %s\n%s\n", what, detail.c_str());
    abort();
}

bool IsError(const rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

std::string Text(const Bnode_bn* n) { return n->rel.eqntext ? n->rel.eqntext : "<none>"; }

// The node's compiled equation at the parents' states and its own value;
// NaN when it can't be evaluated.
double Eval(Bnet_bn& net, Bnode_bn& node, const std::vector<int>& parents, double self) {
    ProbFunc_hv* pf = node.rel.getEqnCompiled();
    if (!pf || !pf->func || !pf->func->bodyIsTree) return NAN;
    std::vector<double> in(parents.begin(), parents.end());
    in.push_back(self);
    vec_hv<double> scratch;
    const double* args = ReorderArgs_hv(in.data(), node.rel.argorder, (int)in.size(), scratch);
    double r = 0;
    if (rept_hv* e = eval_num_eqn(pf->func->body.tree, net.eqncontext ? net.eqncontext : GlobalEqnContext_hv, args, &r)) {
        if (getenv("FUZZ_NOISY_DEBUG")) fprintf(stderr, "evaluation: %s\n", e->mesg ? e->mesg : "");
        return NAN;
    }
    return r == BadDbl_hv ? NAN : r;
}

bool Close(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) == std::isnan(b);
    return std::fabs(a - b) <= 1e-5 * (1 + std::fabs(a) + std::fabs(b));
}

// Every parent configuration, the first parent slowest.
template <class F>
void ForEachConfig(const Bnode_bn& node, F f) {
    const int n = node.preds.num();
    std::vector<int> st((size_t)n, 0);
    for (;;) {
        f(st);
        int i = n - 1;
        while (i >= 0 && ++st[(size_t)i] >= node.preds[i]->getNumStates()) st[(size_t)i--] = 0;
        if (i < 0) return;
    }
}

// P(node = true) over the chain a decomposition made, summing out each
// new node in turn.
double ChainProb(Bnet_bn& net, Bnode_bn& node, const std::vector<Bnode_bn*>& parents, const std::vector<int>& states) {
    Bnode_bn* inner = nullptr;
    for (Bnode_bn* p : node.preds)
        if (std::find(parents.begin(), parents.end(), p) == parents.end()) inner = p;
    auto stateOf = [&](Bnode_bn* p) { return states[(size_t)(std::find(parents.begin(), parents.end(), p) - parents.begin())]; };
    std::vector<int> in;
    if (!inner) {
        for (Bnode_bn* p : node.preds) in.push_back(stateOf(p));
        return Eval(net, node, in, 1);
    }
    const double pm = ChainProb(net, *inner, parents, states);
    double total = 0;
    for (int m = 0; m < 2; ++m) {
        in.clear();
        for (Bnode_bn* p : node.preds) in.push_back(p == inner ? m : stateOf(p));
        total += (m ? pm : 1 - pm) * Eval(net, node, in, 1);
    }
    return total;
}

void TextCase(Enviro_hv* env, const uint8_t* data, size_t size) {
    std::unique_ptr<Bnet_bn> net(new Bnet_bn("fuzz", env));
    const int np = 3 + data[0] % 3;
    std::vector<Bnode_bn*> parents;
    const char* names[] = {"A", "B", "C", "D", "E"};
    for (int i = 0; i < np; ++i) parents.push_back(net->newNode(names[i], 2));
    Bnode_bn* x = net->newNode("X", 2);
    x->var.statenames = new char*[2]{NewStrCopy_hv("false"), NewStrCopy_hv("true")};
    for (Bnode_bn* p : parents)
        if (IsError(AddLink_ibn(p, x))) return;
    if (data[0] & 8) x->setLinkName(1, NewStrCopy_hv("second"), 0, NO_CHECK);
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (text.find('\0') != std::string::npos) return;
    char* owned = NewStrCopy_hv(text.c_str());
    if (IsError(x->setEquation(owned, nullptr, 0, REGULAR_CHECK))) {
        delete[] owned;   // a refused text stays with the caller
        return;
    }
    std::vector<double> byVar((size_t)np + 1, 0);
    std::vector<unsigned char> marks((size_t)np + 1, 0);
    if (!GetNoisyOrParams(*x, byVar.data(), marks.data())) return;
    for (unsigned char m : marks)
        if (m & 6) return;   // negated or repeated triggers: no plain parameters
    std::vector<double> q((size_t)np + 1, 0);
    q[0] = byVar[0];
    for (int k = 0; k < np; ++k) {
        const int arg = x->rel.argorder ? x->rel.argorder[k] : k;
        q[(size_t)k + 1] = arg > 0 && arg <= np ? byVar[(size_t)arg] : 0;
    }
    for (double v : q)
        if (!std::isfinite(v) || v < 0 || v > 1) return;   // not probabilities: nothing to compare
    std::vector<std::vector<int>> configs;
    std::vector<double> original;
    ForEachConfig(*x, [&](const std::vector<int>& st) {
        configs.push_back(st);
        original.push_back(Eval(*net, *x, st, 1));
    });
    // Written out and read back.
    rept_hv* r = x->makeIntoNoisyOr(q.data());
    if (IsError(r)) Fail("the parameters read were not taken back", text + "\n" + (r->mesg ? r->mesg : ""));
    const std::string written = Text(x);
    std::vector<double> back((size_t)np + 1, -1);
    if (!GetNoisyOrParams(*x, back.data())) Fail("a written noisy-OR does not read back", written);
    for (size_t i = 0; i < back.size(); ++i)
        if (back[i] != q[i]) Fail("a parameter changed when read back", written);
    for (size_t c = 0; c < configs.size(); ++c)
        if (!Close(Eval(*net, *x, configs[c], 1), original[c])) Fail("the written noisy-OR gives other probabilities", text + "\n" + written);
    if (IsError(x->makeIntoNoisyOr(back.data()))) Fail("the read-back parameters were refused", written);
    if (Text(x) != written) Fail("writing again changed the text", written + "\n" + Text(x));
    // Split into a chain: the same probabilities.
    r = DecomposeEqn(*x);
    if (IsError(r)) Fail("a noisy-OR node was not split", written + "\n" + (r->mesg ? r->mesg : ""));
    for (size_t c = 0; c < configs.size(); ++c)
        if (!Close(ChainProb(*net, *x, parents, configs[c]), original[c])) Fail("the chain gives other probabilities", written);
}

void ParamsCase(Enviro_hv* env, const uint8_t* data, size_t size) {
    std::unique_ptr<Bnet_bn> net(new Bnet_bn("fuzz", env));
    size_t pos = 1;
    auto next = [&]() -> uint8_t { return pos < size ? data[pos++] : 0; };
    const int S = 2 + next() % 3;
    const int np = next() % 4;
    Bnode_bn* x = net->newNode("X", S);
    for (int i = 0; i < np; ++i) {
        char name[8];
        snprintf(name, sizeof name, "P%d", i);
        Bnode_bn* p = net->newNode(name, 1 + next() % 4);
        if (next() & 1) p->var.statenames = nullptr;
        else {
            p->var.statenames = new char*[(size_t)p->getNumStates()];
            for (int s = 0; s < p->getNumStates(); ++s) {
                char sn[8];
                snprintf(sn, sizeof sn, "s%d", s);
                p->var.statenames[s] = NewStrCopy_hv(sn);
            }
        }
        if (IsError(AddLink_ibn(p, x))) return;
    }
    const long long n = NumCIParams(*x);
    std::vector<double> params((size_t)n);
    // Values from the bytes: mostly fractions, sometimes a wide or odd one.
    const double odd[] = {1, 0, 1e-300, 123456789.0, -0.25, 0.1, 1.0 / 3};
    for (long long i = 0; i < n; ++i) {
        const uint8_t b = next();
        params[(size_t)i] = b >= 249 ? odd[b - 249] : b / 248.0;
    }
    const bool condense = data[0] & 2;
    // Rows made to sum to 1, when asked.
    bool normalised = false;
    if (data[0] & 4) {
        normalised = true;
        for (long long row = 0; row < n / S; ++row) {
            double sum = 0;
            for (int k = 0; k < S; ++k) {
                double& v = params[(size_t)(row * S + k)];
                if (v < 0 || v > 1) v = 0.5;
                sum += v;
            }
            for (int k = 0; k < S; ++k) {
                double& v = params[(size_t)(row * S + k)];
                v = sum > 0 ? v / sum : (k == 0 ? 1 : 0);
            }
        }
    }
    // The text never passes its buffer, whatever the buffer's size.
    const long long max = MaxSizeNoisyMaxEqn(*x);
    std::vector<char> full((size_t)max + 1);
    if (IsError(MakeNoisyMaxEqn(*x, params.data(), full.data(), max + 1, true, condense)))
        Fail("the noisy-max text is larger than its size", "");
    const long long len = (long long)std::strlen(full.data());
    const long long small = len * (next() % 8) / 8;
    std::vector<char> buf((size_t)small + 4, '#');
    rept_hv* r = MakeNoisyMaxEqn(*x, params.data(), buf.data(), small, true, condense);
    if (!IsError(r) || (small > 0 && buf[0] != 0)) Fail("a noisy-max text was cut to its buffer", full.data());
    for (size_t k = (size_t)small; k < buf.size(); ++k)
        if (buf[k] != '#') Fail("a noisy-max text passed its buffer", full.data());
    ClearErrors_ihv(*env, XXX_ERR, false);
    r = x->makeIntoNoisyMax(params.data(), condense);
    if (IsError(r)) {
        // Only rows that are not distributions may be refused.
        if (!normalised) return;
        Fail("a noisy-max equation was refused", std::string(full.data()) + "\n" + (r->mesg ? r->mesg : ""));
    }
    if (Text(x) != full.data()) Fail("the node's equation is not the text written", Text(x));
    // Rows of probabilities: the noisy-max formula.
    if (normalised) {
        ForEachConfig(*x, [&](const std::vector<int>& st) {
            std::vector<const double*> active = {params.data()};
            long long offset = S;
            for (int i = 0; i < np; ++i) {
                active.push_back(params.data() + offset + (long long)st[(size_t)i] * S);
                offset += (long long)x->preds[i]->getNumStates() * S;
            }
            double prev = 0;
            for (int k = 0; k < S; ++k) {
                double cum = 1;
                for (const double* row : active) {
                    double c = 0;
                    for (int j = 0; j <= k; ++j) c += row[j];
                    cum *= c;
                }
                const double p = Eval(*net, *x, st, k);
                if (!(std::fabs(p - (cum - prev)) <= 1e-9)) {
                    std::string where;
                    for (int v : st) where += std::to_string(v) + " ";
                    char buf[120];
                    snprintf(buf, sizeof buf, "state %d: %.9g, formula %.9g\n", k, p, cum - prev);
                    Fail("the noisy-max equation does not give the formula", "parents " + where + buf + Text(x));
                }
                prev = cum;
            }
        });
    }
    // Noisy-OR over the same parents (booleans or not), read back.
    std::vector<double> q((size_t)np + 1);
    for (int i = 0; i <= np; ++i) q[(size_t)i] = params[(size_t)i % params.size()];
    if (S == 2) {
        r = x->makeIntoNoisyOr(q.data());
        if (IsError(r)) return;
        std::vector<double> back((size_t)np + 1, -1);
        if (!GetNoisyOrParams(*x, back.data())) Fail("a written noisy-OR does not read back", Text(x));
        for (int i = 0; i <= np; ++i)
            if (back[(size_t)i] != q[(size_t)i]) Fail("a noisy-OR parameter changed when read back", Text(x));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_noisyeqn");
    if (!env || size < 1 || size > 4096) return 0;
    try {
        if (data[0] & 1) TextCase(env, data, size);
        else ParamsCase(env, data, size);
    } catch (rept_hv*) {
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}
