// Making new nodes and putting them into a net.
#include "editing/newnodes.h"

#include <cstring>
#include <memory>
#include <string>

#include "core/errors.h"
#include "model/nodeops.h"
#include "model/bnet.h"
#include "model/naming.h"
#include "foundation/strin.h"
#include "editing/undo.h"
#include "editing/setters.h"
#include "core/memory.h"
#include "model/visualhooks.h"

// Owns the node from the call on: after an error it is deleted, so the caller must not touch it
// again. Reports below error severity leave it in the net.
rept_hv* AddNode(Bnode_bn* node, Bnet_bn* net, const double* position, bool linksInPlace) {
    BndList_bn one;
    one.add(node);
    rept_hv* r = net->addNodes(one, 1, position, linksInPlace, true, REGULAR_CHECK);
    if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) {
        // The visual parts go first, while the node they hang on still exists.
        if (VisualHooks.freeVnodes) VisualHooks.freeVnodes(node);
        delete node;
    }
    return r;
}

// A null name or one ending in a star asks for a made-up name: "TITLE*" gives the model "TITLE",
// and a lone "*" gives "N". Other names are used as given.
Bnode_bn* NewNode_ibn(const char* name, int numStates, Bnet_bn* net, const double* position) {
    ASSERT_hv(net);
    std::unique_ptr<char[]> made;
    if (!name) {
        made.reset(NewBnodeName("N", net, 2));
    } else {
        const size_t len = std::strlen(name);
        if (len > 0 && name[len - 1] == '*') {
            // The model goes to the naming routine whole; it cuts it to fit.
            const std::string model(name, len - 1);
            made.reset(NewBnodeName(model.empty() ? "N" : model.c_str(), net, 2));
        }
    }
    const char* use = made ? made.get() : name;
    const NodeKindEN kind = NewApiNodeModel ? UNKNOWN_KIND : NATURE_NODE;
    Bnode_bn* node = new Bnode_bn(NewApiNodeModel, use, numStates, kind);
    rept_hv* r = AddNode(node, net, position, false);
    // AddNode has already deleted the node, so the pointer must not be returned.
    if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) return nullptr;
    return node;
}

Bnode_bn* AddNewNode(Bnet_bn* net, const Bnode_bn* prototype, const char* name, const double* position) {
    ASSERT_hv(net);
    // Even a given name goes through NewBnodeName, so the node's name may differ from it. Without
    // a prototype the node is a nature node with 2 states.
    std::unique_ptr<char[]> nm(NewBnodeName(name ? name : "Node", net, 0));
    Bnode_bn* node = prototype ? new Bnode_bn(prototype, nm.get(), -1, UNKNOWN_KIND)
                               : new Bnode_bn(nullptr, nm.get(), 2, NATURE_NODE);
    rept_hv* r = AddNode(node, net, position, false);
    if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) return nullptr;
    return node;
}

Bnode_bn* AddDocnNode(Bnet_bn* net, const char* text, const double* position, int /*fontSize*/, bool title) {
    ASSERT_hv(net);
    // Groups adding the node, its change of kind and its title, so that one undo takes back all of
    // them.
    UndoGroupScope group(&net->undoer, net, 1470);
    Bnode_bn* node = NewNode_ibn(title ? "TITLE*" : "NOTE*", 0, net, position);
    if (!node) return nullptr;
    node->setKind(CONSTANT_NODE, REGULAR_CHECK);
    // The text is copied because setTitle takes over the string it is given. It goes into the
    // title for notes too; `title` only picks the model for the name.
    node->setTitle(text ? NewStrCopy_hv(text) : nullptr);
    return node;
}

// The node must have no children left; their links have to be removed beforehand.
rept_hv* RemoveNode1(Bnode_bn* node) {
    ASSERT_hv(node && node->net);
    ASSERT_hv(node->succs.num() == 0);
    BndList_bn one;
    one.add(node);
    return node->net->removeNodes(one);
}

// Makes one two-state indicator child per state. A node Color with states red and green gets
// red_Color and green_Color; an unnamed first state gives State0_Color. Names are cut to
// NAME_MAX_bn. If an indicator can't be added, the earlier ones remain.
rept_hv* SplitNode(Bnode_bn* node) {
    ASSERT_hv(node && node->net);
    Bnet_bn* net = node->net;
    const int n = node->getNumStates();
    char** names = node->var.statenames;
    const bool named = names && (const void*)names != UNDEF_PTR;
    for (int i = 0; i < n; ++i) {
        std::string nm = named && names[i] ? names[i] : "State" + std::to_string(i);
        nm += "_";
        nm += node->getName();
        if (nm.size() > (size_t)NAME_MAX_bn) nm.resize((size_t)NAME_MAX_bn);
        Bnode_bn* ind = NewNode_ibn(nm.c_str(), 2, net, nullptr);
        if (!ind) return Fail_rept_hv;
        char** tf = new char*[2]{NewStrCopy_hv("true"), NewStrCopy_hv("false")};
        // The setter takes the array over only when it returns Okay; otherwise it is freed here.
        if (ind->setStateNames(tf, NO_CHECK) != Okay_rept_hv) {
            delete[] tf[0];
            delete[] tf[1];
            delete[] tf;
        }
        // The link from the split node, then the function of its state.
        ind->addParent_(node);
        if (node->succs.indexOf(ind) < 0) node->succs.add(ind);
        net->nodeOrderState = 0;
        int* table = NewIntTableMayFail(n);
        if (!table) continue;   // the indicator stays without a table
        // Entries are state numbers of the indicator, 0 being "true". For n = 3 and i = 1 the
        // table is 1, 0, 1: true exactly when the split node is in state 1.
        for (int j = 0; j < n; ++j) table[j] = j == i ? 0 : 1;
        if (ind->setDeterminTable(table, NO_CHECK) != Okay_rept_hv) delete[] table;
    }
    return Okay_rept_hv;
}
