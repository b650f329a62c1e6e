// The driver of the interface contract: every exported function of jovira.h,
// called from one table (contract_table.h) on fresh fixture objects with
// valid arguments and, one parameter at a time, with each kind of bad value
// that parameter can take.  After every call it checks the one rule of the
// header:
//   - a failure value comes with a report of ERROR_ERR or more, and such a
//     report comes with the failure value;
//   - a handle that is NULL (where the header gives NULL no meaning),
//     deleted, of the wrong kind or of another net, and a state out of range,
//     are refused with an error;
//   - a call that leaves an error changes nothing: every fixture net's text,
//     its findings and its undo history are as they were;
//   - an output parameter the host passed is written on failure (unless the
//     header says it is left);
//   - no internal error, and the valid call succeeds.
// A breach is reported unless the exceptions table (contract_exceptions.h)
// names it with its reason.  The gtest test runs the whole table; the fuzz
// target fuzz/fuzz_contract.cpp drives the same table with random sequences.
#pragma once
#include <climits>
#include <fcntl.h>
#include <unistd.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "jovira.h"
#include "core/env.h"
#include "core/errors.h"
#include "formats/netwrite.h"
#include "foundation/ProbUtils.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/modelkinds.h"
#include "model/undo.h"
#include "support/utf16_text.h"

namespace contract {

// ---- Values passed and returned -----------------------------------------------

struct Arg {
    void* p = nullptr;
    long long i = 0;
    double d = 0;
};

struct Ret {
    char type = 'v';   // v void, i integer, d double, p pointer
    long long i = 0;
    double d = 0;
    const void* p = nullptr;
};
inline Ret Of(int v) { return Ret{'i', v, 0, nullptr}; }
inline Ret Of(long long v) { return Ret{'i', v, 0, nullptr}; }
inline Ret Of(bool v) { return Ret{'i', v ? 1 : 0, 0, nullptr}; }
inline Ret Of(double v) { return Ret{'d', 0, v, nullptr}; }
inline Ret Of(const void* v) { return Ret{'p', 0, 0, v}; }

using CallFn = Ret (*)(Arg* a);

// The failure value of a function, as its header comment gives it.
struct Fail {
    char type;          // v none (void or no failure value), n null, i int, d double, s "error", u undefined
                        // double, E the empty text, z the shared vector of zeros, q what the same call
                        // answers as a query (its first argument -1, its second the environment)
    double value;       // for i and d
    bool onlyOnFailure; // the value is never a successful answer
    double value2 = std::numeric_limits<double>::quiet_NaN();   // a second failure value, for i
};
inline constexpr Fail FV{'v', 0, false};
inline constexpr Fail FN{'n', 0, true};
inline constexpr Fail FNa{'n', 0, false};
inline constexpr Fail FS{'s', 0, true};
inline constexpr Fail FU{'u', 0, true};
inline constexpr Fail FUa{'u', 0, false};
inline constexpr Fail FI(double v) { return Fail{'i', v, true}; }
inline constexpr Fail FIa(double v) { return Fail{'i', v, false}; }
inline constexpr Fail FD(double v) { return Fail{'d', v, true}; }
inline constexpr Fail FDa(double v) { return Fail{'d', v, false}; }
inline constexpr Fail FSa{'s', 0, false};
inline constexpr Fail FEa{'E', 0, false};
inline constexpr Fail FZ{'z', 0, true};
inline constexpr Fail FZa{'z', 0, false};
inline constexpr Fail FQ{'q', 0, false};
inline constexpr Fail FI2a(double v, double w) { return Fail{'i', v, false, w}; }

// Which fixture net the call works on by default.
enum NetChoice : char { BELIEF = 'b', DECISION = 'd', EQUATION = 'e', COMPILED = 'c' };

// Flags of an entry.
enum : unsigned {
    F_RESTARTS = 1,     // the valid call closes the library (started again after it)
    F_NO_VALID_CHECK = 2,   // the valid call may fail by the header (an unavailable facility)
    F_STDIN = 4,        // reads standard input (given /dev/null)
    F_SLOW = 8,         // one call takes seconds: the sweep makes it, random sequences leave it out
};

struct Fixture;
// Adjusts the valid arguments of an entry (sizes, names, objects).
using PrepFn = void (*)(Fixture& fx, Arg* a);

// One exported function.  `kinds` has one letter per parameter, a '?' after
// a handle or text letter when NULL is a meaning the header gives it:
//   E environment  T net  N node  L node list  S stream  R random generator
//   G setting  C caseset  W learner  X tester  V sensitivity  D database manager
//   P error report  t text  o options text (NULL allowed)  i int  s state
//   d double  f flag  l long long  I int array  F float array  Y double array
//   q output (may be NULL by the header when followed by '?')  B buffer of the host
//   a host data  v vis (must be NULL)  c listener  n a length the host's array
//   must hold (tried negative only)  z an output that must be NULL
struct Entry {
    const char* name;
    const char* kinds;
    CallFn call;
    Fail fail;
    NetChoice net = BELIEF;
    PrepFn prep = nullptr;
    unsigned flags = 0;
};

// ---- Fixtures ------------------------------------------------------------------

// The nets every call may touch, the host objects the table's calls take, and
// scratch memory for outputs.  Made afresh for each call.
struct Fixture {
    Enviro_hv* env = nullptr;
    net_bn* belief = nullptr;     // "One": A, B -> C, D continuous, nodeset, user field, undo on
    net_bn* decision = nullptr;   // "Dec": Weather -> Forecast -> Umbrella, Satisfaction
    net_bn* equation = nullptr;   // "Eqn": X, Y with equations, drawn
    net_bn* compiled = nullptr;   // "Two": P -> Q, compiled, a finding
    std::vector<net_bn*> extra;   // nets the calls made, deleted afterwards
    nodelist_bn* list = nullptr;  // {A, B} of One, the host's
    nodelist_bn* out = nullptr;   // an empty list of One, for results
    nodelist_bn* list2 = nullptr; // {P, Q} of Two
    stream_hv* stream = nullptr;  // a memory stream holding a case file over A, B, C
    randgen_hv* rand = nullptr;
    setting_bn* setting = nullptr;
    caseset_cs* cases = nullptr;
    learner_bn* learner = nullptr;
    tester_bn* tester = nullptr;
    sensv_bn* sensv = nullptr;
    char reportSlot = 0;          // stands for a report made just before the call
    NetChoice choice = BELIEF;
    alignas(16) unsigned char scratch[16][64];   // outputs, filled with a marker byte
    std::vector<int> ints;
    std::vector<float> floats;
    std::vector<double> doubles;
    std::vector<unsigned short> label;
    std::vector<char> buffer = std::vector<char>(8192, 0);
    std::vector<std::vector<char>> texts;   // host texts, each a block of its own size
    int marker = 0xA5;

    net_bn* net() const {
        switch (choice) {
        case DECISION: return decision;
        case EQUATION: return equation;
        case COMPILED: return compiled;
        default: return belief;
        }
    }
    node_bn* node(const char* name) const {
        for (net_bn* n : {belief, decision, equation, compiled})
            if (node_bn* nd = n ? GetNode_bn(n, name) : nullptr) return nd;
        return nullptr;
    }
    // The first node of the chosen net that has parents (its "child").
    node_bn* first() const { return NthNode_bn(GetNetNodes2_bn(net(), nullptr), 0); }
    node_bn* child() const {
        const nodelist_bn* nodes = GetNetNodes2_bn(net(), nullptr);
        for (int i = 0; i < LengthNodeList_bn(nodes); ++i)
            if (LengthNodeList_bn(GetNodeParents_bn(NthNode_bn(nodes, i))) > 0) return NthNode_bn(nodes, i);
        return first();
    }
    nodelist_bn* listOf(net_bn* n, std::initializer_list<const char*> names) {
        nodelist_bn* l = NewNodeList2_bn(0, n);
        for (const char* nm : names) AddNodeToList_bn(GetNode_bn(n, nm), l, -10);
        lists.push_back(l);
        return l;
    }
    std::vector<nodelist_bn*> lists;   // lists a prep made, deleted afterwards
    std::vector<caseset_cs*> casesets; // casesets a prep made, deleted afterwards
    std::vector<stream_hv*> streams;   // streams a prep made, deleted afterwards
    // Other objects a prep made and keeps, with their deleters.
    std::vector<std::pair<void*, std::function<void(void*)>>> kept;
    // Objects a prep made for the call to take over, with their deleters.
    std::vector<std::pair<void*, std::function<void(void*)>>> freshes;
    alignas(16) unsigned char scratchAtCall[16][64];   // the outputs as the call got them
    bool outWritten(int slot) const { return std::memcmp(scratch[slot], scratchAtCall[slot], 4) != 0; }
};

inline const char* const BeliefNetText =
    "// ~->[DNET-1]->~\n"
    "bnet One {\n"
    "node A { discrete = TRUE; states = (a0, a1); kind = NATURE; parents = (); probs = (0.3, 0.7); };\n"
    "node B { discrete = TRUE; states = (b0, b1); kind = NATURE; parents = (); probs = (0.6, 0.4); };\n"
    "node C { discrete = TRUE; states = (c0, c1, c2); kind = NATURE; parents = (A, B);\n"
    "  probs = (((0.1, 0.2, 0.7), (0.3, 0.3, 0.4)), ((0.5, 0.25, 0.25), (0.8, 0.1, 0.1))); };\n"
    "node D { discrete = FALSE; states = (low, high); levels = (0, 1, 2); kind = NATURE; parents = (C);\n"
    "  probs = ((0.9, 0.1), (0.5, 0.5), (0.2, 0.8)); };\n"
    "};\n";

inline const char* const DecisionNetText =
    "// ~->[DNET-1]->~\n"
    "bnet Dec {\n"
    "node Weather { discrete = TRUE; states = (sun, rain); kind = NATURE; parents = (); probs = (0.7, 0.3); };\n"
    "node Forecast { discrete = TRUE; states = (sunny, rainy); kind = NATURE; parents = (Weather);\n"
    "  probs = ((0.8, 0.2), (0.3, 0.7)); };\n"
    "node Umbrella { discrete = TRUE; states = (take, leave); kind = DECISION; parents = (Forecast); };\n"
    "node Satisfaction { discrete = FALSE; kind = UTILITY; parents = (Weather, Umbrella);\n"
    "  functable = (20, 100, 70, 0); };\n"
    "};\n";

inline const char* const EquationNetText =
    "// ~->[DNET-1]->~\n"
    "bnet Eqn {\n"
    "node X { discrete = TRUE; states = (x0, x1, x2); levels = (0, 1, 2); kind = NATURE; parents = ();\n"
    "  probs = (0.2, 0.5, 0.3); };\n"
    "node Y { discrete = FALSE; states = (lo, mid, hi); levels = (0, 1, 3, 10); kind = NATURE; parents = (X);\n"
    "  equation = \"Y (X) = X + 1\"; };\n"
    "};\n";

inline const char* const CompiledNetText =
    "// ~->[DNET-1]->~\n"
    "bnet Two {\n"
    "node P { discrete = TRUE; states = (p0, p1); kind = NATURE; parents = (); probs = (0.5, 0.5); };\n"
    "node Q { discrete = TRUE; states = (q0, q1); kind = NATURE; parents = (P); probs = ((0.9, 0.1), (0.2, 0.8)); };\n"
    "};\n";

inline const char* const CaseFileText = "IDnum NumCases A B C\n1 1 a0 b0 c2\n2 2 a1 * c0\n3 1 a1 b1 c1\n";

inline net_bn* ReadText(Enviro_hv* env, const char* name, const char* text) {
    stream_hv* s = NewMemoryStream_hv(name, env, nullptr);
    SetStreamContents_hv(s, text, (long long)std::strlen(text), 1);
    net_bn* n = ReadNet_bn(s, 48);
    DeleteStream_hv(s);
    // A fixture read past a fault of its text would not be the net it shows.
    if (n && GetError_hv(env, WARNING_ERR, nullptr)) {
        DeleteNet_bn(n);
        return nullptr;
    }
    return n;
}

// The arrays the host passes, with their valid contents (a bad value
// overwrites them).
inline void ResetHostArrays(Fixture& fx) {
    fx.ints.assign(64, 0);
    fx.floats.assign(256, 0.5f);
    fx.doubles.resize(64);
    for (size_t i = 0; i < fx.doubles.size(); ++i) fx.doubles[i] = (double)i;
    fx.label.assign(256, 0);
}

// Builds every fixture object; false when one could not be made.
inline bool Build(Fixture& fx, Enviro_hv* env, NetChoice choice) {
    fx.env = env;
    fx.choice = choice;
    // The belief net and the compiled one always (the host objects are made
    // on them); the decision and equation nets when the call works on them.
    fx.belief = ReadText(env, "one.dne", BeliefNetText);
    fx.compiled = ReadText(env, "two.dne", CompiledNetText);
    if (choice == DECISION) fx.decision = ReadText(env, "dec.dne", DecisionNetText);
    if (choice == EQUATION) fx.equation = ReadText(env, "eqn.dne", EquationNetText);
    if (!fx.belief || !fx.compiled || (choice == DECISION && !fx.decision) || (choice == EQUATION && !fx.equation))
        return false;
    for (net_bn* n : {fx.belief, fx.decision, fx.equation, fx.compiled})
        if (n) SetNetNumUndos_bn(n, 100, -1, nullptr);
    AddNodeToNodeset_bn(GetNode_bn(fx.belief, "A"), "Set");
    SetNetUserField_bn(fx.belief, "F", "v", 1, 0);
    SetNodeUserField_bn(GetNode_bn(fx.belief, "A"), "G", "w", 1, 0);
    if (fx.equation) {
        SetNodeVisPosition_bn(GetNode_bn(fx.equation, "X"), nullptr, 50, 60);
        SetNodeVisPosition_bn(GetNode_bn(fx.equation, "Y"), nullptr, 150, 160);
    }
    CompileNet_bn(fx.compiled);
    EnterFinding_bn(GetNode_bn(fx.compiled, "P"), 1);
    if (fx.decision) CompileNet_bn(fx.decision);
    fx.list = fx.listOf(fx.belief, {"A", "B"});
    fx.lists.pop_back();
    fx.out = NewNodeList2_bn(0, fx.belief);
    fx.list2 = NewNodeList2_bn(0, fx.compiled);
    AddNodeToList_bn(GetNode_bn(fx.compiled, "P"), fx.list2, -10);
    AddNodeToList_bn(GetNode_bn(fx.compiled, "Q"), fx.list2, -10);
    fx.stream = NewMemoryStream_hv("cases.cas", env, nullptr);
    SetStreamContents_hv(fx.stream, CaseFileText, (long long)std::strlen(CaseFileText), 1);
    fx.rand = NewRandomGenerator_hv("7", env, nullptr);
    fx.setting = NewSetting_bn(fx.list, false);
    fx.cases = NewCaseset_cs("Cases", env);
    AddFileToCaseset_cs(fx.cases, fx.stream, 1, nullptr);
    fx.learner = NewLearner_bn(3, nullptr, env);
    SetLearnerMaxIters_bn(fx.learner, 3);
    fx.tester = NewNetTester_bn(fx.list2, nullptr, -1);
    fx.sensv = NewSensvToFinding_bn(GetNode_bn(fx.compiled, "Q"), fx.list2, 0x2);
    std::memset(fx.scratch, fx.marker, sizeof fx.scratch);
    ResetHostArrays(fx);
    ClearErrors_hv(env, XXX_ERR);
    return GetError_hv(env, ERROR_ERR, nullptr) == nullptr && fx.setting && fx.cases && fx.learner && fx.tester &&
           fx.sensv;
}

// Deletes what Build and the calls made; each handle only if it is still live
// (a call may have deleted it).
inline void Teardown(Fixture& fx) {
    DeleteSensvToFinding_bn(fx.sensv);
    DeleteNetTester_bn(fx.tester);
    DeleteLearner_bn(fx.learner);
    DeleteCaseset_cs(fx.cases);
    DeleteSetting_bn(fx.setting);
    DeleteRandomGen_hv(fx.rand);
    DeleteStream_hv(fx.stream);
    for (auto& k : fx.kept) k.second(k.first);
    for (nodelist_bn* l : fx.lists) DeleteNodeList_bn(l);
    for (caseset_cs* c : fx.casesets) DeleteCaseset_cs(c);
    for (stream_hv* s : fx.streams) DeleteStream_hv(s);
    DeleteNodeList_bn(fx.list);
    DeleteNodeList_bn(fx.out);
    DeleteNodeList_bn(fx.list2);
    for (net_bn* n : fx.extra) DeleteNet_bn(n);
    for (net_bn* n : {fx.belief, fx.decision, fx.equation, fx.compiled})
        if (n && IsLiveModelObject_hv(n)) DeleteNet_bn(n);
    ClearErrors_hv(fx.env, XXX_ERR);
}


// ---- Bad values ------------------------------------------------------------------

// One value tried in a parameter: its label and whether the header's rule
// requires it to be refused with an error.
struct Variant {
    const char* label;
    bool mustRefuse;
};

// The variants a parameter of this kind is tried with.
inline std::vector<Variant> VariantsOf(char kind, bool nullable, bool foreignApplies) {
    std::vector<Variant> v;
    switch (kind) {
    case 'E':
        v = {{"NULL environment", false}, {"net as environment", true}};
        break;
    case 'T': case 'N': case 'L': case 'S': case 'R': case 'G': case 'C': case 'W': case 'X': case 'V':
    case 'P':
        v = {{"NULL", !nullable}, {"deleted", true}, {"wrong kind", true}};
        if (foreignApplies && (kind == 'N' || kind == 'L')) v.push_back({"of another net", true});
        // An object that holds others, after each of them was deleted: a
        // setting, tester or sensitivity object is refused (but may still be
        // deleted); a list may still be measured or emptied, so only what
        // reads its nodes refuses it; a caseset copied its files.
        if (kind == 'G' || kind == 'X' || kind == 'V' || kind == 'L') {
            const bool refuse = kind != 'L';
            v.push_back({"holding a deleted net", refuse});
            v.push_back({"holding a deleted node", refuse});
        }
        if (kind == 'C') v.push_back({"holding a deleted stream", false});
        break;
    case 'D': v = {{"NULL", !nullable}, {"wrong kind", true}}; break;
    case 't':
        v = {{"NULL", !nullable}, {"empty", false}, {"overlong", false}, {"invalid UTF-8", false},
             {"invalid UTF-16", false}, {"UTF-16 reversed surrogates", false}, {"a text it returned", false}};
        break;
    case 'o': v = {{"empty", false}, {"unknown word", false}, {"overlong", false}, {"invalid UTF-16", false}}; break;
    case 'i': v = {{"-1", false}, {"INT_MIN", false}, {"INT_MAX", false}}; break;
    case 's': v = {{"state past the last", true}, {"INT_MIN", true}, {"-1", false}}; break;
    case 'd':
        v = {{"NaN", false}, {"+inf", false}, {"-inf", false}, {"library infinity", false},
             {"minus library infinity", false}, {"undefined", false}, {"-1", false}, {"1e300", false}};
        break;
    case 'f': v = {{"2", false}, {"-1", false}}; break;
    case 'l': v = {{"-1", false}, {"LLONG_MIN", false}, {"LLONG_MAX", false}}; break;
    case 'I': v = {{"NULL", false}, {"all 1000", false}, {"all INT_MIN", false}}; break;
    case 'F': v = {{"NULL", false}, {"NaN", false}, {"-1", false}, {"+inf", false}}; break;
    case 'Y': v = {{"NULL", false}, {"NaN", false}, {"descending", false}}; break;
    case 'q': v = {{"NULL", !nullable}}; break;
    case 'B': v = {{"NULL", false}}; break;
    case 'v': v = {{"not NULL", true}}; break;
    case 'z': v = {{"not NULL", true}}; break;
    case 'n': v = {{"-1", false}, {"INT_MIN", false}}; break;
    default: break;
    }
    return v;
}

// A text in a block of exactly its bytes, so the address sanitizer sees a
// read past its end.
inline const char* HostText(Fixture& fx, const std::string& bytes) {
    fx.texts.emplace_back(bytes.begin(), bytes.end());
    return fx.texts.back().data();
}

// Makes the handle of this kind that has just been deleted.
inline void* DeletedHandle(Fixture& fx, char kind) {
    Enviro_hv* env = fx.env;
    switch (kind) {
    case 'T': {
        net_bn* n = NewNet_bn("Gone", env);
        DeleteNet_bn(n);
        return n;
    }
    case 'N': {
        net_bn* n = NewNet_bn("GoneNodes", env);
        node_bn* nd = NewNode_bn("Gone", 2, n);
        DeleteNet_bn(n);
        return nd;
    }
    case 'L': {
        nodelist_bn* l = NewNodeList2_bn(0, fx.belief);
        DeleteNodeList_bn(l);
        return l;
    }
    case 'S': {
        stream_hv* s = NewMemoryStream_hv("gone", env, nullptr);
        DeleteStream_hv(s);
        return s;
    }
    case 'R': {
        randgen_hv* r = NewRandomGenerator_hv("1", env, nullptr);
        DeleteRandomGen_hv(r);
        return r;
    }
    case 'G': {
        setting_bn* g = NewSetting_bn(fx.list, false);
        DeleteSetting_bn(g);
        return g;
    }
    case 'C': {
        caseset_cs* c = NewCaseset_cs("Gone", env);
        DeleteCaseset_cs(c);
        return c;
    }
    case 'W': {
        learner_bn* w = NewLearner_bn(1, nullptr, env);
        DeleteLearner_bn(w);
        return w;
    }
    case 'X': {
        tester_bn* x = NewNetTester_bn(fx.list2, nullptr, -1);
        DeleteNetTester_bn(x);
        return x;
    }
    case 'V': {
        sensv_bn* s = NewSensvToFinding_bn(GetNode_bn(fx.compiled, "Q"), fx.list2, 0x2);
        DeleteSensvToFinding_bn(s);
        return s;
    }
    case 'P': {
        report_hv* r = NewError_hv(env, 2, WARNING_ERR, "gone");
        ClearError_hv(r);
        return r;
    }
    default: return nullptr;
    }
}

// Whether the variant is an object holding another that was deleted.
inline bool IsHeldDeletedVariant(const std::string& label) { return label.compare(0, 8, "holding ") == 0; }

// Makes an object of this kind over the nodes of a net of its own (P -> Q,
// compiled, without undo, so a deleted node is freed at once), then deletes
// that net, its node Q, or the stream the caseset read; the object is kept
// for the teardown to delete.
inline void* HeldDeletedHandle(Fixture& fx, char kind, const std::string& label) {
    Enviro_hv* env = fx.env;
    const bool wholeNet = label == "holding a deleted net";
    if (kind == 'C') {
        stream_hv* s = NewMemoryStream_hv("held.cas", env, nullptr);
        SetStreamContents_hv(s, CaseFileText, (long long)std::strlen(CaseFileText), 1);
        caseset_cs* c = NewCaseset_cs("Held", env);
        AddFileToCaseset_cs(c, s, 1, nullptr);
        DeleteStream_hv(s);
        fx.casesets.push_back(c);
        return c;
    }
    net_bn* net = ReadText(env, "held.dne", CompiledNetText);
    if (!net) return nullptr;
    SetNetNumUndos_bn(net, 0, -1, nullptr);
    CompileNet_bn(net);
    node_bn* q = GetNode_bn(net, "Q");
    nodelist_bn* nodes = NewNodeList2_bn(0, net);
    AddNodeToList_bn(GetNode_bn(net, "P"), nodes, -10);
    AddNodeToList_bn(q, nodes, -10);
    void* held = nullptr;
    switch (kind) {
    case 'L': held = nodes; nodes = nullptr; fx.lists.push_back((nodelist_bn*)held); break;
    case 'G': held = NewSetting_bn(nodes, false); fx.kept.push_back({held, [](void* p) { DeleteSetting_bn((setting_bn*)p); }}); break;
    case 'X': held = NewNetTester_bn(nodes, nullptr, -1); fx.kept.push_back({held, [](void* p) { DeleteNetTester_bn((tester_bn*)p); }}); break;
    case 'V':
        held = NewSensvToFinding_bn(q, nodes, 0x2);
        fx.kept.push_back({held, [](void* p) { DeleteSensvToFinding_bn((sensv_bn*)p); }});
        break;
    default: break;
    }
    DeleteNodeList_bn(nodes);
    if (wholeNet) {
        DeleteNet_bn(net);
    } else {
        DeleteNode_bn(q);
        fx.extra.push_back(net);
    }
    ClearErrors_hv(env, XXX_ERR);
    return held;
}

// A text the library returned that a host may pass back into the text
// parameter `slot`: the function's own former text, or the text of what it
// sets as its getter returns it (set to a text of the host first, so that
// it is the object's own); for any other function a node's name.  The calls
// made here come before the snapshot, so they are no part of the call tried.
inline const char* ReturnedText(Fixture& fx, const Entry& e, int slot, Arg* a) {
    const std::string name = e.name;
    // The function's own former text, from two calls.
    if (name == "SetNodeInputDelay_bn" || name == "SetNodePersistence_bn" || name == "SetLanguage_hv") {
        const bool lang = name == "SetLanguage_hv";
        a[slot].p = (void*)HostText(fx, std::string(lang ? "Java" : "3") + '\0');
        e.call(a);
        a[slot].p = (void*)HostText(fx, std::string(lang ? "C++" : "4") + '\0');
        const Ret r = e.call(a);
        const char* text = (const char*)r.p;
        return text && std::strcmp(text, "error") != 0 ? text : nullptr;
    }
    using Getter = const char* (*)(Arg*);
    static const std::vector<std::pair<const char*, Getter>> getters = {
        {"SetNodeName_bn", [](Arg* x) { return GetNodeName_bn((node_bn*)x[0].p); }},
        {"SetNodeTitle_bn", [](Arg* x) { return GetNodeTitle_bn((node_bn*)x[0].p); }},
        {"SetNodeComment_bn", [](Arg* x) { return GetNodeComment_bn((node_bn*)x[0].p); }},
        {"SetNodeEquation_bn", [](Arg* x) { return GetNodeEquation_bn((node_bn*)x[0].p); }},
        {"SetNetName_bn", [](Arg* x) { return GetNetName_bn((net_bn*)x[0].p); }},
        {"SetNetTitle_bn", [](Arg* x) { return GetNetTitle_bn((net_bn*)x[0].p); }},
        {"SetNetComment_bn", [](Arg* x) { return GetNetComment_bn((net_bn*)x[0].p); }},
        {"SetNodeStateName_bn", [](Arg* x) { return GetNodeStateName_bn((node_bn*)x[0].p, (int)x[1].i); }},
        {"SetNodeStateTitle_bn", [](Arg* x) { return GetNodeStateTitle_bn((node_bn*)x[0].p, (int)x[1].i); }},
        {"SetNodeStateComment_bn", [](Arg* x) { return GetNodeStateComment_bn((node_bn*)x[0].p, (int)x[1].i); }},
        {"SetNodeInputName_bn", [](Arg* x) { return GetNodeInputName_bn((node_bn*)x[0].p, (int)x[1].i); }},
        {"SetNodeVisStyle_bn", [](Arg* x) { return GetNodeVisStyle_bn((node_bn*)x[0].p, x[1].p); }},
    };
    for (const auto& g : getters)
        if (name == g.first) {
            a[slot].p = (void*)HostText(fx, std::string(name == "SetNodeEquation_bn" ? "Zed = 1" : "Zed1") + '\0');
            e.call(a);
            const char* text = g.second(a);
            return text && std::strcmp(text, "error") != 0 ? text : nullptr;
        }
    const nodelist_bn* nodes = GetNetNodes2_bn(fx.net(), nullptr);
    return LengthNodeList_bn(nodes) > 0 ? GetNodeName_bn(NthNode_bn(nodes, 0)) : nullptr;
}

// Sets `a` to the variant's bad value for a parameter of this kind.
inline void BadValue(Fixture& fx, char kind, const std::string& label, Arg& a) {
    const double inf = GetInfinityDbl_hv();
    if (label == "NULL" || label == "NULL environment") {
        a.p = nullptr;
    } else if (label == "deleted") {
        a.p = DeletedHandle(fx, kind);
    } else if (IsHeldDeletedVariant(label)) {
        a.p = HeldDeletedHandle(fx, kind, label);
    } else if (label == "a text it returned") {
        // Set by CallAndCheck, which knows the function.
    } else if (label == "wrong kind" || label == "net as environment" || label == "not NULL") {
        a.p = kind == 'T' ? (void*)GetNode_bn(fx.belief, "A") : (void*)fx.belief;
    } else if (label == "of another net") {
        // A node or list of a net other than the one the call works on.
        if (fx.choice == COMPILED) a.p = kind == 'N' ? (void*)GetNode_bn(fx.belief, "A") : (void*)fx.list;
        else a.p = kind == 'N' ? (void*)GetNode_bn(fx.compiled, "P") : (void*)fx.list2;
    } else if (kind == 't' || kind == 'o') {
        std::string b;
        if (label == "empty") b = std::string(1, '\0');
        else if (label == "unknown word") b = std::string("no_such_option") + '\0';
        else if (label == "overlong") b = std::string(100000, 'x') + '\0';
        else if (label == "invalid UTF-8") b = std::string("A\xC3\x28\xF0\x90\xFF") + '\0';
        else if (label == "invalid UTF-16") b = Utf16(u"A\xD800z");
        else b = Utf16(u"\xDC00\xD800");
        a.p = (void*)HostText(fx, b);
    } else if (kind == 'z') {
        a.p = fx.scratch[15];
    } else if (kind == 'i' || kind == 'f' || kind == 's' || kind == 'n') {
        a.i = label == "-1" ? -1 : label == "2" ? 2 : label == "INT_MIN" ? INT_MIN : label == "INT_MAX" ? INT_MAX : 1000;
    } else if (kind == 'l') {
        a.i = label == "-1" ? -1 : label == "LLONG_MIN" ? LLONG_MIN : LLONG_MAX;
    } else if (kind == 'd') {
        a.d = label == "NaN"                      ? std::nan("")
              : label == "+inf"                   ? std::numeric_limits<double>::infinity()
              : label == "-inf"                   ? -std::numeric_limits<double>::infinity()
              : label == "library infinity"       ? inf
              : label == "minus library infinity" ? -inf
              : label == "undefined"              ? GetUndefDbl_hv()
              : label == "-1"                     ? -1.0
                                                  : 1e300;
    } else if (kind == 'I') {
        fx.ints.assign(fx.ints.size(), label == "all 1000" ? 1000 : INT_MIN);
        a.p = fx.ints.data();
    } else if (kind == 'F') {
        const float f = label == "NaN" ? std::nanf("") : label == "-1" ? -1.0f : std::numeric_limits<float>::infinity();
        fx.floats.assign(fx.floats.size(), f);
        a.p = fx.floats.data();
    } else if (kind == 'Y') {
        for (size_t i = 0; i < fx.doubles.size(); ++i)
            fx.doubles[i] = label == "NaN" ? std::nan("") : (double)(fx.doubles.size() - i);
        a.p = fx.doubles.data();
    }
}

// The valid value of a parameter of this kind (`nth` counts the parameters
// of the same kind before it, so that two nodes are two different nodes).
inline void ValidValue(Fixture& fx, char kind, int nth, int slot, Arg& a) {
    net_bn* net = fx.net();
    const nodelist_bn* nodes = GetNetNodes2_bn(net, nullptr);
    switch (kind) {
    case 'E': a.p = fx.env; break;
    case 'T': a.p = net; break;
    case 'N': {
        // Earlier calls of a random sequence may have deleted every node.
        const int count = nodes ? LengthNodeList_bn(nodes) : 0;
        a.p = count > 0 ? NthNode_bn(nodes, nth % count) : nullptr;
        break;
    }
    case 'L':
        a.p = fx.choice == BELIEF ? fx.list : fx.choice == COMPILED ? fx.list2 : DupNodeList_bn(nodes);
        if (fx.choice != BELIEF && fx.choice != COMPILED) fx.lists.push_back((nodelist_bn*)a.p);
        break;
    case 'S': a.p = fx.stream; break;
    case 'R': a.p = fx.rand; break;
    case 'G': a.p = fx.setting; break;
    case 'C': a.p = fx.cases; break;
    case 'W': a.p = fx.learner; break;
    case 'X': a.p = fx.tester; break;
    case 'V': a.p = fx.sensv; break;
    case 'P': a.p = &fx.reportSlot; break;
    case 't': a.p = (void*)HostText(fx, std::string("Zed") + '\0'); break;
    case 'd': a.d = 0.5; break;
    case 'n': a.i = 2; break;
    case 'l': a.i = -1; break;
    case 'I': a.p = fx.ints.data(); break;
    case 'F': a.p = fx.floats.data(); break;
    case 'Y': a.p = fx.doubles.data(); break;
    case 'q': a.p = fx.scratch[slot]; break;
    case 'B': a.p = fx.buffer.data(); break;
    default: break;   // o, i, s, f, a, v, c: zero and NULL
    }
}

// The parameters' kind letters of an entry, and whether NULL has a meaning
// for each.
inline void ParseKinds(const Entry& e, std::vector<char>& kinds, std::vector<bool>& nullable) {
    for (const char* k = e.kinds; *k; ++k) {
        if (*k == '?') {
            nullable.back() = true;
            continue;
        }
        kinds.push_back(*k);
        nullable.push_back(false);
    }
}

// Whether the entry takes two handles tied to nets (a node of another net
// is then a bad value).
inline bool TakesTwoNetHandles(const std::vector<char>& kinds) {
    int n = 0;
    for (char k : kinds) n += k == 'T' || k == 'N' || k == 'L';
    return n >= 2;
}

// ---- Snapshots ---------------------------------------------------------------------

// What a failed call must leave as it was: each fixture net's text, its
// nodes' findings and its undo and redo lists.
inline std::string Snapshot(Fixture& fx) {
    std::string s;
    time_t (*const clock)() = StampClock_bn;
    StampClock_bn = [] { return (time_t)-1; };
    for (net_bn* n : {fx.belief, fx.decision, fx.equation, fx.compiled}) {
        if (!n) continue;
        if (!IsLiveModelObject_hv(n)) {
            s += "<gone>\n";
            continue;
        }
        stream_hv* out = NewMemoryStream_hv("snap.dne", fx.env, nullptr);
        WriteNet_bn(n, out);
        long long len = 0;
        const char* text = GetStreamContents_hv(out, &len);
        s.append(text ? text : "", text ? (size_t)len : 0);
        DeleteStream_hv(out);
        for (const Bnode_bn* nd : n->nodes)
            s += std::string(nd->getName()) + "=" + std::to_string(GetNodeFinding_bn(nd)) + "/" +
                 std::to_string(GetNodeValueEntered_bn(nd)) + (nd->isaction ? "!" : "") + ";";
        const UndoList& u = n->undos1;
        const UndoList& r = n->redos;
        s += "\nundo " + std::to_string(u.num()) + " " + std::to_string(u.empty() ? 0 : u.newest()->tick) + " redo " +
             std::to_string(r.num()) + " " + std::to_string(r.empty() ? 0 : r.newest()->tick) + "\n";
    }
    StampClock_bn = clock;
    return s;
}

// ---- The environment's switches -------------------------------------------------

// What the environment functions may set, put back after each call so that
// one call's bad value (a memory limit of infinity, checking off) does not
// reach the next.
struct Switches {
    int checking = REGULAR_CHECK;
    double memory = 0;
    int userAllowed = 0;
    int missing = 0, delim = 0;
    std::string language;
};
inline Switches SaveSwitches(Enviro_hv* env) {
    Switches s;
    s.checking = ArgumentChecking_hv(-1, env);
    s.memory = LimitMemoryUsage_hv(-1, env);
    s.userAllowed = UserAllowed_hv(env, -1);
    s.missing = SetMissingDataChar_hv(-1, env);
    s.delim = SetCaseFileDelimChar_hv(-1, env);
    const char* lang = SetLanguage_hv(env, nullptr);
    s.language = lang ? lang : "C";
    return s;
}
inline void RestoreSwitches(Enviro_hv* env, const Switches& s) {
    // Errors the call left stay for the checks: the switches are put back
    // by calls that succeed.
    ArgumentChecking_hv(s.checking, env);
    LimitMemoryUsage_hv(s.memory, env);
    UserAllowed_hv(env, s.userAllowed);
    SetMissingDataChar_hv(s.missing, env);
    SetCaseFileDelimChar_hv(s.delim, env);
    SetLanguage_hv(env, s.language.c_str());
    ControlConcurrency_hv(env, "ExternalThreads", "NormalBlocking");
}

// ---- Running one call -----------------------------------------------------------

// A breach of the contract.
struct Breach {
    std::string function, variant, check, detail;
};

// The exceptions: a breach of `check` by `function` with a variant label
// beginning with `variant` ("" any) is allowed, for `reason`.
struct Exception {
    const char* function;
    const char* variant;
    const char* check;
    const char* reason;
};

inline bool Excepted(const std::vector<Exception>& table, const Breach& b) {
    for (const Exception& e : table)
        if (b.function == e.function && b.check == e.check &&
            b.variant.compare(0, std::strlen(e.variant), e.variant) == 0)
            return true;
    return false;
}

// The label of a call with a bad value, as breaches and exceptions name it.
inline std::string VariantLabel(int slot, const Variant* v) {
    return v ? std::string("param ") + std::to_string(slot) + " " + v->label : "valid";
}

inline bool HasPendingError(Enviro_hv* env) {
    return GetError_hv(env, ERROR_ERR, nullptr) != nullptr || GetError_hv(nullptr, ERROR_ERR, nullptr) != nullptr;
}
inline report_hv* PendingError(Enviro_hv* env) {
    report_hv* r = GetError_hv(env, ERROR_ERR, nullptr);
    return r ? r : GetError_hv(nullptr, ERROR_ERR, nullptr);
}
// The number and text of the pending error, as a breach names it.
inline std::string PendingErrorText(Enviro_hv* env) {
    report_hv* r = PendingError(env);
    if (!r) r = GetError_hv(env, XXX_ERR, nullptr);
    return r ? " (error " + std::to_string(ErrorNumber_hv(r)) + ": " + ErrorMessage_hv(r) + ")" : "";
}
inline bool HasInternalError(Enviro_hv* env) { return GetError_hv(env, XXX_ERR, nullptr) != nullptr; }
inline void ClearAll(Enviro_hv* env) {
    ClearErrors_hv(env, XXX_ERR);
    while (report_hv* r = GetError_hv(nullptr, FALSE_ALERT_ERR, nullptr)) ClearError_hv(r);
}

inline bool IsFailValue(const Fail& f, const Ret& r, long long queried) {
    switch (f.type) {
    case 'n': return r.p == nullptr;
    case 's': return r.p && std::strcmp((const char*)r.p, "error") == 0;
    case 'E': return r.p && *(const char*)r.p == 0;
    case 'z': return r.p == BelvecXXX;
    case 'q': return r.i == queried;
    case 'u': return r.d == GetUndefDbl_hv();
    case 'i': {
        const double v = r.type == 'i' ? (double)r.i : r.d;
        return v == f.value || v == f.value2;
    }
    case 'd': return r.d == f.value;
    default: return false;
    }
}

inline bool CallAndCheck(Fixture& fx, const Entry& e, int slot, const Variant* variant, std::vector<Breach>& breaches,
                         bool inSequence);

// Runs the entry on a fresh fixture with valid arguments (slot -1) or with the bad value
// `variant` in parameter `slot`; adds what breaks the rule to `breaches`.
// `restart` brings the library up again after a call that closed it.
inline void RunOne(Enviro_hv*& env, const Entry& e, int slot, const Variant* variant, std::vector<Breach>& breaches,
                   const std::function<Enviro_hv*()>& restart) {
    if (e.flags & F_RESTARTS) {
        // Closing the library: only the environment and a net, which a
        // successful close deletes with the rest.
        Arg a[2];
        char mesg[MESG_LEN_hv] = "";
        net_bn* net = NewNet_bn("Closing", env);
        a[0].p = env;
        a[1].p = mesg;
        if (variant && slot == 0) a[0].p = std::string(variant->label) == "NULL environment" ? nullptr : (void*)net;
        if (variant && slot == 1) a[1].p = nullptr;
        ClearAll(env);
        e.call(a);
        const bool failed = HasPendingError(env);
        const bool closed = !CurEnv_hv || CurEnv_hv->stage != ENV_READY;
        if (variant && variant->mustRefuse && !failed)
            breaches.push_back({e.name, VariantLabel(slot, variant),
                                "bad-argument-accepted", "the bad argument was taken without an error"});
        if (failed == closed)
            breaches.push_back({e.name, VariantLabel(slot, variant), "error-without-failure-value",
                                closed ? "closed, yet an error was left" : "did not close, and left no error"});
        ClearAll(env);
        if (closed) env = restart();
        else DeleteNet_bn(net);
        ClearAll(env);
        return;
    }
    Fixture fx;
    if (!Build(fx, env, e.net)) {
        breaches.push_back({e.name, "", "fixture", "the fixture could not be built"});
        Teardown(fx);
        return;
    }
    CallAndCheck(fx, e, slot, variant, breaches, false);
    Teardown(fx);
}

// Calls the entry on the fixture as it stands, with valid arguments (slot -1)
// or with the bad value `variant` in parameter `slot`, and adds what breaks
// the rule to `breaches`.  In a sequence of calls on one fixture (`inSequence`)
// the valid call may meet objects earlier calls changed, so its failing is no
// breach there.  Returns whether the call failed and kept the rule, leaving
// the fixture as it found it, so that the next call may use it again.
inline bool CallAndCheck(Fixture& fx, const Entry& e, int slot, const Variant* variant, std::vector<Breach>& breaches,
                         bool inSequence) {
    Enviro_hv* env = fx.env;
    const size_t breachesBefore = breaches.size();
    fx.choice = e.net;
    fx.freshes.clear();
    // Outputs hold the marker again and the host's arrays their valid
    // contents, whatever an earlier call or bad value wrote there.
    std::memset(fx.scratch, fx.marker, sizeof fx.scratch);
    ResetHostArrays(fx);
    const std::string where = VariantLabel(slot, variant);
    auto breach = [&](const char* check, const std::string& detail) {
        breaches.push_back({e.name, where, check, detail});
    };
    Arg a[16];
    std::vector<char> kinds;
    std::vector<bool> nullable;
    ParseKinds(e, kinds, nullable);
    int count[128] = {};
    for (size_t i = 0; i < kinds.size(); ++i) ValidValue(fx, kinds[i], count[(int)kinds[i]]++, (int)i, a[i]);
    if (e.prep) e.prep(fx, a);
    if (variant) {
        void* replaced = a[slot].p;
        BadValue(fx, kinds[slot], variant->label, a[slot]);
        if (std::string(variant->label) == "a text it returned") a[slot].p = (void*)ReturnedText(fx, e, slot, a);
        // An object made to be taken over that a bad value replaced is
        // the test's to delete.
        for (auto& f : fx.freshes)
            if (f.first == replaced && a[slot].p != replaced) {
                f.second(f.first);
                f.first = nullptr;
            }
    }
    std::memcpy(fx.scratchAtCall, fx.scratch, sizeof fx.scratch);
    ClearAll(env);
    const Switches switches = SaveSwitches(env);
    // Change stamps from long ago: a failed call that stamps a net or a node
    // shows in the snapshot whatever second it runs in.
    for (net_bn* n : {fx.belief, fx.decision, fx.equation, fx.compiled}) {
        if (!n || !IsLiveModelObject_hv(n)) continue;
        n->docn.whenchanged = 1000;
        for (Bnode_bn* nd : n->nodes)
            if (nd) nd->docn.whenchanged = 1000;
    }
    // What the call answers as a query, for a failure value that is the
    // setting as it stands.
    long long queried = 0;
    if (e.fail.type == 'q') {
        Arg q[16];
        std::memcpy(q, a, sizeof q);
        q[0].i = -1;
        q[1].p = env;
        queried = e.call(q).i;
    }
    const std::string before = Snapshot(fx);
    ClearAll(env);
    // A report to read or clear, made last: every clearing above would take it.
    for (size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i] == 'P' && a[i].p == &fx.reportSlot) a[i].p = NewError_hv(env, 1, WARNING_ERR, "fixture report");
    Ret r;
    if (e.flags & F_STDIN) {
        // Standard input is /dev/null for the call.
        const int saved = dup(0);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        close(null);
        r = e.call(a);
        dup2(saved, 0);
        close(saved);
    } else {
        r = e.call(a);
    }
    const bool failed = HasPendingError(env);
    const std::string num = PendingErrorText(env);
    static const bool trace = std::getenv("CONTRACT_TRACE") != nullptr;
    if (trace) fprintf(stderr, "contract:   %s%s\n", where.c_str(), failed ? num.c_str() : " succeeded");
    // A refused NewJoviraEnviron_hv leaves its failure in the environment for
    // the next start-up to report; the calls after this one start clean.
    if (CurEnv_hv && CurEnv_hv->stage == ENV_READY && CurEnv_hv->creationFailed) {
        CurEnv_hv->creationFailed = false;
        CurEnv_hv->failureText[0] = 0;
    }
    RestoreSwitches(env, switches);
    if (HasInternalError(env)) breach("internal", "an internal error" + num);
    if (e.fail.type != 'v') {
        const bool fv = IsFailValue(e.fail, r, queried);
        if (failed && !fv) breach("error-without-failure-value", "an error was left but the failure value not returned" + num);
        if (!failed && fv && e.fail.onlyOnFailure) breach("failure-value-without-error", "the failure value came with no error");
    }
    // An object whose held objects were deleted may still be deleted itself.
    const bool mustRefuse = variant && variant->mustRefuse &&
                            !(IsHeldDeletedVariant(variant->label) && std::strncmp(e.name, "Delete", 6) == 0);
    if (mustRefuse && !failed) breach("bad-argument-accepted", "the bad argument was taken without an error");
    if (!variant && failed && !inSequence && !(e.flags & F_NO_VALID_CHECK)) breach("valid-call-failed", "the valid call failed" + num);
    bool clean = false;
    if (failed) {
        // A call that failed took nothing over.
        for (auto& f : fx.freshes)
            if (f.first) f.second(f.first);
        ClearAll(env);
        const std::string after = Snapshot(fx);
        if (after != before) breach("changed-on-error", "a call that left an error changed a net" + num);
        for (size_t i = 0; i < kinds.size(); ++i)
            if (kinds[i] == 'q' && a[i].p == fx.scratch[i] && !fx.outWritten((int)i))
                breach("output-unwritten", "output parameter " + std::to_string(i) + " left unwritten on failure" + num);
        clean = breaches.size() == breachesBefore;
    }
    ClearAll(env);
    return clean;
}

// Runs an entry with valid arguments and then with each bad value of each of
// its parameters (those `skipped` leaves out).  A fixture is built for the
// valid call and again after every call that succeeded or broke the rule; a
// call that failed cleanly left it as it was, and the next call takes it as
// it is (`freshEach` builds one for every call).
inline void RunEntry(Enviro_hv*& env, const Entry& e, std::vector<Breach>& breaches,
                     const std::function<Enviro_hv*()>& restart,
                     const std::function<bool(const Entry&, int, const Variant&)>& skipped, bool freshEach) {
    std::vector<char> kinds;
    std::vector<bool> nullable;
    ParseKinds(e, kinds, nullable);
    std::vector<std::pair<int, Variant>> calls = {{-1, Variant{"valid", false}}};
    for (size_t i = 0; i < kinds.size(); ++i) {
        int twoNets = 0;
        for (char k : kinds) twoNets += k == 'T' || k == 'N' || k == 'L';
        for (const Variant& v : VariantsOf(kinds[i], nullable[i], twoNets >= 2))
            if (!skipped(e, (int)i, v)) calls.push_back({(int)i, v});
    }
    if (e.flags & F_RESTARTS) {
        for (auto& c : calls) RunOne(env, e, c.first, c.first < 0 ? nullptr : &c.second, breaches, restart);
        return;
    }
    std::unique_ptr<Fixture> fx;
    for (auto& c : calls) {
        if (!fx) {
            fx = std::make_unique<Fixture>();
            if (!Build(*fx, env, e.net)) {
                breaches.push_back({e.name, "", "fixture", "the fixture could not be built"});
                Teardown(*fx);
                return;
            }
        }
        if (!CallAndCheck(*fx, e, c.first, c.first < 0 ? nullptr : &c.second, breaches, false) || freshEach) {
            Teardown(*fx);
            fx.reset();
        }
    }
    if (fx) Teardown(*fx);
}

}  // namespace contract
