// The compiled equation of a node (deterministic x (a, b) = body, or
// probabilistic p (x | a, b) = body), its reader and printer, and the
// rewriting of equation texts through the spans of the names read.
#pragma once
#include <cstdint>

#include "model/exprn.h"

struct rept_hv;
class strin_hv;
class EqnReader_hv;
struct Bead;
template <class T>
class vect_hv;

struct ProbFunc_hv {
    bool deterministic = false;   // the form x (a, b) = body
    bool upperCase = false;       // written with a capital P
    int32_t leftCount = 1;        // header variables before the bar '|'
    int32_t cdfCount = 0;         // of them, those marked '<'
    func_hv* func = nullptr;      // owned

    ProbFunc_hv() = default;
    ProbFunc_hv(const ProbFunc_hv& other);
    ProbFunc_hv& operator=(const ProbFunc_hv&) = delete;
    ~ProbFunc_hv();
    // Appends the equation text of the compiled form.
    void print(strin_hv& out, const EqnConx_hv* context) const;
};
ProbFunc_hv* DupProbfunc(const ProbFunc_hv* pf);

// Reads a whole node equation of either form with a reader whose variable
// records are set (the node's inputs, the node last).  Spans of the names
// read go to `beads` when given (their roles set); *end receives where
// reading stopped.  The okay report with the new object in *out, or a
// serious report and nothing.
rept_hv* ParseProbFunc(EqnReader_hv& reader, const char* text, EqnConx_hv* context, ProbFunc_hv** out,
                       vect_hv<Bead>* beads, int64_t* end);

// Writes `text` to `out` with every span whose replace flag is set replaced
// by `replacement`.  With `adjust`, the spans are moved to describe the new
// text.  `out` is not terminated.
void ReplaceBeadText(strin_hv& out, const char* text, const char* replacement, vect_hv<Bead>& beads, bool adjust);
// A readable listing of spans, for diagnosis.
void PrintBead(const Bead& bead, strin_hv& out);
void PrintBeads(const vect_hv<Bead>& beads, strin_hv& out);

struct Bnode_bn;
// Parses a node's equation text against the node's inputs (parents under
// their link names where links are named, the node itself last): the
// parser's report, or -2272 when text is left over after a complete
// equation.  The compiled form goes to *out and the name spans to `beads`,
// when they are given.
// With `renamed`, the node `renamed` (the node itself or a parent) is read
// under `newName` where it is known by its node name, as it will be once a
// rename is done.
rept_hv* ParseNodeEqn(const Bnode_bn& node, const char* text, EqnConx_hv* context, ProbFunc_hv** out,
                      vect_hv<Bead>* beads, const Bnode_bn* renamed = nullptr, const char* newName = nullptr);
// Whether two compiled equations compute alike: the same form and header
// shape, and bodies equal as trees (variables by position, so names aside).
bool SameProbFunc(const ProbFunc_hv* a, const ProbFunc_hv* b);
