// Tables built from equations, 10^6 cells each, against the same arithmetic
// written out in C++ (the same row walk, in doubles) in the same run:
// (a) a state function table of x (a, b, c, d, e, f) = (a + 2 * b + c * d -
// e + f) %% 10 over six 10-state parents; (b) a CPT of
// p (x | m, s) = NormalDist (x, m, s), x of 20 intervals, m of 250 and s of
// 200 levels, by integral (1 sample per cell); (c) a real function table of
// x (a, b, c, d, e, f) = a * 0.5 + sqrt (b + c) * d - e / (f + 1) over six
// 10-state parents; (d) a CPT of p (x | c, a) = exp (-(x - c / 10 - a / 100) ^ 2),
// x of 10 states, c continuous of 100 intervals (sampled 10 times per cell)
// and a of 100 states: 10^6 evaluations, counted as cells.  The counter
// ns_per_cell is the time per cell.  (a) is
// also set against what a host writes without equations (BM_HostMod): the
// table computed in a C loop in ints and set with one SetNodeTable_bn call;
// EqnTableMod / HostMod is the ratio a user sees.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench_library.h"
#include "core/env.h"
#include "core/errors.h"
#include "editing/linkedits.h"
#include "equations/eqntable.h"
#include "jovira.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/relation.h"

namespace {

constexpr double CELLS = 1e6;

void SetCellCounter(benchmark::State& state) {
    state.counters["ns_per_cell"] =
        benchmark::Counter(CELLS * (double)state.iterations() * 1e-9, benchmark::Counter::kIsRate |
                                                                         benchmark::Counter::kInvert);
}

// Gives x six 10-state parents a .. f and the equation "x (a, .., f) = <rhs>".
void SetSixParentEquation(Bnet_bn* net, Bnode_bn* x, const char* rhs) {
    std::string text = "x (";
    const char* names[] = {"a", "b", "c", "d", "e", "f"};
    for (int i = 0; i < 6; ++i) {
        Bnode_bn* p = net->newNode(names[i], 10);
        (void)AddLink_ibn(p, x);
        text += (i ? ", " : "") + std::string(names[i]);
    }
    text += ") = ";
    text += rhs;
    SetNodeEquation_bn(x, text.c_str());
}

// Builds x's table from its equation each round; a failed conversion ends the
// run with its message.  `made` is the table the conversion fills.
template <class Table>
void ConvertEachRound(benchmark::State& state, Bnode_bn* x, const Table& made, int samples = 1) {
    for (auto _ : state) {
        rept_hv* r = EqnToTable(*x, samples, false, true, nullptr);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) {
            state.SkipWithError(r->mesg ? r->mesg : "conversion failed");
            break;
        }
        benchmark::DoNotOptimize(made);
    }
    SetCellCounter(state);
}

// The row walk over six 10-state parents, last fastest: calls cell (row, v)
// with the parents' states as doubles, once a row, 10^6 rows.
template <class Cell>
void WalkSixParents(Cell&& cell) {
    int st[6] = {0, 0, 0, 0, 0, 0};
    double v[6] = {0, 0, 0, 0, 0, 0};
    for (long long row = 0; row < (long long)CELLS; ++row) {
        for (int i = 0; i < 6; ++i) v[i] = st[i];
        cell((size_t)row, v);
        for (int i = 5; i >= 0; --i) {
            if (++st[i] < 10) break;
            st[i] = 0;
        }
    }
}

struct ModNet {
    Bnet_bn* net = nullptr;
    Bnode_bn* x = nullptr;
    ModNet() {
        StartLibrary();
        net = new Bnet_bn("ModBench", CurEnv_hv);
        net->autoupdate = false;
        x = net->newNode("x", 10);
        SetSixParentEquation(net, x, "(a + 2 * b + c * d - e + f) %% 10");
    }
    ~ModNet() { delete net; }
};

ModNet& Mod() {
    static ModNet m;
    return m;
}

void BM_EqnTableMod(benchmark::State& state) {
    ModNet& m = Mod();
    ConvertEachRound(state, m.x, m.x->rel.determin);
}
BENCHMARK(BM_EqnTableMod)->Unit(benchmark::kMillisecond);

// The same walk written out: the parents' states as doubles, last fastest.
void BM_HandMod(benchmark::State& state) {
    std::vector<int> table((size_t)CELLS);
    for (auto _ : state) {
        WalkSixParents([&](size_t row, const double* v) {
            double r = std::fmod(v[0] + 2 * v[1] + v[2] * v[3] - v[4] + v[5], 10.0);
            if (r < 0) r += 10;
            table[row] = (int)r;
        });
        benchmark::DoNotOptimize(table.data());
    }
    SetCellCounter(state);
}
BENCHMARK(BM_HandMod)->Unit(benchmark::kMillisecond);

// What a host writes without equations: the table computed in a C loop over
// the parents' states in ints, set with one SetNodeTable_bn call (the CPT,
// each row one 1), on a node y with the same six parents.
struct ModHost {
    Bnode_bn* y = nullptr;
    std::vector<float> cpt;
    ModHost() {
        ModNet& m = Mod();
        y = m.net->newNode("y", 10);
        for (Bnode_bn* p : m.x->preds) (void)AddLink_ibn(p, y);
        cpt.assign((size_t)CELLS * 10, 0.0f);
    }
};

void BM_HostMod(benchmark::State& state) {
    static ModHost h;
    for (auto _ : state) {
        float* out = h.cpt.data();
        for (int a = 0; a < 10; ++a)
            for (int b = 0; b < 10; ++b)
                for (int c = 0; c < 10; ++c)
                    for (int d = 0; d < 10; ++d)
                        for (int e = 0; e < 10; ++e)
                            for (int f = 0; f < 10; ++f, out += 10) {
                                int r = (a + 2 * b + c * d - e + f) % 10;
                                if (r < 0) r += 10;
                                for (int k = 0; k < 10; ++k) out[k] = 0;
                                out[r] = 1;
                            }
        SetNodeTable_bn(h.y, "cpt", nullptr, 0, h.cpt.data(), (int)h.cpt.size());
        if (!h.y->rel.hasCPT()) {
            state.SkipWithError("SetNodeTable_bn failed");
            break;
        }
        benchmark::DoNotOptimize(h.y->rel.probs);
    }
    SetCellCounter(state);
}
BENCHMARK(BM_HostMod)->Unit(benchmark::kMillisecond);

struct RealNet {
    Bnet_bn* net = nullptr;
    Bnode_bn* x = nullptr;
    RealNet() {
        StartLibrary();
        net = new Bnet_bn("RealBench", CurEnv_hv);
        net->autoupdate = false;
        x = net->newNode("x", 1);
        x->var.discrete = CONTINUOUS_VAR;
        const double th[] = {-1e6, 1e6};
        x->var.setLevels(th, 2);
        SetSixParentEquation(net, x, "a * 0.5 + sqrt (b + c) * d - e / (f + 1)");
    }
    ~RealNet() { delete net; }
};

RealNet& Real() {
    static RealNet r;
    return r;
}

void BM_EqnTableReal(benchmark::State& state) {
    RealNet& n = Real();
    ConvertEachRound(state, n.x, n.x->rel.determinv);
}
BENCHMARK(BM_EqnTableReal)->Unit(benchmark::kMillisecond);

// The same walk written out, each value stored as a float.
void BM_HandReal(benchmark::State& state) {
    std::vector<float> table((size_t)CELLS);
    for (auto _ : state) {
        WalkSixParents([&](size_t row, const double* v) {
            table[row] = (float)(v[0] * 0.5 + std::sqrt(v[1] + v[2]) * v[3] - v[4] / (v[5] + 1));
        });
        benchmark::DoNotOptimize(table.data());
    }
    SetCellCounter(state);
}
BENCHMARK(BM_HandReal)->Unit(benchmark::kMillisecond);

struct NormalNet {
    Bnet_bn* net = nullptr;
    Bnode_bn* x = nullptr;
    std::vector<double> th, ml, sl;
    NormalNet() {
        StartLibrary();
        net = new Bnet_bn("NormalBench", CurEnv_hv);
        net->autoupdate = false;
        for (int i = 0; i <= 20; ++i) th.push_back(-10 + i);
        for (int i = 0; i < 250; ++i) ml.push_back(-5 + 10.0 * i / 249);
        for (int i = 0; i < 200; ++i) sl.push_back(0.5 + 4.0 * i / 199);
        Bnode_bn* m = net->newNode("m", 250);
        m->var.setLevels(ml.data(), 250);
        Bnode_bn* s = net->newNode("s", 200);
        s->var.setLevels(sl.data(), 200);
        x = net->newNode("x", 20);
        x->var.discrete = CONTINUOUS_VAR;
        x->var.setLevels(th.data(), 21);
        (void)AddLink_ibn(m, x);
        (void)AddLink_ibn(s, x);
        SetNodeEquation_bn(x, "p (x | m, s) = NormalDist (x, m, s)");
    }
    ~NormalNet() { delete net; }
};

NormalNet& Normal() {
    static NormalNet n;
    return n;
}

void BM_EqnTableNormal(benchmark::State& state) {
    NormalNet& n = Normal();
    ConvertEachRound(state, n.x, n.x->rel.probs);
}
BENCHMARK(BM_EqnTableNormal)->Unit(benchmark::kMillisecond);

// Each cell the difference of the normal cumulative at its two thresholds.
void BM_HandNormal(benchmark::State& state) {
    NormalNet& n = Normal();
    std::vector<float> table((size_t)CELLS);
    const double r2 = 1 / std::sqrt(2.0);
    for (auto _ : state) {
        size_t at = 0;
        for (int i = 0; i < 250; ++i)
            for (int j = 0; j < 200; ++j) {
                const double m = n.ml[(size_t)i], s = n.sl[(size_t)j];
                for (int k = 0; k < 20; ++k) {
                    const double c1 = 0.5 * std::erfc(-(n.th[(size_t)k] - m) / s * r2);
                    const double c2 = 0.5 * std::erfc(-(n.th[(size_t)k + 1] - m) / s * r2);
                    table[at++] = (float)std::fabs(c2 - c1);
                }
            }
        benchmark::DoNotOptimize(table.data());
    }
    SetCellCounter(state);
}
BENCHMARK(BM_HandNormal)->Unit(benchmark::kMillisecond);

struct SampledNet {
    Bnet_bn* net = nullptr;
    Bnode_bn* x = nullptr;
    std::vector<double> cl;
    SampledNet() {
        StartLibrary();
        net = new Bnet_bn("SampledBench", CurEnv_hv);
        net->autoupdate = false;
        for (int i = 0; i <= 100; ++i) cl.push_back(i);
        Bnode_bn* c = net->newNode("c", 100);
        c->var.discrete = CONTINUOUS_VAR;
        c->var.setLevels(cl.data(), 101);
        Bnode_bn* a = net->newNode("a", 100);
        x = net->newNode("x", 10);
        (void)AddLink_ibn(c, x);
        (void)AddLink_ibn(a, x);
        SetNodeEquation_bn(x, "p (x | c, a) = exp (-(x - c / 10 - a / 100) ^ 2)");
    }
    ~SampledNet() { delete net; }
};

// Rows with a sampled parent: each sample's cells are added to the row.
void BM_EqnTableSampled(benchmark::State& state) {
    static SampledNet n;
    ConvertEachRound(state, n.x, n.x->rel.probs, 10);
}
BENCHMARK(BM_EqnTableSampled)->Unit(benchmark::kMillisecond);

}  // namespace
