// Labels of nodes, states and links in reports.
#include <memory>
#include <string>

#include "testing/reportlabels.h"

#include "analyses/labelhooks.h"
#include "core/errors.h"
#include "core/memory.h"
#include "model/bnet.h"
#include "model/netqueries.h"
#include "foundation/unicode.h"
#include "model/bnode.h"
#include "tables/variable.h"
#include "textio/FileStr.h"
#include "testing/reportsink.h"
#include "textio/Print.h"
#include "visual/vnet.h"
#include "visual/vnlabels.h"

namespace {

bool Plain(const FileStr& out) { return out.mode != HTML_FILESTR_MODE; }

// A user's text: escaped in an HTML text; in plain text as it stands,
// except that a UTF-16 text is left out.
void AddUserText(FileStr& out, const char* text) {
    if (!text) return;
    if (Plain(out)) {
        if (!IsMarkedUtf16_hv(text)) out.add(text);
    } else {
        out < text;
    }
}

// A label made by the library: escaped in an HTML text.
void AddLabel(FileStr& out, const char* text) {
    if (!text) return;
    if (Plain(out)) out.add(text);
    else out < text;
}

}  // namespace

FileStr& ReportNodeLabel(FileStr& out, const Bnode_bn& node, int labeling, const Vnet_hv* vnet) {
    if (labeling == REPORT_LABEL_NAME) {
        out.add(node.getName());
    } else if (labeling == REPORT_LABEL_TITLE) {
        AddUserText(out, node.docn.title);
    } else {
        char buf[NODE_LABEL_BUF];
        AddLabel(out, GetNodeLabel(&node, vnet, false, !Plain(out), buf));
    }
    return out;
}

namespace {

// The variable's own label of the state (at most 128 characters), each run
// of control characters turned into one blank; letters beyond ASCII stay.
void AddVariableStateLabel(FileStr& out, const Bnode_bn& node, int state) {
    char buf[2 * 128 + 4];
    const char* label = node.var.getStateLabel3(state, 128, buf);
    if (!label) return;
    if (IsMarkedUtf16_hv(label)) {
        out < label;   // as UTF-8 in plain text, by code points in HTML
        return;
    }
    char clean[2 * 128 + 4];
    int k = 0;
    for (const unsigned char* p = (const unsigned char*)label; *p && k < (int)sizeof clean - 1; ++p) {
        if (*p < 32 || *p == 127) {
            if (k == 0 || clean[k - 1] != ' ') clean[k++] = ' ';
        } else {
            clean[k++] = (char)*p;
        }
    }
    clean[k] = 0;
    // In an HTML text the label is users' text like any title: escaped.
    out < clean;
}

char** StateNames(const Varbl_bn& var) {
    return var.statenames && (void*)var.statenames != UNDEF_PTR ? var.statenames : nullptr;
}
char** StateTitles(const Varbl_bn& var) {
    return var.statetitles && (void*)var.statetitles != UNDEF_PTR ? var.statetitles : nullptr;
}

// The label the visual net gives, else the variable's own.
void AddDefaultStateLabel(FileStr& out, const Bnode_bn& node, int state, const Vnet_hv* vnet) {
    if (vnet) {
        char buf[STATE_LABEL_BUF];
        AddLabel(out, GetStateLabel(node, state, vnet, Plain(out) ? UNICODE_NO : UNICODE_YES, buf));
    } else {
        AddVariableStateLabel(out, node, state);
    }
}

}  // namespace

FileStr& ReportStateLabel(FileStr& out, const Bnode_bn& node, int state, int labeling, const Vnet_hv* vnet) {
    const Varbl_bn& var = node.var;
    if (var.numstates <= 0) return out < "err_cont";
    if (state < 0 || state >= var.numstates) return out < "err_oor";
    char** names = StateNames(var);
    if (labeling == REPORT_LABEL_NAME || (labeling == REPORT_LABEL_NAME_TITLE && names && names[state])) {
        if (names && names[state]) out.add(names[state]);
        return out;
    }
    if (labeling == REPORT_LABEL_TITLE || labeling == REPORT_LABEL_NAME_TITLE) {
        char** titles = StateTitles(var);
        if (titles) AddUserText(out, titles[state]);
        return out;
    }
    AddDefaultStateLabel(out, node, state, vnet);
    return out;
}

FileStr& ReportStateLabel2(FileStr& out, const Bnode_bn& node, int state, int labeling, const Vnet_hv* vnet) {
    const Varbl_bn& var = node.var;
    if (var.numstates <= 0 || state < 0 || state >= var.numstates) return out;
    if (labeling == REPORT_LABEL_NAME) {
        char** names = StateNames(var);
        if (names && names[state]) out.add(names[state]);
        return out;
    }
    if (labeling == REPORT_LABEL_TITLE) {
        char** titles = StateTitles(var);
        if (titles) AddUserText(out, titles[state]);
        return out;
    }
    AddDefaultStateLabel(out, node, state, vnet);
    return out;
}

FileStr& ReportStateLabels(FileStr& out, const Bnode_bn& node, const char* separator, int labeling,
                           const Vnet_hv* vnet) {
    std::unique_ptr<char[]> converted;
    const char* sep = separator ? separator : "  ";
    if (IsMarkedUtf16_hv(sep)) {
        const char16_t* units = (const char16_t*)(sep + 2);
        size_t n = 0;
        while (units[n]) ++n;
        converted.reset(new char[4 * n + 4]);
        To_Utf8_From_Utf16_hv(converted.get(), (int)(4 * n + 4), units);
        sep = converted.get();
    }
    for (int s = 0; s < node.var.numstates && !ReportItemFull(out); ++s) {
        if (s > 0) out.add(sep);
        ReportStateLabel(out, node, s, labeling, vnet);
    }
    return out;
}

FileStr& ReportLinkLabel(FileStr& out, int index, const Bnode_bn* node, int labeling, const Vnet_hv* vnet) {
    char buf[16];
    if (!node) {
        SPrintf(buf, (int)sizeof buf, "Arg%d", index);
        return out < buf;
    }
    ASSERT_hv(0 <= index && index < node->preds.num());
    char** links = node->rel.linknames;
    if (links && (void*)links != UNDEF_PTR && links[index] && links[index][0]) {
        out.add(links[index]);
        return out;
    }
    const Bnode_bn* parent = node->preds[index];
    if (!parent || parent->kind == DISCONNECTED_NODE) {
        SPrintf(buf, (int)sizeof buf, "Arg%d", index);
        return out < buf;
    }
    ReportNodeLabel(out, *parent, labeling, vnet);
    // Links from a parent linked more than once are told apart by the rank
    // of their delay in each time dimension.
    const int dims = node->net ? node->net->numdimensions : 0;
    if (node->delays && dims > 0) {
        int count = 0;
        for (const Bnode_bn* p : node->preds)
            if (p == parent) ++count;
        if (count >= 2) {
            std::string suffix = "_";
            for (int d = 0; d < dims; ++d) suffix += (char)('0' + LinkOrdinalDelay(*node, index, d));
            out.add(suffix.c_str());
        }
    }
    return out;
}

namespace {

FileStr& StateNameOrTitle(FileStr& out, const Bnode_bn& node, int state, const Vnet_hv* vnet) {
    return ReportStateLabel(out, node, state, REPORT_LABEL_NAME_TITLE, vnet);
}

}  // namespace

void RegisterReportLabels_hv() { NetListingHooks.stateLabel = &StateNameOrTitle; }
