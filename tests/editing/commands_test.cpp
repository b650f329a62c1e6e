// The table of command codes and the texts made from it.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/library_fixture.h"
#include "editing/commands.h"

namespace {

// Checks the constant table of command codes and the texts derived from it. A code found in the
// table gives a pointer to the stored label, while other codes have a text written into the
// caller's buffer. Names are built from the number, and explanations are written to the caller's
// buffer from the label, with capitals on request. The last tests cover the pairing of inverse
// commands and lookups from several threads at once.
class CommandsTest : public StartedLibraryTest {};

TEST_F(CommandsTest, TableAscendsAndKeepsItsLabelsVerbatim) {
    // Adding or removing a command changes this count, and may change the count of empty labels
    // and the first and last codes below.
    ASSERT_EQ(NumCommands, 376);
    int empty = 0;
    for (int i = 0; i < NumCommands; ++i) {
        if (i > 0) {
            // Strictly ascending order also rules out a code listed twice.
            EXPECT_LT(CommandNumberAt_hv(i - 1), CommandNumberAt_hv(i)) << i;
        }
        const char* label = CommandLabelAt_hv(i);
        ASSERT_NE(label, nullptr);
        // Strictly shorter, so that a label and its terminating zero fit in a buffer of
        // COMMAND_LABEL_LEN.
        EXPECT_LT(strlen(label), (size_t)COMMAND_LABEL_LEN);
        if (!label[0]) ++empty;
    }
    // These are the codes 758, 1400 and 1700, which the next test looks up. An empty label still
    // counts as a known code.
    EXPECT_EQ(empty, 3);
    EXPECT_EQ(CommandNumberAt_hv(0), -3);
    EXPECT_EQ(CommandNumberAt_hv(NumCommands - 1), 15120);
    // One past the last index and a negative index must both assert instead of reading outside the
    // table.
    EXPECT_TRUE(Asserts([] { CommandLabelAt_hv(NumCommands); }));
    EXPECT_TRUE(Asserts([] { CommandNumberAt_hv(-1); }));
    ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
}

TEST_F(CommandsTest, LabelsOfKnownAndUnknownCodes) {
    struct Case {
        int code;
        const char* label;
        bool inTable;   // returned from the table, the buffer untouched
    };
    // Codes 3501 to 3550 are numbered as the code less 3499, so 3501 gives #2 and 3550 gives #51.
    // Their neighbours 3499 and 3551 fall back to the general form.
    const Case cases[] = {
        {-3, "non-existant command", true},
        {4100, "change node name", true},
        {5000, "add node(s)", true},
        {4222, "revise CPT probabilities", true},
        {4223, "revise CPT probabilities", true},
        {1237, "select descendent nodes", true},
        {3302, "run script to learn & test net", true},
        {15120, "add net to project", true},
        {758, "", true},
        {1400, "", true},
        {1700, "", true},
        {3500, "open recent file", true},
        {3501, "open recent file #2", false},
        {3550, "open recent file #51", false},
        {3551, "command #3551", false},
        {3499, "command #3499", false},
        {7, "command #7", false},
        {-4, "command #-4", false},
        {INT_MIN, "command #-2147483648", false},
        {INT_MAX, "command #2147483647", false},
    };
    for (const Case& c : cases) {
        char buf[COMMAND_LABEL_LEN];
        // A filler that would reveal a write to the buffer when the label comes straight from the
        // table.
        memset(buf, 'Z', sizeof buf);
        const char* label = GetCommandLabel_hv(c.code, buf);
        EXPECT_STREQ(label, c.label) << c.code;
        if (c.inTable) {
            EXPECT_NE(label, buf) << c.code;
            EXPECT_EQ(buf[0], 'Z') << "buffer written for a known code " << c.code;
        } else {
            EXPECT_EQ(label, buf) << c.code;
        }
    }
}

TEST_F(CommandsTest, NamesAndExplanations) {
    char buf[COMMAND_LABEL_LEN];
    // Code 4100 has a label, yet its name is still made from the number.
    EXPECT_STREQ(GetCommandName_hv(4100, buf), "UNNAMED_4100_CMND");
    EXPECT_STREQ(GetCommandName_hv(INT_MIN, buf), "UNNAMED_-2147483648_CMND");
    EXPECT_STREQ(GetCommandNameBrief_hv(4100, buf), "UNNAMED_4100");
    EXPECT_STREQ(GetCommandNameBrief_hv(-4, buf), "UNNAMED_-4");

    struct Case {
        int code;
        // Raises the first letter of each word, also after a bracket but not after a hyphen, as in
        // "(Double-click".
        bool capitalize;
        const char* text;
    };
    const Case cases[] = {
        {1310, true, "Add Nature Node (Double-click For Multiple)"},
        {1310, false, "add nature node (double-click for multiple)"},
        {3110, false, "view / edit table"},
        {201, false, "new net"},
        {4100, true, "Change Node Name"},
        {3550, true, "Open Recent File #51"},
        {7, false, "command #7"},
        {758, true, ""},
    };
    for (const Case& c : cases) {
        char dst[COMMAND_LABEL_LEN];
        // The result is the caller's buffer for known codes too, unlike GetCommandLabel_hv, which
        // may return a pointer into the table.
        EXPECT_EQ(GetCommandExplanation_hv(c.code, dst, c.capitalize), dst);
        EXPECT_STREQ(dst, c.text) << c.code;
    }
    EXPECT_EQ(GetCommandExplanation_hv(1310, nullptr, true), nullptr);
}

TEST_F(CommandsTest, InverseCommandsPairUp) {
    const int pairs[][2] = {{300, 302}, {5000, 5020}, {9000, 9600}};
    for (const auto& p : pairs) {
        EXPECT_EQ(GetInverseCommand(p[0]), p[1]);
        EXPECT_EQ(GetInverseCommand(p[1]), p[0]);
    }
    // A code without a partner is its own inverse. 301 and 5010 lie between the two codes of a
    // pair, so the pairing must match exact codes.
    for (int code : {4100, 5010, 301, -3, INT_MIN}) EXPECT_EQ(GetInverseCommand(code), code);
}

TEST_F(CommandsTest, LookupsRunConcurrently) {
    // The table is constant data: lookups from many threads agree.
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&wrong] {
            // Each thread needs its own buffer, because the recent-file labels are written into
            // it.
            char buf[COMMAND_LABEL_LEN];
            for (int i = 0; i < 5000; ++i) {
                // Odd steps look up a stored label and even steps one that has to be built. At i =
                // 48 the code is 3549 and the number is 2 + 48 = 50.
                int code = i % 2 ? 4100 : 3501 + i % 50;
                const char* label = GetCommandLabel_hv(code, buf);
                std::string want = i % 2 ? "change node name" : "open recent file #" + std::to_string(2 + i % 50);
                if (want != label) ++wrong;
            }
        });
    // The threads must end before the total is read, and before the counter they hold by reference
    // goes out of scope.
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
