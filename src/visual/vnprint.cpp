// Visual blocks of net files: the blocks kept from the file a net was read
// from, written back as they were read.
#include <cstring>

#include "model/bnode.h"
#include "textio/FileStr.h"
#include "textio/Print.h"
#include "visual/vnet.h"

namespace {

bool SameStyles(const vec_hv<NodesetStyle>& a, const vec_hv<NodesetStyle>& b) {
    if (a.num() != b.num()) return false;
    for (int i = 0; i < a.num(); ++i)
        if (std::memcmp(a[i].color, b[i].color, sizeof a[i].color) != 0 || a[i].builtin != b[i].builtin ||
            std::strncmp(a[i].name, b[i].name, sizeof a[i].name) != 0)
            return false;
    return true;
}

// One nodeset style statement on a line of its own.
void PrintStyle(const NodesetStyle& st, const char* indent, int indentLen, FileStr& out) {
    char name[sizeof st.name + 1];
    std::memcpy(name, st.name, sizeof st.name);
    name[sizeof st.name] = 0;
    out.add(indent, indentLen);
    out.add("NodeSet ");
    out.add8(name);
    out.add(" {");
    if (st.builtin) out.add("BuiltIn = 1; ");
    if (st.color[3] < 2) out.add("Disabled = 1; ");
    char hex[16];
    SPrintf(hex, (int)sizeof hex, "%08x", (unsigned)(st.color[0] * 65536 + st.color[1] * 256 + st.color[2]));
    out.add("Color = 0x");
    out.add(hex);
    out.add(";};\n");
}

}  // namespace

void StartPrintingVnet(const vec_hv<Vnet_hv*>& vnets, FileStr& out) {
    for (const Vnet_hv* vn : vnets) {
        if (!vn || !vn->fileText) continue;
        out < "\n";
        out < out.indent;
        const char* text = vn->fileText;
        const int len = (int)std::strlen(text);
        if (vn->stylesAt >= 0 && vn->stylesAt + vn->stylesLen <= len &&
            !SameStyles(vn->nodesetStyles, vn->fileStyles)) {
            // The styles changed since the block was read: its style lines
            // are written anew, with the indent of the first.
            int indentLen = 0;
            while (text[vn->stylesAt + indentLen] == '\t' || text[vn->stylesAt + indentLen] == ' ') ++indentLen;
            out.add(text, vn->stylesAt);
            for (const NodesetStyle& st : vn->nodesetStyles)
                PrintStyle(st, text + vn->stylesAt, indentLen, out);
            out.add8(text + vn->stylesAt + vn->stylesLen);
        } else {
            out.add8(text);   // the block's bytes as they were read
        }
        out < ";\n";
    }
}

void PrintVnodeBlocks(const Bnode_bn& node, FileStr& out) {
    for (const Vnode_hv* vn : node.vns) {
        if (!vn || !vn->fileText || !vn->vnet || !vn->vnet->fileText) continue;
        out < out.indent;
        const char* text = vn->fileText;
        const int len = (int)std::strlen(text);
        if (vn->centreAt >= 0 && vn->centreAt + vn->centreLen <= len && !(vn->centre == vn->fileCentre)) {
            // The node was moved since it was read: its new centre replaces
            // the statement that gave the old one.
            char buf[64];
            SPrintf(buf, (int)sizeof buf, "center = (%d, %d);", vn->centre.x, vn->centre.y);
            out.add(text, vn->centreAt);
            out.add(buf);
            out.add8(text + vn->centreAt + vn->centreLen);
        } else {
            out.add8(text);   // the block's bytes as they were read
        }
        out < ";\n";
    }
}
