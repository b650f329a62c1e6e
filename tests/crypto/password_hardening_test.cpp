// Passwords given as marked UTF-16 text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "crypto/passwordkey.h"
#include "foundation/wipetext.h"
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

// Every copy the argument converter makes of a UTF-16 password, the inline
// one and one on the heap (more than 49 units), is wiped before it goes; a
// refusal copies nothing and names the position of the offending
// character, as the 8-bit path does, and nothing of the password.
std::vector<std::string> Released;
void Keep(const char* buffer, size_t n) { Released.emplace_back(buffer, n); }

std::string Wide(const std::string& ascii, char16_t extra = 0, size_t at = 0) {
    std::string w("\xFF\xFE", 2);
    for (size_t i = 0; i < ascii.size(); ++i) {
        const char16_t c = extra && i == at ? extra : (char16_t)(unsigned char)ascii[i];
        w += (char)(c & 0xFF);
        w += (char)(c >> 8);
    }
    w += std::string(2, '\0');
    return w;
}

TEST_F(PasswordHardeningTest, CopiesOfAWidePasswordAreWipedAndNeverShown) {
    const std::string secret = "Kq7vXw2ZpR";   // a run no other buffer holds
    for (const std::string& pw : {secret, secret + std::string(60, 'm') + secret}) {
        for (bool refused : {false, true}) {
            const std::string wide = Wide(pw, refused ? u'\u4E2D' : 0, 6);
            stream_hv* s = NewFileStream_hv(Path("w.jova").c_str(), env, nullptr);
            ASSERT_NE(s, nullptr);
            ClearErrors_ihv(*env, XXX_ERR, false);
            Released.clear();
            TextBufferFreedHook_hv = Keep;
            SetStreamEncryption_hv(s, "strong", wide.c_str());
            TextBufferFreedHook_hv = nullptr;
            const std::string what = std::to_string(pw.size()) + (refused ? " refused" : " accepted");
            EXPECT_EQ(s->key != nullptr, !refused) << what;
            // The copies of an accepted one were shown, a heap copy among
            // them for a long one (a refused one is not copied at all).
            size_t largest = 0;
            for (const std::string& b : Released) largest = std::max(largest, b.size());
            if (!refused) {
                EXPECT_GE(largest, pw.size() > 49 ? 2 * pw.size() + 4 : (size_t)101) << what;
            }
            const std::string head = secret.substr(0, 4);
            for (const std::string& b : Released) {
                EXPECT_EQ(b.find(head), std::string::npos) << what;
                EXPECT_EQ(b.find(Wide(head).substr(2, 8)), std::string::npos) << what;
            }
            if (refused) {
                EXPECT_EQ(LastErrorNumber(), -5182) << what;
                EXPECT_EQ(LastErrorMesg(),
                          "in argument 'password', unacceptable character (i.e. not ascii) detected at position 7")
                    << what;
            } else {
                EXPECT_EQ(LastErrorNumber(), 0) << what << ": " << LastErrorMesg();
            }
            DeleteStream_hv(s);
        }
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
}

}  // namespace
