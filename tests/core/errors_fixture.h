// A started library for the tests of errors, the frame and the error and
// environment functions.  Each test begins and ends with an empty error list,
// the default checking level and concurrency mode, and the console silent.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/errors.h"

class StartedLibraryTest : public ::testing::Test {
protected:
    Enviro_hv* env = nullptr;
    int savedInput = 0, savedConsole = 0, savedMessage = 0, savedGUI = 0;

    void SetUp() override {
        env = CurEnv_hv;
        if (!env || env->stage != ENV_READY) {
            env = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
            char mesg[MESG_LEN_hv];
            ASSERT_EQ(InitJovira2_bn(env, mesg), 0) << mesg;
        }
        ASSERT_EQ(env->stage, ENV_READY);
        savedInput = env->userInputMode;
        savedConsole = env->consoleOutputMode;
        savedMessage = env->messageOutputMode;
        savedGUI = env->HasGUI;
        ClearErrors_ihv(*env, 6, false);
        SetAPICheckLevel_hv(3);
        SetAPIConcurrencyMode_hv(2);
    }
    void TearDown() override {
        ClearErrors_ihv(*env, 6, false);
        env->userInputMode = savedInput;
        env->consoleOutputMode = savedConsole;
        env->messageOutputMode = savedMessage;
        env->HasGUI = savedGUI;
        SetAPICheckLevel_hv(3);
        SetAPIConcurrencyMode_hv(2);
        CurrentAPIFuncName = nullptr;
    }
    // Messages reach standard output; questions answer their default at once.
    void ScreenOn() {
        env->userInputMode = 1;
        env->consoleOutputMode = 1;
        env->messageOutputMode = 1;
        env->HasGUI = 1;
    }
    // The calling thread's pending reports, oldest first.
    int NumPending() const { return Errs_TLS ? Errs_TLS->subs.num() : 0; }
    rept_hv* Pending(int i) const { return Errs_TLS->subs[i]; }
    // The latest pending report of severity 5 or more, or null.
    rept_hv* LastError() const { return GetLatestError(5, env, nullptr, 0, 4, -1); }
    static std::string Mesg(const rept_hv* r) { return r && r->mesg ? r->mesg : ""; }
};
