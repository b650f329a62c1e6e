// The checks of passwords and the keys made from them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/library_fixture.h"
#include "core/memory.h"
#include "crypto/cryptosettings.h"
#include "crypto/passwordkey.h"
#include "foundation/strin.h"

#include <openssl/sha.h>

namespace {

// Checks how password text becomes a key, which bytes that key gives a cipher, and how salts,
// stored hash strings and byte patterns are made and compared. NewPasswordKey hands the key back
// through its first argument and returns a report, null when there is nothing to say, so the tests
// look at both: a report can come with a key or without one. Keys that are made belong to the
// test, which deletes them. Where a test changes a global setting or limit, it puts it back before
// the next assertion, since a failing one would leave the test early.
class PasswordKeyTest : public FilesTest {};

TEST_F(PasswordKeyTest, RefusedPasswords) {
    // The lengths sit one past their limits, 57 against 56 and 1001 against 1000. In "ab\xC3\xA9"
    // the first byte that is not ascii is the third, hence "third" in the message.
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
        // Starting from a non-null address shows that a refusal writes null into the caller's
        // pointer, rather than leaving it as it was.
        PasswordKey* key = reinterpret_cast<PasswordKey*>(1);
        rept_hv* r = NewPasswordKey(&key, c.password.c_str(), c.strong);
        EXPECT_EQ(key, nullptr);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, c.number);
        // A report alone does not mean refusal, as a weak password also gives one along with its
        // key; the severity tells them apart.
        EXPECT_GE(r->severity, 5);
        EXPECT_STREQ(r->mesg, c.mesg);
    }
}

TEST_F(PasswordKeyTest, NoMessageShowsThePassword) {
    PasswordKey* key = nullptr;
    // The control character gets the password refused, and the letters on both sides of it are
    // what the message is searched for.
    rept_hv* r = NewPasswordKey(&key, "Zq\x01Zq", false);
    ASSERT_NE(r, nullptr);
    std::string mesg = r->mesg;
    EXPECT_EQ(mesg.find("Zq"), std::string::npos);
    EXPECT_EQ(mesg.find('\x01'), std::string::npos);
}

TEST_F(PasswordKeyTest, KeysMadeFromPasswords) {
    PasswordKey* key = nullptr;
    // No password is not an error: an empty or null text gives neither a report nor a key, so
    // callers must expect a null key after a null report.
    EXPECT_EQ(NewPasswordKey(&key, "", false), nullptr);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(NewPasswordKey(&key, nullptr, true), nullptr);
    EXPECT_EQ(key, nullptr);

    // 56 characters is the longest plain password accepted, the other side of the 57 refused
    // above.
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
    // The bytes are the marker FF FE, then 'p' 0, 'w' 0, and a zero unit whose second byte is the
    // literal's own terminator. Counted in units that is 2 characters, the number in the warning.
    rept_hv* weak = NewPasswordKey(&key, wide, false);
    ASSERT_NE(weak, nullptr);   // made, with a warning: it is short
    EXPECT_EQ(weak->number, -5926);
    EXPECT_STREQ(weak->mesg, "the password is weak: it has only 2 characters, but needs at least 8");
    ASSERT_NE(key, nullptr);
    EXPECT_STREQ(key->text, "pw");
    delete key;
    // U+00E9 has a zero high byte, so it would fit in one byte, but it is still not ascii and is
    // refused.
    const char wideBad[] = "\xFF\xFE" "p\0\xE9\0\0";
    EXPECT_NE(NewPasswordKey(&key, wideBad, false), nullptr);
    EXPECT_EQ(key, nullptr);

    PasswordKey *a = nullptr, *b = nullptr, *c = nullptr;
    NewPasswordKey(&a, "same words", true);
    NewPasswordKey(&b, "same words", true);
    NewPasswordKey(&c, "other words", true);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->kind, STRONG_PASSWORD_KEY);
    // The derived bytes depend on the password alone while the settings stay the same, so a key
    // made later from the same words can open what an earlier one locked.
    EXPECT_EQ(memcmp(a->key, b->key, PASSWORD_KEY_BYTES), 0);
    EXPECT_NE(memcmp(a->key, c->key, PASSWORD_KEY_BYTES), 0);
    EXPECT_STREQ(a->text, "oooooooooo");   // a strong key shows only the password's length
    delete a;
    delete b;
    delete c;
}

// The key material the container ciphers get, for each kind of key.
TEST_F(PasswordKeyTest, KeyMaterial) {
    const char* builtin = CryptoSettings().builtinKeyText;
    // The counts and offsets below rest on this length.
    ASSERT_EQ(strlen(builtin), 56u);
    unsigned char out[KEY_MATERIAL_BYTES];
    // With no key at all, the built-in text alone is the material.
    EXPECT_EQ(PrepareKeyMaterial(nullptr, out, builtin), 56);
    EXPECT_EQ(std::string((char*)out, 56), builtin);

    PasswordKey* plain = nullptr;
    NewPasswordKey(&plain, "abc", false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->prepareKey(out, builtin), 56);
    // A short plain password replaces the front of the built-in text and the rest stays: "abc" is
    // followed by the 53 characters from builtin + 3, so the length is still 56.
    EXPECT_EQ(std::string((char*)out, 56), "abc" + std::string(builtin + 3));
    EXPECT_EQ(out[56], 0);

    // A strong key is the first 32 bytes of the password's SHA-512 digest
    // (no application text by default).
    const std::string pw(70, 'w');
    PasswordKey* strong = nullptr;
    NewPasswordKey(&strong, pw.c_str(), true);
    ASSERT_NE(strong, nullptr);
    // The password has 70 characters, but the row of 'o's stops at 56.
    EXPECT_EQ(std::string(strong->text), std::string(56, 'o'));
    EXPECT_EQ(strong->prepareKey(out, builtin), 32);
    unsigned char digest[64];
    SHA512((const unsigned char*)pw.data(), pw.size(), digest);
    EXPECT_EQ(memcmp(out, digest, 32), 0);

    // The application text of the settings is hashed in after the password.
    const char* saved = CryptoSettings().strongKeyAppText;
    CryptoSettings().strongKeyAppText = "app";
    PasswordKey* withApp = nullptr;
    NewPasswordKey(&withApp, "password", true);
    // Besides guarding later tests, this lets strong2 below equal strong, which was made before
    // the text was changed.
    CryptoSettings().strongKeyAppText = saved;
    ASSERT_NE(withApp, nullptr);
    // 11 is the 8 characters of "password" plus the 3 of "app", joined without a separator or a
    // zero byte.
    SHA512((const unsigned char*)"passwordapp", 11, digest);
    EXPECT_EQ(memcmp(withApp->key, digest, 32), 0);

    // Asking shows a row of 'o's for either kind; only a plain key has a text.
    char ask[KEY_MATERIAL_BYTES];
    EXPECT_STREQ(PasswordKey::getAskText(plain, ask), "ooo");
    EXPECT_STREQ(PasswordKey::getAskText(nullptr, ask), "");
    EXPECT_STREQ(PasswordKey::getTextCompatible(plain), "abc");
    EXPECT_EQ(PasswordKey::getTextCompatible(nullptr), nullptr);
    // A strong key has no password text to give back, so asking for it throws instead of returning
    // the row of 'o's.
    EXPECT_THROW(PasswordKey::getTextCompatible(strong), rept_hv*);
    ClearErrors_ihv(*env, XXX_ERR, false);

    PasswordKey *strong2 = nullptr, *plainSame = nullptr, *strongAbc = nullptr;
    NewPasswordKey(&strong2, pw.c_str(), true);
    NewPasswordKey(&plainSame, "abc", false);
    NewPasswordKey(&strongAbc, "abc", true);
    EXPECT_TRUE(strong->isEqual(strong2));
    EXPECT_TRUE(plain->isEqual(plainSame));
    // The same password does not make a plain and a strong key equal, whichever of the two is
    // asked.
    EXPECT_FALSE(plain->isEqual(strongAbc));
    EXPECT_FALSE(strongAbc->isEqual(plain));
    EXPECT_FALSE(plain->isEqual(nullptr));
    EXPECT_TRUE(plain->isEqual(plain));
    for (PasswordKey* k : {plain, strong, withApp, strong2, plainSame, strongAbc}) delete k;
    ClearErrors_ihv(*env, XXX_ERR, false);
}

TEST_F(PasswordKeyTest, StrengthAndSalts) {
    strin_hv why;
    EXPECT_EQ(CheckPasswordStrength(why, "1234567"), 0);
    EXPECT_STREQ(why.getCStr(), "it has only 7 characters, but needs at least 8");
    strin_hv none;
    // A null password is measured as one of no characters.
    EXPECT_EQ(CheckPasswordStrength(none, nullptr), 0);
    EXPECT_STREQ(none.getCStr(), "it has only 0 characters, but needs at least 8");
    strin_hv fine;
    EXPECT_EQ(CheckPasswordStrength(fine, "12345678"), 10);
    // The reason is written only for a weak password; a good one leaves the string empty.
    EXPECT_TRUE(fine.empty());

    unsigned char a[64], b[64];
    ASSERT_TRUE(MakeCryptoSalt(a, 64, nullptr, nullptr, nullptr, nullptr, 0));
    ASSERT_TRUE(MakeCryptoSalt(b, 64, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_NE(memcmp(a, b, 64), 0);
    EXPECT_TRUE(MakeCryptoSalt(a, 0, nullptr, nullptr, nullptr, nullptr, 0));
    // 64 bytes is the most that can be asked for. One more throws rather than returning false, and
    // must do so before writing, as the buffer here holds just 64.
    EXPECT_THROW(MakeCryptoSalt(a, 65, nullptr, nullptr, nullptr, nullptr, 0), rept_hv*);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

TEST_F(PasswordKeyTest, HashStringsRoundTrip) {
    strin_hv mcf;
    ASSERT_EQ(MakeHashAndMCF(mcf, "correct horse", -1, 16, 2, 1, 24, 12), Okay_rept_hv);
    const std::string made = mcf.getCStr();
    // The header repeats the arguments in hex: 04 is the power of two giving 16, then 02 and 01,
    // and 0018 is 24. The last argument, 12, does not appear in it. A result of 0 from rfind means
    // that the string begins with this text.
    ASSERT_EQ(made.rfind(".Scp5.0402010018.", 0), 0u) << made;
    bool matches = false;
    EXPECT_EQ(CheckAgainstHash(matches, made.c_str(), "correct horse", -1, 1000), Okay_rept_hv);
    EXPECT_TRUE(matches);
    // 13 is the length of "correct horse" given outright, where -1 leaves it to be found from the
    // text.
    EXPECT_EQ(CheckAgainstHash(matches, made.substr(1).c_str(), "correct horse", 13, 1000), Okay_rept_hv);
    EXPECT_TRUE(matches) << "no leading dot";
    EXPECT_EQ(CheckAgainstHash(matches, (made + ".anything").c_str(), "correct horse", -1, 1000), Okay_rept_hv);
    EXPECT_TRUE(matches) << "text after the hash is ignored";
    // A wrong password is an answer, not an error: the report is still Okay and the flag alone
    // says no.
    EXPECT_EQ(CheckAgainstHash(matches, made.c_str(), "correct horsf", -1, 1000), Okay_rept_hv);
    EXPECT_FALSE(matches);
    EXPECT_EQ(CheckAgainstHash(matches, (made + "x").c_str(), "correct horse", -1, 1000), Okay_rept_hv);
    EXPECT_FALSE(matches) << "a longer stored hash";
    EXPECT_EQ(CheckAgainstHash(matches, made.substr(0, made.size() - 1).c_str(), "correct horse", -1, 1000),
              Okay_rept_hv);
    EXPECT_FALSE(matches) << "a shorter stored hash";
    // Two hash strings of one password differ in their salts.
    strin_hv again;
    ASSERT_EQ(MakeHashAndMCF(again, "correct horse", -1, 16, 2, 1, 24, 12), Okay_rept_hv);
    EXPECT_NE(made, std::string(again.getCStr()));
}

TEST_F(PasswordKeyTest, HashStringErrors) {
    // The checks run from left to right, so "Md5" fails on its name although its parameters are
    // missing too. The parameters must be ten hex digits; eight, or "zz", are a format error. A
    // zero in the first, second or last field is out of range, as is a first field of 20 (32),
    // while 1f (31) passes and is stopped by the work limit.
    struct Case {
        std::string mcf;
        int number;
        const char* mesg;
    } cases[] = {
        {"Scp5", -4154, "MCF is missing its hashing parameters"},
        {".Scp5", -4154, "MCF is missing its hashing parameters"},
        {"Md5", -4153, "MCF indicates unknown hashing algorithm 'Md5'"},
        {"Bcr.0402010018.salt.hash", -4153, "MCF indicates unknown hashing algorithm 'Bcr'"},
        {"Scp5.04020100.s.h", -4155, "MCF hashing parameters are not in correct format"},
        {"Scp5.zz02010018.s.h", -4155, "MCF hashing parameters are not in correct format"},
        {"Scp5.0002010018.s.h", -4169, "MCF parameters are out-of-range"},
        {"Scp5.2002010018.s.h", -4169, "MCF parameters are out-of-range"},
        {"Scp5.0400010018.s.h", -4169, "MCF parameters are out-of-range"},
        {"Scp5.0402010000.s.h", -4169, "MCF parameters are out-of-range"},
        // Work far beyond the limit (and beyond what scrypt could even run):
        // refused before any hashing.
        {"Scp5.1fffff0018.s.h", -4157, "MCF requires too much computation"},
        {"Scp5.0402010018", -4158, "MCF is missing its salt"},
        {"Scp5.0402010018.", -4158, "MCF is missing its salt"},
        {"Scp5.0402010018.abc", -4159, "MCF is missing its hash"},
        {"Scp5.0402010018.abc.", -4159, "MCF is missing its hash"},
    };
    for (const Case& c : cases) {
        // Starting from true shows that the flag is cleared on an error as well.
        bool matches = true;
        rept_hv* r = CheckAgainstHash(matches, c.mcf.c_str(), "pw", -1, 1000000);
        ASSERT_NE(r, nullptr) << c.mcf;
        EXPECT_EQ(r->number, c.number) << c.mcf;
        EXPECT_STREQ(r->mesg, c.mesg) << c.mcf;
        EXPECT_FALSE(matches);
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
}

// The large table of the scrypt variant is taken within the memory limit:
// refused, it is an out-of-memory error, made and checked alike.
TEST_F(PasswordKeyTest, HashStringsWithinTheMemoryLimit) {
    const double savedLimit = MaxMemoryLimit;
    // With scrypt's usual 128 * N * r bytes, N = 1 << 20 and r = 8 need 1 GiB, far above these 64
    // MiB.
    MaxMemoryLimit = 64.0 * 1024 * 1024;
    strin_hv mcf;
    rept_hv* made = MakeHashAndMCF(mcf, "pw", -1, 1 << 20, 8, 1, 16, 8);
    bool matches = true;
    // 14 in hex is 20, so this asks for the same table as the call above. The work limit is set
    // very high so that memory is what refuses it.
    rept_hv* checked = CheckAgainstHash(matches, "Scp5.1408010010.abc.def", "pw", -1, 1LL << 40);
    MaxMemoryLimit = savedLimit;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->number, -4152);
    EXPECT_NE(std::string(made->mesg).find("to create a password hash"), std::string::npos) << made->mesg;
    EXPECT_TRUE(mcf.empty());
    ASSERT_NE(checked, nullptr);
    EXPECT_EQ(checked->number, -4160);
    EXPECT_FALSE(matches);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

TEST_F(PasswordKeyTest, BytePatterns) {
    const unsigned char bytes[] = {0x12, 0x34};
    // Blanks between bytes are skipped, and a '*' accepts whatever is left, so the 'x' after it is
    // not read as a digit.
    EXPECT_TRUE(MatchesByteArray(bytes, "12 *x", 2));
    EXPECT_FALSE(MatchesByteArray(bytes, "12", 2));
    // With a length of -1 the pattern decides how many bytes are compared; with 2, as above, it
    // must cover both of them.
    EXPECT_TRUE(MatchesByteArray(bytes, "12", -1));
    EXPECT_TRUE(MatchesByteArray(bytes, "1234", 2));
    EXPECT_FALSE(MatchesByteArray(bytes, "1235", 2));
    // A lone digit is half a byte and does not match, even though the second byte starts with 3.
    EXPECT_FALSE(MatchesByteArray(bytes, "12 3", 2));
    // With no bytes to compare, a pattern matches whatever it says.
    EXPECT_TRUE(MatchesByteArray(bytes, "ff", 0));
}

}  // namespace
