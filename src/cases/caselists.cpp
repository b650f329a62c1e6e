// In-memory case lists: reading a whole case data file into case records,
// dropping empty cases, and the state names a value text mentions.
#include "cases/caselists.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

#include "cases/casefile.h"
#include "cases/caseset.h"
#include "cases/sampling.h"
#include "editing/autoupdate.h"
#include "foundation/numparse.h"
#include "foundation/random.h"
#include "core/env.h"
#include "core/errors.h"
#include "foundation/strarray.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "textio/stream.h"

Cases::Cases(const BndList_bn& list) {
    for (Bnode_bn* nd : list)
        if (nd && nd->kind != CONSTANT_NODE) nodes.add(nd);
}

Cases::~Cases() {
    for (icase_bn* c : cases) delete c;
}

void Cases::removeEmpties() {
    vec_hv<icase_bn*> kept;
    for (icase_bn* c : cases) {
        if (c && c->hasInfo()) kept.add(c);
        else delete c;
    }
    cases.clear();
    cases.add(kept.begin(), kept.num());
}

namespace {

// The report a refused row left: the latest one made, else the shared failure.
rept_hv* RowError() {
    rept_hv* r = GetErrJustInstalled(CurEnv_hv);
    return r ? r : Fail_rept_hv;
}

}  // namespace

rept_hv* Cases::addCasesFromFile(FileSpec_hv& stream, Bnet_bn* net, bool takeHeadingNodes, Userwait_hv* progress) {
    CloseUnlessWasOpen_hv closer{stream, stream.isOpen()};
    try {
        InChannel_hv* chan = OpenCaseFileChan(stream, false);
        ASSERT_hv(chan);   // chanp
        BndList_bn columns;
        int idnumCol = -1, numcasesCol = -1;
        char* unmatchedRaw = nullptr;
        ReadCaseFileHeading(stream, net, columns, &idnumCol, &numcasesCol, DONT_ADD_NEW, &unmatchedRaw, nullptr);
        std::unique_ptr<char[]> unmatched(unmatchedRaw);
        if (takeHeadingNodes) {
            ASSERT_hv(cases.num() == 0);
            nodes.clear();
            for (Bnode_bn* nd : columns)
                if (nd) nodes.add(nd);
        }
        for (int i = 0; i < nodes.num(); ++i) nodes[i]->index = i;
        vec_hv<int> toValue;
        for (int c = 0; c < columns.num(); ++c) {
            Bnode_bn* nd = columns[c];
            int at = -1;
            if (nd) {
                at = nd->index >= 0 && nd->index < nodes.num() && nodes[nd->index] == nd ? nd->index
                                                                                         : nodes.indexOf(nd);
                if (at < 0) columns[c] = nullptr;   // not a node of this list: the row reader skips it
            }
            toValue.add(at);
        }
        if (unmatched && unmatched[0])
            newnotice_hv(-2683, "case file '%s' referred to these >-node-s not in >-net '%s':  %.400s",
                         stream.path ? stream.path : "", net ? net->name : "", unmatched.get());
        strin_hv row;
        const long long room = 30LL * columns.num();
        row.reserveMore(room > (1 << 20) ? (1 << 20) : (int)room);
        AddCaseNewEN statePolicy = REPORT_NEW, rangePolicy = REPORT_NEW;
        for (long long b = 1;; ++b) {
            std::unique_ptr<icase_bn> cs(new icase_bn(nodes, false));
            const int res = ReadCase(*cs, *chan, columns, &toValue, idnumCol, numcasesCol, nullptr, statePolicy,
                                     rangePolicy, row);
            if (res == -13) break;
            if (res == -4) return Abort_rept_hv;
            if (res < -1) return RowError();
            if (cs->IDnum == -1) cs->IDnum = b;
            cases.add(cs.release());
            if (progress) {
                double fraction = 0;
                if (UpdateProgressBar(progress, stream, -1, (int)(b > 0x7FFFFFFF ? 0x7FFFFFFF : b), &fraction))
                    break;
            }
        }
    } catch (rept_hv* r) {
        return r ? r : Fail_rept_hv;
    }
    return nullptr;
}

// ---- State names of value texts ------------------------------------------------------------

namespace {

void AddNameOnce(vec_strings& names, const char* name) {
    for (int i = 0; i < names.num(); ++i)
        if (std::strcmp(names[i], name) == 0) return;
    names.add(NewStrCopy_hv(name));
}

char* SkipWhite(char* p) {
    while (*p && std::isspace((unsigned char)*p)) ++p;
    return p;
}

}  // namespace

char* ReadState(vec_strings& names, char* text) {
    char* p = SkipWhite(text);
    if (*p == '"') {
        char* close = std::strchr(p + 1, '"');
        if (!close) return p + std::strlen(p);
        *close = 0;
        AddNameOnce(names, p + 1);
        return close + 1;
    }
    if (*p == '#' && std::isdigit((unsigned char)p[1])) {
        ++p;
        while (std::isdigit((unsigned char)*p)) ++p;
        return p;
    }
    char* s = p;
    while (*p && *p != ' ' && *p != ',') ++p;
    if (p == s) return p;   // no name here
    const bool more = *p != 0;
    if (more) *p++ = 0;
    AddNameOnce(names, s);
    return SkipWhite(p);
}

void ExtractStateNames(vec_strings& names, char* text) {
    char* p = SkipWhite(text);
    if (*p == '~') ++p;
    if (*p == 0 || *p == '*' || *p == '?') return;
    if (*p == '<' || *p == '>') {
        ReadState(names, p + 1);
        return;
    }
    if (*p == '[') {
        char* close = std::strchr(p, ']');
        if (close) *close = 0;
        // The comma after the first state (past its quotes, when quoted);
        // ReadState overwrites it, so it is found first.
        char* first = SkipWhite(p + 1);
        char* from = *first == '"' ? std::strchr(first + 1, '"') : first;
        char* comma = from ? std::strchr(from, ',') : nullptr;
        ReadState(names, first);
        if (comma) ReadState(names, comma + 1);
        return;
    }
    if (*p == '{') {
        char* q = p + 1;
        for (;;) {
            q = SkipWhite(q);
            if (*q == 0 || *q == '}') return;
            // Cut the entry at the list's closer so that it is not part of the name.
            char* end = q;
            while (*end && *end != ',' && *end != '}') ++end;
            const char stop = *end;
            *end = 0;
            ReadState(names, q);
            if (stop == 0 || stop == '}') return;
            q = end + 1;
        }
    }
    // A state given by its index names no state.
    if (*p == '#' && std::isdigit((unsigned char)p[1])) {
        const char* q = p + 1;
        while (std::isdigit((unsigned char)*q)) ++q;
        if (*q == 0) return;
    }
    AddNameOnce(names, text);
}

namespace {

// A node's drawn scratch value as a case value: the state (from the real
// through the levels when only the real was drawn) and the real (the
// state's level for a discrete node with levels).
void ScratchToValue(const Bnode_bn& nd, Valu2_bn& val) {
    const int n = nd.getNumStates();
    int st = nd.state39 >= 0 && nd.state39 < n ? nd.state39 : UNDEF_STATE;
    double x = std::isnan(nd.value39) ? UndefDbl_hv : nd.value39;
    if (st < 0 && x != UndefDbl_hv && nd.var.levels && n > 0) {
        st = nd.var.isDiscrete() ? nd.var.findStateWithLevel(x) : nd.var.toStateFromReal(x);
        if (st < 0) st = UNDEF_STATE;
    } else if (st >= 0 && x == UndefDbl_hv && nd.var.isDiscrete() && nd.var.levels) {
        x = nd.var.levels[st];
    }
    val.deleteLikeli_();
    val.state = st;
    val.real = x;
}

}  // namespace

int Cases::addRandomCases(int count, Bnet_bn* net, double missingFraction, RandGen_hv& gen) {
    if (!net) return 0;
    // Batch work: no redrawing, no undo records, no automatic updating, and
    // the findings put back on every way out (the guards go in reverse).
    struct Restore {
        Bnet_bn* net;
        int redraw;
        bool undo;
        ~Restore() {
            net->displayUpdateLevel = redraw;
            net->undoer.setUndoingXXX(undo);
        }
    } restore{net, net->displayUpdateLevel, net->undoer.recording};
    net->displayUpdateLevel = 0;
    if (!net->building && net->recordsUndo()) net->undoer.setUndoingXXX(false);
    AutoUpdateSuspension pause(net);
    RestoreFindingsOnExit keep(*net);
    // Each case is drawn given the findings as they stood, straight from the
    // nodes' scratch slots: entering one case as findings would condition
    // every later draw on it.
    for (int i = 0; i < count; ++i) {
        const int res = DrawRandomCase_ibn(nodes, DEFAULT_SAMPLING, 20.0, &gen);
        if (res < 0) return res;
        std::unique_ptr<icase_bn> cs(new icase_bn(nodes, false));
        for (int v = 0; v < cs->numVars(); ++v) {
            if (missingFraction > 0 && missingFraction > NewRandomFrac_hv(gen)) continue;
            ScratchToValue(*nodes[v], cs->getValue(v));
        }
        cases.add(cs.release());
    }
    return 0;
}
