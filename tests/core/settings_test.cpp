// Program settings.
#include <gtest/gtest.h>

#include <cstring>

#include "support/library_fixture.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/settings.h"
#include "foundation/HashTable.h"
#include "foundation/strin.h"

namespace {

// Each test starts from the tables as start-up leaves them and leaves them so.
class SettingsTest : public StartedLibraryTest {
protected:
    void SetUp() override {
        StartedLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        FreeProgramSettings_hv();
        ReadProgramSettings_hv();
    }
    void TearDown() override {
        FreeProgramSettings_hv();
        ReadProgramSettings_hv();
        StartedLibraryTest::TearDown();
    }
};

TEST_F(SettingsTest, StartUpTablesAnswerDefaults) {
    ASSERT_NE(ProgramSettings_hv, nullptr);
    EXPECT_EQ(ProgramSettingsNew_hv, nullptr);
    strin_hv text;
    EXPECT_EQ(GetProgramSetting_hv("Show_hexadecimal_in_upper_case", text), nullptr);
    EXPECT_FALSE(ProgSettingBool_hv("Show_hexadecimal_in_upper_case", false));
    EXPECT_TRUE(ProgSettingBool_hv("Show_hexadecimal_in_upper_case", true));
    EXPECT_FALSE(GetBoolProgramSetting_hv("Inhibit_inference_caching"));
    EXPECT_EQ(ProgSettingNum_hv("Confidence_interval_percent_shown_when_hover_on_node", -1), -1);
    EXPECT_EQ(ProgSettingNum_hv("Confidence_interval_percent_shown_when_hover_on_node", 2.5), 2.5);
    EXPECT_STREQ(ProgSettingStr_hv("Anything", "dflt", text), "dflt");
}

TEST_F(SettingsTest, BooleanTexts) {
    struct Case { const char* value; bool answer; };
    const Case cases[] = {
        {"no", false}, {"N", false}, {"false", false}, {"F", false}, {"0", false},
        {"yes", true}, {"", true}, {"00", true}, {"1", true}, {"maybe", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        AddProgramSetting("Show_memory_amounts_in_mebibytes", c.value, nullptr);
        EXPECT_EQ(GetBoolProgramSetting_hv("Show_memory_amounts_in_mebibytes"), c.answer);
        EXPECT_EQ(ProgSettingBool_hv("Show_memory_amounts_in_mebibytes", !c.answer), c.answer);
    }
    // Replacing keeps one entry.
    EXPECT_EQ(ProgramSettingsNew_hv->getNumItems(), 1);
}

TEST_F(SettingsTest, AddedSettingsAreCopiedAndTakePrecedence) {
    strin_hv value("42xyz");
    AddProgramSetting("Count", value, nullptr);
    value.clear();
    value.add("changed");
    strin_hv text;
    EXPECT_STREQ(GetProgramSetting_hv("Count", text), "42xyz");
    EXPECT_EQ(ProgSettingNum_hv("Count", -1), 42);
    EXPECT_STREQ(ProgSettingStr_hv("Count", "d", text), "42xyz");

    // An entry in the start-up table is found when no added one has the name.
    char* key = new char[6];
    std::strcpy(key, "Other");
    char* val = new char[3];
    std::strcpy(val, "12");
    ProgramSettings_hv->enter(key, val, REPLACE_DUP_HASH);
    EXPECT_EQ(ProgSettingNum_hv("Other", 0), 12);
    AddProgramSetting("Other", "13", nullptr);
    EXPECT_EQ(ProgSettingNum_hv("Other", 0), 13);

    // A UTF-16 value keeps its 16-bit terminator.
    const char wide[] = "\xFF\xFE" "a\0b\0\0";
    AddProgramSetting("Wide", wide, nullptr);
    const char* got = GetProgramSetting_hv("Wide", text);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::memcmp(got, wide, 8), 0);

    // Without the start-up table nothing is found.
    delete ProgramSettings_hv;
    ProgramSettings_hv = nullptr;
    EXPECT_EQ(GetProgramSetting_hv("Count", text), nullptr);
    EXPECT_EQ(ProgSettingNum_hv("Count", -1), -1);
}

TEST_F(SettingsTest, NumbersAndUnreadableNumbers) {
    AddProgramSetting("Percent", "12.5", nullptr);
    EXPECT_EQ(ProgSettingNum_hv("Percent", 1.0), 12.5);
    EXPECT_EQ(ProgSettingNum_hv("Percent", 1), 12);
    AddProgramSetting("Percent", "?", nullptr);          // undefined: the default
    EXPECT_EQ(ProgSettingNum_hv("Percent", 1.0), 1.0);
    AddProgramSetting("Percent", "1.5abc", nullptr);
    EXPECT_EQ(ProgSettingNum_hv("Percent", 7.0), 7.0);
    rept_hv* r = GetErrJustInstalled(env);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->mesg, "In Jovira Settings configuration file, for setting Percent, '1.5abc' is not a valid number");
}

}  // namespace
