// Passwords that start with the 16-bit mark but end before a whole unit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "support/library_fixture.h"
#include "crypto/passwordkey.h"
#include "textio/stream.h"

namespace {

class PasswordHardeningTest : public FilesTest {};

// The mark and the 8-bit terminator, in a block of exactly those three bytes,
// so that a read past the terminator is caught.
struct ShortWideText {
    char* bytes = static_cast<char*>(std::malloc(3));
    ShortWideText() { std::memcpy(bytes, "\xFF\xFE", 3); }
    ~ShortWideText() { std::free(bytes); }
};

// Such a text cannot be told from one whose first character is U+0100 without
// reading past it, so it is refused rather than taken as "no password".
TEST_F(PasswordHardeningTest, MarkWithoutAUnitIsRefused) {
    ShortWideText pw;
    for (bool strong : {false, true}) {
        PasswordKey* key = reinterpret_cast<PasswordKey*>(1);
        rept_hv* r = NewPasswordKey(&key, pw.bytes, strong);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, -3655);
        EXPECT_EQ(key, nullptr);
    }
    // A character after an ASCII one is read whole, and refused as not ASCII.
    static const char wide[] = "\xFF\xFE" "a\0\0\x01\0";
    PasswordKey* key = nullptr;
    rept_hv* r = NewPasswordKey(&key, wide, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3655);
    EXPECT_EQ(key, nullptr);
}

TEST_F(PasswordHardeningTest, StreamRefusesTheShortTextAndKeepsItsKey) {
    ShortWideText pw;
    stream_hv* s = NewFileStream_hv(Path("x.jova").c_str(), env, nullptr);
    ASSERT_NE(s, nullptr);
    SetStreamPassword_hv(s, "secret");
    ASSERT_NE(s->key, nullptr);
    SetStreamPassword_hv(s, pw.bytes);
    EXPECT_EQ(LastErrorNumber(), -3655);
    EXPECT_NE(s->key, nullptr);   // never silently left without a key
    DeleteStream_hv(s);
}

}  // namespace
