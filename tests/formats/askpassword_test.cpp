// The console dialogue for a net's password: the question's wording, what
// each kind of answer does, and that each change undoes to the net as it was.
#include <gtest/gtest.h>

#include <string>

#include "crypto/passwordkey.h"
#include "editing/undo.h"
#include "formats/askpassword.h"
#include "support/net_fixture.h"
#include "support/net_text.h"
#include "support/question_feed.h"

namespace {

class AskPasswordTest : public ThreeNodeNetTest {
protected:
    AskPasswordTest() : ThreeNodeNetTest("P") {}
    QuestionFeed feed;
    int savedLevel = Encrypt_at_level_pref;
    void TearDown() override {
        feed.close();
        Encrypt_at_level_pref = savedLevel;
        ThreeNodeNetTest::TearDown();
    }
    // Asks with `answers` as the console input; returns what was printed.
    std::string Ask(const std::string& answers, bool forFile, bool* cancelled) {
        ScreenOn();
        EXPECT_TRUE(feed.feed(answers));
        StartOutput();
        *cancelled = AskSetBnetPassword(*net, forFile);
        return Output();
    }
    std::string Text() { return WrittenNetText(env, net); }
};

TEST_F(AskPasswordTest, AnswersSetKeepAndRemoveThePasswordEachUndoable) {
    bool cancelled = true;
    const std::string none = Text();
    const std::string asked = Ask("hunter2 and more\n", false, &cancelled);
    EXPECT_FALSE(cancelled);
    EXPECT_NE(asked.find("Enter password to encrypt this net when it is saved: \n(empty for no encryption)"),
              std::string::npos) << asked;
    ASSERT_NE(net->password, nullptr);
    EXPECT_FALSE(net->password->strong);   // level 10: a plain key
    EXPECT_STREQ(PasswordKey::getTextCompatible(net->password), "hunter2 and more");
    const std::string set = Text();

    // The starting text is the row of 'o's standing for the password:
    // answered unchanged, nothing changes and nothing is recorded.
    const int undos = net->undoer.undos.num();
    Ask("\n", false, &cancelled);   // the default kept
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(net->undoer.undos.num(), undos);
    EXPECT_STREQ(PasswordKey::getTextCompatible(net->password), "hunter2 and more");

    // Cancelled (the input ends): nothing changes.
    Ask("", false, &cancelled);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(net->undoer.undos.num(), undos);

    // Removing is one record; undo gives the password back, then none.
    net->setPassword(nullptr, REGULAR_CHECK);
    EXPECT_EQ(net->password, nullptr);
    ASSERT_TRUE(UndoLastOper(net, false));
    EXPECT_EQ(Text(), set);
    ASSERT_TRUE(UndoLastOper(net, false));
    EXPECT_EQ(net->password, nullptr);
    EXPECT_EQ(Text(), none);
}

TEST_F(AskPasswordTest, LevelDecidesStrengthAndZeroRefuses) {
    bool cancelled = false;
    Encrypt_at_level_pref = 0;
    ClearErrors_ihv(*env, XXX_ERR, false);
    Ask("secret words here\n", true, &cancelled);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(net->password, nullptr);
    EXPECT_NE(LatestReport(ERROR_ERR, -2839), nullptr);

    Encrypt_at_level_pref = 20;
    const std::string asked = Ask(std::string(200, 'k') + "\n", true, &cancelled);
    EXPECT_FALSE(cancelled);
    EXPECT_NE(asked.find("Enter password to strongly encrypt file: \n(empty for no encryption)"), std::string::npos)
        << asked;
    ASSERT_NE(net->password, nullptr);
    EXPECT_TRUE(net->password->strong);
}

TEST_F(AskPasswordTest, WithoutUserInputNothingChanges) {
    const std::string before = Text();
    EXPECT_FALSE(AskSetBnetPassword(*net, false));
    EXPECT_EQ(net->password, nullptr);
    EXPECT_EQ(Text(), before);
}

}  // namespace
