// Exact beliefs on every public BIF net (tests/data/nets.tar.xz): each net is read
// here from its plain BIF text (tables in double), built node by node,
// compiled, and propagated under several findings sets of 2 to 8 nodes
// drawn from the net's own distribution by forward sampling.  Its beliefs
// and the probability of the findings are checked against a propagation
// written here, in double, message by message over the library's own
// cliques (which are only taken as sets of nodes and a tree: the tables,
// their layout, the root, the messages and the scaling are this file's
// own); and, where the findings have few ancestors, the probability of the
// findings and the belief furthest from the library's against plain
// variable elimination as well.
// Tolerance: beliefs within 2e-5, log P(findings) within 1e-4 (float
// tables summed in double).  One net per test, so they run side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "inference/infer_fixture.h"
#include "jovira.h"

namespace {

// ---- Plain BIF, read apart from the library ----

struct BifVar {
    std::string name;
    int states = 0;
    std::vector<std::string> stateNames;
    std::vector<int> parents;
    std::vector<double> table;   // parent configurations (first parent slowest) x states
};

class BifTokens {
public:
    explicit BifTokens(const std::string& t) : text(t) {}
    std::string next() {
        skip();
        if (pos >= text.size()) return "";
        const char c = text[pos];
        if (std::strchr("{}()[],;|", c)) return std::string(1, text[pos++]);
        const size_t start = pos;
        while (pos < text.size() && !std::isspace((unsigned char)text[pos]) && !std::strchr("{}()[],;|", text[pos]))
            ++pos;
        return text.substr(start, pos - start);
    }

private:
    const std::string& text;
    size_t pos = 0;
    void skip() {
        for (;;) {
            while (pos < text.size() && std::isspace((unsigned char)text[pos])) ++pos;
            if (text.compare(pos, 2, "//") == 0) {
                while (pos < text.size() && text[pos] != '\n') ++pos;
            } else if (text.compare(pos, 2, "/*") == 0) {
                const size_t end = text.find("*/", pos + 2);
                pos = end == std::string::npos ? text.size() : end + 2;
            } else {
                return;
            }
        }
    }
};

// Numbers up to ';' (commas between them); false on anything else.
bool BifNumbers(BifTokens& tk, std::vector<double>& out) {
    for (std::string t = tk.next(); t != ";"; t = tk.next()) {
        if (t == ",") continue;
        char* end = nullptr;
        const double x = std::strtod(t.c_str(), &end);
        if (t.empty() || *end) return false;
        out.push_back(x);
    }
    return true;
}

// The variables of a plain BIF text (network, variable and probability
// blocks); "" or what is wrong.
std::string ReadBif(const std::string& text, std::vector<BifVar>& vars) {
    BifTokens tk(text);
    std::map<std::string, int> index;
    for (std::string word = tk.next(); !word.empty(); word = tk.next()) {
        if (word == "network") {
            tk.next();
            int depth = 0;
            for (std::string t = tk.next(); !t.empty(); t = tk.next()) {
                depth += t == "{" ? 1 : t == "}" ? -1 : 0;
                if (depth == 0) break;
            }
        } else if (word == "variable") {
            BifVar v;
            v.name = tk.next();
            if (tk.next() != "{") return "variable " + v.name;
            for (std::string t = tk.next(); t != "}"; t = tk.next()) {
                if (t.empty()) return "variable " + v.name + " not closed";
                if (t != "type") continue;
                if (tk.next() != "discrete") return "variable " + v.name + " not discrete";
                tk.next();
                v.states = std::atoi(tk.next().c_str());
                tk.next();
                if (tk.next() != "{") return "states of " + v.name;
                for (std::string s = tk.next(); s != "}"; s = tk.next()) {
                    if (s.empty()) return "states of " + v.name;
                    if (s != ",") v.stateNames.push_back(s);
                }
                if (tk.next() != ";" || (int)v.stateNames.size() != v.states) return "states of " + v.name;
            }
            index[v.name] = (int)vars.size();
            vars.push_back(v);
        } else if (word == "probability") {
            if (tk.next() != "(") return "probability";
            std::vector<int> family;
            for (std::string t = tk.next(); t != ")"; t = tk.next()) {
                if (t.empty()) return "probability";
                if (t == "," || t == "|") continue;
                if (!index.count(t)) return "unknown variable " + t;
                family.push_back(index[t]);
            }
            if (family.empty() || tk.next() != "{") return "probability";
            BifVar& v = vars[(size_t)family[0]];
            v.parents.assign(family.begin() + 1, family.end());
            size_t rows = 1;
            for (int p : v.parents) rows *= (size_t)vars[(size_t)p].states;
            const size_t n = (size_t)v.states;
            v.table.assign(rows * n, 1.0 / (double)n);
            for (std::string t = tk.next(); t != "}"; t = tk.next()) {
                std::vector<double> nums;
                if (t == "table" || t == "default") {
                    if (!BifNumbers(tk, nums)) return "table of " + v.name;
                    if (t == "table" && nums.size() == rows * n) v.table = nums;
                    else if (t == "default" && nums.size() == n)
                        for (size_t r = 0; r < rows; ++r) std::copy(nums.begin(), nums.end(), v.table.begin() + (long)(r * n));
                    else return "table of " + v.name;
                } else if (t == "(") {
                    size_t r = 0, at = 0;
                    for (std::string s = tk.next(); s != ")"; s = tk.next()) {
                        if (s == ",") continue;
                        if (s.empty() || at >= v.parents.size()) return "row of " + v.name;
                        const BifVar& p = vars[(size_t)v.parents[at++]];
                        const auto k = std::find(p.stateNames.begin(), p.stateNames.end(), s) - p.stateNames.begin();
                        if (k == (long)p.stateNames.size()) return "state " + s + " in " + v.name;
                        r = r * (size_t)p.states + (size_t)k;
                    }
                    if (at != v.parents.size() || !BifNumbers(tk, nums) || nums.size() != n) return "row of " + v.name;
                    std::copy(nums.begin(), nums.end(), v.table.begin() + (long)(r * n));
                } else {
                    return "in " + v.name + ": " + t;
                }
            }
        } else {
            return "unknown block " + word;
        }
    }
    return "";
}

// One configuration of every variable drawn from the tables, parents first.
std::vector<int> ForwardSample(const std::vector<BifVar>& vars, std::mt19937& rng) {
    std::vector<int> st(vars.size(), -1);
    for (size_t done = 0; done < vars.size();) {
        for (size_t i = 0; i < vars.size(); ++i) {
            if (st[i] >= 0) continue;
            size_t row = 0;
            bool ready = true;
            for (int p : vars[i].parents) {
                ready = ready && st[(size_t)p] >= 0;
                row = row * (size_t)vars[(size_t)p].states + (size_t)std::max(0, st[(size_t)p]);
            }
            if (!ready) continue;
            const double* t = vars[i].table.data() + row * (size_t)vars[i].states;
            double sum = 0;
            for (int k = 0; k < vars[i].states; ++k) sum += t[k];
            double u = std::uniform_real_distribution<double>(0, sum)(rng);
            int k = 0;
            for (; k < vars[i].states - 1; ++k)
                if ((u -= t[k]) < 0) break;
            st[i] = k;
            ++done;
        }
    }
    return st;
}

// ---- Tables in double ----

// A table over variables (the last fastest).
struct Factor {
    std::vector<int> vars;
    std::vector<double> val;
};

// Walks every cell of `f` (cards `card` per variable) together with the
// index of the cell of a table over `sub` it falls in: fn(cell, subcell).
template <class F>
void WalkWith(const Factor& f, const std::vector<int>& sub, const std::vector<int>& card, F&& fn) {
    const size_t k = f.vars.size();
    if (k == 0) {
        fn(0, 0);
        return;
    }
    std::vector<size_t> stride(k, 0), dim(k), idx(k, 0);
    size_t s = 1;
    for (size_t j = sub.size(); j-- > 0;) {
        for (size_t d = 0; d < k; ++d)
            if (f.vars[d] == sub[j]) stride[d] = s;
        s *= (size_t)card[(size_t)sub[j]];
    }
    for (size_t d = 0; d < k; ++d) dim[d] = (size_t)card[(size_t)f.vars[d]];
    // The last variable's cells in a row, the others by an odometer.
    const size_t inner = dim[k - 1], step = stride[k - 1];
    size_t j = 0;
    for (size_t i = 0; i < f.val.size(); i += inner) {
        for (size_t x = 0; x < inner; ++x) fn(i + x, j + x * step);
        for (size_t d = k - 1; d-- > 0;) {
            if (++idx[d] < dim[d]) {
                j += stride[d];
                break;
            }
            j -= stride[d] * (dim[d] - 1);
            idx[d] = 0;
        }
    }
}

Factor Blank(const std::vector<int>& vars, const std::vector<int>& card, double v) {
    size_t n = 1;
    for (int x : vars) n *= (size_t)card[(size_t)x];
    return Factor{vars, std::vector<double>(n, v)};
}

// The sums of `f` onto `vars`.
Factor SumOnto(const Factor& f, const std::vector<int>& vars, const std::vector<int>& card) {
    Factor r = Blank(vars, card, 0);
    WalkWith(f, vars, card, [&](size_t i, size_t j) { r.val[j] += f.val[i]; });
    return r;
}

// f *= g cell by cell (g's variables among f's).
void MultiplyIn(Factor& f, const Factor& g, const std::vector<int>& card) {
    WalkWith(f, g.vars, card, [&](size_t i, size_t j) { f.val[i] *= g.val[j]; });
}

// The node tables in double with the findings as 0/1 factors.
std::vector<Factor> NetFactors(const std::vector<BifVar>& vars, const std::vector<int>& findings) {
    std::vector<Factor> fs;
    for (size_t i = 0; i < vars.size(); ++i) {
        Factor f{vars[i].parents, vars[i].table};
        f.vars.push_back((int)i);
        fs.push_back(std::move(f));
        if (findings[i] < 0) continue;
        Factor e{{(int)i}, std::vector<double>((size_t)vars[i].states, 0.0)};
        e.val[(size_t)findings[i]] = 1;
        fs.push_back(std::move(e));
    }
    return fs;
}

// Propagation over a tree of cliques (sets of variables), in double: every
// factor goes into the smallest clique holding its variables, messages flow
// to clique 0 and back (each clique's table divided by the message it sent
// when the answer comes back), each message towards clique 0 divided by its
// largest cell (whose log is kept for P(findings)) and each table on the
// way out by its sum.  The marginals come from each variable's smallest
// clique.
class TreeOracle {
public:
    TreeOracle(std::vector<int> cards, std::vector<std::vector<int>> members, std::vector<std::vector<int>> near)
        : card(std::move(cards)), cliques(std::move(members)), neighs(std::move(near)) {
        const size_t nc = cliques.size();
        parent.assign(nc, -2);
        for (size_t r = 0; r < nc; ++r) {
            if (parent[r] != -2) continue;
            parent[r] = -1;
            order.push_back((int)r);
            for (size_t at = order.size() - 1; at < order.size(); ++at)
                for (int o : neighs[(size_t)order[at]])
                    if (parent[(size_t)o] == -2) {
                        parent[(size_t)o] = order[at];
                        order.push_back(o);
                    }
        }
        sep.resize(nc);
        for (size_t c = 0; c < nc; ++c)
            if (parent[c] >= 0)
                for (int v : cliques[c])
                    if (Holds((size_t)parent[c], v)) sep[c].push_back(v);
    }

    // ln P(findings), or -inf when they are impossible; `marg` per
    // variable (not normalised).
    double Run(const std::vector<Factor>& factors, std::vector<std::vector<double>>& marg) {
        const size_t nc = cliques.size();
        // The tables are kept from one call to the next.
        if (pot.size() != nc)
            for (const auto& c : cliques) pot.push_back(Blank(c, card, 1));
        for (Factor& f : pot) std::fill(f.val.begin(), f.val.end(), 1.0);
        for (const Factor& f : factors) {
            const int at = Smallest(f.vars);
            EXPECT_GE(at, 0) << "no clique holds a family";
            if (at < 0) return 0;
            MultiplyIn(pot[(size_t)at], f, card);
        }
        std::vector<Factor> up(nc);
        double logScale = 0;
        for (size_t k = order.size(); k-- > 0;) {
            const int c = order[k], p = parent[(size_t)c];
            if (p < 0) continue;
            up[(size_t)c] = SumOnto(pot[(size_t)c], sep[(size_t)c], card);
            const double top = *std::max_element(up[(size_t)c].val.begin(), up[(size_t)c].val.end());
            if (!(top > 0)) return -HUGE_VAL;
            for (double& v : up[(size_t)c].val) v /= top;
            logScale += std::log(top);
            MultiplyIn(pot[(size_t)p], up[(size_t)c], card);
        }
        for (int c : order) {
            double sum = 0;
            const int p = parent[(size_t)c];
            if (p < 0) {
                for (double v : pot[(size_t)c].val) sum += v;
                if (!(sum > 0)) return -HUGE_VAL;
                logScale += std::log(sum);
            } else {
                const Factor down = SumOnto(pot[(size_t)p], sep[(size_t)c], card);
                const Factor& old = up[(size_t)c];
                std::vector<double>& t = pot[(size_t)c].val;
                WalkWith(pot[(size_t)c], sep[(size_t)c], card, [&](size_t i, size_t j) {
                    t[i] = old.val[j] > 0 ? t[i] * (down.val[j] / old.val[j]) : 0;
                    sum += t[i];
                });
            }
            for (double& v : pot[(size_t)c].val) v /= sum;
        }
        marg.assign(card.size(), {});
        for (size_t v = 0; v < card.size(); ++v) {
            const int at = Smallest({(int)v});
            if (at >= 0) marg[v] = SumOnto(pot[(size_t)at], {(int)v}, card).val;
        }
        return logScale;
    }

private:
    std::vector<int> card;
    std::vector<std::vector<int>> cliques, neighs;
    std::vector<int> parent, order;
    std::vector<std::vector<int>> sep;   // towards the parent
    std::vector<Factor> pot;

    bool Holds(size_t c, int v) const { return std::find(cliques[c].begin(), cliques[c].end(), v) != cliques[c].end(); }
    // The smallest clique holding every variable of `vars` (-1: none).
    int Smallest(const std::vector<int>& vars) const {
        int best = -1;
        double bestCells = HUGE_VAL;
        for (size_t c = 0; c < cliques.size(); ++c) {
            if (!std::all_of(vars.begin(), vars.end(), [&](int v) { return Holds(c, v); })) continue;
            double cells = 1;
            for (int v : cliques[c]) cells *= card[(size_t)v];
            if (cells < bestCells) best = (int)c, bestCells = cells;
        }
        return best;
    }
};

// Plain variable elimination of every variable but `keep` (-1: none),
// smallest product of neighbours first: the table left over `keep` (its
// cells times e^logScale; for none, one cell).  False where a product would
// pass `limit` cells.
bool Eliminate(std::vector<Factor> fs, const std::vector<int>& card, int keep, double limit, Factor& result,
               double& logScale) {
    std::vector<int> left;
    for (const Factor& f : fs)
        for (int v : f.vars)
            if (v != keep && std::find(left.begin(), left.end(), v) == left.end()) left.push_back(v);
    logScale = 0;
    while (!left.empty()) {
        size_t best = 0;
        double bestSize = HUGE_VAL;
        std::vector<int> bestVars;
        for (size_t i = 0; i < left.size(); ++i) {
            std::vector<int> nb;
            double size = 1;
            for (const Factor& f : fs)
                if (std::find(f.vars.begin(), f.vars.end(), left[i]) != f.vars.end())
                    for (int v : f.vars)
                        if (std::find(nb.begin(), nb.end(), v) == nb.end()) {
                            nb.push_back(v);
                            size *= card[(size_t)v];
                        }
            if (size < bestSize) {
                bestSize = size;
                best = i;
                bestVars = nb;
            }
        }
        if (bestSize > limit) return false;
        const int v = left[best];
        left.erase(left.begin() + (long)best);
        Factor prod = Blank(bestVars, card, 1);
        std::vector<Factor> rest;
        for (Factor& f : fs) {
            if (std::find(f.vars.begin(), f.vars.end(), v) == f.vars.end()) {
                rest.push_back(std::move(f));
                continue;
            }
            WalkWith(prod, f.vars, card, [&](size_t i, size_t j) { prod.val[i] *= f.val[j]; });
        }
        std::vector<int> others;
        for (int x : bestVars)
            if (x != v) others.push_back(x);
        Factor out = SumOnto(prod, others, card);
        const double top = *std::max_element(out.val.begin(), out.val.end());
        if (!(top > 0)) return false;
        for (double& x : out.val) x /= top;
        logScale += std::log(top);
        rest.push_back(std::move(out));
        fs = std::move(rest);
    }
    result = Blank(keep >= 0 ? std::vector<int>{keep} : std::vector<int>{}, card, 1);
    for (const Factor& f : fs) WalkWith(result, f.vars, card, [&](size_t i, size_t j) { result.val[i] *= f.val[j]; });
    return true;
}

// The factors of the variables with a finding, `target` (-1: none) and
// their ancestors: the tables of the others sum out to 1.
std::vector<Factor> Relevant(const std::vector<BifVar>& vars, const std::vector<int>& findings, int target) {
    std::vector<bool> keep(vars.size(), false);
    std::vector<int> stack;
    for (size_t v = 0; v < findings.size(); ++v)
        if (findings[v] >= 0) stack.push_back((int)v);
    if (target >= 0) stack.push_back(target);
    while (!stack.empty()) {
        const int v = stack.back();
        stack.pop_back();
        if (keep[(size_t)v]) continue;
        keep[(size_t)v] = true;
        for (int p : vars[(size_t)v].parents) stack.push_back(p);
    }
    std::vector<Factor> fs;
    for (const Factor& f : NetFactors(vars, findings))
        if (keep[(size_t)f.vars.back()]) fs.push_back(f);
    return fs;
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class ExactPublicNetTest : public InferTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ExactPublicNetTest, BeliefsMatchPropagationInDouble) {
    const std::string name = GetParam();
    const std::string path = std::string(JOVIRA_NETS_DIR) + "/bif/" + name + ".bif";
    ASSERT_TRUE(Exists(path)) << path << " is absent";
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<BifVar> vars;
    const std::string wrong = ReadBif(text.str(), vars);
    ASSERT_EQ(wrong, "") << path;
    // The net, node by node, its tables in float.
    std::vector<Bnode_bn*> nodes;
    std::vector<int> card;
    char nm[24];
    for (size_t i = 0; i < vars.size(); ++i) {
        std::snprintf(nm, sizeof nm, "v%zu", i);
        nodes.push_back(Node(nm, vars[i].states));
        card.push_back(vars[i].states);
    }
    for (size_t i = 0; i < vars.size(); ++i) {
        for (int p : vars[i].parents) Link(nodes[(size_t)p], nodes[i]);
        CPT(nodes[i], std::vector<float>(vars[i].table.begin(), vars[i].table.end()));
    }
    net->autoupdate = false;
    rept_hv* r = CompileNetCliq(net, false, false, false, false);
    ASSERT_TRUE(r == nullptr || r == NoReq_rept_hv || r->severity < ERROR_ERR) << name << ": " << r->mesg;
    // The library's cliques as sets of variables, and its tree.
    std::map<const Bnode_bn*, int> index;
    for (size_t i = 0; i < nodes.size(); ++i) index[nodes[i]] = (int)i;
    std::vector<std::vector<int>> members, near;
    double cells = 0;
    for (Clique_bn* c : net->junctree) {
        members.emplace_back();
        near.emplace_back();
        for (int m = 0; m < c->num(); ++m) members.back().push_back(index.at((*c)[m]));
        for (Clique_bn* o : c->neighs) near.back().push_back(o->number);
        cells += c->sizespace;
    }
    TreeOracle tree(card, members, near);
    // Four findings sets; two on the nets whose trees pass 10^7 cells
    // (diabetes, munin, munin1, munin4, link), whose propagation here takes
    // seconds under the sanitizers.
    std::mt19937 rng(20261217);
    const int sets = cells > 1e7 ? 2 : 4;
    for (int set = 0; set < sets; ++set) {
        std::vector<int> findings(vars.size(), -1);
        const std::vector<int> sample = ForwardSample(vars, rng);
        const int want = std::min((int)vars.size(), std::uniform_int_distribution<int>(2, 8)(rng));
        std::string which;
        for (int k = 0; k < want;) {
            const size_t v = (size_t)std::uniform_int_distribution<int>(0, (int)vars.size() - 1)(rng);
            if (findings[v] >= 0) continue;
            findings[v] = sample[v];
            which += " " + vars[v].name + "=" + vars[v].stateNames[(size_t)sample[v]];
            ++k;
        }
        const std::string what = name + " findings" + which;
        RetractAll();
        for (size_t v = 0; v < findings.size(); ++v)
            if (findings[v] >= 0) Finding(nodes[v], findings[v]);
        r = UpdateBeliefs(net, -1, false, false);
        ASSERT_TRUE(r == nullptr || r == NoReq_rept_hv || r->severity < ERROR_ERR) << what << ": " << r->mesg;
        const std::vector<Factor> factors = NetFactors(vars, findings);
        std::vector<std::vector<double>> marg;
        const double logPe = tree.Run(factors, marg);
        ASSERT_GT(logPe, -HUGE_VAL) << what;
        // Plain elimination over the findings' ancestors, where they are few:
        // ln P(findings) again (the tables' rows sum to 1 within
        // 2e-7, which the ancestors alone take for exact).
        Factor left;
        double plain = 0;
        const std::vector<Factor> relevant = Relevant(vars, findings, -1);
        if (relevant.size() <= 120 && Eliminate(relevant, card, -1, 2e4, left, plain)) {
            EXPECT_NEAR(plain + std::log(left.val[0]), logPe, 1e-6) << what << ": the two ways in double";
        }
        const double libPe = FindingsProbability_bn(net);
        ASSERT_GT(libPe, 0) << what;
        EXPECT_NEAR(std::log(libPe), logPe, 1e-4) << what << ": ln P(findings)";
        double worst = 0;
        int worstNode = -1;
        std::string worstAt;
        for (size_t v = 0; v < nodes.size(); ++v) {
            const std::vector<float> bel = Bel(nodes[v]);
            ASSERT_EQ(bel.size(), marg[v].size()) << what << " " << vars[v].name;
            double sum = 0;
            for (double x : marg[v]) sum += x;
            for (size_t st = 0; st < bel.size(); ++st) {
                const double diff = std::fabs(bel[st] - marg[v][st] / sum);
                if (diff > worst) {
                    worst = diff;
                    worstNode = (int)v;
                    worstAt = vars[v].name + "=" + vars[v].stateNames[st];
                }
            }
        }
        EXPECT_LE(worst, 2e-5) << what << ": belief of " << worstAt;
        // The node furthest from the library's belief, by plain elimination
        // too where it is in reach.
        const std::vector<Factor> around = Relevant(vars, findings, worstNode < 0 ? 0 : worstNode);
        if (worstNode >= 0 && around.size() <= 120 && Eliminate(around, card, worstNode, 2e4, left, plain)) {
            double sum = 0, sumTree = 0;
            for (double x : left.val) sum += x;
            for (double x : marg[(size_t)worstNode]) sumTree += x;
            for (size_t st = 0; st < left.val.size(); ++st)
                EXPECT_NEAR(left.val[st] / sum, marg[(size_t)worstNode][st] / sumTree, 1e-6)
                    << what << ": the two ways in double at " << vars[(size_t)worstNode].name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PublicNets, ExactPublicNetTest,
                         ::testing::Values("alarm", "andes", "asia", "cancer", "child", "diabetes", "earthquake",
                                           "hailfinder", "hepar2", "insurance", "link", "mildew", "munin", "munin1",
                                           "munin2", "munin3", "munin4", "pathfinder", "pigs", "sachs", "survey",
                                           "water", "win95pts"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}   // namespace
