// ReadNet_bn's one rule on errors: a net it returns leaves only warnings
// (the faults of the file the reader went past keep their numbers), and a
// call that leaves an error returns NULL.  Reports made before the call are
// left as they were.
#include <gtest/gtest.h>

#include <string>

#include "jovira.h"
#include "support/library_fixture.h"

namespace {

class ReadNetRuleTest : public StartedLibraryTest {
protected:
    // The length is passed explicitly, so an empty text works too. The stream is deleted before
    // the net is returned; the caller gets the net, or null, and has to delete it.
    net_bn* Read(const std::string& text) {
        stream_hv* s = NewMemoryStream_hv("rule.dne", env, nullptr);
        SetStreamContents_hv(s, text.data(), (long long)text.size(), 1);
        net_bn* net = ReadNet_bn(s, 0);
        DeleteStream_hv(s);
        return net;
    }
    // A always comes first with two states, so a two-state C with A as its parent needs a table of
    // 2 x 2 = 4 entries.
    static std::string Net(const std::string& nodeC) {
        return "// ~->[DNET-1]->~\nbnet N {\n"
               "node A {discrete = TRUE; states = (a0, a1); kind = NATURE; parents = (); probs = (0.3, 0.7);};\n" +
               nodeC + "};\n";
    }
    // GetError_hv starts at the first report when its last argument is null and otherwise goes on
    // after the one given.
    static int Count(errseverity_hv severity, int number) {
        int n = 0;
        for (report_hv* r = GetError_hv(nullptr, severity, nullptr); r; r = GetError_hv(nullptr, severity, r))
            if (ErrorNumber_hv(r) == number) ++n;
        return n;
    }
};

TEST_F(ReadNetRuleTest, NetReturnedLeavesWarningsOnly) {
    struct Case {
        const char* what;
        std::string nodeC;
        int number;   // the warning left, as ErrorNumber_hv gives it (0: none)
        // Tells a fault that costs C its table from one beside it: a table with 3 of its 4 entries
        // or with a negative one is dropped, while a bad belief leaves the table in place.
        bool table;   // C keeps a table
    } cases[] = {
        {"short table",
         "node C {discrete = TRUE; states = (c0, c1); kind = NATURE; parents = (A); probs = ((.1), (.4, .6));};\n",
         2978, false},
        {"negative entry",
         "node C {discrete = TRUE; states = (c0, c1); kind = NATURE; parents = (A); probs = (-.1, 1.1, .4, .6);};\n",
         2978, false},
        {"whole", "node C {discrete = TRUE; states = (c0, c1); kind = NATURE; parents = (A); probs = (.1, .9, .4, .6);};\n",
         0, true},
        {"belief that is no probability vector",
         "node C {discrete = TRUE; states = (c0, c1); kind = NATURE; parents = (A); probs = (.1, .9, .4, .6);\n"
         "  belief = (0.2, 0.2);};\n",
         3020, true},
        {"own statement after inheritance filled its field",
         "define node D {discrete = TRUE; states = (d0, d1); kind = NATURE;};\n"
         "node C (D) {discrete = TRUE; kind = NATURE; parents = (A); evidence = d1; states = (c0, c1);\n"
         "  probs = (.1, .9, .4, .6);};\n",
         2935, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearErrors_hv(env, XXX_ERR);
        // An error pending from before the call stays an error.
        const int before = ErrorNumber_hv(NewError_hv(env, 17, ERROR_ERR, "before the reading"));
        net_bn* net = Read(Net(c.nodeC));
        ASSERT_NE(net, nullptr);
        EXPECT_EQ(Count(ERROR_ERR, before), 1);
        // Steps over the earlier error; any other error found must have come from the reading.
        report_hv* err = GetError_hv(nullptr, ERROR_ERR, nullptr);
        while (err && ErrorNumber_hv(err) == before) err = GetError_hv(nullptr, ERROR_ERR, err);
        EXPECT_EQ(err, nullptr) << (err ? ErrorMessage_hv(err) : "");
        // With no warning expected, both lookups must give the same report. The earlier error is
        // still pending, so the search for warnings has to find that error first, which means it
        // also takes in more severe reports.
        if (c.number) EXPECT_GE(Count(WARNING_ERR, c.number), 1);
        else EXPECT_EQ(GetError_hv(nullptr, WARNING_ERR, nullptr), GetError_hv(nullptr, ERROR_ERR, nullptr));
        EXPECT_EQ(HasNodeTable_bn(GetNodeNamed_bn("C", net), nullptr) != 0, c.table);
        DeleteNet_bn(net);
    }
}

TEST_F(ReadNetRuleTest, CallThatLeavesAnErrorReturnsNull) {
    // A stamp followed by something that isn't a net, a net cut off inside a node, and no text at
    // all.
    for (const char* text : {"// ~->[DNET-1]->~\nfoo;\n", "bnet N {node A {", ""}) {
        SCOPED_TRACE(text);
        // Nothing is pending before the call, so the error found afterwards was left by this
        // reading.
        ClearErrors_hv(env, XXX_ERR);
        EXPECT_EQ(Read(text), nullptr);
        EXPECT_NE(GetError_hv(nullptr, ERROR_ERR, nullptr), nullptr);
    }
}

}  // namespace
