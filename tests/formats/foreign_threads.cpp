// The Hugin and DSC readers keep their state in module variables under one
// lock: reads on two threads at once must not race, and each gives the net
// it would give alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "support/library_fixture.h"
#include "formats/foreign.h"
#include "model/bnet.h"
#include "textio/fileutil.h"
#include "visual/vnet.h"

namespace {

class ForeignThreads : public StartedLibraryTest {};

// The styles other than the built-in categories every visual net has.
int UserStyles(const Vnet_hv* v) {
    int n = 0;
    for (const NodesetStyle& st : v->nodesetStyles) n += st.builtin ? 0 : 1;
    return n;
}

const char* const HuginText =
    "net { HR_Groups_GroupNames = \"One\tTwo\"; HR_Group_1_Color = \"12\"; }\n"
    "node A { states = (\"y\" \"n\"); HR_Group = \"1\"; position = (10 20); }\n"
    "node B { states = (\"y\" \"n\"); position = (50 60); }\n"
    "potential (A) { data = (0.3 0.7); }\n"
    "potential (B | A) { data = ((0.1 0.9) (0.6 0.4)); }\n";
const char* const DscText =
    "network N {\n"
    "node A { type : discrete [2] = { \"y\", \"n\" }; position = (1, 2); }\n"
    "node B { type : discrete [2] = { \"y\", \"n\" }; }\n"
    "probability ( A ) { 0.3, 0.7; }\n"
    "probability ( B | A ) { default : 0.5, 0.5; (1) : 0.2, 0.8; }\n"
    "}\n";

TEST_F(ForeignThreads, HuginAndDscReadsAtOnce) {
    int bad[2] = {0, 0};
    auto work = [&](int which) {
        for (int i = 0; i < 60; ++i) {
            const char* text = which == 0 ? HuginText : DscText;
            Bnet_bn* net = ReadForeignNetText_hv(text, (int64_t)std::strlen(text), "t.x",
                                                 which == 0 ? HUGIN_FILETYPE : DSC_FILETYPE);
            if (!net || net->nodes.num() != 2 || !net->nodes[1]->rel.hasCPT()) ++bad[which];
            else if (which == 0 && UserStyles(net->vnets[0]) != 2) ++bad[which];
            delete net;
            ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
        }
    };
    std::thread t1(work, 0), t2(work, 1);
    t1.join();
    t2.join();
    EXPECT_EQ(bad[0], 0);
    EXPECT_EQ(bad[1], 0);
}

}  // namespace
