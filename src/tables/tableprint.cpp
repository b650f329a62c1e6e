// Printing tables as text (the file and human forms).
#include "tables/tableprint.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "foundation/numparse.h"
#include "model/bnode.h"
#include "tables/tablerows.h"
#include "textio/FileStr.h"
#include "textio/Print.h"

// Prints f with `digits` significant digits and adds one digit per try until the text reads back
// as the same float. Nine significant digits identify every finite float, so the loop ends there,
// also for a NaN, which never compares equal. For 1/3 as a float, six and seven digits read back
// as other floats, while 0.33333334 gives the value itself. The result is buf.
char* ExactFloatText(char* buf, int size, float f, int digits) {
    NumFormat_hv nf{digits, 0, 2, digits > 6, false, false, false, 0, 0};
    for (;;) {
        PrintNumber_hv(buf, size, (double)f, nf);
        // Read back as the net reader does: a double, then rounded to float.
        if (nf.sigDigits >= 9 || (float)std::strtod(buf, nullptr) == f) return buf;
        ++nf.sigDigits;
        nf.removeNoise = false;
    }
}

namespace {

// Longest label ShortLabel asks for; the buffers passed to it are sized from this constant plus 8,
// so they grow with it.
constexpr int LABEL_LIMIT = 16;

// A state index at or above the node's state count is a fault of the
// caller's table; the message carries the index.
[[noreturn]] void BadStateIndex(int st, const char* file, int line) {
    char what[64];
    SPrintf(what, (int)sizeof what, "state index %d below the state count", st);
    FailAssert_hv(what, file, line);
}

// The text of one element of the text printer.
const char* ValueText(const void* data, int type, long long i, const Bnode_bn& node, int digits, bool fileForm,
                      bool compact, char* buf, int size) {
    // The returned text may lie in buf, in the node's own state names or in a literal, so it must
    // be used before the next call with the same buf.
    if (!IsStateType(type)) return NumberText(data, type, i, digits, fileForm, compact, buf, size);
    const int st = StateAt(data, type, i);
    // Only the upper bound is tested, before st can index the names. Negative states pass, as they
    // stand for impossible or undefined entries and are handled below.
    if (st >= node.getNumStates()) BadStateIndex(st, __FILE__, __LINE__);
    if (!fileForm) return statetostr1(st, &node.var, buf);
    if (st == IMPOSS_STATE) return "@imposs";
    if (st < 0) return "@undef";
    const char** names = (const char**)node.var.statenames;
    // The name array can be null or the UNDEF_PTR mark, and neither may be indexed. A state with
    // no name or an empty one is written by number, such as #2.
    if (names && (void*)names != UNDEF_PTR && names[st] && names[st][0]) return names[st];
    SPrintf(buf, size, "#%d", st);
    return buf;
}

// The short label of a state of a column: cleaned and cut to the limit.
const char* ShortLabel(const Bnode_bn& node, int st, char* buf) {
    return statetostr2(st, &node.var, buf, LABEL_LIMIT);
}

int MaxShortLabel(const Bnode_bn& node) {
    // Measures the cut labels, the same text the columns print, so the widths agree; a node
    // without states gives 0.
    char buf[LABEL_LIMIT + 8];
    int m = 0;
    for (int s = 0; s < node.getNumStates(); ++s) {
        const int len = (int)std::strlen(ShortLabel(node, s, buf));
        if (len > m) m = len;
    }
    return m;
}

void Pad(FileStr& out, int n) {
    // A zero or negative n writes nothing, so callers can pass width minus length even when the
    // text is too long.
    if (n > 0) out.addch(' ', n);
}

// How many trailing list positions the next configuration changes; n + 1
// when the configurations wrap round.
int WouldChange(const vec_hv<int>& scene, const BndList_bn& list) {
    // Counts from the last node, which moves fastest. With nodes of 2 and 3 states, scene (0,1)
    // gives 1, (0,2) gives 2, and the final (1,2) gives 3, which is n + 1.
    int changed = 1;
    for (int i = list.num() - 1; i >= 0; --i, ++changed)
        if (scene[i] + 1 < list[i]->getNumStates()) return changed;
    return changed;
}

}  // namespace

void PrintMultiDimn(FileStr& out, const void* data, int type, bool own, const Bnode_bn& node,
                    const BndList_bn& list, char* const* linkNames, int digits, bool comments, bool fileForm,
                    bool tabs, bool compact) {
    ASSERT_hv(data);
    ASSERT_hv(type == TABLE_INT16 || type == TABLE_INT32 || type == TABLE_FLOAT || type == TABLE_DOUBLE);
    for (int i = 0; i < list.num(); ++i) ASSERT_hv(list[i]);
    const int n = list.num();
    // Cells per row: one for each state of the node when the table has its own dimension,
    // otherwise a single value per configuration.
    const int W = own ? node.getNumStates() : 1;
    // The value column: wide enough for a number, or in the human form for
    // the longest state label of a state table.
    const int w = fileForm || !IsStateType(type) ? digits + 5 : MaxStateTitleLen(node.var);
    const char* sep = tabs ? "\t" : compact ? "," : ", ";
    // Fixed-width columns are used only with comments and no tabs; otherwise values are just
    // joined by sep.
    const bool padded = comments && !tabs;
    char buf[80], lab[LABEL_LIMIT + 8];
    // Column names and widths of the list's nodes.
    vec_hv<const char*> colName;
    vec_hv<int> colWidth;
    for (int i = 0; i < n; ++i) {
        const Bnode_bn* p = list[i];
        const char* nm = linkNames && linkNames[i] && linkNames[i][0] ? linkNames[i] : p->getName();
        colName.add(nm);
        const int len = (int)std::strlen(nm);
        const int sl = MaxShortLabel(*p);
        // The extra 1 keeps a blank after the widest entry: name "Rain" with a longest label of 5
        // characters gives width 6.
        colWidth.add(1 + (len > sl ? len : sl));
    }
    auto column = [&](const char* text, int width) {
        out < text;
        if (tabs) out < "\t";
        else Pad(out, width - (int)std::strlen(text));
    };
    // With neither own states nor list nodes there is nothing to head, so no heading is written.
    if (comments && (own || n > 0)) {
        if (!fileForm) {
            // The node's name heads the value columns: on a line of its own
            // above the state labels, or padded over the single value column.
            const char* name = node.getName();
            const int len = (int)std::strlen(name);
            out < out.indent;
            // For a float table with 6 digits w is 11, so a name of 12 or more characters goes on
            // its own line, and the next line is padded by 12 to reach the list's columns.
            if (own || len >= w + 1) {
                out < name;
                out < ":\n";
                out < out.indent;
                if (!own) {
                    if (tabs) out < "\t";
                    else Pad(out, w + 1);
                }
            } else {
                column(name, w + 1);
            }
        } else {
            out < out.indent;
            if (own) out < "// ";
        }
        if (own) {
            // Each label is padded to the next multiple of the column width
            // (a long one runs on into the following column).
            int col = 0;
            for (int s = 0; s < W; ++s) {
                const char* l = ShortLabel(node, s, lab);
                out < l;
                if (tabs) {
                    out < "\t";
                    continue;
                }
                col += (int)std::strlen(l);
                // next is greater than col, so at least one blank follows each label. With w + 1 =
                // 12, a 3-character label is padded to 12, and a 12-character one to 24.
                const int next = (col / (w + 1) + 1) * (w + 1);
                Pad(out, next - col);
                col = next;
            }
            // In the file form a row's last value takes w + 2 characters, one more than the
            // others, because of its punctuation; this blank keeps the list's headings above their
            // labels.
            if (n > 0 && fileForm && !tabs) out < " ";
        } else if (fileForm && n > 0) {
            // Stands in for the 3-character row prefix plus the w + 2 characters of the single
            // value.
            if (tabs) out < "\t";
            else Pad(out, w + 5);
        }
        if (n > 0) {
            if (fileForm) out < "// ";
            for (int i = 0; i < n; ++i) column(colName[i], colWidth[i]);
        }
        out < "\n";
    }
    // The list's state labels, made once for all rows.
    std::vector<std::vector<std::string>> rowLabels((size_t)n);
    // rowComment indexes these labels by scene, so it may be called only under this same
    // condition; otherwise the inner vectors stay empty.
    if (comments && n > 0)
        for (int i = 0; i < n; ++i)
            for (int st = 0; st < list[i]->getNumStates(); ++st) {
                std::string l = ShortLabel(*list[i], st, lab);
                if (tabs) {
                    l += '\t';
                } else {
                    const int pad = colWidth[i] - (int)l.size();
                    if (pad > 0) l.append((size_t)pad, ' ');
                }
                rowLabels[(size_t)i].push_back(std::move(l));
            }
    // Rows over the configurations, the last node fastest.
    const long long rows = NumRows(list);
    vec_hv<int> scene;
    for (int i = 0; i < n; ++i) scene.add(0);
    auto rowComment = [&] {
        for (int i = 0; i < n; ++i) {
            const std::string& l = rowLabels[(size_t)i][(size_t)scene[i]];
            out.add(l.data(), (int)l.size());
        }
    };
    // k runs through the whole table without a reset, so cell v of row r is r * W + v: with W = 3,
    // row 2, value 1 is cell 7. This needs the data laid out in the order Advance steps through
    // scene.
    long long k = 0;
    for (long long r = 0; r < rows; ++r) {
        out < out.indent;
        if (fileForm) {
            // Both prefixes are three characters wide, so later rows line up with the first, and
            // with a heading that opens with a comment mark.
            if (comments) out < (r == 0 ? "  (" : "   ");
            else if (r == 0) out < "(";
        }
        for (int v = 0; v < W; ++v, ++k) {
            const char* t = ValueText(data, type, k, node, digits, fileForm, compact, buf, (int)sizeof buf);
            const int len = (int)std::strlen(t);
            out < t;
            if (v + 1 < W) {
                if (padded) {
                    out < (fileForm ? "," : " ");
                    Pad(out, w - len);
                } else {
                    out < sep;
                }
                continue;
            }
            // After the row's last value.
            const bool last = r + 1 == rows;
            // Worked out before Advance, while scene still describes the row just printed;
            // rowComment depends on the same order.
            const int f = last ? n + 1 : WouldChange(scene, list);
            if (fileForm) {
                if (last) {
                    out < ")";
                    if (comments && n > 0) {
                        // The semicolon has to come before the comment mark, or it would become
                        // part of the comment.
                        out < ";";
                        Pad(out, w - len);
                        out < "// ";
                        rowComment();
                    }
                } else if (comments) {
                    out < ",";
                    Pad(out, w + 1 - len);
                    if (n > 0) {
                        out < "// ";
                        rowComment();
                    }
                    out < "\n";
                } else if (f < 2 && !own) {
                    // Single values that differ only in the last node's state share a line; a line
                    // ends when an earlier node changes. With nodes of 2 and 3 states, six values
                    // come out as two lines of three.
                    out < sep;
                } else {
                    out < ",\n";
                }
            } else if (comments) {
                if (n > 0) {
                    if (tabs) {
                        out < "\t";
                    } else {
                        out < " ";
                        Pad(out, w - len);
                    }
                    rowComment();
                }
                if (!last) out < "\n";
            } else if (!last) {
                out < (f < 2 && !own ? sep : "\n");
            }
        }
        Advance(scene, list);
        // Stopping is tested between rows, so a row is never cut in the middle, but a stopped file
        // form can end without its closing parenthesis.
        if (Stopping()) break;
    }
}

void PrintMultiDimn(FileStr& out, const void* data, int type, bool own, const Bnode_bn& node,
                    const BndList_bn& list, char* const* linkNames, int digits, bool comments, bool compact) {
    // Fixes the file form without tabs.
    PrintMultiDimn(out, data, type, own, node, list, linkNames, digits, comments, true, false, compact);
}

void PrintMultiDimnPreds(FileStr& out, const void* data, int type, bool own, const Bnode_bn& node, int digits,
                         bool comments, bool fileForm, bool tabs, bool compact) {
    // Rows run over the node's parents, headed by their link names where these are set.
    PrintMultiDimn(out, data, type, own, node, node.preds, node.rel.linknames, digits, comments, fileForm, tabs,
                   compact);
}

void PrintMultiDimnNodes(FileStr& out, const void* data, int type, bool own, const Bnode_bn& node,
                         const BndList_bn& list, int digits, bool comments, bool fileForm, bool tabs,
                         bool compact) {
    const int n = list.num();
    // When the node itself ends the list, its states are the values along a row, not a
    // configuration column, so it is taken off and `own` is passed on. For any other list the
    // table has one cell per configuration, and `own` is forced to false whatever the caller gave.
    if (n > 0 && list[n - 1] == &node) {
        BndList_bn head;
        for (int i = 0; i + 1 < n; ++i) head.add(list[i]);
        PrintMultiDimn(out, data, type, own, node, head, nullptr, digits, comments, fileForm, tabs, compact);
    } else {
        PrintMultiDimn(out, data, type, false, node, list, nullptr, digits, comments, fileForm, tabs, compact);
    }
}
