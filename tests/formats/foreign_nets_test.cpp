// The public networks: every Hugin, XML BIF and DSC copy reads without an
// error into a net that compiles and survives the text net round trip; the
// copies of one network in different formats agree; and beliefs after
// compiling match a plain variable elimination written here.  The networks
// are unpacked from tests/data/nets.tar.xz into the build tree; a missing
// one fails its test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <map>
#include <ostream>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "formats/netfile_fixture.h"
#include "support/net_text.h"
#include "formats/foreign.h"
#include "formats/netread.h"
#include "model/bnet.h"
#include "tables/pottable.h"
#include "textio/fileutil.h"
#include "textio/inchannel.h"

namespace {

std::string NetsDir() { return JOVIRA_NETS_DIR; }

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

struct NetPtr {
    Bnet_bn* net = nullptr;
    NetPtr() = default;
    explicit NetPtr(Bnet_bn* n) : net(n) {}
    NetPtr(NetPtr&& o) noexcept : net(o.net) { o.net = nullptr; }
    ~NetPtr() { delete net; }
};

class ForeignNetsTest : public NetFileTest {
protected:
    // Reads a copy; fails the test on a report of severity 5 or more.
    Bnet_bn* ReadCopy(const std::string& path, int kind) {
        ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
        Bnet_bn* n = ReadForeignNetFile_hv(path.c_str(), kind, false);
        EXPECT_NE(n, nullptr) << path << ": " << LastErrorMesg();
        EXPECT_EQ(LastErrorNumber(), 0) << path << ": " << LastErrorMesg();
        return n;
    }
    // Checks the round trip through the text net format.
    void RoundTrip(Bnet_bn* n, const std::string& what) {
        const std::string text = Text(*n);
        InChannel_CString_hv ch(text.c_str(), (int64_t)text.size(), "again.dne");
        BNParseControl control;
        std::unique_ptr<Bnet_bn> again(ParseBnetFile(ch, control, CurEnv_hv));
        ASSERT_NE(again, nullptr) << what;
        EXPECT_EQ(LastErrorNumber(), 0) << what << " round trip: " << LastErrorMesg();
        EXPECT_EQ(FirstDifference(Text(*again), text), "") << what;
    }
    void Compile(Bnet_bn* n, const std::string& what) {
        // The link network's junction tree needs gigabytes: it is compiled by
        // the public-net benchmark, not under the sanitizers.
        if (std::strncmp(n->name, "link", 5) == 0) return;
        CompileNet_bn(n);
        EXPECT_EQ(LastErrorNumber(), 0) << what << " compile: " << LastErrorMesg();
    }
    // Where two texts first differ (the line of the difference), or "".
    static std::string FirstDifference(const std::string& a, const std::string& b) {
        if (a == b) return "";
        size_t i = 0;
        while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
        size_t from = i == 0 ? std::string::npos : a.rfind('\n', i - 1);
        from = from == std::string::npos ? 0 : from + 1;
        return "[" + a.substr(from, 160) + "] vs [" + b.substr(from, 160) + "]";
    }
};

// One public copy: where it lies and how it is read.
struct PublicCopy {
    std::string dir;
    std::string file;
    int kind;
};

void PrintTo(const PublicCopy& c, std::ostream* os) { *os << c.file; }

std::vector<PublicCopy> CopiesIn(const char* sub, const char* ext, int kind) {
    std::vector<PublicCopy> out;
    const std::string dir = NetsDir() + sub;
    for (const std::string& f : FilesIn(dir, ext)) out.push_back({dir, f, kind});
    return out;
}

// Each copy is a test of its own, and its compiling another, so the large
// ones run side by side.
class EveryPublicCopyTest : public ForeignNetsTest, public ::testing::WithParamInterface<PublicCopy> {
protected:
    NetPtr Read() {
        const PublicCopy& c = GetParam();
        NetPtr n(ReadCopy(c.dir + c.file, c.kind));
        if (n.net) {
            EXPECT_GT(n.net->nodes.num(), 0) << c.file;
        }
        return n;
    }
};

TEST_P(EveryPublicCopyTest, ReadsAndRoundTrips) {
    const PublicCopy& c = GetParam();
    ASSERT_TRUE(Exists(c.dir + c.file)) << c.dir + c.file << " is absent";
    NetPtr n = Read();
    if (n.net) RoundTrip(n.net, c.file);
}

TEST_P(EveryPublicCopyTest, Compiles) {
    const PublicCopy& c = GetParam();
    ASSERT_TRUE(Exists(c.dir + c.file)) << c.dir + c.file << " is absent";
    NetPtr n = Read();
    if (n.net) Compile(n.net, c.file);
}

std::string CopyTestName(const ::testing::TestParamInfo<PublicCopy>& info) {
    std::string name = info.param.file;
    for (char& ch : name)
        if (!std::isalnum((unsigned char)ch)) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Hugin, EveryPublicCopyTest, ::testing::ValuesIn(CopiesIn("/net/", ".net", HUGIN_FILETYPE)),
                         CopyTestName);
INSTANTIATE_TEST_SUITE_P(XmlBif, EveryPublicCopyTest,
                         ::testing::ValuesIn(CopiesIn("/xmlbif/", ".xml", XML_BNET_FILETYPE)), CopyTestName);
INSTANTIATE_TEST_SUITE_P(Dsc, EveryPublicCopyTest, ::testing::ValuesIn(CopiesIn("/dsc/", ".dsc", DSC_FILETYPE)),
                         CopyTestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EveryPublicCopyTest);

// The copies the tests above were made for are there to be read (a missing
// copy fails here, as it fails the tests that read it).
TEST_F(ForeignNetsTest, PublicCopiesArePresent) {
    EXPECT_FALSE(FilesIn(NetsDir() + "/net/", ".net").empty()) << "no public Hugin networks";
    EXPECT_FALSE(FilesIn(NetsDir() + "/xmlbif/", ".xml").empty()) << "no public XML BIF networks";
    EXPECT_FALSE(FilesIn(NetsDir() + "/dsc/", ".dsc").empty()) << "no public DSC networks";
}

// ---- Cross-format ---------------------------------------------------------------

// A state's text as the file gave it: its title, else its name, else its level.
std::string StateText(const Bnode_bn* n, int i) {
    if (n->var.statetitles && n->var.statetitles[i] && n->var.statetitles[i][0]) return n->var.statetitles[i];
    if (n->var.statenames && n->var.statenames[i]) return n->var.statenames[i];
    if (n->var.levels) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%g", n->var.levels[i]);
        return buf;
    }
    return "";
}

std::vector<double> Table(const Bnode_bn* n) {
    std::vector<double> v;
    if (!n->rel.probs) return v;
    const PotTable_bn& t = *n->rel.probs;
    const int count = n->rel.numConfigs() * n->getNumStates();
    for (int i = 0; i < count; ++i) v.push_back((double)t.data[i] * t.factor);
    return v;
}

// Compares node `a` with node `b` of another copy: states, parents by name,
// and (when `tables`) the normalised rows with the parents matched by name.
void CompareNodes(const Bnode_bn* a, const Bnode_bn* b, bool stateTexts, bool tables, const std::string& what) {
    const std::string where = what + " node " + a->getName();
    ASSERT_EQ(a->getNumStates(), b->getNumStates()) << where;
    if (stateTexts) {
        for (int i = 0; i < a->getNumStates(); ++i) EXPECT_EQ(StateText(a, i), StateText(b, i)) << where;
    }
    const int np = a->preds.num();
    ASSERT_EQ(np, b->preds.num()) << where;
    std::vector<int> posInB((size_t)np, -1);
    for (int i = 0; i < np; ++i)
        for (int j = 0; j < np; ++j)
            if (std::strcmp(a->preds[i]->getName(), b->preds[j]->getName()) == 0) posInB[(size_t)i] = j;
    for (int i = 0; i < np; ++i) ASSERT_GE(posInB[(size_t)i], 0) << where << " parent " << a->preds[i]->getName();
    if (!tables) return;
    const std::vector<double> ta = Table(a), tb = Table(b);
    ASSERT_EQ(ta.size(), tb.size()) << where;
    const int m = a->getNumStates();
    std::vector<int> cfg((size_t)np, 0);
    const int rows = (int)ta.size() / std::max(m, 1);
    for (int r = 0; r < rows; ++r) {
        // The row of b for a's parent configuration.
        std::vector<int> cb((size_t)np);
        for (int i = 0; i < np; ++i) cb[(size_t)posInB[(size_t)i]] = cfg[(size_t)i];
        int rb = 0;
        for (int j = 0; j < np; ++j) rb = rb * b->preds[j]->getNumStates() + cb[(size_t)j];
        double sa = 0, sb = 0;
        for (int k = 0; k < m; ++k) {
            sa += ta[(size_t)r * m + k];
            sb += tb[(size_t)rb * m + k];
        }
        for (int k = 0; k < m; ++k)
            ASSERT_NEAR(ta[(size_t)r * m + k] / sa, tb[(size_t)rb * m + k] / sb, 1e-6) << where << " row " << r;
        for (int i = np - 1; i >= 0; --i) {
            if (++cfg[(size_t)i] < a->preds[i]->getNumStates()) break;
            cfg[(size_t)i] = 0;
        }
    }
}

// UTF-8 text as UTF-16 with the big-endian mark FE FF, encoded here on its
// own (the library's decoder is not used).
std::string BigEndianUtf16(const std::string& utf8) {
    std::string out = "\xFE\xFF";
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = (unsigned char)utf8[i];
        uint32_t cp = c;
        int more = 0;
        if (c >= 0xF0) cp = c & 0x07, more = 3;
        else if (c >= 0xE0) cp = c & 0x0F, more = 2;
        else if (c >= 0xC0) cp = c & 0x1F, more = 1;
        ++i;
        for (int k = 0; k < more && i < utf8.size(); ++k, ++i) cp = cp << 6 | ((unsigned char)utf8[i] & 0x3F);
        auto unit = [&](uint32_t u) {
            out += (char)(u >> 8);
            out += (char)(u & 0xFF);
        };
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

// A net's text with what differs between two reads of one file (the
// visual net's serial number, the times of change) left out.  A time of
// change is written only when it differs from a new net's, which a read
// and its write a second apart make so: the whole line goes.
std::string WithoutSerials(const std::string& text) {
    static const std::regex serials("visual V[0-9]+");
    static const std::regex changed("[ \t]*whenchanged = [0-9]+;\n?");
    return std::regex_replace(std::regex_replace(text, serials, "visual V"), changed, "");
}

// A public net saved as UTF-16 in the big-endian order reads to the same net
// as its 8-bit text, in each format (munin2's copy passes the megabyte that
// a text is first read in).
TEST_F(ForeignNetsTest, BigEndianUtf16CopiesReadAsTheirTexts) {
    const struct {
        const char* sub;
        const char* file;
        int kind;
    } copies[] = {
        {"/dsc/", "sachs.dsc", DSC_FILETYPE},
        {"/net/", "alarm.net", HUGIN_FILETYPE},
        {"/xmlbif/", "water.xml", XML_BNET_FILETYPE},
        {"/net/", "munin2.net", HUGIN_FILETYPE},
    };
    char tmpl[] = "/tmp/jovira_utf16be_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = std::string(tmpl) + "/";
    for (const auto& c : copies) {
        SCOPED_TRACE(c.file);
        const std::string original = NetsDir() + c.sub + c.file;
        ASSERT_TRUE(Exists(original)) << original << " is absent";
        NetPtr plain(ReadCopy(original, c.kind));
        ASSERT_NE(plain.net, nullptr);
        const std::string copy = dir + c.file;   // the same name, so the same net name
        WriteWholeFile(copy, BigEndianUtf16(ReadWholeFile(original)));
        NetPtr wide(ReadCopy(copy, c.kind));
        ASSERT_NE(wide.net, nullptr);
        EXPECT_EQ(FirstDifference(WithoutSerials(Text(*wide.net)), WithoutSerials(Text(*plain.net))), "");
        std::remove(copy.c_str());
    }
    rmdir(tmpl);
}

// Characters beyond ASCII (one needing a surrogate pair) read as the same
// UTF-8 text; a text that is no whole UTF-16 is refused with a clear error
// before any net is made.
TEST_F(ForeignNetsTest, BigEndianUtf16TextsConvertOrAreRefusedClearly) {
    const std::string dsc = "network N {\nnode A { name: \"caf\xC3\xA9 \xF0\x9F\x98\x80\"; "
                            "type : discrete [2] = { \"x\", \"y\" }; }\n}\n";
    NetPtr plain(ReadForeignNetText_hv(dsc.data(), (int64_t)dsc.size(), "n.dsc", DSC_FILETYPE));
    const std::string wideText = BigEndianUtf16(dsc);
    NetPtr wide(ReadForeignNetText_hv(wideText.data(), (int64_t)wideText.size(), "n.dsc", DSC_FILETYPE));
    ASSERT_NE(plain.net, nullptr);
    ASSERT_NE(wide.net, nullptr) << LastErrorMesg();
    EXPECT_EQ(WithoutSerials(Text(*wide.net)), WithoutSerials(Text(*plain.net)));
    ASSERT_NE(wide.net->findNodeNamed("A"), nullptr);
    EXPECT_STREQ(wide.net->findNodeNamed("A")->docn.title, "caf\xC3\xA9 \xF0\x9F\x98\x80");

    const int before = AllBnets_bn.num();
    const struct {
        const char* what;
        std::string text;
        const char* words;
    } bad[] = {
        {"an odd byte count", wideText + "x", "odd number of bytes"},
        {"a lone high surrogate", BigEndianUtf16("network N { ") + std::string("\xD8\x3D\x00\x61", 4), "lone surrogate U+D83D"},
        {"a high surrogate at the end", BigEndianUtf16("network N { ") + std::string("\xDB\xFF", 2), "lone surrogate U+DBFF"},
        {"a lone low surrogate", std::string("\xFE\xFF\xDC\x00", 4), "lone surrogate U+DC00"},
        {"a zero unit", BigEndianUtf16("network N { ") + std::string("\0\0", 2) + BigEndianUtf16("}").substr(2), ""},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
        EXPECT_EQ(ReadForeignNetText_hv(b.text.data(), (int64_t)b.text.size(), "n.dsc", DSC_FILETYPE), nullptr);
        EXPECT_NE(LastErrorNumber(), 0);
        if (*b.words) {
            EXPECT_EQ(LastErrorNumber(), -4136);
            EXPECT_NE(LastErrorMesg().find(b.words), std::string::npos) << LastErrorMesg();
        }
        EXPECT_EQ(AllBnets_bn.num(), before);
    }
    ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
}

TEST_F(ForeignNetsTest, HuginDscAndXmlCopiesAgree) {
    struct Pair {
        const char* name;
        const char* sub;
        const char* ext;
        int kind;
    } pairs[] = {
        {"asia", "dsc", ".dsc", DSC_FILETYPE},         {"cancer", "dsc", ".dsc", DSC_FILETYPE},
        {"earthquake", "dsc", ".dsc", DSC_FILETYPE},   {"sachs", "dsc", ".dsc", DSC_FILETYPE},
        {"survey", "dsc", ".dsc", DSC_FILETYPE},       {"alarm", "xmlbif", ".xml", XML_BNET_FILETYPE},
        {"hailfinder", "xmlbif", ".xml", XML_BNET_FILETYPE}, {"insurance", "xmlbif", ".xml", XML_BNET_FILETYPE},
        {"link", "xmlbif", ".xml", XML_BNET_FILETYPE}, {"munin1", "xmlbif", ".xml", XML_BNET_FILETYPE},
        {"pigs", "xmlbif", ".xml", XML_BNET_FILETYPE}, {"water", "xmlbif", ".xml", XML_BNET_FILETYPE},
    };
    int compared = 0;
    for (const Pair& p : pairs) {
        const std::string hpath = NetsDir() + "/net/" + p.name + ".net";
        const std::string opath = NetsDir() + "/" + p.sub + "/" + p.name + p.ext;
        ASSERT_TRUE(Exists(hpath) && Exists(opath)) << hpath << " or " << opath << " is absent";
        NetPtr h(ReadCopy(hpath, HUGIN_FILETYPE)), o(ReadCopy(opath, p.kind));
        if (!h.net || !o.net) continue;
        ++compared;
        ASSERT_EQ(h.net->nodes.num(), o.net->nodes.num()) << p.name;
        // The XML copies other than pigs lay out multi-parent tables in
        // another order than their GIVEN elements and name a few states
        // otherwise: their states go by position, their tables of more than
        // one parent are not compared.
        const bool laidOutOtherwise = p.kind == XML_BNET_FILETYPE && std::strcmp(p.name, "pigs") != 0;
        for (Bnode_bn* a : h.net->nodes) {
            Bnode_bn* b = o.net->findNodeNamed(a->getName());
            ASSERT_NE(b, nullptr) << p.name << " " << a->getName();
            CompareNodes(a, b, !laidOutOtherwise, !laidOutOtherwise || a->preds.num() <= 1, p.name);
        }
    }
    EXPECT_GT(compared, 0) << "no public networks in two formats";
}

// ---- Inference against plain variable elimination ------------------------------

// A factor over variables (net node indexes); the last variable varies fastest.
struct Factor {
    std::vector<int> vars;
    std::vector<double> val;
};

struct Elimination {
    std::vector<int> card;

    size_t Size(const std::vector<int>& vars) const {
        size_t s = 1;
        for (int v : vars) s *= (size_t)card[(size_t)v];
        return s;
    }
    // Strides of `of`'s variables laid out over `over` (0 where absent).
    std::vector<size_t> Strides(const Factor& of, const std::vector<int>& over) const {
        std::vector<size_t> st(over.size(), 0);
        size_t s = 1;
        for (int k = (int)of.vars.size() - 1; k >= 0; --k) {
            auto it = std::find(over.begin(), over.end(), of.vars[(size_t)k]);
            st[(size_t)(it - over.begin())] = s;
            s *= (size_t)card[(size_t)of.vars[(size_t)k]];
        }
        return st;
    }
    Factor Multiply(const Factor& a, const Factor& b) const {
        Factor r;
        r.vars = a.vars;
        for (int v : b.vars)
            if (std::find(r.vars.begin(), r.vars.end(), v) == r.vars.end()) r.vars.push_back(v);
        r.val.assign(Size(r.vars), 0);
        const std::vector<size_t> sa = Strides(a, r.vars), sb = Strides(b, r.vars);
        std::vector<int> idx(r.vars.size(), 0);
        size_t ia = 0, ib = 0;
        for (size_t i = 0; i < r.val.size(); ++i) {
            r.val[i] = a.val[ia] * b.val[ib];
            for (int k = (int)r.vars.size() - 1; k >= 0; --k) {
                const size_t K = (size_t)k;
                if (++idx[K] < card[(size_t)r.vars[K]]) {
                    ia += sa[K];
                    ib += sb[K];
                    break;
                }
                ia -= sa[K] * (size_t)(idx[K] - 1);
                ib -= sb[K] * (size_t)(idx[K] - 1);
                idx[K] = 0;
            }
        }
        return r;
    }
    Factor SumOut(const Factor& f, int var) const {
        Factor r;
        for (int v : f.vars)
            if (v != var) r.vars.push_back(v);
        r.val.assign(Size(r.vars), 0);
        const std::vector<size_t> sr = Strides(r, f.vars);
        std::vector<int> idx(f.vars.size(), 0);
        size_t ir = 0;
        for (size_t i = 0; i < f.val.size(); ++i) {
            r.val[ir] += f.val[i];
            for (int k = (int)f.vars.size() - 1; k >= 0; --k) {
                const size_t K = (size_t)k;
                if (++idx[K] < card[(size_t)f.vars[K]]) {
                    ir += sr[K];
                    break;
                }
                ir -= sr[K] * (size_t)(idx[K] - 1);
                idx[K] = 0;
            }
        }
        return r;
    }
    // Eliminates every variable but `keep` (-1: all), smallest product of
    // neighbours first; the product of what is left.
    Factor Eliminate(std::vector<Factor> fs, int keep) const {
        std::vector<int> left;
        for (const Factor& f : fs)
            for (int v : f.vars)
                if (v != keep && std::find(left.begin(), left.end(), v) == left.end()) left.push_back(v);
        while (!left.empty()) {
            size_t best = 0;
            double bestSize = 1e300;
            for (size_t i = 0; i < left.size(); ++i) {
                std::vector<int> nb;
                for (const Factor& f : fs)
                    if (std::find(f.vars.begin(), f.vars.end(), left[i]) != f.vars.end())
                        for (int v : f.vars)
                            if (std::find(nb.begin(), nb.end(), v) == nb.end()) nb.push_back(v);
                double s = (double)Size(nb);
                if (s < bestSize) {
                    bestSize = s;
                    best = i;
                }
            }
            const int v = left[best];
            left.erase(left.begin() + (long)best);
            Factor prod{{}, {1.0}};
            std::vector<Factor> rest;
            for (Factor& f : fs) {
                if (std::find(f.vars.begin(), f.vars.end(), v) != f.vars.end()) prod = Multiply(prod, f);
                else rest.push_back(std::move(f));
            }
            rest.push_back(SumOut(prod, v));
            fs = std::move(rest);
        }
        Factor all{{}, {1.0}};
        for (const Factor& f : fs) all = Multiply(all, f);
        return all;
    }
};

// The CPTs of the nodes in `keep` as factors, each reduced by the findings
// (-1: none).
std::vector<Factor> NetFactors(const std::vector<Bnode_bn*>& order, const std::map<Bnode_bn*, int>& index,
                               const std::vector<int>& findings, const std::vector<bool>& keep) {
    std::vector<Factor> fs;
    for (size_t i = 0; i < order.size(); ++i) {
        if (!keep[i]) continue;
        Bnode_bn* n = order[i];
        Factor f;
        for (Bnode_bn* p : n->preds) f.vars.push_back(index.at(p));
        f.vars.push_back(index.at(n));
        f.val = Table(n);
        fs.push_back(std::move(f));
    }
    for (size_t v = 0; v < findings.size(); ++v) {
        if (findings[v] < 0 || !keep[v]) continue;
        Factor e{{(int)v}, std::vector<double>((size_t)order[v]->getNumStates(), 0.0)};
        e.val[(size_t)findings[v]] = 1;
        fs.push_back(std::move(e));
    }
    return fs;
}

// The nodes with a finding, `target` (-1: none) and all their ancestors:
// the CPTs of the others sum out to 1.
std::vector<bool> Relevant(const std::vector<Bnode_bn*>& order, const std::map<Bnode_bn*, int>& index,
                           const std::vector<int>& findings, int target) {
    std::vector<bool> keep(order.size(), false);
    std::vector<int> stack;
    for (size_t v = 0; v < findings.size(); ++v)
        if (findings[v] >= 0) stack.push_back((int)v);
    if (target >= 0) stack.push_back(target);
    while (!stack.empty()) {
        int v = stack.back();
        stack.pop_back();
        if (keep[(size_t)v]) continue;
        keep[(size_t)v] = true;
        for (Bnode_bn* p : order[(size_t)v]->preds) stack.push_back(index.at(p));
    }
    return keep;
}

// One state per node drawn from the CPTs, parents first.
std::vector<int> ForwardSample(const std::vector<Bnode_bn*>& order, const std::map<Bnode_bn*, int>& index,
                               std::mt19937& rng) {
    const int n = (int)order.size();
    std::vector<int> st((size_t)n, -1);
    for (int done = 0; done < n;) {
        for (int i = 0; i < n; ++i) {
            Bnode_bn* nd = order[(size_t)i];
            if (st[(size_t)i] >= 0) continue;
            bool ready = true;
            int row = 0;
            for (Bnode_bn* p : nd->preds) {
                int s = st[(size_t)index.at(p)];
                if (s < 0) ready = false;
                row = row * p->getNumStates() + (s < 0 ? 0 : s);
            }
            if (!ready) continue;
            const std::vector<double> t = Table(nd);
            const int m = nd->getNumStates();
            double sum = 0;
            for (int k = 0; k < m; ++k) sum += t[(size_t)row * m + k];
            double u = std::uniform_real_distribution<double>(0, sum)(rng);
            int k = 0;
            for (; k < m - 1; ++k) {
                u -= t[(size_t)row * m + k];
                if (u < 0) break;
            }
            st[(size_t)i] = k;
            ++done;
        }
    }
    return st;
}

// One network per test, so they run side by side.
class PlainEliminationTest : public ForeignNetsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PlainEliminationTest, BeliefsMatchPlainVariableElimination) {
    const char* name = GetParam();
    const std::string path = NetsDir() + "/net/" + name + ".net";
    ASSERT_TRUE(Exists(path)) << path << " is absent";
    NetPtr h(ReadCopy(path, HUGIN_FILETYPE));
    Bnet_bn* net = h.net;
    if (!net) return;
    // Compiling may reorder the net's nodes: the variables are numbered
    // by the order read.
    std::vector<Bnode_bn*> order;
    std::map<Bnode_bn*, int> index;
    Elimination ve;
    for (int i = 0; i < net->nodes.num(); ++i) {
        order.push_back(net->nodes[i]);
        index[net->nodes[i]] = i;
        ve.card.push_back(net->nodes[i]->getNumStates());
    }
    CompileNet_bn(net);
    ASSERT_EQ(LastErrorNumber(), 0) << name << ": " << LastErrorMesg();
    std::mt19937 rng(20261214);
    for (int set = 0; set < 4; ++set) {
        std::vector<int> findings((size_t)net->nodes.num(), -1);
        if (set > 0) {
            const std::vector<int> sample = ForwardSample(order, index, rng);
            const int k = std::min(net->nodes.num() - 1, 1 + set);
            for (int j = 0; j < k; ++j) {
                int v = std::uniform_int_distribution<int>(0, net->nodes.num() - 1)(rng);
                findings[(size_t)v] = sample[(size_t)v];
            }
        }
        RetractNetFindings_bn(net);
        for (size_t v = 0; v < findings.size(); ++v)
            if (findings[v] >= 0) EnterFinding_bn(order[v], findings[v]);
        ASSERT_EQ(LastErrorNumber(), 0) << name << ": " << LastErrorMesg();
        const double pe = ve.Eliminate(NetFactors(order, index, findings, Relevant(order, index, findings, -1)), -1).val[0];
        const double libPe = FindingsProbability_bn(net);
        EXPECT_NEAR(libPe, pe, 1e-6 * pe) << name << " set " << set;
        for (int i = 0; i < (int)order.size(); ++i) {
            const float* bel = GetNodeBeliefs_bn(order[(size_t)i]);
            ASSERT_NE(bel, nullptr) << name << " " << order[(size_t)i]->getName();
            const Factor m = ve.Eliminate(NetFactors(order, index, findings, Relevant(order, index, findings, i)), i);
            for (int s = 0; s < ve.card[(size_t)i]; ++s)
                EXPECT_NEAR(bel[s], m.val[(size_t)s] / pe, 1e-6)
                    << name << " set " << set << " node " << order[(size_t)i]->getName() << " state " << s;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PublicNets, PlainEliminationTest,
                         ::testing::Values("asia", "cancer", "earthquake", "survey", "sachs", "child", "insurance",
                                           "alarm", "water"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}   // namespace
