// A started library and a scratch directory for the tests of names, streams,
// input channels, file names and file opening.  Each test begins and ends
// with an empty error list and the default checking level.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/errors.h"

class FilesTest : public ::testing::Test {
protected:
    Enviro_hv* env = nullptr;
    std::string dir;   // a fresh directory, with its final '/'

    void SetUp() override {
        env = CurEnv_hv;
        if (!env || env->stage != ENV_READY) {
            env = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
            char mesg[MESG_LEN_hv];
            ASSERT_EQ(InitJovira2_bn(env, mesg), 0) << mesg;
        }
        ClearErrors_ihv(*env, 6, false);
        SetAPICheckLevel_hv(3);
        char tmpl[] = "/tmp/jovira_files_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
    }
    void TearDown() override {
        ClearErrors_ihv(*env, 6, false);
        SetAPICheckLevel_hv(3);
        std::string cmd = "rm -rf '" + dir + "'";
        if (!dir.empty()) (void)!system(cmd.c_str());
    }

    // The number of the latest pending error (severity 5 or more), or 0.
    int LastErrorNumber() const {
        rept_hv* r = GetLatestError(5, env, nullptr, 0, 4, -1);
        return r ? r->number : 0;
    }
    std::string LastErrorMesg() const {
        rept_hv* r = GetLatestError(5, env, nullptr, 0, 4, -1);
        return r && r->mesg ? r->mesg : "";
    }
    // The number of the latest pending report of any severity above 0.
    int LastReportNumber() const {
        rept_hv* r = GetLatestError(1, env, nullptr, 0, 4, -1);
        return r ? r->number : 0;
    }
    std::string Path(const std::string& name) const { return dir + name; }
    void WriteFile(const std::string& path, const std::string& bytes) const {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    std::string ReadFile(const std::string& path) const {
        std::string out;
        FILE* f = fopen(path.c_str(), "rb");
        if (!f) return "<missing>";
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        fclose(f);
        return out;
    }
};
