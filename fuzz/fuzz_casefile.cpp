// Reads any bytes as a case data file against a small net (named states,
// states with levels, a continuous node, unnamed states), writes the cases
// it read with the case writer and reads that text back: every row must
// read again, to the same states, and writing the second reading must give
// the same text as the first.  The first byte picks the file's name (which
// decides whether blanks separate fields) and whether likelihood forms are
// read.  The same bytes read from a file through the file channel must give
// the lines and positions of a plain scan.  A row of findings appended to
// the bytes must read back as the last case, after the cases read before,
// whatever the file's last line was.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "fuzz_common.h"
#include "cases/casefile.h"
#include "cases/findingsfile.h"
#include "core/errors.h"
#include "core/memory.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "textio/FileStr.h"
#include "textio/inchannel.h"
#include "textio/stream.h"

namespace {

std::unique_ptr<FileSpec_hv> MemStream(const char* name, const char* bytes, size_t n, Enviro_hv* env) {
    char* nm = new char[std::strlen(name) + 1];
    std::strcpy(nm, name);
    auto s = std::make_unique<FileSpec_hv>(MemoryStreamTag_hv{}, nm, env, nullptr);
    char* block = (char*)xmalloc_hv((long long)n + 2);
    std::memcpy(block, bytes, n);
    block[n] = block[n + 1] = 0;
    s->setOwnedContents(block, (int64_t)n);
    return s;
}

struct Reading {
    std::vector<std::unique_ptr<icase_bn>> cases;
    bool ok = true;   // the heading and every row were read
};

// Reads the stream's rows over `nodes` (columns mapped by node), rows the
// reader refuses left out; stops at a halt.
Reading ReadAll(FileSpec_hv& stream, Bnet_bn* net, const BndList_bn& nodes, bool mustReadAll) {
    Reading out;
    try {
        InChannel_hv* chan = OpenCaseFileChan(stream, false);
        BndList_bn columns;
        int idCol = -1, freqCol = -1;
        ReadCaseFileHeading(stream, net, columns, &idCol, &freqCol, DONT_ADD_NEW, nullptr, nullptr);
        vec_hv<int> toValue;
        for (int c = 0; c < columns.num(); ++c) toValue.add(columns[c] ? nodes.indexOf(columns[c]) : -1);
        AddCaseNewEN statePolicy = REPORT_NEW, rangePolicy = REPORT_NEW;
        strin_hv line;
        for (int row = 1; row <= 3000; ++row) {
            auto cs = std::make_unique<icase_bn>(nodes, false);
            const int res = ReadCase(*cs, *chan, columns, &toValue, idCol, freqCol, nullptr, statePolicy,
                                     rangePolicy, line);
            if (res == -13) break;
            if (res != 0 && res != -1) {
                if (mustReadAll) {
                    fprintf(stderr, "row %d of the written text refused (%d)\n", row, res);
                    abort();
                }
                out.ok = false;
                continue;
            }
            if (cs->IDnum < 0) cs->IDnum = row;
            out.cases.push_back(std::move(cs));
        }
    } catch (rept_hv*) {
        if (mustReadAll) {
            fprintf(stderr, "the written text could not be read\n");
            abort();
        }
        out.ok = false;
    }
    return out;
}

std::string WriteAll(const Reading& r, const BndList_bn& nodes, Enviro_hv* env) {
    FileStr text;
    MakeCaseFileHeader(text, env, nodes, true, true);
    for (const auto& c : r.cases) WriteCase(*c, text, true);
    return std::string(text.data() ? text.data() : "", (size_t)text.num());
}

// The lines of a text found by a plain scan: each line's start, its text,
// and whether a line end (LF, CR, or CR LF) followed it.
struct Line {
    int64_t start;
    std::string text;
    bool more;
};
std::vector<Line> SplitLines(const std::string& t) {
    std::vector<Line> out;
    size_t i = 0;
    for (;;) {
        const size_t start = i;
        while (i < t.size() && t[i] != '\r' && t[i] != '\n') ++i;
        if (i == t.size()) {
            out.push_back({(int64_t)start, t.substr(start), false});
            return out;
        }
        out.push_back({(int64_t)start, t.substr(start, i - start), true});
        i += (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ? 2 : 1;
    }
}

// Reads `text` (without NUL bytes) from a file through the file channel,
// which reads lines ahead in blocks: every line, its start and the position
// after it must be those of the plain scan, also after going back to the
// line `back` picks.
void CheckFileLines(const std::string& text, const std::string& path, size_t back) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    const std::vector<Line> want = SplitLines(text);
    {
        InChannel_File_hv ch(path.c_str(), "rb");
        strin_hv line;
        auto check = [&](size_t k) {
            int64_t posn = -2;
            const bool more = ch.readLine(line, &posn);
            const std::string got(line.start ? line.start : "", (size_t)line.num());
            const int64_t after = more ? want[k + 1].start : (int64_t)text.size();
            if (posn != want[k].start || got != want[k].text || more != want[k].more || ch.getCurPosn() != after) {
                fprintf(stderr, "line %zu of %zu: start %lld (not %lld), after %lld (not %lld), more %d\n", k,
                        want.size(), (long long)posn, (long long)want[k].start, (long long)ch.getCurPosn(),
                        (long long)after, (int)more);
                abort();
            }
        };
        for (size_t k = 0; k < want.size(); ++k) check(k);
        const size_t j = back % want.size();
        ch.gotoPosn(want[j].start);
        for (size_t k = j; k < want.size() && k < j + 4; ++k) check(k);
    }
    std::remove(path.c_str());
}

// Appends a row of findings (A no, B hi, C and D none) to the text and
// reads the text again: the cases read before come back the same, with the
// row after them holding the findings of the nodes the heading has columns
// for, whatever the text's end (a comment left open, a line without its
// end).  A text read with errors is left out.
void CheckAppend(const char* name, const std::string& text, Bnet_bn* net, const BndList_bn& nodes, Enviro_hv* env) {
    ClearErrors_ihv(*env, XXX_ERR, false);
    auto before = MemStream(name, text.data(), text.size(), env);
    Reading one = ReadAll(*before, net, nodes, false);
    if (!one.ok || GetNextError(ERROR_ERR, env, nullptr, 0, NUM_DISPLAY_ERR, -1)) return;
    icase_bn row(nodes, false);
    row.values[0].setState(1, nodes[0]->var);
    row.values[1].setState(2, nodes[1]->var);
    row.applyToFindings(&nodes, 0, false, nullptr, nullptr);
    auto stream = MemStream(name, text.data(), text.size(), env);
    const long long posn = WriteCase_ibn(nodes, *stream, -1, -1);
    if (posn < 0) return;   // refused, with its error: nothing to read back
    int64_t n = 0;
    const char* written = stream->getString(&n);
    if (n < (int64_t)text.size() || std::memcmp(written, text.data(), text.size()) != 0) {
        fprintf(stderr, "the append changed the text before the row\n");
        abort();
    }
    const std::string after(written, (size_t)n);
    auto again = MemStream(name, after.data(), after.size(), env);
    Reading two = ReadAll(*again, net, nodes, false);
    // A text without a heading (so without cases) gets one with the row.
    const size_t first = one.cases.size();
    if (two.cases.size() != first + 1) {
        fprintf(stderr, "%zu cases read after the append, %zu before\n", two.cases.size(), one.cases.size());
        abort();
    }
    for (size_t i = 0; i < first; ++i)
        for (int k = 0; k < 4; ++k)
            if (one.cases[i]->values[k].state != two.cases[i]->values[k].state) {
                fprintf(stderr, "case %zu node %d changed by the append\n", i, k);
                abort();
            }
    const icase_bn& last = *two.cases.back();
    for (int k = 0; k < 2; ++k)
        if (last.values[k].state >= 0 && last.values[k].state != row.values[k].state) {
            fprintf(stderr, "the appended row read back node %d as state %d\n", k, last.values[k].state);
            abort();
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_casefile");
    if (!env || size == 0 || size > 65536) return 0;
    env->userInputMode = 0;
    env->consoleOutputMode = 0;
    static const char* const names[] = {"fuzz.cas", "fuzz.csv", "fuzz.txt", "fuzz.tsv"};
    const char* name = names[data[0] & 3];
    Case_file_read_likelihoods_pref = (data[0] & 4) == 0;
    Put_case_file_header_pref = false;

    Bnet_bn* net = new Bnet_bn("Fuzz", env);
    Bnode_bn* a = net->newNode("A", 2);
    Bnode_bn* b = net->newNode("B", 3);
    Bnode_bn* c = net->newNode("C", 0);
    Bnode_bn* d = net->newNode("D", 2);
    (void)a->setStateNames(new char*[2]{NewStrCopy_hv("yes"), NewStrCopy_hv("no")}, NO_CHECK);
    (void)b->setStateNames(new char*[3]{NewStrCopy_hv("lo"), NewStrCopy_hv("mid"), NewStrCopy_hv("hi")}, NO_CHECK);
    const double levels[3] = {1, 2, 5};
    b->var.setLevels(levels, 3);
    const double range[2] = {-100, 100};
    c->var.setLevels(range, 2);
    BndList_bn nodes;
    for (Bnode_bn* nd : {a, b, c, d}) nodes.add(nd);

    {
        auto first = MemStream(name, reinterpret_cast<const char*>(data) + 1, size - 1, env);
        Reading one = ReadAll(*first, net, nodes, false);
        // The writer gives an interval or Gaussian value of a continuous node
        // only its real (the interval's lower end, the mean), by design: such
        // values cannot read back whole, so they are left out of the check.
        for (auto& cs : one.cases)
            if (cs->values[2].isValuU()) cs->values[2].setState(UNDEF_STATE, c->var);
        const std::string text1 = WriteAll(one, nodes, env);
        auto second = MemStream("again.cas", text1.data(), text1.size(), env);
        Reading two = ReadAll(*second, net, nodes, true);
        if (two.cases.size() != one.cases.size()) {
            fprintf(stderr, "%zu cases read back, %zu written\n", two.cases.size(), one.cases.size());
            abort();
        }
        for (size_t i = 0; i < one.cases.size(); ++i) {
            const icase_bn& x = *one.cases[i];
            const icase_bn& y = *two.cases[i];
            if (x.IDnum != y.IDnum) abort();
            for (int k = 0; k < 4; ++k)
                if (x.values[k].state != y.values[k].state && x.values[k].state >= 0) {
                    fprintf(stderr, "case %zu node %d: state %d read back as %d\n", i, k, x.values[k].state,
                            y.values[k].state);
                    abort();
                }
        }
        const std::string text2 = WriteAll(two, nodes, env);
        FuzzRequireSameWriting(text1, text2);
    }
    {
        std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
        if (text.find('\0') == std::string::npos) CheckAppend(name, text, net, nodes, env);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    {
        // The input, NUL bytes made letters, repeated past the first blocks
        // the file channel reads ahead (4 KiB, then 8 KiB), so that lines
        // and CR LF pairs fall across the points where blocks meet.
        std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
        for (char& ch : text)
            if (ch == 0) ch = 'z';
        if (!text.empty())
            while (text.size() < 13000) text += text;
        const std::string path = "/tmp/fuzz_casefile_" + std::to_string((long)getpid()) + ".txt";
        CheckFileLines(text, path, data[0]);
    }
    delete net;
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}
