// Feeds arbitrary bytes to the equation reader: as an expression alone
// (names unknown refused, or declared as constants of a net's context), as
// an expression over a node's inputs (discrete, level-valued, discretized
// and boolean), and as a whole equation of that node, deterministic or
// probabilistic, with the spans of its names (rewritten once).  The first
// byte picks.  Whatever is read is printed; a tree without hidden calls
// must read back from its text as the same tree, and print the same again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "eqn_roundtrip.h"
#include "core/errors.h"
#include "equations/eqneval.h"
#include "equations/exprparse.h"
#include "equations/nodeeqn.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "foundation/vect.h"
#include "tables/variable.h"
#include "textio/Parser.h"
#include "textio/inchannel.h"
#include "textio/parsecontrol.h"
#include "textio/spans.h"

namespace {

constexpr int NUM_VARS = 5;
const char* const kNames[NUM_VARS] = {"Color", "L", "T", "ny", "x"};

// The node's inputs and the node itself (last), made once.
Varbl_bn** FixtureVars() {
    static Varbl_bn** vars = [] {
        Varbl_bn** v = new Varbl_bn*[NUM_VARS];
        v[0] = new Varbl_bn("Color", DISCRETE_VAR, 0);
        v[0]->addStates(0, 3, NewStrCopy_hv("red green blue"), true);
        v[1] = new Varbl_bn("L", DISCRETE_VAR, 0);
        v[1]->addStates(0, 3, NewStrCopy_hv("low mid top"), true);
        const double lv[] = {1, 2, 5};
        v[1]->setLevels(lv, 3);
        v[2] = new Varbl_bn("T", CONTINUOUS_VAR, 3);
        const double th[] = {0, 2, 5, 10};
        v[2]->setLevels(th, 4);
        v[3] = new Varbl_bn("ny", DISCRETE_VAR, 0);
        v[3]->addStates(0, 2, NewStrCopy_hv("no yes"), true);
        v[4] = new Varbl_bn("x", DISCRETE_VAR, 0);
        v[4]->addStates(0, 2, NewStrCopy_hv("false true"), true);
        return v;
    }();
    return vars;
}

void Declare(EqnReader_hv& rd) {
    Varbl_bn** vars = FixtureVars();
    const Varbl_0_bn* models[NUM_VARS];
    for (int i = 0; i < NUM_VARS; ++i) models[i] = vars[i];
    rd.setVars(models, kNames, NUM_VARS);
}

// A whole equation of the node, either form, as the node-equation reader
// takes it: text left after it is refused.  The name spans of the names
// that stand for T are rewritten to another name, to try the rewriting.
rept_hv* ReadNodeEqn(const char* text, EqnConx_hv* cx, ProbFunc_hv** pf) {
    EqnReader_hv rd;
    Declare(rd);
    vec_hv<Bead> beads;
    int64_t end = 0;
    rept_hv* r = ParseProbFunc(rd, text, cx, pf, &beads, &end);
    if (r && r->severity >= ERROR_ERR) return r;
    const char* rest = text + end;
    while (*rest == ' ' || *rest == '\t' || *rest == '\n' || *rest == '\r') ++rest;
    if (*rest) {
        delete *pf;
        *pf = nullptr;
        return newerrwait_hv(-2272, "it is a complete equation, followed by '%.80s'", rest);
    }
    for (Bead& b : beads) {
        if (b.start < 0 || b.length < 0 || b.start + b.length > end) abort();
        b.replace = b.role >= 1 && b.role <= 4 && b.length == 1 && text[b.start] == 'T';
    }
    strin_hv renamed;
    ReplaceBeadText(renamed, text, "Temp", beads, true);
    return r;
}

// Parses text as `mode` does, into a tree (modes 0 to 2) or a node
// equation (mode 3); the report.
rept_hv* Read(int mode, const char* text, EqnConx_hv* cx, exprn_hv** tree, ProbFunc_hv** pf) {
    *tree = nullptr;
    *pf = nullptr;
    if (mode < 2) {
        int type = 0;
        return ParseExprn(text, cx, tree, &type, mode == 1);
    }
    // Equation texts reach the reader in 8-bit form.
    if ((unsigned char)text[0] == 0xFF && (unsigned char)text[1] == 0xFE) return nullptr;
    EqnReader_hv rd;
    Declare(rd);
    InChannel_CString_hv ch(text, (int64_t)std::strlen(text), "fuzz");
    Parser_CString_hv ps(*EqnParseControl, ch);
    if (mode == 3) return ReadNodeEqn(text, cx, pf);
    for (const char* n : kNames) rd.names.add(NewStrCopy_hv(n));
    int type = 0, cv = 0;
    return rd.parseExprn(ps, cx, nullptr, tree, &type, &cv, false);
}

std::string Print(const exprn_hv* tree, const ProbFunc_hv* pf, int mode) {
    strin_hv s;
    if (pf) {
        pf->print(s, nullptr);
    } else if (mode == 2) {
        EqnVar_hv vars[NUM_VARS];
        for (int i = 0; i < NUM_VARS; ++i) vars[i] = EqnVar_hv{const_cast<char*>(kNames[i]), ANY_ETYPE};
        PrintExprn(s, tree, vars, NUM_VARS, nullptr);
    } else {
        PrintExprn(s, tree, nullptr, 0, nullptr);
    }
    return std::string(s.start ? s.start : "", (size_t)s.num());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_eqnparse");
    if (!env || size == 0) return 0;
    const int mode = data[0] % 4;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    text.append(2, '\0');
    EqnConx_hv cx(GlobalEqnContext_hv);
    exprn_hv* tree = nullptr;
    ProbFunc_hv* fn = nullptr;
    rept_hv* r = Read(mode, text.c_str(), &cx, &tree, &fn);
    if (r && r->severity >= ERROR_ERR && (tree || fn)) abort();
    if (r == XXX_rept_hv) abort();   // an internal failure
    if (fn && !fn->func) abort();
    exprn_hv* body = fn ? fn->func->body.tree : tree;
    if (body) {
        KeepNumbersExact(body);
        // Every tree read is computed without harm.
        double values[NUM_VARS] = {1, 2, 3.5, 0, 1};
        double x = 0;
        if (mode >= 2) eval_num_eqn(body, &cx, values, &x);
        const std::string printed = Print(tree, fn, mode);
        if (!HasHiddenCall(body)) {
            exprn_hv* tree2 = nullptr;
            ProbFunc_hv* fn2 = nullptr;
            rept_hv* r2 = Read(mode == 1 ? 0 : mode, printed.c_str(), &cx, &tree2, &fn2);
            if (r2 && r2->severity >= ERROR_ERR) {
                fprintf(stderr, "printed as %s\nwhich reads with error %d: %s\n", printed.c_str(), r2->number,
                        r2->mesg ? r2->mesg : "");
                abort();
            }
            if (fn2 && !fn2->func) abort();
            exprn_hv* body2 = fn2 ? fn2->func->body.tree : tree2;
            if (!body2) abort();
            // The header reads back as it was.
            if (fn && (fn->deterministic != fn2->deterministic || fn->leftCount != fn2->leftCount ||
                       fn->cdfCount != fn2->cdfCount || fn->upperCase != fn2->upperCase ||
                       fn->func->formals.count != fn2->func->formals.count))
                abort();
            // A '#' before a level-valued variable reads it without its
            // levels, and its text without the '#' with them: such trees are
            // compared no further.
            if (!HasHiddenCall(body2)) {
                KeepNumbersExact(body2);
                const std::string printed2 = Print(tree2, fn2, mode);
                if (printed2 != printed) {
                    fprintf(stderr, "printed as:   %s\nthen as:      %s\n", printed.c_str(), printed2.c_str());
                    abort();
                }
                exprn_hv** b1 = fn ? &fn->func->body.tree : &tree;
                exprn_hv** b2 = fn2 ? &fn2->func->body.tree : &tree2;
                FoldNegatedNumbers(b1);
                FoldNegatedNumbers(b2);
                if (!(*b2)->equals(*b1)) abort();
            }
            delete tree2;
            delete fn2;
        }
    }
    delete tree;
    delete fn;
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}
