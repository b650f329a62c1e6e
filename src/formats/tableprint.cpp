// Printing tables in the parenthesised text form of the net file.
#include "formats/tableprint.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "foundation/numparse.h"
#include "model/bnode.h"
#include "textio/FileStr.h"
#include "textio/Print.h"

namespace {

// Writes a table as one parenthesised list of elements, with a row for each configuration of the
// parents and, on request, comments naming the columns and each row's parent states.
// PrintMultiDimn first works out column widths and row labels, then steps through the
// configurations while a running index moves through the data. ValueText supplies the text of each
// element. The padding of heading and rows is worked out together, so a change of one width must
// be made in both.
constexpr int LABEL_LIMIT = 16;

// The text of one element in the file form.
const char* ValueText(const void* data, int type, long long i, const Bnode_bn& node, int digits, bool compact,
                      char* buf, int size) {
    if (type == TABLE_INT16 || type == TABLE_INT32) {
        const int st = type == TABLE_INT16 ? ((const int16_t*)data)[i] : ((const int32_t*)data)[i];
        // Tested before the range check, which would turn this negative state into "@undef".
        if (st == IMPOSS_STATE) return "@imposs";
        if (st < 0 || st >= node.getNumStates()) return "@undef";
        const char** names = (const char**)node.var.statenames;
        // Names can be missing as a null pointer, as UNDEF_PTR or as an empty entry; state 2 is
        // then written "#2", a form ParseVarState reads as an index.
        if (names && (void*)names != UNDEF_PTR && names[st] && names[st][0]) return names[st];
        SPrintf(buf, size, "#%d", st);
        return buf;
    }
    double x;
    if (type == TABLE_FLOAT) {
        const float f = ((const float*)data)[i];
        // The special values are compared in the table's own type, before the float is widened to
        // double.
        if (f == UndefFloat_hv) return "@undef";
        if (f == ImpossFloat_hv) return "@imposs";
        if (f == InfinityFloat_hv) return "INFINITY";
        if (f == NegInfinityFloat_hv) return "-INFINITY";
        x = f;
    } else {
        x = ((const double*)data)[i];
        if (x == UndefDbl_hv) return "@undef";
        if (x == ImpossDbl_hv) return "@imposs";
        if (x == InfinityDbl_hv) return "INFINITY";
        if (x == NegInfinityDbl_hv) return "-INFINITY";
    }
    // x != x is true only for NaN, which the comparison with the minimum lets through.
    if (x < MinRealDbl_hv || x != x) return "@undef";
    NumFormat_hv nf{digits, 0, 2, type == TABLE_FLOAT && digits > 6, false, false, false, 0, 0};
    PrintNumber_hv(buf, size, x, nf);
    if (compact) {
        // The result points into `buf`, past the dropped zero: "0.25" gives ".25". For "-0.25" the
        // sign is first moved over the zero, which gives "-.25".
        if (buf[0] == '0' && buf[1] == '.') return buf + 1;
        if (buf[0] == '-' && buf[1] == '0' && buf[2] == '.') {
            buf[1] = '-';
            return buf + 1;
        }
    }
    return buf;
}

// The short label of a state of a column: its name, cut to the limit.
const char* ShortLabel(const Bnode_bn& node, int st, char* buf) {
    return statetostr2(st, &node.var, buf, LABEL_LIMIT);
}

int MaxShortLabel(const Bnode_bn& node) {
    char buf[LABEL_LIMIT + 8];
    int m = 0;
    for (int s = 0; s < node.getNumStates(); ++s) {
        const int len = (int)std::strlen(ShortLabel(node, s, buf));
        if (len > m) m = len;
    }
    return m;
}

// A negative n writes nothing, so callers may pass width minus length without checking for text
// that is too long.
void Pad(FileStr& out, int n) {
    if (n > 0) out.addch(' ', n);
}

}  // namespace

void PrintMultiDimn(FileStr& out, const void* data, int type, bool own, const Bnode_bn& node,
                    const BndList_bn& list, char* const* linkNames, int digits, bool comments, bool compact) {
    ASSERT_hv(data);
    ASSERT_hv(type == TABLE_INT16 || type == TABLE_INT32 || type == TABLE_FLOAT || type == TABLE_DOUBLE);
    const int n = list.num();
    // With `own` a row holds a value for each state of the node, otherwise a single value. `data`
    // must hold W elements for every row.
    const int W = own ? node.getNumStates() : 1;
    const int w = digits + 5;
    const char* sep = compact ? "," : ", ";
    char buf[64], lab[LABEL_LIMIT + 8];
    // Column names and widths of the parents.
    vec_hv<const char*> colName;
    vec_hv<int> colWidth;
    for (int i = 0; i < n; ++i) {
        const Bnode_bn* p = list[i];
        const char* nm = linkNames && linkNames[i] && linkNames[i][0] ? linkNames[i] : p ? p->getName() : "";
        colName.add(nm);
        int len = (int)std::strlen(nm);
        const int sl = p ? MaxShortLabel(*p) : 0;
        // The extra 1 keeps a blank after even the longest name or label.
        colWidth.add(1 + (len > sl ? len : sl));
    }
    if (comments && (own || n > 0)) {
        out < out.indent;
        if (own) {
            out < "// ";
            // Each label is padded to the next multiple of the column width
            // (a long one runs on into the following column).
            int col = 0;
            for (int s = 0; s < W; ++s) {
                const char* l = ShortLabel(node, s, lab);
                out < l;
                col += (int)std::strlen(l);
                // With digits 4 the step is 10: a label of 12 characters starting at column 10
                // ends at 22 and is padded to 30. One that ends right on 20 also goes on to 30, so
                // labels never touch.
                const int next = (col / (w + 1) + 1) * (w + 1);
                Pad(out, next - col);
                col = next;
            }
            if (n > 0) out < " ";
        } else if (n > 0) {
            Pad(out, w + 5);
        }
        if (n > 0) {
            out < "// ";
            for (int i = 0; i < n; ++i) {
                out < colName[i];
                Pad(out, colWidth[i] - (int)std::strlen(colName[i]));
            }
        }
        out < "\n";
    }
    // The parents' state labels, made once for all rows.
    std::vector<std::vector<std::string>> rowLabels((size_t)n);
    if (comments && n > 0)
        for (int i = 0; i < n; ++i)
            for (int st = 0; st < list[i]->getNumStates(); ++st) {
                // Copied into a string because the next call uses `lab` again.
                std::string l = ShortLabel(*list[i], st, lab);
                const int pad = colWidth[i] - (int)l.size();
                if (pad > 0) l.append((size_t)pad, ' ');
                rowLabels[(size_t)i].push_back(std::move(l));
            }
    // Rows over the parent configurations, the last parent fastest.
    long long rows = 1;
    // Without parents the product stays 1, so the table is a single row.
    for (int i = 0; i < n; ++i) rows *= list[i] ? list[i]->getNumStates() : 0;
    vec_hv<int> scene;
    for (int i = 0; i < n; ++i) scene.add(0);
    long long k = 0;
    for (long long r = 0; r < rows; ++r) {
        out < out.indent;
        // Three characters in either case, matching the "// " that opens the heading.
        if (comments) out < (r == 0 ? "  (" : "   ");
        else if (r == 0) out < "(";
        for (int v = 0; v < W; ++v, ++k) {
            const char* t = ValueText(data, type, k, node, digits, compact, buf, (int)sizeof buf);
            const int len = (int)std::strlen(t);
            out < t;
            if (v + 1 < W) {
                if (comments) {
                    out < ",";
                    // Value, comma and padding come to w + 1 characters, the heading's column
                    // step: with digits 4, "0.25" takes 4 + 1 + 5 = 10.
                    Pad(out, w - len);
                } else {
                    out < sep;
                }
                continue;
            }
            // After the row's last value.
            const bool last = r + 1 == rows;
            if (last) {
                out < ")";
                if (comments && n > 0) {
                    // The semicolon must come before the row's "//", which would swallow it. Here
                    // ");" and w - len, and below "," and w + 1 - len, both end at w + 2, so the
                    // row comments line up.
                    out < ";";
                    Pad(out, w - len);
                }
            } else if (comments) {
                out < ",";
                Pad(out, w + 1 - len);
            } else {
                out < ",\n";
            }
            if (comments && n > 0) {
                out < "// ";
                for (int i = 0; i < n; ++i) {
                    const std::string& l = rowLabels[(size_t)i][(size_t)scene[i]];
                    out.add(l.data(), (int)l.size());
                }
            }
            // Ends the "//" comment, or the next row would become part of it. The last row gets no
            // line end.
            if (comments && !last) out < "\n";
        }
        // Next configuration.
        for (int i = n - 1; i >= 0; --i) {
            // Counts up like an odometer: for parents with 2 and 3 states, (0,2) overflows the
            // last place, which returns to 0, and the carry gives (1,0).
            if (++scene[i] < list[i]->getNumStates()) break;
            scene[i] = 0;
        }
    }
}

void PrintMultiDimnPreds(FileStr& out, const void* data, int type, bool own, const Bnode_bn& node, int digits,
                         bool comments, bool compact) {
    // Link names are looked up by the parent's position, so they must stand in the same order as
    // `preds`.
    PrintMultiDimn(out, data, type, own, node, node.preds, node.rel.linknames, digits, comments, compact);
}
