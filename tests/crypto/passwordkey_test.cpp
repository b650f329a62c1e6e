// The checks of passwords and the keys made from them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/library_fixture.h"
#include "crypto/passwordkey.h"

namespace {

class PasswordKeyTest : public FilesTest {};

TEST_F(PasswordKeyTest, RefusedPasswords) {
    struct Case {
        std::string password;
        bool strong;
        int number;
        const char* mesg;
    } cases[] = {
        {"ab\xC3\xA9", false, -3655, "the third character of the password is not allowed (only ascii characters are)"},
        {std::string(57, 'p'), false, -3656,
         "password is too long for a non-strong one (57 chars, but max is 56).  For passwords that long, use "
         "strong encryption"},
        {std::string(1001, 'p'), true, -4161, "password is too long (1001 characters, but max is 1000)"},
        {"pass\tword", true, -4162, "the fifth character of the password is not allowed, because it is non-printing"},
        {"x\x7F", false, -4162, "the second character of the password is not allowed, because it is non-printing"},
    };
    for (const Case& c : cases) {
        PasswordKey* key = reinterpret_cast<PasswordKey*>(1);
        rept_hv* r = NewPasswordKey(&key, c.password.c_str(), c.strong);
        EXPECT_EQ(key, nullptr);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, c.number);
        EXPECT_GE(r->severity, 5);
        EXPECT_STREQ(r->mesg, c.mesg);
    }
}

TEST_F(PasswordKeyTest, NoMessageShowsThePassword) {
    PasswordKey* key = nullptr;
    rept_hv* r = NewPasswordKey(&key, "Zq\x01Zq", false);
    ASSERT_NE(r, nullptr);
    std::string mesg = r->mesg;
    EXPECT_EQ(mesg.find("Zq"), std::string::npos);
    EXPECT_EQ(mesg.find('\x01'), std::string::npos);
}

TEST_F(PasswordKeyTest, KeysMadeFromPasswords) {
    PasswordKey* key = nullptr;
    EXPECT_EQ(NewPasswordKey(&key, "", false), nullptr);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(NewPasswordKey(&key, nullptr, true), nullptr);
    EXPECT_EQ(key, nullptr);

    EXPECT_EQ(NewPasswordKey(&key, std::string(56, 'k').c_str(), false), nullptr);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->kind, PLAIN_PASSWORD_KEY);
    EXPECT_FALSE(key->strong);
    EXPECT_EQ(std::string(key->text), std::string(56, 'k'));
    PasswordKey copy(*key);
    EXPECT_STREQ(copy.text, key->text);
    delete key;

    // A 16-bit password counts its units.
    const char wide[] = "\xFF\xFE" "p\0w\0\0";
    EXPECT_EQ(NewPasswordKey(&key, wide, false), nullptr);
    ASSERT_NE(key, nullptr);
    EXPECT_STREQ(key->text, "pw");
    delete key;
    const char wideBad[] = "\xFF\xFE" "p\0\xE9\0\0";
    EXPECT_NE(NewPasswordKey(&key, wideBad, false), nullptr);
    EXPECT_EQ(key, nullptr);

    PasswordKey *a = nullptr, *b = nullptr, *c = nullptr;
    NewPasswordKey(&a, "same words", true);
    NewPasswordKey(&b, "same words", true);
    NewPasswordKey(&c, "other words", true);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->kind, STRONG_PASSWORD_KEY);
    EXPECT_EQ(memcmp(a->key, b->key, PASSWORD_KEY_BYTES), 0);
    EXPECT_NE(memcmp(a->key, c->key, PASSWORD_KEY_BYTES), 0);
    EXPECT_STREQ(a->text, "");   // a strong key keeps no password text
    delete a;
    delete b;
    delete c;
}

}  // namespace
