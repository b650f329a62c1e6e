// Writing case data files: the stamp and heading, and rows from case
// records, from the nodes' findings and from their case slots.
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "cases/casefile.h"
#include "core/errors.h"
#include "core/memory.h"
#include "foundation/numparse.h"
#include "foundation/random.h"
#include "foundation/stredit.h"
#include "textio/filestamp.h"
#include "model/bnode.h"
#include "textio/FileStr.h"
#include "textio/Print.h"
#include "textio/stream.h"

int CaseFileDelimitChar = '\t';
bool Put_case_file_header_pref = false;
bool Put_space_before_IDnum_heading_pref = true;
int Case_file_print_name_title_level_index_pref = 0;
bool Case_file_put_likelihoods_pref = true;

namespace {

bool Defined(double x) { return x != UndefDbl_hv && !std::isnan(x); }

void AddMissing(FileStr& text) {
    if (CaseFileMissingChar) text.addch((char)CaseFileMissingChar);
}

void AddDelim(FileStr& text) { text.addch((char)CaseFileDelimitChar); }

// The shortest text that reads back as the same double (node values and
// frequencies alike), so that a file written and read again holds the
// same numbers, as the net writer keeps its own.
void AddExactNumber(FileStr& text, double x) {
    char buf[40];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, x);
    ASSERT_hv(r.ec == std::errc());
    text.add(buf, (int)(r.ptr - buf));
}

void AddNumber(FileStr& text, double x) {
    if (!std::isfinite(x)) {
        // Infinite values are written as the words the number readers take.
        text.add(std::isnan(x) ? "?" : x > 0 ? "INFINITY" : "-INFINITY");
        return;
    }
    AddExactNumber(text, x);
}

bool HasNames(const Varbl_bn& var) {
    return var.statenames && (void*)var.statenames != UNDEF_PTR;
}
bool HasTitles(const Varbl_bn& var) {
    return var.statetitles && (void*)var.statetitles != UNDEF_PTR;
}

// A known state by the preference, falling back name → title → level → index.
void AddState(FileStr& text, const Varbl_bn& var, int st, int pref) {
    if (pref == 0) {
        if (HasNames(var) && var.statenames[st] && var.statenames[st][0]) {
            text.add(var.statenames[st]);
            return;
        }
        pref = 1;
    }
    if (pref == 1) {
        if (HasTitles(var) && var.statetitles[st]) {
            text.addQuoted(var.statetitles[st]);
            return;
        }
        pref = 2;
    }
    if (pref == 2) {
        if (var.isDiscrete() && var.levels) {
            AddNumber(text, var.levels[st]);
            return;
        }
    }
    text.addch('#');
    text.add(st);
}

// The text of one field.  `value` carries a vector form (likelihood,
// interval, Gaussian) for the writers whose values can hold one; null for
// the case-slot writers.
void AddField(FileStr& text, const Bnode_bn* nd, int state, double real, const Valu2_bn* value) {
    if (!nd) {
        AddMissing(text);
        return;
    }
    const Varbl_bn& var = nd->var;
    const int pref = Case_file_print_name_title_level_index_pref;
    ASSERT_hv(0 <= pref && pref <= 3);
    if (Defined(real) && (var.discrete == CONTINUOUS_VAR || pref == 2 || (!HasNames(var) && !HasTitles(var)))) {
        AddNumber(text, real);
        return;
    }
    if (state < 0 || state >= var.numstates) {
        if (value && Case_file_put_likelihoods_pref && (value->isValuU() || value->hasLikeli()))
            value->toStringm(text, var);
        else
            AddMissing(text);
        return;
    }
    AddState(text, var, state, pref);
}

// The ID and frequency fields; returns how many were written.
int AddSpecials(FileStr& text, long long IDnum, const double* freq) {
    int n = 0;
    if (IDnum >= 0) {
        char buf[24];
        Snprintf8_hv(buf, sizeof buf, "%lld", IDnum);
        text.add(buf);
        AddDelim(text);
        ++n;
    }
    if (freq) {
        // WriteCase_ibn refuses frequencies the reader would not take back.
        AddNumber(text, *freq);
        AddDelim(text);
        ++n;
    }
    return n;
}

}  // namespace

bool FrequencyWritable(double freq) { return freq >= 0 && freq < InfinityDbl_hv; }

void MakeCaseFileHeader(FileStr& text, const Enviro_hv* env, const BndList_bn& nodes, bool putIDnum,
                        bool putNumCases) {
    if (Put_case_file_header_pref) {
        text.add("// ~->[CASE-1]->~\n\n");
        if (env) StampFile(text, env, true, "File created");
    }
    if (putIDnum) {
        if (Put_space_before_IDnum_heading_pref) text.addch(' ');
        text.add("IDnum");
        AddDelim(text);
    }
    if (putNumCases) {
        text.add("NumCases");
        AddDelim(text);
    }
    for (int i = 0; i < nodes.num(); ++i) {
        if (i > 0) AddDelim(text);
        if (nodes[i]) text.add(nodes[i]->getName());
    }
    text.addch('\n');
}

void StartCaseFile(FileSpec_hv& file, const BndList_bn& nodes, bool putIDnum, bool putNumCases, bool* wasOpen) {
    file.open("wb", wasOpen);
    FileStr text;
    const long long room = 20LL * nodes.num() + 100;
    text.reserveMore(room > (1 << 20) ? (1 << 20) : (int)room);
    MakeCaseFileHeader(text, file.env, nodes, putIDnum, putNumCases);
    file.write(text.data(), text.num());
}

void WriteCase(const icase_bn& cs, FileStr& text, bool putFreq) {
    AddSpecials(text, cs.IDnum, putFreq ? &cs.freq : nullptr);
    for (int i = 0; i < cs.numVars(); ++i) {
        if (i > 0) AddDelim(text);
        const Valu2_bn& v = cs.values[(size_t)i];
        AddField(text, cs.nodes[i], v.state, v.real, &v);
    }
    text.addch('\n');
}

void SaveCase(const BndList_bn& columns, FileStr& text, long long IDnum, const double* freq) {
    const int skip = AddSpecials(text, IDnum, freq);
    for (int i = skip; i < columns.num(); ++i) {
        if (i > skip) AddDelim(text);
        const Bnode_bn* nd = columns[i];
        if (nd) AddField(text, nd, nd->finding.state, nd->finding.real, &nd->finding);
        else AddMissing(text);
    }
    text.addch('\n');
}

void SaveCase39(const BndList_bn& nodes, FileStr& text, long long IDnum, const double* freq) {
    AddSpecials(text, IDnum, freq);
    for (int i = 0; i < nodes.num(); ++i) {
        if (i > 0) AddDelim(text);
        const Bnode_bn* nd = nodes[i];
        ASSERT_hv(nd);
        AddField(text, nd, nd->state39, nd->value39, nullptr);
    }
    text.addch('\n');
}

void SaveCase39Missing(const BndList_bn& nodes, FileStr& text, long long IDnum, const double* freq,
                       double probMissing, RandGen_hv& gen) {
    AddSpecials(text, IDnum, freq);
    for (int i = 0; i < nodes.num(); ++i) {
        if (i > 0) AddDelim(text);
        const Bnode_bn* nd = nodes[i];
        if (!nd || NewRandomFrac_hv(gen) < probMissing) AddMissing(text);
        else AddField(text, nd, nd->state39, nd->value39, nullptr);
    }
    text.addch('\n');
}
