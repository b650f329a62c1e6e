// Tests of learning runs: a learning fixture with a scratch directory for
// the case files that runs name by path, and a maker of case-file text.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include "learning/learncontrol.h"
#include "learning/learning_fixture.h"

class LearnRunTest : public LearningTest {
protected:
    std::string dir;   // with its final '/'

    void SetUp() override {
        LearningTest::SetUp();
        if (HasFatalFailure()) return;
        char tmpl[] = "/tmp/jovira_learnrun_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
        env->userInputMode = 0;
    }
    void TearDown() override {
        LearningTest::TearDown();
        const std::string cmd = "rm -rf '" + dir + "'";
        if (!dir.empty()) (void)!system(cmd.c_str());
    }
    // Writes a file into the scratch directory; its path.
    std::string File(const std::string& name, const std::string& text) {
        const std::string path = dir + name;
        WriteWholeFile(path, text);
        return path;
    }
    // The node's states as their names, comma separated.
    static std::vector<std::string> ParentNames(const Bnode_bn* nd) {
        std::vector<std::string> out;
        for (const Bnode_bn* p : nd->preds) out.push_back(p ? p->getName() : "<null>");
        return out;
    }
};
