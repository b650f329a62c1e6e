// Noisy-max and noisy-OR equations: their texts from parameter arrays,
// making a node into such a node, reading noisy-OR parameters back, and the
// small routines of noisy-max parameter arrays.
#include "equations/noisymax.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "editing/setters.h"
#include "equations/builtins.h"
#include "equations/nodecompile.h"
#include "equations/nodeeqn.h"
#include "foundation/numparse.h"
#include "foundation/stredit.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/bnode.h"

namespace {

bool IsError(const rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

// The name of state `st` of the node's variable, or "#" and the index.
void AddStateName(const Bnode_bn& node, int st, strin_hv& out) {
    char** names = node.var.statenames;
    if (names && (const void*)names != UNDEF_PTR && names[st] && names[st][0]) {
        out.add(names[st]);
    } else {
        out.printf("#%d", st);
    }
}

// The node's name as equation text: a UTF-16 name is written as UTF-8.
void AddName(const char* name, strin_hv& out) {
    if (name && (unsigned char)name[0] == 0xFF && (unsigned char)name[1] == 0xFE) {
        strin_hv utf8;
        std::u16string units;
        for (const char* p = name + 2; p[0] || p[1]; p += 2)
            units.push_back((char16_t)((unsigned char)p[0] | ((unsigned)(unsigned char)p[1] << 8)));
        out.addUnicode(units.c_str());
    } else {
        out.add(name ? name : "");
    }
}

// A parameter as equation text: as "%g" writes it when that reads back as
// the same double (so short values keep their usual form), else the
// shortest text that does, since rows cut to six digits may no longer sum
// to 1.  Infinities and undefined values as the equation printer writes them.
void AddParam(double x, strin_hv& out) {
    char buf[64];
    if (std::isnan(x) || x == UndefDbl_hv) {
        out.add("@undef");
        return;
    }
    if (x >= InfinityDbl_hv) {
        out.add("INFINITY");
        return;
    }
    Snprintf8_hv(buf, sizeof buf, "%g", x);
    if (x > NegInfinityDbl_hv && std::strtod(buf, nullptr) == x) {
        out.add(buf);
        return;
    }
    auto r = std::to_chars(buf, buf + sizeof buf - 1, x);
    *r.ptr = 0;
    out.add(buf);
}

// Gives the node `text` (new[], taken over) as its equation, read in its
// net's context, and then removes its tables.  The equation is set first,
// so that a text the node refuses leaves the node as it was.
rept_hv* SetNoisyEquation(Bnode_bn& node, char* text) {
    EqnConx_hv* cx = nullptr;
    if (node.net) {
        RegisterConstNodes(*node.net);
        cx = node.net->eqncontext;
    }
    rept_hv* r = node.setEquation(text, cx, 0, REGULAR_CHECK);
    if (IsError(r)) {
        delete[] text;
        return r;
    }
    node.clearTables();
    return r == NoReq_rept_hv ? Okay_rept_hv : r;
}

}  // namespace

// ---- Noisy-max parameter arrays ---------------------------------------------------

long long NumCIParams(const Bnode_bn& node) {
    long long rows = 1;
    for (const Bnode_bn* p : node.preds) rows += p ? p->getNumStates() : 0;
    return rows * node.getNumStates();
}

void FillCIParams(const Bnode_bn& node, double* out) {
    const long long n = NumCIParams(node);
    const int S = node.getNumStates();
    for (long long i = 0; i < n; ++i) out[i] = i % S == 0 ? 1 : 0;
}

void MultCIMaxVects(const Bnode_bn& node, const double* a, double* b) {
    const int S = node.getNumStates();
    double A = 0, B = 0, prev = 0;
    for (int i = 0; i < S; ++i) {
        A += a[i];
        B += b[i];
        const double cum = A * B;
        b[i] = cum - prev;
        prev = cum;
    }
}

long long MaxSizeNoisyMaxEqn(const Bnode_bn& node) {
    const long long S = node.getNumStates();
    const long long rows = S > 0 ? NumCIParams(node) / S : 1;
    return 32LL * node.preds.num() + 100 + rows * (31 * S + 74);
}

// ---- Texts --------------------------------------------------------------------------

namespace {

// "L (X | A, B)" with `letter` for a probabilistic header, else "X (A, B)".
void AddHeader(const Bnode_bn& node, char letter, bool prob, strin_hv& out) {
    if (prob) {
        out.addch(letter);
        out.add(" (");
        AddName(node.getName(), out);
        out.add(" | ");
    } else {
        AddName(node.getName(), out);
        out.add(" (");
    }
    for (int i = 0; i < node.preds.num(); ++i) {
        if (i > 0) out.add(", ");
        AddName(GetInputName(i, node), out);
    }
    out.add(")");
}

}  // namespace

void MakeEqnHeader(const Bnode_bn& node, char letter, strin_hv& out) { AddHeader(node, 'P', letter == 'P', out); }

char* MakeEqnHeader(const Bnode_bn& node, char letter, char* buf, long long size) {
    if (size <= 0) return buf;
    // Never more than `size` bytes with the terminator.
    strin_hv text;
    AddHeader(node, letter, letter == 'p' || letter == 'P', text);
    const long long n = std::min<long long>(text.num(), size - 1);
    std::memcpy(buf, text.start ? text.start : "", (size_t)n);
    buf[n] = 0;
    return buf + n;
}

rept_hv* MakeNoisyMaxEqn(const Bnode_bn& node, const double* params, char* buf, long long size, bool header,
                         bool condense) {
    const int S = node.getNumStates();
    strin_hv out;
    if (header) {
        MakeEqnHeader(node, 'P', out);
        out.add(" = \n");
    }
    out.add("NoisyMaxTableDist (");
    AddName(node.getName(), out);
    out.printf(",  %d,\n", S);
    // One row: its S values, each aiming at the next multiple of 7 columns
    // (counted after the indent), then the condition.
    auto writeRow = [&](const double* row, int parent, int st) {
        if (condense && S > 0 && row[0] == 1) return;
        out.add("   ");
        const int start = out.num();
        for (int k = 0; k < S; ++k) {
            AddParam(row[k], out);
            out.add(", ");
            const int col = out.num() - start;
            const int target = 7 * (k + 1);
            if (col < target) out.addch(' ', std::min(target - col, 80));
        }
        if (parent < 0) {
            out.add("     true,\n");
        } else {
            out.add("     ");
            AddName(GetInputName(parent, node), out);
            out.add(" == ");
            AddStateName(*node.preds[parent], st, out);
            out.add(",\n");
        }
    };
    const double* row = params + S;   // the parent rows follow the leak row
    for (int i = 0; i < node.preds.num(); ++i) {
        out.add("\n");
        const Bnode_bn* p = node.preds[i];
        const int n = p ? p->getNumStates() : 0;
        for (int st = 0; st < n; ++st, row += S) writeRow(row, i, st);
    }
    out.add("\n");
    writeRow(params, -1, 0);
    // The trailing space and newline go; the last comma closes the call.
    int len = out.num();
    while (len > 0 && (out.start[len - 1] == ' ' || out.start[len - 1] == '\n' || out.start[len - 1] == '\t')) --len;
    ASSERT_hv(len > 0 && out.start[len - 1] == ',');
    out.start[len - 1] = ')';
    out.setLength(len);
    if (size > 0) buf[0] = 0;
    if ((long long)len + 1 > size)
        return newerr_hv(-5870, "the noisy-max equation of >-node '%s' needs %lld bytes, but only %lld are available",
                         node.getName(), (long long)len + 1, size);
    std::memcpy(buf, out.start, (size_t)len);
    buf[len] = 0;
    return Okay_rept_hv;
}

void MakeNoisyOrEqn(const Bnode_bn& node, const double* params, strin_hv& out) {
    MakeEqnHeader(node, 'P', out);
    out.add(" = \nNoisyOrDist (");
    AddName(node.getName(), out);
    out.add(", ");
    AddParam(params[0], out);
    out.add(",\n");
    for (int i = 0; i < node.preds.num(); ++i) {
        out.add("   ");
        AddName(GetInputName(i, node), out);
        out.add(", ");
        AddParam(params[i + 1], out);
        out.add(",\n");
    }
    // The final ",\n" becomes the closing parenthesis.
    out.setLength(out.num() - 2);
    out.add(")");
}

// ---- Making nodes noisy ---------------------------------------------------------------

rept_hv* Bnode_bn::makeIntoNoisyMax(const double* params, bool condense) {
    const long long size = MaxSizeNoisyMaxEqn(*this) + 1;
    std::unique_ptr<char[]> buf(new char[(size_t)size]);
    rept_hv* r = MakeNoisyMaxEqn(*this, params, buf.get(), size, true, condense);
    if (IsError(r)) return r;
    return SetNoisyEquation(*this, NewStrCopy_hv(buf.get()));
}

rept_hv* Bnode_bn::makeIntoNoisyOr(const double* params) {
    strin_hv text;
    text.realloc_(98 * (preds.num() + 1) + 20);
    MakeNoisyOrEqn(*this, params, text);
    return SetNoisyEquation(*this, text.giveCStr());
}

// ---- Reading noisy-OR parameters --------------------------------------------------------

bool GetNoisyOrParams(Bnode_bn& node, double* out, unsigned char* marks) {
    const ProbFunc_hv* pf = node.rel.getEqnCompiled();
    if (!pf || !pf->func || !pf->func->bodyIsTree) return false;
    const exprn_hv* body = pf->func->body.tree;
    if (!body || !body->isFuncExpr()) return false;
    const auto* call = static_cast<const exprnf_hv*>(body);
    if (call->func != NoisyOrDist_eqnfunc) return false;
    const int len = node.preds.num() + 1;
    // The call is the node's variable, the leak, then pairs of a trigger
    // (a variable, possibly negated) and its probability.  Any other shape
    // (a number where a trigger belongs, a missing probability) is not read,
    // since its numbers would land on the wrong entries.
    const int n = call->args.count;
    if (n < 2 || n % 2 != 0) return false;
    int current = 0;
    for (int i = 0; i < n; ++i) {
        const exprn_hv* a = call->args[i];
        if (!a || (const void*)a == UNDEF_PTR) return false;
        const bool triggerSlot = i % 2 == 0;
        if (!triggerSlot) {
            if (a->kind != NUMBER_EXPRN) return false;
            out[current] = a->getNum()->value;
            continue;
        }
        bool neg = false;
        if (a->isFuncExpr()) {
            const auto* f = static_cast<const exprnf_hv*>(a);
            if (f->func != _not_eqnfunc) return false;
            ASSERT_hv(f->args.count == 1);
            a = f->args[0];
            if (!a || (const void*)a == UNDEF_PTR || !a->isVar()) return false;
            neg = true;
        }
        if (!a->isVar()) return false;
        current = static_cast<const exprnv_hv*>(a)->index;
        ASSERT_hv(current >= 0 && current < len);
        if (i == 0 && (current != 0 || neg)) return false;   // the node itself comes first
        if (marks) marks[current] |= (unsigned char)((marks[current] & 1 ? 2 : 0) | 1 | (neg ? 4 : 0));
    }
    return true;
}
