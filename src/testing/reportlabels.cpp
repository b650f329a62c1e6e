// Labels of nodes, states and links in reports (least form, see the header).
#include "testing/reportlabels.h"

#include "core/errors.h"
#include "core/memory.h"
#include "foundation/unicode.h"
#include "model/bnode.h"
#include "tables/variable.h"
#include "textio/FileStr.h"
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

FileStr& ReportStateLabel(FileStr& out, const Bnode_bn& node, int state, int labeling, const Vnet_hv*) {
    const Varbl_bn& var = node.var;
    if (var.numstates <= 0) return out < "err_cont";
    if (state < 0 || state >= var.numstates) return out < "err_oor";
    char** names = var.statenames && (void*)var.statenames != UNDEF_PTR ? var.statenames : nullptr;
    if (labeling == REPORT_LABEL_NAME || (labeling == REPORT_LABEL_NAME_TITLE && names && names[state])) {
        if (names && names[state]) AddLabel(out, names[state]);
        return out;
    }
    if (labeling == REPORT_LABEL_TITLE || labeling == REPORT_LABEL_NAME_TITLE) {
        char** titles = var.statetitles && (void*)var.statetitles != UNDEF_PTR ? var.statetitles : nullptr;
        if (titles) AddUserText(out, titles[state]);
        return out;
    }
    // The visual net's state labels come with the visual net; both cases
    // take the variable's label, cleaned to printable characters.
    char buf[2 * 128 + 4];
    const char* label = var.getStateLabel3(state, 128, buf);
    if (IsMarkedUtf16_hv(label)) return out;
    char clean[257];
    int k = 0;
    for (const unsigned char* p = (const unsigned char*)label; *p && k < 256; ++p) {
        if (*p < 32 || *p > 126) {
            if (k == 0 || clean[k - 1] != ' ') clean[k++] = ' ';
        } else {
            clean[k++] = (char)*p;
        }
    }
    clean[k] = 0;
    AddLabel(out, clean);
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
        AddLabel(out, links[index]);
        return out;
    }
    const Bnode_bn* parent = node->preds[index];
    if (!parent || parent->kind == DISCONNECTED_NODE) {
        SPrintf(buf, (int)sizeof buf, "Arg%d", index);
        return out < buf;
    }
    // Delay suffixes of time-delay links come with link delays.
    return ReportNodeLabel(out, *parent, labeling, vnet);
}
