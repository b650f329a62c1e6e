// Nets read from other programs' files, written as net files: each reads
// back with no error and is written again byte for byte the same.  The
// cases are texts the Hugin reader once kept in a form a net file cannot
// carry (long field names, names that are the same once made legal, texts
// beginning with the bytes FE FF).
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "support/net_text.h"
#include "support/library_fixture.h"
#include "formats/foreign.h"
#include "formats/netwrite.h"
#include "model/bnet.h"
#include "model/userfields.h"
#include "textio/fileutil.h"

namespace {

class ForeignRoundTripTest : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        savedClock = StampClock_bn;
        // No date in the creation line, so that two writings can agree.
        StampClock_bn = [] { return (time_t)-1; };
    }
    void TearDown() override {
        StampClock_bn = savedClock;
        FilesTest::TearDown();
    }
    decltype(StampClock_bn) savedClock;

    std::string Write(Bnet_bn* net) { return WrittenNetText(env, net); }
    // Writes `net`, reads the text back and writes it again: both writings
    // must agree and the reading must give no error.
    void ExpectFixedPoint(Bnet_bn* net) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        const std::string first = Write(net);
        stream_hv* in = NewMemoryStream_hv("back.dne", env, nullptr);
        SetStreamContents_hv(in, first.data(), (long long)first.size(), 1);
        Bnet_bn* back = static_cast<Bnet_bn*>(ReadNet_bn(in, 16));
        DeleteStream_hv(in);
        ASSERT_NE(back, nullptr) << first;
        EXPECT_EQ(GetLatestError(ERROR_ERR, env, nullptr, 0, NUM_DISPLAY_ERR, -1), nullptr) << first;
        EXPECT_EQ(Write(back), first);
        DeleteNet_bn(back);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    static Bnet_bn* ReadHugin(const std::string& text) {
        return ReadForeignNetText_hv(text.data(), (int64_t)text.size(), "test.net", HUGIN_FILETYPE);
    }
    static rept_hv* Report(int number) { return LatestReport(FALSE_ALERT_ERR, number); }
};

TEST_F(ForeignRoundTripTest, HuginNetsComeBackFromANetFileUnchanged) {
    const std::string ab = "states = (\"y\" \"n\");";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"user field names longer than a net file carries",
         "net { }\nnode A { " + ab + " a_field_name_well_beyond_thirty_bytes = \"1\"; short = \"2\"; }\n"},
        {"node names that are the same once made legal",
         "net { }\nnode \x8b { " + ab + " }\nnode \x8f { " + ab + " }\n"},
        {"a user field value beginning FE FF", "net{}node{t=\xFE\xFF"},
        {"a state written bare beginning FE FF", "net{}node{states=\xFE\xFF"},
        {"a net label beginning FE FF", "net \xFE\xFF\xFF\x7F { }\nnode A { " + ab + " }\n"},
        {"a label and comments beginning FE FF",
         "net { }\nnode A { label = \xFE\xFFq; HR_Desc = \xFE\xFFr; HR_State_0 = \xFE\xFFs; " + ab + " }\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bnet_bn* net = ReadHugin(c.text);
        ASSERT_NE(net, nullptr);
        ExpectFixedPoint(net);
        delete net;
    }
}

TEST_F(ForeignRoundTripTest, HuginLongUserFieldNameIsCutToTheNetFileLength) {
    Bnet_bn* net = ReadHugin("net { }\nnode A { states = (\"y\" \"n\"); "
                             "a_field_name_well_beyond_thirty_bytes = \"1\"; "
                             "a_field_name_well_beyond_thirty_bytes_too = \"2\"; }\n");
    ASSERT_NE(net, nullptr);
    Bnode_bn* a = net->findNodeNamed("A");
    ASSERT_NE(a, nullptr);
    // Cut to 30 bytes the two names are one: the later value stands.
    ASSERT_EQ(a->userFields.num(), 1);
    int len = 0;
    const char* v = UserValueBytes_bn(a->userFields.lookup("a_field_name_well_beyond_thirt"), &len);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::string(v, (size_t)len), "2");
    delete net;
}

TEST_F(ForeignRoundTripTest, HuginIllegalNodeNamesAreMadeLegalAndFoundByPotentials) {
    // The potential names the node as the file does; it finds the node by the
    // legal name the node was given.  A second name that is the same once
    // legal is refused as a repeated name.
    Bnet_bn* net = ReadHugin("net { }\nnode a-b { states = (\"y\" \"n\"); }\nnode c { states = (\"y\" \"n\"); }\n"
                             "potential (c | a-b) { data = ((0.1 0.9) (0.2 0.8)); }\n"
                             "node a+b { states = (\"y\" \"n\"); }\n");
    ASSERT_NE(net, nullptr);
    Bnode_bn* ab = net->findNodeNamed("a_b");
    Bnode_bn* c = net->findNodeNamed("c");
    ASSERT_NE(ab, nullptr);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->preds.num(), 1);
    EXPECT_EQ(c->preds[0], ab);
    EXPECT_EQ(net->nodes.num(), 2);
    ClearErrors_ihv(*env, XXX_ERR, false);
    delete net;
}

TEST_F(ForeignRoundTripTest, HuginTextsBeginningFEFFAreLeftOutWithAWarning) {
    Bnet_bn* net = ReadHugin("net { }\nnode A { label = \xFE\xFFq; t = \xFE\xFFv; u = \"w\"; states = (\"y\" \"n\"); }\n");
    ASSERT_NE(net, nullptr);
    Bnode_bn* a = net->findNodeNamed("A");
    ASSERT_NE(a, nullptr);
    EXPECT_NE(Report(-5950), nullptr);
    EXPECT_NE(Report(-5951), nullptr);
    EXPECT_EQ(a->userFields.lookup("t"), nullptr);
    EXPECT_NE(a->userFields.lookup("u"), nullptr);
    EXPECT_TRUE(!a->docn.title || !a->docn.title[0]);
    ClearErrors_ihv(*env, XXX_ERR, false);
    delete net;
}

TEST_F(ForeignRoundTripTest, DXPressAndErgoTextsBeginningFEFFAreLeftEmpty) {
    // Texts written bare keep the bytes FE FF at their start; kept as they
    // are, they would come back from a net file turned into FF FE order.
    const struct {
        const char* what;
        int kind;
        std::string text;
        const char* node;
    } cases[] = {
        {"DXPress notes, name and state name", DXPRESS_FILETYPE,
         "diagnostic network x kb { notes: \xFE\xFF\xFF\x7F; } nodes { standard A { name: \xFE\xFFq; "
         "type: discrete[2] = { standard { name: \xFE\xFFs; } standard { name: t; } }; } }\n",
         "A"},
        {"Ergo node and state names", ERGO_FILETYPE, "1 2\n0\n2 0.5 0.5\n\xFE\xFF" "ab\n\xFE\xFF" "x y\n0 0\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bnet_bn* net = ReadForeignNetText_hv(c.text.data(), (int64_t)c.text.size(), "test.x", c.kind);
        ASSERT_NE(net, nullptr);
        EXPECT_NE(Report(-5951), nullptr);
        ASSERT_GT(net->nodes.num(), 0);
        const Bnode_bn* n = c.node ? net->findNodeNamed(c.node) : net->nodes[0];
        ASSERT_NE(n, nullptr);
        EXPECT_TRUE(!n->docn.title || !n->docn.title[0]);
        for (int i = 0; i < n->getNumStates(); ++i) {
            if (n->var.statetitles && n->var.statetitles[i]) {
                EXPECT_FALSE((unsigned char)n->var.statetitles[i][0] == 0xFE) << i;
            }
        }
        ExpectFixedPoint(net);
        delete net;
    }
}

}  // namespace
