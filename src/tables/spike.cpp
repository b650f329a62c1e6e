// Spike tables: tables over the open nodes of a list, collapsed in place as
// further nodes become fixed.
#include "tables/spike.h"

#include <cstring>

#include "core/errors.h"

namespace {

void OpenNodes(BndList_bn& out, const BndList_bn& list) {
    out.clear();
    for (Bnode_bn* node : list)
        if (!IsNodeFixed_bn(node)) out.add(node);
}

// The names of the nodes joined by ",", at most 100 characters, ending
// with "..." when they don't fit.
void NamesText(const BndList_bn& nodes, char* buf, int maxLen) {
    buf[0] = 0;
    int len = 0;
    for (int i = 0; i < nodes.num(); ++i) {
        const char* nm = nodes[i] ? nodes[i]->getName() : "NULL";
        int nlen = (int)std::strlen(nm);
        int need = (i > 0 ? 1 : 0) + nlen;
        // Three characters are held back for the dots. With maxLen 100 the text before them ends
        // at 97 or less, so the dots and their terminator, the fourth byte copied, end at index
        // 100 at the latest, the last byte of the caller's 101.
        if (len + need > maxLen - 3) {
            std::memcpy(buf + len, "...", 4);
            return;
        }
        if (i > 0) buf[len++] = ',';
        std::memcpy(buf + len, nm, (size_t)nlen);
        len += nlen;
        buf[len] = 0;
    }
}

}  // namespace

bool IsNodeFixed_bn(const Bnode_bn* node) {
    ASSERT_hv(node != nullptr);
    return node->calcval.state >= 0;
}

spike_bn::spike_bn(const BndList_bn& list) {
    BndList_bn open;
    OpenNodes(open, list);
    init_(open);
}

void spike_bn::changeToTableFor(const BndList_bn& list) {
    BndList_bn open;
    OpenNodes(open, list);
    PotTable0_bn::changeToTableFor(open);
}

rept_hv* spike_bn::resetAllocate(const BndList_bn& list) {
    int k = 0;
    bool same = true;
    // Compares in place, without building a list; k counts the open nodes met so far.
    for (int i = 0; i < list.num() && same; ++i) {
        if (IsNodeFixed_bn(list[i])) continue;
        same = k < nodes.num() && nodes[k] == list[i];
        ++k;
    }
    // The count catches a table that matches so far but has further nodes at its end.
    if (!same || k != nodes.num()) {
        BndList_bn open;
        OpenNodes(open, list);
        reset(open);
    }
    allocateNoThrow();
    if (isAllocated()) return Okay_rept_hv;
    char names[101];
    NamesText(nodes, names, 100);
    return newerr_mem_hv(-2009, getRequiredBytes(), "for a table over >-node-s: %s", names);
}

int spike_bn::checkCollapse() {
    for (Bnode_bn* node : nodes)
        if (IsNodeFixed_bn(node)) return doCollapse();
    return 1;
}

int spike_bn::doCollapse() {
    BndList_bn open;
    OpenNodes(open, nodes);
    if (open.num() == nodes.num()) return 1;
    // Without entries there is no slice to carry over, so only the node list shrinks.
    if (!isAllocated()) {
        reset(open);
        return 0;
    }
    // Built beside this table, which is not touched until the copy is complete; that is why -5
    // leaves it as it was.
    PotTable_bn smaller(open);
    smaller.allocateNoThrow();
    if (!smaller.isAllocated()) return -5;
    for (Bnode_bn* node : nodes) {
        if (!IsNodeFixed_bn(node)) continue;
        ASSERT_hv(node->calcval.state < node->getNumStates());
        // copyDataFrom reads the nodes that the smaller table lacks at state39, so each fixed node
        // must have its state there before the copy.
        node->state39 = node->calcval.state;
    }
    smaller.copyDataFrom(*this);
    swap(smaller, false);
    return 0;
}
