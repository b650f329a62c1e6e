// Random edits of a net through the exported functions, each checked against
// its undo, for the model-based undo test and the fuzz target fuzz_edits.
//
// An edit step is one host call: links (also a second link from the same
// parent, and a node linked to itself), states added, removed and
// reordered, CPT rows and whole tables, function table entries, experience,
// state titles and comments, names, titles, nodes made, deleted and copied,
// and (when asked) link delays and persistence.
// With `wideSteps`, also nodesets and their colours, user fields, state
// numbers and levels, nodes copied into the net from another and out of it,
// learning by counting, EM and gradient ascent (on decision nets and nets
// with placeholders too), fading, absorbing, compiling, findings and node
// kinds, with calls that fail among them.
// After each call that leaves one new undo step, undoing it must give back
// the net text written before the call, byte for byte, and redoing it the
// text written after; a call that leaves no step must have changed nothing;
// a call that fails leaves no step, and its redo steps as they were; a call
// never leaves more than one step.  At the end the whole time line is
// walked down and up, each text against the one kept for it.  A run may
// write the net after only some calls (`writeEvery`): it is then compared
// with the texts of a run of the same choices that wrote after each.
//
// The choices come from a `Chooser`: a seeded generator in the test, the
// input bytes in the fuzz target.  A failed check is reported through
// `EditCheck::fail` with a line telling which step broke.
#pragma once
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "jovira.h"
#include "core/errors.h"
#include "model/bnet.h"
#include "visual/vnet.h"

namespace editsteps {

// Where the choices of the steps come from.
class Chooser {
public:
    virtual ~Chooser() = default;
    // A number in [0, n) (n >= 1).
    virtual int pick(int n) = 0;
    // False when no more choices are to be made (the run ends).
    virtual bool more() const = 0;
};

class SeededChooser : public Chooser {
public:
    SeededChooser(uint32_t seed, int steps) : gen_(seed), left_(steps) {}
    int pick(int n) override { return n <= 1 ? 0 : (int)(gen_() % (uint32_t)n); }
    bool more() const override { return left_ > 0; }
    void step() { --left_; }

private:
    std::mt19937 gen_;
    int left_;
};

class BytesChooser : public Chooser {
public:
    BytesChooser(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int pick(int n) override {
        if (n <= 1 || pos_ >= size_) {
            ++pos_;
            return 0;
        }
        return data_[pos_++] % n;
    }
    bool more() const override { return pos_ < size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// The net as a file writes it, without the creation line (it carries the
// time of writing).
inline std::string NetText(net_bn* net, environ_hv* env) {
    stream_hv* s = NewMemoryStream_hv("edits.dne", env, nullptr);
    WriteNet_bn(net, s);
    long long n = 0;
    const char* t = GetStreamContents_hv(s, &n);
    std::string text = t && n > 0 ? std::string(t, (size_t)n) : std::string();
    DeleteStream_hv(s);
    const size_t at = text.find("// File created by");
    if (at != std::string::npos) {
        const size_t end = text.find('\n', at);
        text.erase(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return text;
}

// The text with its node blocks sorted.  The order in which nodes are
// written follows the net's node list, which is put in parents-first order
// when the net is written; undo gives back that list, but the sort itself
// may order a list it already sorted differently (a net with a cycle, a
// stale link index), which is not what these runs check.
inline std::string NodesSorted(const std::string& text) {
    // A node block (or the block of a stub, "param") begins a line.
    auto nextBlock = [&](size_t from) {
        const size_t n = text.find("\nnode ", from), p = text.find("\nparam ", from);
        return n < p ? n : p;
    };
    const size_t first = nextBlock(0);
    if (first == std::string::npos) return text;
    std::vector<std::string> blocks;
    size_t pos = first, end = text.size();
    while (pos != std::string::npos) {
        const size_t next = nextBlock(pos + 1);
        if (next == std::string::npos) {
            const size_t close = text.rfind("\t};\n");
            end = close == std::string::npos || close < pos ? text.size() : close + 4;
        } else end = next;
        blocks.push_back(text.substr(pos, end - pos));
        pos = next;
    }
    std::sort(blocks.begin(), blocks.end());
    std::string out = text.substr(0, first);
    for (const std::string& b : blocks) out += b;
    return out + text.substr(end);
}

// The first line where two texts differ, from each.
inline std::string FirstDifference(const std::string& x, const std::string& y) {
    size_t i = 0;
    while (i < x.size() && i < y.size() && x[i] == y[i]) ++i;
    const size_t from = x.rfind('\n', i) == std::string::npos ? 0 : x.rfind('\n', i) + 1;
    auto line = [&](const std::string& t) { return t.substr(from, t.find('\n', from) - from); };
    return "expected '" + line(x) + "', got '" + line(y) + "'";
}

// The steps on the net's time line: its own records and its drawings'.
inline int UndoSteps(net_bn* net) {
    int n = net->undoer.undos.num();
    for (Vnet_hv* vn : net->vnets)
        if (vn) n += vn->undos.num();
    return n;
}

// The same for the steps that redo would give back.
inline int RedoSteps(net_bn* net) {
    int n = net->undoer.redos.num();
    for (Vnet_hv* vn : net->vnets)
        if (vn) n += vn->redos.num();
    return n;
}

// A text as two runs of the same calls can compare it: without the times
// of changes and the serial numbers of drawings, which depend on when a run
// ran and on what ran before it in the process.
inline std::string Comparable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.find("whenchanged") != std::string::npos) continue;
        const size_t v = line.find("visual V");
        if (v != std::string::npos) {
            size_t d = v + 8;
            while (d < line.size() && line[d] >= '0' && line[d] <= '9') ++d;
            line.erase(v + 8, d - (v + 8));
        }
        out += line + "\n";
    }
    return out;
}

class EditRun {
public:
    EditRun(net_bn* net, environ_hv* env, Chooser& ch) : net_(net), env_(env), ch_(ch) {}
    virtual ~EditRun() {
        if (other_) DeleteNet_bn(other_);
    }
    EditRun(const EditRun&) = delete;
    EditRun& operator=(const EditRun&) = delete;
    // Reports a failed check; `what` tells which.
    virtual void fail(const std::string& what) = 0;

    // Runs steps while the chooser has more, checking each, then undoes and
    // redoes everything.  False when a check failed.
    template <class Step>
    bool run(Step&& afterEach) {
        first_ = text();
        line_.assign(1, first_);
        pos_ = 0;
        std::string before = first_;
        bool known = true;   // whether `before` is the text now
        for (int call = 0; ch_.more() && ok_; ++call) {
            const int depth = UndoSteps(net_), redoDepth = RedoSteps(net_);
            desc_.clear();
            history_ = false;
            editOnce();
            // Failed calls are told apart in the wider runs (the delay
            // steps' refused texts still leave a step: a known fault).
            const bool error = wideSteps && GetError_hv(env_, ERROR_ERR, nullptr) != nullptr;
            ClearErrors_ihv(*env_, XXX_ERR, false);
            const bool write = writeEvery <= 1 || call % writeEvery == 0;
            const std::string after = write ? text() : std::string();
            if (write && expected && (size_t)call < expected->size() &&
                Comparable(after) != Comparable((*expected)[(size_t)call]))
                return failed("the net written after this call differs from a run that wrote after every call: " +
                              FirstDifference(Comparable((*expected)[(size_t)call]), Comparable(after)));
            if (writeEvery <= 1) perCall.push_back(after);
            const int made = UndoSteps(net_) - depth;
            if (history_) {
                // An undo or redo of the host: the time line moves by one.
                const size_t want = made < 0 ? pos_ - 1 : pos_ + 1;
                if (made != 0 && want < line_.size()) {
                    pos_ = want;
                    if (write && !line_[pos_].empty() && after != line_[pos_])
                        return failed("the host's undo or redo did not give back the text kept: " +
                                      FirstDifference(line_[pos_], after));
                }
            } else if (made > 1) {
                std::string codes;
                for (int i = 0; i < made; ++i) codes += " " + std::to_string(net_->undoer.undos.at(i)->code) + "/" + std::to_string(net_->undoer.undos.at(i)->members ? net_->undoer.undos.at(i)->members->num() : -1) + "@" + std::to_string(net_->undoer.undos.at(i)->tick);
                return failed("one call left " + std::to_string(made) + " undo steps:" + codes);
            } else if (error && made != 0) {
                return failed("a call that failed left " + std::to_string(made) + " undo steps");
            } else if (error && RedoSteps(net_) != redoDepth) {
                return failed("a call that failed changed the redo steps from " + std::to_string(redoDepth) + " to " +
                              std::to_string(RedoSteps(net_)));
            } else if (made <= 0) {
                // No new step: nothing may have changed (a trimmed list
                // can't hide one: the limits are far above what a run makes).
                if (write && known && after != before)
                    return failed(std::string(error ? "a call that failed" : "a change") + " left no undo step: " +
                                  FirstDifference(before, after));
            } else {
                line_.resize(pos_ + 1);
                line_.push_back(after);
                ++pos_;
                if (ch_.pick(2) == 0) {
                    if (UndoNetLastOper_bn(net_, -1) < 0) return failed("undo failed");
                    if (write) {
                        std::string now = text();
                        if (known && now != before)
                            return failed("undo did not give back the net before the call: " + FirstDifference(before, now) +
                                          (std::getenv("EDIT_STEPS_TEXTS") ? "\nbefore:\n" + before + "\nnow:\n" + now : std::string()));
                    }
                    if (RedoNetOper_bn(net_, -1) < 0) return failed("redo failed");
                    if (write) {
                        std::string now = text();
                        if (now != after)
                            return failed("redo did not give back the net after the call: " + FirstDifference(after, now) +
                                          (std::getenv("EDIT_STEPS_TEXTS") ? "\nafter:\n" + after + "\nnow:\n" + now : std::string()));
                    }
                }
            }
            // A call that made no step but emptied the redo list leaves no
            // way back up the time line past here.
            if (!history_ && RedoSteps(net_) == 0) line_.resize(pos_ + 1);
            ClearErrors_ihv(*env_, XXX_ERR, false);
            if (write) before = after;
            known = write;
            afterEach();
        }
        if (!ok_) return false;
        // The whole time line, down to the first net and up to the last, each
        // text against the one kept (from the run that wrote after each call
        // when this one did not).
        const std::vector<std::string>& line = expectedLine ? *expectedLine : line_;
        size_t at = expectedLine ? expectedPos : pos_;
        if (expectedLine && line.size() != line_.size())
            return failed("the time line has " + std::to_string(line_.size()) + " texts, the run that wrote after each call " +
                          std::to_string(line.size()));
        const size_t top = at;
        while (at > 0) {
            if (UndoNetLastOper_bn(net_, -1) < 0) return failed("undo failed walking down at " + std::to_string(at));
            --at;
            const std::string now = text();
            if (expectedLine ? Comparable(now) != Comparable(line[at]) : now != line[at])
                return failed("walking down, undo gave another text than the one kept at " + std::to_string(at) + ": " +
                              FirstDifference(line[at], now));
        }
        if (UndoSteps(net_) != 0) return failed("undo steps left below the first net");
        ClearErrors_ihv(*env_, XXX_ERR, false);
        while (at + 1 < line.size()) {
            if (RedoNetOper_bn(net_, -1) < 0) return failed("redo failed walking up at " + std::to_string(at));
            ++at;
            const std::string now = text();
            if (expectedLine ? Comparable(now) != Comparable(line[at]) : now != line[at])
                return failed("walking up, redo gave another text than the one kept at " + std::to_string(at) + ": " +
                              FirstDifference(line[at], now));
        }
        ClearErrors_ihv(*env_, XXX_ERR, false);
        (void)top;
        return ok_;
    }
    // The time line of a run (texts by depth) and where the run ended on it.
    const std::vector<std::string>& timeLine() const { return line_; }
    size_t timePos() const { return pos_; }
    // The texts after each call, when the run wrote after each.
    std::vector<std::string> perCall;
    // Writes after one call in this many only (1: after each).
    int writeEvery = 1;
    // From a run of the same choices that wrote after each call: its texts
    // after each call, its time line and where it ended.
    const std::vector<std::string>* expected = nullptr;
    const std::vector<std::string>* expectedLine = nullptr;
    size_t expectedPos = 0;
    // Whether the wider set of calls is among the steps (see above).
    bool wideSteps = false;
    const std::string& history() const { return log_; }
    // Whether the node blocks are compared in the written order (else
    // sorted, see NodesSorted).
    bool writtenOrder = false;
    // Whether link delays and persistence are among the steps (they give
    // the net a delay dimension, which stays in the text).
    bool delaySteps = false;
    // Whether the drawing's steps (positions, also near its edges, and
    // styles), equations and link reversals are among the steps.
    bool drawingSteps = false;
    // Whether the drawing's steps place nodes at its edges too.
    bool edgePlaces = false;
    // Whether positions and styles are among the drawing steps (else only
    // the equations and link reversals are).
    bool visualSteps = true;

private:
    std::string text() {
        std::string t = NetText(net_, env_);
        return writtenOrder ? t : NodesSorted(t);
    }
    bool failed(const std::string& what) {
        ok_ = false;
        fail(what + " (at: " + desc_ + ")\nsteps:\n" + log_);
        return false;
    }
    void note(const std::string& s) {
        if (std::getenv("EDIT_STEPS_TRACE")) fprintf(stderr, "  %s\n", s.c_str());
        desc_ = s;
        log_ += s + "\n";
    }
    node_bn* anyNode() {
        const nodelist_bn* nodes = GetNetNodes2_bn(net_, nullptr);
        const int n = nodes ? LengthNodeList_bn(nodes) : 0;
        return n > 0 ? NthNode_bn(nodes, ch_.pick(n)) : nullptr;
    }
    static std::string name(node_bn* nd) { return nd ? GetNodeName_bn(nd) : "-"; }
    static int states(node_bn* nd) { return GetNodeNumberStates_bn(nd); }
    static int parents(node_bn* nd) { return LengthNodeList_bn(GetNodeParents_bn(nd)); }
    // A parent condition of the node (each parent at a state of its own).
    std::vector<int> condition(node_bn* nd) {
        const nodelist_bn* ps = GetNodeParents_bn(nd);
        std::vector<int> c;
        for (int i = 0; i < LengthNodeList_bn(ps); ++i) {
            const int m = states(NthNode_bn(ps, i));
            c.push_back(m > 0 ? ch_.pick(m) : 0);
        }
        c.push_back(0);   // room for a node without parents
        return c;
    }
    // Cells of the node's CPT (0 when it is too large to write out).
    long long cells(node_bn* nd) {
        long long n = states(nd);
        const nodelist_bn* ps = GetNodeParents_bn(nd);
        for (int i = 0; i < LengthNodeList_bn(ps); ++i) n *= states(NthNode_bn(ps, i));
        return n > 4096 ? 0 : n;
    }
    // Whether `anc` is an ancestor of `nd` (links from a node to itself
    // aside).  Links that close a longer cycle are left out: a net with one
    // is put in parents-first order differently each time it is written.
    static bool isAncestor(node_bn* anc, node_bn* nd) {
        std::vector<node_bn*> todo{nd}, seen;
        while (!todo.empty()) {
            node_bn* x = todo.back();
            todo.pop_back();
            const nodelist_bn* ps = GetNodeParents_bn(x);
            for (int i = 0; i < LengthNodeList_bn(ps); ++i) {
                node_bn* p = NthNode_bn(ps, i);
                if (p == x) continue;
                if (p == anc) return true;
                bool known = false;
                for (node_bn* s : seen) known = known || s == p;
                if (!known) {
                    seen.push_back(p);
                    todo.push_back(p);
                }
            }
        }
        return false;
    }
    std::vector<float> row(int m) {
        std::vector<float> v((size_t)m);
        float sum = 0;
        for (float& x : v) sum += (x = (float)(1 + ch_.pick(9)));
        for (float& x : v) x /= sum;
        return v;
    }

    void editOnce() {
        node_bn* a = anyNode();
        node_bn* b = anyNode();
        int kind = ch_.pick(20 + (delaySteps ? 2 : 0) + (drawingSteps ? 5 : 0) + (wideSteps ? WIDE_KINDS : 0));
        if (kind >= 20) {
            int i = kind - 20;
            if (delaySteps && i < 2) kind = 20 + i;
            else {
                if (delaySteps) i -= 2;
                if (drawingSteps && i < 5) kind = 22 + i;
                else kind = 27 + (drawingSteps ? i - 5 : i);
            }
        }
        if (!a && kind != 13) return;
        if (kind >= 27) {
            wideOnce(kind - 27, a, b);
            return;
        }
        switch (kind) {
        case 0:
        case 1: {
            // Links, also twice from one parent and from a node to itself.
            if (parents(b) >= 3 || states(a) > 4 || (a != b && isAncestor(b, a))) break;
            note("AddLink " + name(a) + " -> " + name(b));
            AddLink_bn(a, b);
            break;
        }
        case 2: {
            const int n = parents(a);
            if (n == 0) break;
            const int i = ch_.pick(n);
            note("DeleteLink " + std::to_string(i) + " of " + name(a));
            DeleteLink_bn(i, a);
            break;
        }
        case 3: {
            if (states(a) >= 5 || states(a) <= 0) break;
            const int first = ch_.pick(states(a) + 2) - 1;
            const int count = 1 + ch_.pick(2);
            static const double fills[3] = {-1, 0, -2};
            const double fill = fills[ch_.pick(3)] == -2 ? GetUndefDbl_hv() : fills[ch_.pick(2)];
            note("AddNodeStates " + name(a) + " at " + std::to_string(first) + " x" + std::to_string(count));
            AddNodeStates_bn(a, first, nullptr, count, fill);
            break;
        }
        case 4: {
            if (states(a) <= 1) break;
            const int s = ch_.pick(states(a));
            note("RemoveNodeState " + name(a) + " " + std::to_string(s));
            RemoveNodeState_bn(a, s);
            break;
        }
        case 5: {
            const int m = states(a);
            if (m <= 0) break;
            std::vector<int> order((size_t)m);
            for (int i = 0; i < m; ++i) order[(size_t)i] = i;
            for (int i = m - 1; i > 0; --i) std::swap(order[(size_t)i], order[(size_t)ch_.pick(i + 1)]);
            note("ReorderNodeStates " + name(a));
            ReorderNodeStates_bn(a, order.data());
            break;
        }
        case 6: {
            const int m = states(a);
            if (m <= 0 || cells(a) == 0) break;
            std::vector<int> c = condition(a);
            note("SetNodeProbs row of " + name(a));
            SetNodeProbs_bn(a, c.data(), row(m).data());
            break;
        }
        case 7: {
            const long long n = cells(a);
            const int m = states(a);
            if (n == 0 || m <= 0) break;
            if (ch_.pick(4) == 0) {
                note("SetNodeProbs none for " + name(a));
                SetNodeProbs_bn(a, nullptr, nullptr);
                break;
            }
            std::vector<float> t;
            for (long long r = 0; r < n / m; ++r) {
                std::vector<float> v = row(m);
                t.insert(t.end(), v.begin(), v.end());
            }
            note("SetNodeProbs whole of " + name(a));
            SetNodeProbs_bn(a, nullptr, t.data());
            break;
        }
        case 8: {
            const int m = states(a);
            if (m <= 0 || cells(a) == 0) break;
            std::vector<int> c = condition(a);
            const int s = ch_.pick(m + 1) - (ch_.pick(4) == 0 ? 1 : 0);
            note("SetNodeFuncState " + name(a) + " " + std::to_string(s < m ? s : UNDEF_STATE));
            SetNodeFuncState_bn(a, c.data(), s < m ? s : UNDEF_STATE);
            break;
        }
        case 9: {
            if (states(a) <= 0 || cells(a) == 0) break;
            std::vector<int> c = condition(a);
            const double e = ch_.pick(3) == 0 ? -1 : 1 + ch_.pick(20);
            note("SetNodeExperience " + name(a));
            SetNodeExperience_bn(a, c.data(), e);
            break;
        }
        case 10: {
            if (states(a) <= 0) break;
            const int s = ch_.pick(states(a));
            const std::string t = "t" + std::to_string(serial_++);
            if (ch_.pick(2)) {
                note("SetNodeStateTitle " + name(a));
                SetNodeStateTitle_bn(a, s, t.c_str());
            } else {
                note("SetNodeStateComment " + name(a));
                SetNodeStateComment_bn(a, s, t.c_str());
            }
            break;
        }
        case 11: {
            const std::string nm = "R" + std::to_string(serial_++);
            note("SetNodeName " + name(a) + " " + nm);
            SetNodeName_bn(a, nm.c_str());
            break;
        }
        case 12: {
            const std::string t = "T" + std::to_string(serial_++);
            note("SetNodeTitle " + name(a));
            SetNodeTitle_bn(a, t.c_str());
            break;
        }
        case 13: {
            if (a && LengthNodeList_bn(GetNetNodes2_bn(net_, nullptr)) >= 6) break;
            const std::string nm = "N" + std::to_string(serial_++);
            note("NewNode " + nm);
            NewNode_bn(nm.c_str(), 1 + ch_.pick(3), net_);
            break;
        }
        case 14: {
            note("DeleteNode " + name(a));
            DeleteNode_bn(a);
            break;
        }
        case 15: {
            if (LengthNodeList_bn(GetNetNodes2_bn(net_, nullptr)) >= 6) break;
            nodelist_bn* list = NewNodeList2_bn(0, net_);
            AddNodeToList_bn(a, list, -10);
            if (b != a && ch_.pick(2)) AddNodeToList_bn(b, list, -10);
            note("CopyNodes " + name(a) + (LengthNodeList_bn(list) > 1 ? " " + name(b) : ""));
            nodelist_bn* copies = CopyNodes_bn(list, net_, ch_.pick(2) ? "no_tables" : nullptr);
            if (copies) DeleteNodeList_bn(copies);
            DeleteNodeList_bn(list);
            break;
        }
        case 16: {
            const int n = parents(a);
            if (n == 0 || states(b) > 4 || (a != b && isAncestor(a, b))) break;
            const int i = ch_.pick(n);
            note("SwitchNodeParent " + std::to_string(i) + " of " + name(a) + " to " + name(b));
            SwitchNodeParent_bn(i, a, b);
            break;
        }
        case 17: {
            if (cells(a) == 0) break;
            note("DeleteNodeTables " + name(a));
            DeleteNodeTables_bn(a);
            break;
        }
        case 18: {
            note("Undo");
            history_ = true;
            UndoNetLastOper_bn(net_, -1);
            break;
        }
        case 19: {
            note("Redo");
            history_ = true;
            RedoNetOper_bn(net_, -1);
            break;
        }
        case 20:
        case 21: {
            // Delay and persistence texts: defaults (0, infinity), numbers in
            // several spellings, and texts refused.
            static const char* const texts[] = {"0",  "2",   "2.0",  "1e3",   "-0",  "infinity", "INFINITY",
                                                "-1", "0.1", "true", "false", "",    "x",        "1e99999"};
            const char* t = texts[ch_.pick((int)(sizeof texts / sizeof texts[0]))];
            const int n = parents(a);
            if (kind == 20 && n > 0) {
                const int i = ch_.pick(n);
                note("SetNodeInputDelay " + std::to_string(i) + " of " + name(a) + " '" + t + "'");
                SetNodeInputDelay_bn(a, i, 0, t);
            } else {
                note("SetNodePersistence " + name(a) + " '" + t + "'");
                SetNodePersistence_bn(a, 0, t);
            }
            break;
        }
        case 22:
        case 23: {
            if (!visualSteps) break;
            // Places inside the drawing, and (with `edgePlaces`) at and near
            // its edges and far out.
            static const double places[] = {50, 100, 240, 160, 0, 5, 28, 3000};
            const int n = edgePlaces ? 8 : 4;
            const double x = places[ch_.pick(n)], y = places[ch_.pick(n)];
            note("SetNodeVisPosition " + name(a) + " " + std::to_string((int)x) + "," + std::to_string((int)y));
            SetNodeVisPosition_bn(a, nullptr, x, y);
            break;
        }
        case 24: {
            if (!visualSteps) break;
            static const char* const styles[] = {"Default", "Absent", "Shape", "LabeledBox",
                                                 "BeliefBars", "BeliefLine", "Meter"};
            const char* st = styles[ch_.pick(7)];
            note(std::string("SetNodeVisStyle ") + name(a) + " " + st);
            SetNodeVisStyle_bn(a, nullptr, st);
            break;
        }
        case 25: {
            // Equations that settle the chance kind either way when the net
            // is written, and none.
            const std::string nm = name(a);
            const std::string eqns[] = {nm + " = 1", "P (" + nm + " | ) = 0.5", ""};
            const std::string& e = eqns[ch_.pick(3)];
            note("SetNodeEquation " + nm + " '" + e + "'");
            SetNodeEquation_bn(a, e.c_str());
            break;
        }
        case 26: {
            const int n = parents(a);
            if (n == 0) break;
            node_bn* p = NthNode_bn(GetNodeParents_bn(a), ch_.pick(n));
            note("ReverseLink " + name(p) + " -> " + name(a));
            ReverseLink_bn(p, a);
            break;
        }
        }
    }

    static constexpr int WIDE_KINDS = 15;

    // A stream holding `text`, deleted with the run.
    stream_hv* memoryStream(const std::string& name, const std::string& text) {
        stream_hv* s = NewMemoryStream_hv(name.c_str(), env_, nullptr);
        SetStreamContents_hv(s, text.data(), (long long)text.size(), true);
        return s;
    }
    // Cases over some of the net's nodes: each value a state (by its
    // number) or missing.
    std::string someCases() {
        const nodelist_bn* nodes = GetNetNodes2_bn(net_, nullptr);
        std::vector<node_bn*> cols;
        for (int i = 0; i < LengthNodeList_bn(nodes); ++i) {
            node_bn* nd = NthNode_bn(nodes, i);
            if (states(nd) > 0 && GetNodeKind_bn(nd) == NATURE_NODE && ch_.pick(4) != 0) cols.push_back(nd);
        }
        std::string t;
        for (node_bn* nd : cols) t += (t.empty() ? "" : " ") + name(nd);
        t += "\n";
        const int rows = 2 + ch_.pick(4);
        for (int r = 0; r < rows; ++r) {
            for (size_t k = 0; k < cols.size(); ++k) {
                const int m = states(cols[k]);
                const int v = ch_.pick(m + 1);
                t += (k ? " " : "") + (v == m ? std::string("*") : "#" + std::to_string(v));
            }
            t += "\n";
        }
        return t;
    }
    // The net nodes are copied from and into: O1 -> O2, O1 drawn far out.
    net_bn* otherNet() {
        if (other_) return other_;
        other_ = NewNet_bn("Other", env_);
        node_bn* o1 = NewNode_bn("O1", 2, other_);
        node_bn* o2 = NewNode_bn("O2", 3, other_);
        AddLink_bn(o1, o2);
        const float p1[2] = {0.4f, 0.6f};
        SetNodeProbs_bn(o1, nullptr, p1);
        SetNodeVisPosition_bn(o1, nullptr, 3000, 2500);
        SetNodeVisPosition_bn(o2, nullptr, 80, 60);
        ClearErrors_ihv(*env_, XXX_ERR, false);
        return other_;
    }
    nodelist_bn* listOf(net_bn* net, std::initializer_list<node_bn*> nodes) {
        nodelist_bn* l = NewNodeList2_bn(0, net);
        for (node_bn* nd : nodes)
            if (nd) AddNodeToList_bn(nd, l, -10);
        return l;
    }

    // The wider calls: each may fail, by a bad argument or by what the net
    // holds.
    void wideOnce(int kind, node_bn* a, node_bn* b) {
        static const char* const sets[] = {"Sensors", "Causes", "9bad", "Decision"};
        switch (kind) {
        case 0: {
            const char* ns = sets[ch_.pick(4)];
            note("AddNodeToNodeset " + name(a) + " " + ns);
            AddNodeToNodeset_bn(a, ns);
            break;
        }
        case 1: {
            const char* ns = sets[ch_.pick(4)];
            note("RemoveNodeFromNodeset " + name(a) + " " + ns);
            RemoveNodeFromNodeset_bn(a, ns);
            break;
        }
        case 2: {
            // Only in a net with a drawing: a drawing made for a colour
            // places its nodes only when next checked (not yet exact).
            if (net_->vnets.num() == 0) break;
            static const char* const named[] = {"Sensors", "Causes", "Nowhere", "Finding"};
            static const int colours[] = {0x336699, 0x102030, -1, -2};
            const char* ns = named[ch_.pick(4)];
            const int colour = colours[ch_.pick(4)];
            note("SetNodesetColor " + std::string(ns) + " " + std::to_string(colour));
            SetNodesetColor_bn(ns, colour, net_, nullptr);
            break;
        }
        case 3: {
            if (net_->vnets.num() == 0) break;   // as for colours
            static const char* const orders[] = {"Causes,Sensors", "Sensors", "Finding,Causes", "9bad"};
            const char* o = orders[ch_.pick(4)];
            note(std::string("ReorderNodesets ") + o);
            ReorderNodesets_bn(net_, o, nullptr);
            break;
        }
        case 4: {
            static const char* const fields[] = {"f1", "f2", "f3"};
            const char* f = fields[ch_.pick(3)];
            const std::string v = "v" + std::to_string(serial_++);
            const bool remove = ch_.pick(3) == 0;
            if (ch_.pick(2)) {
                note(std::string(remove ? "remove " : "set ") + "net user field " + f);
                SetNetUserField_bn(net_, f, remove ? nullptr : v.c_str(), remove ? 0 : (int)v.size(), 0);
            } else {
                note(std::string(remove ? "remove " : "set ") + "user field " + f + " of " + name(a));
                SetNodeUserField_bn(a, f, remove ? nullptr : v.c_str(), remove ? 0 : (int)v.size(), 0);
            }
            break;
        }
        case 5: {
            const int m = states(a);
            if (m <= 0 || m > 5) break;
            // Rising numbers, or (one time in four) falling ones, refused.
            std::vector<double> v((size_t)m);
            const bool bad = ch_.pick(4) == 0;
            for (int i = 0; i < m; ++i) v[(size_t)i] = bad ? m - i : 1 + i * (1 + ch_.pick(3));
            note(std::string("SetNodeStateNumbers ") + name(a) + (bad ? " falling" : ""));
            SetNodeStateNumbers_bn(a, m, v.data());
            break;
        }
        case 6: {
            net_bn* other = otherNet();
            const nodelist_bn* theirs = GetNetNodes2_bn(other, nullptr);
            const int n = LengthNodeList_bn(theirs);
            if (n == 0 || LengthNodeList_bn(GetNetNodes2_bn(net_, nullptr)) >= 6) break;
            node_bn* x = NthNode_bn(theirs, ch_.pick(n));
            nodelist_bn* list = listOf(other, {x});
            note("CopyNodes " + name(x) + " from the other net");
            nodelist_bn* copies = CopyNodes_bn(list, net_, ch_.pick(3) == 0 ? "bad option" : nullptr);
            if (copies) DeleteNodeList_bn(copies);
            DeleteNodeList_bn(list);
            break;
        }
        case 7: {
            net_bn* other = otherNet();
            if (LengthNodeList_bn(GetNetNodes2_bn(other, nullptr)) >= 8) break;
            nodelist_bn* list = listOf(net_, {a});
            note("CopyNodes " + name(a) + " into the other net");
            nodelist_bn* copies = CopyNodes_bn(list, other, nullptr);
            if (copies) DeleteNodeList_bn(copies);
            DeleteNodeList_bn(list);
            break;
        }
        case 8: {
            // Counting (1), EM (3) or gradient ascent (4) over one or two nodes.
            static const int methods[] = {1, 3, 4};
            const int method = methods[ch_.pick(3)];
            learner_bn* l = NewLearner_bn(method, nullptr, env_);
            SetLearnerMaxIters_bn(l, 3);
            caseset_cs* cs = NewCaseset_cs(nullptr, env_);
            stream_hv* s = memoryStream("c.cas", someCases());
            AddFileToCaseset_cs(cs, s, 1.0, nullptr);
            nodelist_bn* list = listOf(net_, {a, b != a && ch_.pick(2) ? b : nullptr});
            note("LearnCPTs method " + std::to_string(method) + " " + name(a) + (LengthNodeList_bn(list) > 1 ? " " + name(b) : ""));
            LearnCPTs_bn(l, list, cs, 1);
            DeleteNodeList_bn(list);
            DeleteCaseset_cs(cs);
            DeleteStream_hv(s);
            DeleteLearner_bn(l);
            break;
        }
        case 9: {
            static const double degrees[] = {0.2, 0.5, 1, 2};
            const double d = degrees[ch_.pick(4)];
            note("FadeCPTable " + name(a) + " " + std::to_string(d));
            FadeCPTable_bn(a, d);
            break;
        }
        case 10: {
            if (LengthNodeList_bn(GetNetNodes2_bn(net_, nullptr)) <= 2) break;
            nodelist_bn* list = listOf(net_, {a});
            note("AbsorbNodes " + name(a));
            AbsorbNodes_bn(list);
            DeleteNodeList_bn(list);
            break;
        }
        case 11: {
            note("CompileNet");
            CompileNet_bn(net_);
            break;
        }
        case 12: {
            const int m = states(a);
            if (ch_.pick(3) == 0) {
                note("RetractNodeFindings " + name(a));
                RetractNodeFindings_bn(a);
            } else {
                // A state, or (one time in five) one past the last, refused.
                const int st = ch_.pick(5) == 0 ? m : ch_.pick(m > 0 ? m : 1);
                note("EnterFinding " + name(a) + " " + std::to_string(st));
                EnterFinding_bn(a, st);
            }
            break;
        }
        case 13: {
            static const int kinds[] = {NATURE_NODE, DECISION_NODE, UTILITY_NODE, NATURE_NODE};
            const int k = kinds[ch_.pick(4)];
            note("SetNodeKind " + name(a) + " " + std::to_string(k));
            SetNodeKind_bn(a, k);
            break;
        }
        case 14: {
            const int m = states(a);
            if (m <= 0 || m > 5) break;
            std::vector<double> v((size_t)m);
            for (int i = 0; i < m; ++i) v[(size_t)i] = 0.5 + i * (1 + ch_.pick(2));
            note("SetNodeLevels " + name(a));
            SetNodeLevels_bn(a, m, v.data());
            break;
        }
        }
    }

    net_bn* net_;
    environ_hv* env_;
    Chooser& ch_;
    net_bn* other_ = nullptr;
    bool ok_ = true;
    bool history_ = false;
    int serial_ = 0;
    std::string first_, desc_, log_;
    std::vector<std::string> line_;   // the texts of the time line, by depth
    size_t pos_ = 0;                  // where the net stands on it
};

// The net every run starts from: A (2) -> B (3) -> C (2), with a CPT at A
// and B and a function table at C, recording every undo step.
// With `drawn`, the net starts with a drawing: each node placed.
inline net_bn* MakeStartNet(Enviro_hv* env, bool drawn = false) {
    net_bn* net = NewNet_bn("M", env);
    node_bn* a = NewNode_bn("A", 2, net);
    node_bn* b = NewNode_bn("B", 3, net);
    node_bn* c = NewNode_bn("C", 2, net);
    AddLink_bn(a, b);
    AddLink_bn(b, c);
    const float pa[2] = {0.3f, 0.7f};
    SetNodeProbs_bn(a, nullptr, pa);
    const float pb[6] = {0.2f, 0.3f, 0.5f, 0.6f, 0.2f, 0.2f};
    SetNodeProbs_bn(b, nullptr, pb);
    for (int s = 0; s < 3; ++s) SetNodeFuncState_bn(c, &s, s % 2);
    if (drawn) {
        SetNodeVisPosition_bn(a, nullptr, 60, 40);
        SetNodeVisPosition_bn(b, nullptr, 160, 120);
        SetNodeVisPosition_bn(c, nullptr, 60, 200);
    }
    SetNetNumUndos_bn(net, 1000000, 0, nullptr);
    ClearErrors_ihv(*env, XXX_ERR, false);
    return net;
}

}  // namespace editsteps
