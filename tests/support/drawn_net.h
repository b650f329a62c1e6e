// A small net with a drawing: nodes A, B (2 states), C (3 states), D and E
// (2 states), links A -> C, B -> C and C -> D, each node of fixed size
// 40 x 20 at a known centre in one visual net, with undo recorded and the
// grid off.  Its text net file shows what undo must give back exactly.
#pragma once
#include <string>

#include "jovira.h"
#include "support/net_fixture.h"
#include "support/net_text.h"
#include "model/bnode.h"
#include "visual/vnedit.h"
#include "visual/vnet.h"
#include "visual/vnundo.h"

class DrawnNetTest : public NetTest {
protected:
    DrawnNetTest() : NetTest("Drawn") {}
    Vnet_hv* vn = nullptr;
    Bnode_bn *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *e = nullptr;
    Vnode_hv *va = nullptr, *vb = nullptr, *vc = nullptr, *vd = nullptr, *ve = nullptr;

    void SetUp() override {
        NetTest::SetUp();
        if (HasFatalFailure()) return;
        a = net->newNode("A", 2);
        b = net->newNode("B", 2);
        c = net->newNode("C", 3);
        d = net->newNode("D", 2);
        e = net->newNode("E", 2);
        ASSERT_EQ(AddLink_bn(a, c), 0);
        ASSERT_EQ(AddLink_bn(b, c), 1);
        ASSERT_EQ(AddLink_bn(c, d), 0);
        vn = AddVnet(net);
        vn->gridSnap = false;
        va = Place(a, coord_hv(100, 100));
        vb = Place(b, coord_hv(300, 100));
        vc = Place(c, coord_hv(200, 250));
        vd = Place(d, coord_hv(200, 400));
        ve = Place(e, coord_hv(400, 400));
        for (Vnode_hv* v : {va, vb, vc, vd, ve}) {
            v->links.N = 0;
            v->createLinksWhereMissing();
        }
        net->undoer.setNumUndos(100, 0);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    void TearDown() override {
        net->undoer.setNumUndos(0, 0);
        NetTest::TearDown();
    }
    // The node's visual node of fixed size 40 x 20 at `centre`.
    Vnode_hv* Place(Bnode_bn* nd, coord_hv centre) {
        Vnode_hv* v = GetVnodeMake(*nd, vn, true);
        v->size = coord_hv(40, 20);
        v->size_fixed = true;
        v->centre = centre;
        v->resize();
        return v;
    }
    std::string Text() { return WrittenNetText(env, net); }
    // Dates the net's and nodes' change stamps long before now, so that a
    // stamp an edit leaves behind shows in the text even within the second
    // the net was made.
    void StampLongAgo() {
        net->docn.whenchanged = 1000000;
        for (Bnode_bn* nd : net->nodes) nd->docn.whenchanged = 1000000;
    }
    static VnodeList_hv Vlist(std::initializer_list<Vnode_hv*> nodes) {
        VnodeList_hv list;
        for (Vnode_hv* v : nodes) list.add(v);
        return list;
    }
};
