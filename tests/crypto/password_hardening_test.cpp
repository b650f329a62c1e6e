// Passwords given as marked UTF-16 text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "support/library_fixture.h"
#include "crypto/passwordkey.h"
#include "textio/stream.h"

namespace {

class PasswordHardeningTest : public FilesTest {};

// A marked password is read in whole units up to its zero unit: the marker
// and the zero unit alone make the empty password, like "", and a first
// character whose first byte is zero (U+0100) is a character, refused as not
// ASCII.  Each text sits in a block of exactly its bytes, so a read past its
// zero unit is caught.
struct Block {
    char* bytes;
    Block(const char* text, size_t n) : bytes(static_cast<char*>(std::malloc(n))) { std::memcpy(bytes, text, n); }
    ~Block() { std::free(bytes); }
};

TEST_F(PasswordHardeningTest, MarkedPasswordsAreReadInWholeUnits) {
    for (bool strong : {false, true}) {
        Block empty("\xFF\xFE\0\0", 4);
        PasswordKey* key = reinterpret_cast<PasswordKey*>(1);
        rept_hv* r = NewPasswordKey(&key, empty.bytes, strong);
        EXPECT_TRUE(r == nullptr || r->severity < 5);
        EXPECT_EQ(key, nullptr);

        static const char lead[] = "\xFF\xFE\x00\x01" "a\0\0";   // U+0100 'a'
        static const char later[] = "\xFF\xFE" "a\0\0\x4E\0";    // 'a' U+4E00
        struct Case {
            const char* text;
            size_t size;
            const char* ordinal;
        } cases[] = {{lead, sizeof lead, "first"}, {later, sizeof later, "second"}};
        for (const Case& c : cases) {
            Block pw(c.text, c.size);
            key = reinterpret_cast<PasswordKey*>(1);
            r = NewPasswordKey(&key, pw.bytes, strong);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->number, -3655);
            EXPECT_NE(std::strstr(r->mesg, c.ordinal), nullptr) << r->mesg;
            EXPECT_EQ(key, nullptr);
        }
    }
}

TEST_F(PasswordHardeningTest, StreamRefusesAWideCharacterAndKeepsItsKey) {
    static const char wide[] = "\xFF\xFE\x00\x01\0";   // U+0100, then the zero unit
    Block pw(wide, sizeof wide);
    stream_hv* s = NewFileStream_hv(Path("x.jova").c_str(), env, nullptr);
    ASSERT_NE(s, nullptr);
    SetStreamPassword_hv(s, "secret");
    ASSERT_NE(s->key, nullptr);
    SetStreamPassword_hv(s, pw.bytes);
    EXPECT_EQ(LastErrorNumber(), -5182);   // refused as an argument, before the key maker
    EXPECT_NE(s->key, nullptr);   // never silently left without a key
    DeleteStream_hv(s);
}

}  // namespace
