// States from words, printable titles and cut lists of node names.
#include <gtest/gtest.h>

#include "netfile_fixture.h"
#include "formats/netnames.h"
#include "formats/statetext.h"

namespace {

class StateTextTest : public NetFileTest {};

TEST_F(StateTextTest, ParseVarStateByMode) {
    Bnode_bn* d = net->newNode("D", 3);
    Names(d, {"low", "mid", "high"});
    Bnode_bn* c = net->newNode("C", 2);
    c->var.discrete = CONTINUOUS_VAR;
    const double levels[3] = {0, 10, 20};
    c->var.setLevels(levels, 3);
    struct Case {
        Bnode_bn* node;
        const char* text;
        int modeIn;
        int state;
        int modeOut;
    } cases[] = {
        {d, "#2", -1, 2, 1},      {d, "#2", 0, BAD_STATE, 0},   {d, "#7", -1, BAD_STATE, 1},
        {d, "mid", 0, 1, 0},      {d, "", -1, UNDEF_STATE, -1}, {d, "?", -1, UNDEF_STATE, -1},
        {d, "x", -1, IMPOSS_STATE, -1}, {d, "*", 1, EVERY_STATE, 1}, {d, "@imposs", 0, IMPOSS_STATE, 0},
        {d, "@any", 0, EVERY_STATE, 0}, {d, "what", -1, BAD_STATE, -1}, {d, "1", 1, 1, 1},
        {c, "5", -1, 0, 0},       {c, "7", 1, BAD_STATE, 1},    {c, "1", -1, 1, -1},
        {c, "15", 0, 1, 0},       {c, "25", -1, BAD_STATE, -1}, {c, "1x", -1, BAD_STATE, -1},
    };
    for (const Case& k : cases) {
        int mode = k.modeIn;
        EXPECT_EQ(ParseVarState(k.node->var, k.text, mode), k.state) << k.node->getName() << " " << k.text;
        EXPECT_EQ(mode, k.modeOut) << k.node->getName() << " " << k.text;
    }
}

TEST_F(StateTextTest, SafeTitlesAndNameLists) {
    Bnode_bn* a = net->newNode("Alpha", 2);
    char buf[32];
    EXPECT_STREQ(SafeNodeTitle(*a, buf, 10), "Alpha");
    a->docn.title = NewStrCopy_hv("  Twenty characters!");
    EXPECT_STREQ(SafeNodeTitle(*a, buf, 10), "Twenty ...");   // the first 7 and "..."
    delete[] a->docn.title;
    a->docn.title = NewStrCopy_hv("tab\there\x01");
    EXPECT_STREQ(SafeNodeTitle(*a, buf, 20), "tab here ");
    BndList_bn list = List({a, net->newNode("Beta", 2), net->newNode("Gamma", 2)});
    EXPECT_STREQ(NodeNamesToStr(list, buf, ", ", 3), "...");
    EXPECT_STREQ(NodeNamesToStr(list, buf, ", ", 2), "..");
    EXPECT_STREQ(NodeNamesToStr(list, buf, ", ", 30), "Alpha, Beta, Gamma");
    EXPECT_STREQ(NodeNamesToStr(list, buf, ", ", 14), "Alpha, Beta...");
    EXPECT_STREQ(NodeNamesToStr(BndList_bn(), buf, ", ", 10), "");
}

}  // namespace
