// Faults a host can provoke with bad handles, odd numbers and short texts:
// reports that are gone or were never made, a refused call before start-up,
// memory limits that are not numbers, numbers out of range and UTF-16 texts
// cut short.  Each case must end in the function's usual error, never in a
// read of freed or foreign memory.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "core/memory.h"

namespace {

class HardeningTest : public StartedLibraryTest {
protected:
    void TearDown() override {
        if (env) env->failureText[0] = 0;
        StartedLibraryTest::TearDown();
    }
};

// A heap block of exactly `n` bytes holding `bytes`, so that the address
// sanitizer sees any read past its end.
struct ExactText {
    char* p;
    ExactText(const char* bytes, size_t n) : p(new char[n]) { std::memcpy(p, bytes, n); }
    ~ExactText() { delete[] p; }
    ExactText(const ExactText&) = delete;
    ExactText& operator=(const ExactText&) = delete;
};

// ---- Reports that are gone or were never made --------------------------------

// Each report function with a handle it must refuse: the failure value, and
// error -5140 in the list.
struct ReportCall {
    const char* name;
    std::function<std::string(const report_hv*)> call;   // the result as text
    std::string failure;
};

std::vector<ReportCall> ReportCalls() {
    return {
        {"ErrorNumber_hv", [](const report_hv* r) { return std::to_string(ErrorNumber_hv(r)); }, "0"},
        {"ErrorSeverity_hv", [](const report_hv* r) { return std::to_string(ErrorSeverity_hv(r)); }, "1"},
        {"ErrorCategory_hv", [](const report_hv* r) { return std::to_string(ErrorCategory_hv(0x80, r)); }, "0"},
        {"ErrorMessage_hv", [](const report_hv* r) { return std::string(ErrorMessage_hv(r)); }, ""},
        {"ClearError_hv", [](const report_hv* r) { ClearError_hv(const_cast<report_hv*>(r)); return std::string(); },
         ""},
    };
}

TEST_F(HardeningTest, ClearedOrForeignReportsAreRefusedAtEveryLevel) {
    // A block that looks like a report (right tag) but never was one.
    alignas(rept_hv) unsigned char foreign[sizeof(rept_hv)] = {};
    const uint16_t tag = REPT_TAG_hv;
    std::memcpy(foreign, &tag, sizeof tag);
    for (int level = 1; level <= 4; ++level) {
        ArgumentChecking_hv(level, env);
        for (const ReportCall& c : ReportCalls()) {
            report_hv* cleared = NewError_hv(env, 5, 5, "x");
            ASSERT_NE(cleared, nullptr);
            ClearError_hv(cleared);
            ASSERT_EQ(NumPending(), 0);
            const report_hv* bad[] = {cleared, reinterpret_cast<const report_hv*>(foreign)};
            for (const report_hv* r : bad) {
                EXPECT_EQ(c.call(r), c.failure) << c.name << " at level " << level;
                rept_hv* e = LastError();
                ASSERT_NE(e, nullptr) << c.name << " at level " << level;
                EXPECT_EQ(e->number, -5140);
                EXPECT_EQ(Mesg(e), "deleted or damaged >-rept passed");
                ClearErrors_hv(env, 6);
            }
        }
    }
}

TEST_F(HardeningTest, LiveSharedAndEmergencyReportsStillPass) {
    ArgumentChecking_hv(1, env);
    report_hv* mine = NewError_hv(env, 9, 4, "kept");
    EXPECT_EQ(ErrorNumber_hv(mine), 9);
    EXPECT_STREQ(ErrorMessage_hv(Warn_rept_hv), "General warning");
    EXPECT_EQ(ErrorSeverity_hv(EmergencyRept_hv()), XXX_ERR);
    ClearError_hv(mine);
    EXPECT_EQ(NumPending(), 0);
    // A report made and destroyed inside the library is forgotten too.
    rept_hv* inner = newerr_hv(-77, "inner");
    EXPECT_TRUE(IsLiveReport_hv(inner));
    inner->clear();
    EXPECT_FALSE(IsLiveReport_hv(inner));
    EXPECT_TRUE(IsLiveReport_hv(Fail_rept_hv));
    EXPECT_TRUE(IsLiveReport_hv(EmergencyRept_hv()));
    EXPECT_FALSE(IsLiveReport_hv(nullptr));
}

TEST_F(HardeningTest, RegistryKeepsTrackThroughGrowthAndRemoval) {
    // Enough reports to outgrow the first table more than once; removing
    // every other one moves entries back in their runs.
    std::vector<rept_hv*> made;
    for (int i = 0; i < 5000; ++i) made.push_back(new rept_hv(1, ERROR_ERR, nullptr, true));
    for (size_t i = 0; i < made.size(); i += 2) delete made[i];
    for (size_t i = 1; i < made.size(); i += 2) ASSERT_TRUE(IsLiveReport_hv(made[i])) << i;
    for (size_t i = 1; i < made.size(); i += 2) delete made[i];
    for (size_t i = 1; i < made.size(); i += 2) ASSERT_FALSE(IsLiveReport_hv(made[i])) << i;
    EXPECT_TRUE(IsLiveReport_hv(Fail_rept_hv));
}

TEST_F(HardeningTest, ReportArgumentsOfTheSearchesAreLookedUp) {
    report_hv* gone = NewError_hv(env, 5, 5, "x");
    ClearError_hv(gone);
    EXPECT_EQ(GetLastError_hv(env, 1, gone), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5140);
    ClearErrors_hv(env, 6);
    ArgumentChecking_hv(4, env);
    report_hv* answer = GetError_hv(env, 1, gone);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(ErrorNumber_hv(answer), 5140);
}

// ---- Numbers out of range ----------------------------------------------------

TEST_F(HardeningTest, NewErrorRefusesNumbersOutOfRangeAtEveryLevel) {
    for (int level = 1; level <= 4; ++level) {
        ArgumentChecking_hv(level, env);
        for (int number : {INT_MIN, -1, 0, 1000, INT_MAX}) {
            EXPECT_EQ(NewError_hv(env, number, 5, "x"), nullptr) << number << " at level " << level;
            rept_hv* e = LastError();
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->number, -5563);
            EXPECT_EQ(Mesg(e), "argument 'number' is " + std::to_string(number) +
                                   ", but it should be between 1 and 999 inclusive");
            ClearErrors_hv(env, 6);
        }
        report_hv* ok = NewError_hv(env, 999, 5, "x");
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ErrorNumber_hv(ok), 999);
        ClearErrors_hv(env, 6);
    }
}

TEST_F(HardeningTest, MemoryLimitMustBeAFiniteNumberOfBytes) {
    const double previous = LimitMemoryUsage_hv(-1, env);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double value; const char* shown; };
    const Case refused[] = {
        {std::nan(""), "nan"}, {inf, "inf"}, {-inf, "-inf"}, {199999, "199999"}, {-2, "-2"}, {0, "0"},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(LimitMemoryUsage_hv(c.value, env), -1) << c.shown;
        rept_hv* e = LastError();
        ASSERT_NE(e, nullptr) << c.shown;
        EXPECT_EQ(e->number, -5620);
        EXPECT_EQ(Mesg(e), std::string("argument 'max_mem' is ") + c.shown +
                               " bytes, but it must be 200000 or greater (or -1 to just query) with this version "
                               "of >-Jovira");
        EXPECT_EQ(LimitMemoryUsage_hv(-1, env), previous);
        ClearErrors_hv(env, 6);
    }
    // A huge finite limit is taken; the allowance for small blocks saturates.
    EXPECT_EQ(LimitMemoryUsage_hv(1e300, env), previous);
    EXPECT_EQ(SmallBlockAllowance_hv(), LLONG_MAX);
    void* block = xmallocf_hv(30000);
    EXPECT_NE(block, nullptr);
    xfree_hv(block);
    EXPECT_EQ(LimitMemoryUsage_hv(previous, env), 1e300);
    EXPECT_EQ(NumPending(), 0);
}

// ---- Marked UTF-16 texts ---------------------------------------------------------

// A text that begins with the marker bytes is read in whole units up to its
// zero unit, each in a block of exactly its bytes: a unit whose first byte is
// zero is a character, wherever it stands.
TEST_F(HardeningTest, MarkedTextsAreReadInWholeUnitsToTheirZeroUnit) {
    struct Case { const char* bytes; size_t n; const char* text; };   // null text: refused
    const Case cases[] = {
        {"\xFF\xFE\0", 4, ""},                              // the marker and the zero unit
        {"\xFF\xFE\xFF\xFE\0", 6, ""},                       // a second marker, then the zero unit
        {"\xFF\xFE" "ok\0", 6, nullptr},                     // U+6B6F, refused
        {"\xFF\xFE" "o\0k\0\0", 8, "ok"},                 // a whole 16-bit end
        {"\xFF\xFE" "o\0\0\0\0", 7, "o"},                  // odd length, a whole zero unit
        {"\xFF\xFE" "a\0\0\x01\0\0", 8, nullptr},          // U+0100 after 'a' is kept, and refused
        {"\xFF\xFE\0\x01" "a\0\0", 8, nullptr},            // U+0100 first is kept, and refused
        {"\xFF\xFE\0\x4E\x8C\x4E\0", 8, nullptr},         // U+4E00 U+4E8C, refused
    };
    for (const Case& c : cases) {
        ExactText t(c.bytes, c.n);
        rept_hv* thrown = ThrownReport([&] {
            APIText_hv a(t.p, -5182, "");
            EXPECT_STREQ(a.get(), c.text);
        });
        report_hv* r = NewError_hv(env, 5, 5, t.p);
        if (!c.text) {
            ASSERT_NE(thrown, nullptr) << c.n;
            EXPECT_EQ(thrown->number, -5182);
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(LastErrorNumber(), -5182);
        } else {
            EXPECT_EQ(thrown, nullptr);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(std::string(ErrorMessage_hv(r)), std::string("In function NewError_hv: ") + c.text);
        }
        ClearErrors_hv(env, 6);
    }
    ExactText wide("\xFF\xFE" "a\0\0\x01\0\0", 8);
    EXPECT_EQ(Mesg(ThrownReport([&] { APIText_hv a(wide.p, -5182, ""); })),
              "unacceptable character U+0100 (i.e. not ascii) detected at position 2");
    ExactText first("\xFF\xFE\0\x4E\0", 6);
    EXPECT_EQ(Mesg(ThrownReport([&] { APIText_hv a(first.p, -5182, ""); })),
              "unacceptable character U+4E00 (i.e. not ascii) detected at position 1");
}

TEST_F(HardeningTest, EmergencyMessagesAreReadInWholeUnits) {
    struct Case { const char* bytes; size_t n; const char* text; };
    const Case cases[] = {
        {"\xFF\xFE\0", 4, ""},
        {"\xFF\xFE" "hi\0", 6, "\xE6\xA5\xA8"},                 // U+6968 in UTF-8
        {"\xFF\xFE" "h\0i\0\0", 8, "hi"},
        {"\xFF\xFE\0\x4E\0", 6, "\xE4\xB8\x80"},             // U+4E00 in UTF-8
    };
    for (const Case& c : cases) {
        ExactText t(c.bytes, c.n);
        SimpleEmergencyError(-2600, t.p);
        EXPECT_STREQ(env->failureText, c.text);
    }
}

// ---- Copies of texts -------------------------------------------------------------------

TEST(TextCopies, NewCopyTakesTheWholeTextOrTheBytesAsked) {
    EXPECT_EQ(NewStrCopy_hv(nullptr), nullptr);
    struct Case { const char* text; long long len; std::string copy; };
    const Case cases[] = {
        {"", -1, ""}, {"name", -1, "name"}, {"name", 2, "na"}, {"a\0b", 3, std::string("a\0b", 3)}, {"x", 0, ""},
    };
    for (const Case& c : cases) {
        char* p = NewStrCopy_hv(c.text, c.len);
        ASSERT_NE(p, nullptr);
        EXPECT_NE(p, c.text);
        EXPECT_EQ(std::string(p, c.copy.size()), c.copy);
        // Three zero bytes: a copy that begins with the UTF-16 marker still
        // ends in a whole zero unit.
        EXPECT_EQ(std::string(p + c.copy.size(), 3), std::string(3, '\0'));
        delete[] p;
    }
}

TEST(TextCopies, CutCopyFitsTheBufferAndKeepsUtf16Whole) {
    char buf[8];
    struct Case { const char* src; size_t size; std::string copy; size_t count; };
    const Case cases[] = {
        {nullptr, 8, std::string(1, '\0'), 0},
        {"abc", 8, std::string("abc\0", 4), 3},
        {"abcdefghij", 8, std::string("abcdefg\0", 8), 7},
        {"abc", 1, std::string(1, '\0'), 0},
        // UTF-16: cut at a whole unit, ended by two zero bytes.
        {"\xFF\xFE" "a\0b\0c\0d\0\0\0", 8, std::string("\xFF\xFE" "a\0b\0\0\0", 8), 6},
        {"\xFF\xFE" "a\0\0\0", 8, std::string("\xFF\xFE" "a\0\0\0", 6), 4},
        {"\xFF\xFE" "a\0\0\x01\0\0", 8, std::string("\xFF\xFE" "a\0\0\x01\0\0", 8), 6},   // U+0100 kept
        {"\xFF\xFE\0\x01\0", 8, std::string("\xFF\xFE\0\x01\0\0", 6), 4},   // U+0100 first, kept
    };
    for (const Case& c : cases) {
        std::memset(buf, 'z', sizeof buf);
        EXPECT_EQ(CopyStrCut_hv(buf, c.size, c.src), c.count);
        EXPECT_EQ(std::string(buf, c.copy.size()), c.copy);
    }
    buf[0] = 'q';
    EXPECT_EQ(CopyStrCut_hv(buf, 0, "untouched"), 0u);
    EXPECT_EQ(buf[0], 'q');
}

// ---- Refused calls before start-up and the thread's list -----------------------------

class HardeningStartTest : public ::testing::Test {
protected:
    char mesg[MESG_LEN_hv] = {0};
    void SetUp() override { CloseLibrary(); }
    void TearDown() override {
        SetAPIConcurrencyMode_hv(2);
        SetAPICheckLevel_hv(3);
        CloseLibrary();
    }
};

TEST_F(HardeningStartTest, RefusedCallBeforeStartUpDoesNotBlockStartUp) {
    environ_hv* e = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(ControlConcurrency_hv(e, "ExternalThreads", "Serialize"), "error");
    // The refusal is still told in the failure text...
    EXPECT_STREQ(e->failureText,
                 "This function was called before Jovira finished initialization, or while it was closing");
    // ...but start-up goes ahead.
    EXPECT_EQ(InitJovira2_bn(e, mesg), 0) << mesg;
    EXPECT_EQ(e->stage, ENV_READY);
    EXPECT_EQ(APIConcurrencyMode_hv(), 2);
}

TEST_F(HardeningStartTest, CleanupThreadEndingChecksOnlyForADamagedEnvironment) {
    ASSERT_TRUE(StartLibrary());
    Enviro_hv* env = CurEnv_hv;
    Enviro_hv damaged;    // tagged as under construction
    NewError_hv(env, 1, 5, "a");
    CleanupThreadEnding_hv(&damaged);
    rept_hv* e = LastError();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, -5139);
    EXPECT_EQ(Mesg(e), "deleted or damaged >-Enviro passed");
    // Below level 2 it is not checked, and the list is cleared.
    SetAPICheckLevel_hv(1);
    CleanupThreadEnding_hv(&damaged);
    EXPECT_EQ(Errs_TLS, nullptr);
    SetAPICheckLevel_hv(3);
    // While the library starts up, the list is cleared as well.
    NewError_hv(env, 2, 5, "b");
    env->stage = ENV_STAGE_30;
    CleanupThreadEnding_hv(nullptr);
    env->stage = ENV_READY;
    EXPECT_EQ(Errs_TLS, nullptr);
    env->failureText[0] = 0;
}

}  // namespace
