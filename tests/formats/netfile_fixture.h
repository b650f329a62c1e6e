// Nets built by hand for the net file tests, and their text written to
// memory.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/net_fixture.h"
#include "foundation/numparse.h"
#include "formats/netwrite.h"
#include "model/bnet.h"
#include "tables/pottable.h"
#include "textio/FileStr.h"

class NetFileTest : public NetTest {
protected:
    NetFileTest() : NetTest("Weather") {}
    void SetUp() override {
        NetTest::SetUp();
        savedClock_ = StampClock_bn;
        StampClock_bn = [] { return (time_t)-1; };
        // A new net and its nodes carry their creation time; the tests' nets
        // carry that of the empty net, so that only what they set is written.
        if (net) net->docn.whenchanged = EmptyNet_bn->docn.whenchanged;
    }
    void TearDown() override {
        StampClock_bn = savedClock_;
        NetTest::TearDown();
    }

    static void Link(Bnode_bn* p, Bnode_bn* c) {
        c->addParent_(p);
        if (p->succs.indexOf(c) < 0) p->succs.add(c);
    }
    static void Names(Bnode_bn* n, std::initializer_list<const char*> names) {
        char** a = new char*[names.size()];
        int i = 0;
        for (const char* s : names) a[i++] = NewStrCopy_hv(s);
        n->var.statenames = a;
    }
    static void Probs(Bnode_bn* n, std::initializer_list<float> values, bool normalized = true) {
        float* a = new float[values.size()];
        int i = 0;
        for (float v : values) a[i++] = v;
        n->rel.setProbsTable(a, normalized);
    }
    // The file text of a net (no clock, so no date).
    static std::string Text(Bnet_bn& n) {
        FileStr t(0, DefaultPrintBN_bn.line_width);
        CreateNetFile(t, n, DefaultPrintBN_bn);
        return std::string(t.start ? t.start : "", (size_t)t.num());
    }
    // Weather: Cloudy -> Rain -> WetGrass <- Sprinkler, a utility on
    // WetGrass with a real function table, a deterministic node.
    void BuildWeather() {
        Bnode_bn* cloudy = net->newNode("Cloudy", 2);
        Names(cloudy, {"yes", "no"});
        Probs(cloudy, {0.5f, 0.5f});
        cloudy->docn.title = NewStrCopy_hv("Is it \"cloudy\"?");
        Bnode_bn* rain = net->newNode("Rain", 2);
        Names(rain, {"rain", "dry"});
        Link(cloudy, rain);
        Probs(rain, {8, 2, 1, 4}, false);   // counts: become probabilities and experience
        Bnode_bn* spr = net->newNode("Sprinkler", 2);
        Link(cloudy, spr);
        Probs(spr, {0.1f, 0.9f, 0.5f, 0.5f});
        spr->rel.chance = CHANCE_TYPE;
        Bnode_bn* wet = net->newNode("WetGrass", 3);
        Names(wet, {"soaked", "damp", "dry"});
        Link(rain, wet);
        Link(spr, wet);
        wet->rel.setDeterminTable(new int[4]{0, 1, 1, 2});
        wet->rel.chance = DETERMIN_TYPE;
        Bnode_bn* u = net->newNode("Cost", 0);
        u->kind = UTILITY_NODE;
        Link(wet, u);
        u->rel.setRealTable(new float[3]{-10, 1e-32f, 0.25f});
        u->rel.chance = DETERMIN_TYPE;
        Bnode_bn* temp = net->newNode("Temp", 3);
        temp->var.discrete = CONTINUOUS_VAR;
        const double levels[4] = {NegInfinityDbl_hv, 0, 20.5, InfinityDbl_hv};
        temp->var.setLevels(levels, 4);
        temp->rel.chance = UNKNOWN_CHANCE;
        temp->docn.comment = NewStrCopy_hv("degrees");
        for (Bnode_bn* n : net->nodes) n->docn.whenchanged = EmptyNode_bn->docn.whenchanged;
    }

private:
    time_t (*savedClock_)() = nullptr;
};
