// The compiled equation of a node (see nodeeqn.h).
#include "equations/nodeeqn.h"

#include <cstring>
#include <memory>

#include "core/errors.h"
#include "core/memory.h"
#include "equations/eqneval.h"
#include "equations/exprparse.h"
#include "equations/rewrite.h"
#include "foundation/strin.h"
#include "foundation/vect.h"
#include "model/bnode.h"
#include "textio/Parser.h"
#include "textio/inchannel.h"
#include "textio/parsecontrol.h"
#include "textio/spans.h"

// Turns the text of a node equation, in its deterministic or probabilistic form, into an owned
// function object, and prints, copies and compares such objects. ParseNodeEqn lists the parents
// and then the node as the known variables and calls ParseProbFunc, which picks the form from the
// first token and hands over to ReadProbabilistic or to the reader's own definition parser. Errors
// found on the way are thrown as reports and become a return value in ParseProbFunc, so
// ReadProbabilistic has to run inside its try block. The spans collected while parsing are what
// ReplaceBeadText works from when names in a text are exchanged.
ProbFunc_hv::ProbFunc_hv(const ProbFunc_hv& other)
    : deterministic(other.deterministic),
      upperCase(other.upperCase),
      leftCount(other.leftCount),
      cdfCount(other.cdfCount),
      func(other.func ? new func_hv(*other.func) : nullptr) {}

ProbFunc_hv::~ProbFunc_hv() { delete func; }

ProbFunc_hv* DupProbfunc(const ProbFunc_hv* pf) { return pf ? new ProbFunc_hv(*pf) : nullptr; }

void ProbFunc_hv::print(strin_hv& out, const EqnConx_hv* context) const {
    // An object without a function appends nothing, not even the header.
    if (!func) return;
    if (deterministic) {
        PrintFunc(out, *func, context);
        return;
    }
    out.add(upperCase ? "P (" : "p (");
    const int n = func->formals.count;
    for (int i = 0; i < n; ++i) {
        if (i < cdfCount) out.addch('<');
        exprnv_hv v(i);
        PrintExprn(out, &v, func->formals.items, n, context);
        // The bar takes the place of the comma after the last of the leftCount variables: with
        // leftCount 1 and three formals x, a, b the header reads "p (x | a, b) = ". When all
        // formals are on the left no bar is written.
        if (i + 1 < n) out.add(i + 1 == leftCount ? " | " : ", ");
    }
    out.add(") = ");
    if (func->bodyIsTree) PrintExprn(out, func->body.tree, func->formals.items, n, context);
}

namespace {

constexpr int NAME_LEN = 30;

// A null report is exchanged for the general failure report, so what is thrown is a report in
// either case.
[[noreturn]] void Fail(rept_hv* r) { ThrowRept(r ? r : Fail_rept_hv); }

bool IsNameStart(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// The probabilistic form, after its "p": the header, '=' and the body.
ProbFunc_hv* ReadProbabilistic(EqnReader_hv& rd, Parser_hv& ps, EqnConx_hv* cx, bool upper) {
    // Held by a smart pointer because each Fail below leaves by an exception; the function
    // attached later is freed along with it.
    std::unique_ptr<ProbFunc_hv> pf(new ProbFunc_hv);
    pf->upperCase = upper;
    ps.skipSpaces();
    if (ps.peekChar() != '(') Fail(newerrwait_hv(-2047, "missing open parenthesis in probability expression"));
    ps.readChar();
    int n = 0, nb = 0, nc = 0;
    // needName is set at the start and after a comma or bar, and lets an unmarked name follow;
    // afterComma is set by a comma alone, and is what a '<' needs once a variable has been read.
    bool bar = false, needName = true, afterComma = false;
    bool unmarkedSeen = false;
    for (;;) {
        ps.skipSpaces();
        int c = ps.peekChar();
        // A header cut off by the end of the text leaves the loop as a ')' would; the checks after
        // the loop then refuse it.
        if (c == 0 || c == ps.EOFChar()) break;
        if (c == ')') {
            ps.readChar();
            break;
        }
        if (c == ',') {
            ps.readChar();
            if (n == 0) Fail(newerrwait_hv(-2050, "unexpected punctuation '%c'", c));
            needName = true;
            afterComma = true;
            continue;
        }
        if (c == '|') {
            ps.readChar();
            if (bar) Fail(newerrwait_hv(-2010, "more than one conditioning bar '|'"));
            if (n == 0) Fail(newerrwait_hv(-2048, "must have at least one variable before the conditioning bar '|'"));
            bar = true;
            needName = true;
            afterComma = false;
            continue;
        }
        const bool isPunc = HasCharProp_hv(ps.control->classes, (char)c, PUNC_CHAR_PROP);
        // '<' is looked at before the general punctuation test, since it may open an element.
        if (c == '<') {
            if (n > 0 && !afterComma) Fail(newerrwait_hv(-2050, "unexpected punctuation '%c'", c));
        } else if (isPunc) {
            Fail(newerrwait_hv(-2050, "unexpected punctuation '%c'", c));
        } else if (!needName) {
            Fail(newerrwait_hv(-2049, "missing comma"));
        }
        // An element: an optional '<' and a name.
        bool marked = false;
        if (c == '<') {
            ps.readChar();
            if (bar) Fail(newerrwait_hv(-2051, "all cdf variables (those preceded with '<') must come before the conditioning bar '|'"));
            // Marked variables must form the front of the header because just their number is
            // kept: "p (<x, y | a)" gives cdfCount 1 and leftCount 2, and print puts '<' before
            // the first cdfCount formals.
            if (unmarkedSeen) Fail(newerrwait_hv(-2052, "all cdf variables (those preceded with '<') must come first"));
            marked = true;
            ++nc;
            ps.skipSpaces();
            c = ps.peekChar();
        }
        // A character that is no ASCII letter or '_' may still begin a name, provided it is
        // neither null nor punctuation.
        if (!IsNameStart(c) && (c == 0 || HasCharProp_hv(ps.control->classes, (char)c, PUNC_CHAR_PROP)))
            Fail(newerrwait_hv(-2053, "unexpected punctuation '%c'", c ? c : ' '));
        char N[NAME_LEN + 1];
        // The span count before the read tells whether this name added a span, so that a role is
        // not set on an older one.
        const int before = rd.beads ? rd.beads->num() : 0;
        ps.readToken(N, NAME_LEN);
        for (int i = 0; i < rd.names.count; ++i)
            if (std::strcmp(rd.names[i], N) == 0) Fail(newerrwait_hv(-2054, "repeated variable name"));
        // The name must be in the list before the lookup, which is asked by position in that list.
        rd.names.add(NewStrCopy_hv(N));
        if (!rd.getEqnVarInfo(rd.names.count - 1))
            Fail(newerrwait_hv(-2370, "unknown input variable '%s' (use link names if present)", N));
        // Role 2 marks a name before the bar, role 3 one after it.
        if (rd.beads && rd.beads->num() > before) (*rd.beads)[rd.beads->num() - 1].role = bar ? 3 : 2;
        if (!bar) ++nb;
        if (!marked) unmarkedSeen = true;
        ++n;
        needName = false;
        afterComma = false;
    }
    if (n == 0) Fail(newerrwait_hv(-2357, "'%s' is not the correct name for the output variable", ""));
    pf->leftCount = nb;
    pf->cdfCount = nc;
    rd.headerCount = n;
    pf->func = new func_hv(nullptr, n, cx);
    pf->func->bodyIsTree = 1;
    ps.skipSpaces();
    if (ps.peekChar() != '=') Fail(newerrwait_hv(-2055, "missing '=' in probability equation"));
    ps.readChar();
    int cv = 0;
    EqnReader_hv::Operand body = rd.readExprn(ps, cx, nullptr, cv, false);
    if (!body.tree) Fail(newerrwait_hv(-2435, "missing equation after '=' symbol"));
    pf->func->body.tree = body.tree;
    pf->func->bodyType = body.type;
    // A body without variable 0, such as p (x | a) = a / 2, gives the same value for each state of
    // x. For a node with two boolean state names it is wrapped so that it depends on the state,
    // with `rev` passing on what the name test found about their order.
    if (!VarAppearsInEqn(0, body.tree)) {
        const Varbl_0_bn* self = rd.getEqnVarInfo(0);
        bool rev = false;
        if (self && self->numstates == 2 && self->statenames && (const void*)self->statenames != UNDEF_PTR &&
            IsBoolStateNames_bn(self->statenames, &rev)) {
            pf->func->body.tree = Make_Bernoullied_Eqn(pf->func->body.tree, 0, rev);
        } else {
            // This is a warning and not a failure: the equation is still returned as compiled.
            newwarn_hv(-3818,
                       ">-node %s doesn't appear on the right hand side of its equation (and it isn't a boolean "
                       "variable), >-cr-so its value won't influence the probability calculation, and after "
                       "normalization its distributions will be uniform",
                       rd.names[0]);
        }
    }
    // The formals get their own copies because ParseProbFunc clears the reader's names before it
    // returns, while print needs them later.
    for (int i = 0; i < n; ++i) pf->func->formals[i].name = NewStrCopy_hv(rd.names[i]);
    // Done after the wrapping above, so that the final tree is the one flattened.
    AssocFlattenEqn(pf->func->body.tree);
    return pf.release();
}

}  // namespace

rept_hv* ParseProbFunc(EqnReader_hv& rd, const char* text, EqnConx_hv* cx, ProbFunc_hv** out, vect_hv<Bead>* beads,
                       int64_t* end) {
    *out = nullptr;
    if (end) *end = 0;
    if (!text) text = "";
    rd.clearNames();
    // The second byte is read just when the first is 0xFF, so an empty text is not read past its
    // terminator. This return leaves *out null and *end 0.
    if ((unsigned char)text[0] == 0xFF && (unsigned char)text[1] == 0xFE)
        return newerrwait_hv(-4136, "a UTF-16 text can't be read as an equation");
    InChannel_CString_hv ch(text, (int64_t)std::strlen(text), "parsing probability function");
    Parser_CString_hv ps(*EqnParseControl, ch);
    ps.tokenSpans = beads;
    rd.beads = beads;
    rept_hv* result = Okay_rept_hv;
    try {
        ps.skipSpaces();
        char first[NAME_LEN + 1] = {0};
        // Kept so that the first token can be read on trial and read again if it is not the "p" of
        // the probabilistic form.
        const int64_t start = ps.getCurPosn();
        const int spans = beads ? beads->num() : 0;
        if (IsNameStart(ps.peekChar())) ps.readToken(first, NAME_LEN);
        // The token has to be exactly one letter: "price (a) = a" is deterministic, while "p (a) =
        // a" is taken as probabilistic even if a variable is called p.
        if ((first[0] == 'p' || first[0] == 'P') && first[1] == 0) {
            // The "p" is no name of the equation.
            if (beads && beads->num() > spans) beads->removeAt(spans);
            *out = ReadProbabilistic(rd, ps, cx, first[0] == 'P');
        } else {
            // The definition parser reads this name again after the rewind, so the span from the
            // trial read is dropped; otherwise the name would be listed twice.
            if (beads && beads->num() > spans) beads->removeAt(spans);
            ps.gotoPosn(start);
            func_hv* f = nullptr;
            rept_hv* r = rd.parseFuncDefn(ps, cx, &f);
            // An error returned by value is thrown to reach the handler below, which adds the
            // position. A milder report is not passed on, and the result stays okay.
            if (r && r->severity >= ERROR_ERR) ThrowRept(r);
            ProbFunc_hv* pf = new ProbFunc_hv;
            pf->deterministic = true;
            pf->func = f;
            *out = pf;
        }
    } catch (rept_hv* r) {
        result = r ? r : Fail_rept_hv;
        // Generic reports such as Fail_rept_hv are shared, so no position is written into them.
        if (!result->isGeneric()) result->posn = ps.getCurPosn();
    }
    if (end) *end = ps.getCurPosn();
    rd.clearNames();
    rd.beads = nullptr;
    return result;
}

// The spans must be in ascending order and must not overlap, since the text is copied in one
// forward pass. With "a + a*b", both a's flagged and replacement "cost", the result is "cost +
// cost*b"; under `adjust` the starts 0, 4, 6 become 0, 7, 12.
void ReplaceBeadText(strin_hv& out, const char* text, const char* replacement, vect_hv<Bead>& beads, bool adjust) {
    ASSERT_hv(text && replacement);
    const int64_t rlen = (int64_t)std::strlen(replacement);
    int64_t pos = 0, shift = 0;
    const int64_t tlen = (int64_t)std::strlen(text);
    for (int i = 0; i < beads.num(); ++i) {
        Bead& b = beads[i];
        if (b.replace) {
            if (b.start > pos && b.start <= tlen) out.add(text + pos, (int)(b.start - pos));
            out.add(replacement);
            // `pos` counts in the old text, so it has to be taken before the span's start and
            // length are changed below.
            pos = b.start + b.length;
            if (adjust) {
                const int64_t old = b.length;
                b.start += shift;
                b.length = rlen;
                shift += rlen - old;
            }
        } else if (adjust) {
            // An unflagged span keeps its length and moves by the growth of the replacements
            // before it.
            b.start += shift;
        }
    }
    if (pos < tlen) out.add(text + pos, (int)(tlen - pos));
}

void PrintBead(const Bead& b, strin_hv& out) {
    // A kind outside the name table is printed as kind 0.
    out.add(BeadKindNames[b.kind >= 0 && b.kind < 7 ? b.kind : 0]);
    out.add("   start=");
    out.add((int)b.start);
    out.add("   len=");
    out.add((int)b.length);
    if (b.role != -1) {
        out.add("   ");
        out.add(b.role);
    }
}

void PrintBeads(const vect_hv<Bead>& beads, strin_hv& out) {
    for (int i = 0; i < beads.num(); ++i) {
        out.add(i);
        out.add("   ");
        PrintBead(beads[i], out);
        out.addch('\n');
    }
}

namespace {

// Trees equal as exprn_hv::equals has them, but constants by name, so that
// equations read in two nets' contexts compare.
bool SameTree(const exprn_hv* a, const exprn_hv* b) {
    // Also covers two null or two undefined trees; a null and an undefined one differ.
    if (a == b) return true;
    const bool ta = a && (const void*)a != UNDEF_PTR, tb = b && (const void*)b != UNDEF_PTR;
    if (!ta || !tb || a->kind != b->kind) return false;
    if (a->kind == CONST_EXPRN) {
        const EqnConst_hv* x = static_cast<const exprnc_hv*>(a)->constant;
        const EqnConst_hv* y = static_cast<const exprnc_hv*>(b)->constant;
        if (x == y) return true;
        // Constants without a name match only when they are the same object, which was tested
        // above.
        return x && y && x->getName() && y->getName() && std::strcmp(x->getName(), y->getName()) == 0;
    }
    if (a->kind != FUNC_EXPRN) return a->equals(b);
    const exprnf_hv* f = static_cast<const exprnf_hv*>(a);
    const exprnf_hv* g = static_cast<const exprnf_hv*>(b);
    // Functions are compared by identity and arguments in order, so a + b and b + a count as
    // different.
    if (f->func != g->func || f->args.count != g->args.count) return false;
    for (int i = 0; i < f->args.count; ++i)
        if (!SameTree(f->args.items[i], g->args.items[i])) return false;
    return true;
}

}  // namespace

bool SameProbFunc(const ProbFunc_hv* a, const ProbFunc_hv* b) {
    // Two null pointers are the same, but two separate objects are not when either lacks a
    // function.
    if (!a || !b || !a->func || !b->func) return a == b;
    const func_hv& f = *a->func;
    const func_hv& g = *b->func;
    // The capital P and the formals' names are left out of the comparison, so P (x | a) = x * a
    // equals p (y | b) = y * b.
    if (a->deterministic != b->deterministic || a->leftCount != b->leftCount || a->cdfCount != b->cdfCount ||
        f.formals.count != g.formals.count || f.bodyIsTree != g.bodyIsTree)
        return false;
    if (!f.bodyIsTree) return f.body.any == g.body.any;
    return SameTree(f.body.tree, g.body.tree);
}

rept_hv* ParseNodeEqn(const Bnode_bn& node, const char* text, EqnConx_hv* context, ProbFunc_hv** out,
                      vect_hv<Bead>* beads, const Bnode_bn* renamed, const char* newName) {
    if (out) *out = nullptr;
    if (!text) text = "";
    ASSERT_hv(!((unsigned char)text[0] == 0xFF && (unsigned char)text[1] == 0xFE) && "equation text is not UTF-16");
    const int np = node.preds.num();
    // One slot per parent in link order and a last one, at index np, for the node itself.
    std::unique_ptr<const Varbl_0_bn*[]> models(new const Varbl_0_bn*[(size_t)np + 1]);
    std::unique_ptr<const char*[]> names(new const char*[(size_t)np + 1]);
    for (int i = 0; i < np; ++i) {
        const Bnode_bn* p = node.preds[i];
        const char* link = node.rel.linknames && (const void*)node.rel.linknames != UNDEF_PTR ? node.rel.linknames[i]
                                                                                            : nullptr;
        models[(size_t)i] = p ? &p->var : nullptr;
        // A link name wins over the parent's node name, so renaming a parent changes nothing here
        // when its link is named. A missing parent gets an empty name and a null record.
        names[(size_t)i] = link && link[0] ? link : p ? (renamed == p && newName ? newName : p->getName()) : "";
    }
    models[(size_t)np] = &node.var;
    names[(size_t)np] = renamed == &node && newName ? newName : node.getName();
    EqnReader_hv rd;
    rd.setVars(models.get(), names.get(), np + 1);
    ProbFunc_hv* pf = nullptr;
    int64_t end = 0;
    rept_hv* r = ParseProbFunc(rd, text, context, &pf, beads, &end);
    // Left-over text is looked for after a successful parse alone, so an earlier error keeps its
    // own report and position.
    if (!(r && r->severity >= ERROR_ERR)) {
        const char* rest = text + end;
        while (*rest == ' ' || *rest == '\t' || *rest == '\n' || *rest == '\r') ++rest;
        if (*rest) {
            delete pf;
            pf = nullptr;
            r = newerrwait_hv(-2272, "it is a complete equation, followed by '%.80s'", rest);
            // The position is the offset of the first left-over character, past any white space.
            r->posn = rest - text;
        }
    }
    // A caller that passes no `out` gets just the report and the spans, and the compiled form is
    // freed here.
    if (out) *out = pf;
    else delete pf;
    return r;
}
