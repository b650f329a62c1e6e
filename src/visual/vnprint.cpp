// Visual blocks of net files: the blocks kept from the file a net was read
// from, written back as they were read.
#include <cstring>

#include "model/bnode.h"
#include "textio/FileStr.h"
#include "textio/Print.h"
#include "visual/vnet.h"

void StartPrintingVnet(const vec_hv<Vnet_hv*>& vnets, FileStr& out) {
    for (const Vnet_hv* vn : vnets) {
        if (!vn || !vn->fileText) continue;
        out < "\n";
        out < out.indent;
        out.add(vn->fileText);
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
            out.add(text + vn->centreAt + vn->centreLen);
        } else {
            out.add(text);
        }
        out < ";\n";
    }
}
