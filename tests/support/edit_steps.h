// Random edits of a net through the exported functions, each checked against
// its undo, for the model-based undo test and the fuzz target fuzz_edits.
//
// An edit step is one host call: links (also a second link from the same
// parent, and a node linked to itself), states added, removed and
// reordered, CPT rows and whole tables, function table entries, experience,
// state titles and comments, names, titles, nodes made, deleted and copied,
// and (when asked) link delays and persistence.
// After each call that leaves one new undo step, undoing it must give back
// the net text written before the call, byte for byte, and redoing it the
// text written after; a call that leaves no step must have changed nothing;
// a call never leaves more than one step.  At the end, undoing everything
// gives back the first text and redoing everything the last.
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

class EditRun {
public:
    EditRun(net_bn* net, environ_hv* env, Chooser& ch) : net_(net), env_(env), ch_(ch) {}
    virtual ~EditRun() = default;
    // Reports a failed check; `what` tells which.
    virtual void fail(const std::string& what) = 0;

    // Runs steps while the chooser has more, checking each, then undoes and
    // redoes everything.  False when a check failed.
    template <class Step>
    bool run(Step&& afterEach) {
        first_ = text();
        std::string before = first_;
        while (ch_.more() && ok_) {
            const int depth = UndoSteps(net_);
            desc_.clear();
            history_ = false;
            editOnce();
            ClearErrors_ihv(*env_, XXX_ERR, false);
            const std::string after = text();
            const int made = UndoSteps(net_) - depth;
            if (history_) {
                // An undo or redo of the host: checked at the end.
            } else if (made > 1) {
                std::string codes;
                for (int i = 0; i < made; ++i) codes += " " + std::to_string(net_->undoer.undos.at(i)->code) + "/" + std::to_string(net_->undoer.undos.at(i)->members ? net_->undoer.undos.at(i)->members->num() : -1) + "@" + std::to_string(net_->undoer.undos.at(i)->tick);
                return failed("one call left " + std::to_string(made) + " undo steps:" + codes);
            }
            else if (made <= 0) {
                // No new step: nothing may have changed (a trimmed list
                // can't hide one: the limits are far above what a run makes).
                if (after != before)
                    return failed("a change left no undo step: " + FirstDifference(before, after));
            } else if (ch_.pick(2) == 0) {
                if (UndoNetLastOper_bn(net_, -1) < 0) return failed("undo failed");
                std::string now = text();
                if (now != before)
                    return failed("undo did not give back the net before the call: " + FirstDifference(before, now) +
                                  (std::getenv("EDIT_STEPS_TEXTS") ? "\nbefore:\n" + before + "\nnow:\n" + now : std::string()));
                if (RedoNetOper_bn(net_, -1) < 0) return failed("redo failed");
                now = text();
                if (now != after)
                    return failed("redo did not give back the net after the call: " + FirstDifference(after, now) +
                                  (std::getenv("EDIT_STEPS_TEXTS") ? "\nafter:\n" + after + "\nnow:\n" + now : std::string()));
            }
            ClearErrors_ihv(*env_, XXX_ERR, false);
            before = after;
            afterEach();
        }
        if (!ok_) return false;
        const std::string last = before;
        int undone = 0;
        while (UndoSteps(net_) > 0 && UndoNetLastOper_bn(net_, -1) >= 0) ++undone;
        ClearErrors_ihv(*env_, XXX_ERR, false);
        std::string now = text();
        if (now != first_)
            return failed("undoing everything did not give back the first net: " + FirstDifference(first_, now));
        for (int i = 0; i < undone; ++i)
            if (RedoNetOper_bn(net_, -1) < 0) break;
        ClearErrors_ihv(*env_, XXX_ERR, false);
        now = text();
        if (now != last) return failed("redoing everything did not give back the last net: " + FirstDifference(last, now));
        return ok_;
    }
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
        int kind = ch_.pick(20 + (delaySteps ? 2 : 0) + (drawingSteps ? 5 : 0));
        if (kind >= 20 && !delaySteps) kind += 2;
        if (!a && kind != 13) return;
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

    net_bn* net_;
    environ_hv* env_;
    Chooser& ch_;
    bool ok_ = true;
    bool history_ = false;
    int serial_ = 0;
    std::string first_, desc_, log_;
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
