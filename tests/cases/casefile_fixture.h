// A net for case-file tests: A (states yes, no), B (states lo, mid, hi with
// levels 1, 2, 5), C (continuous, thresholds 0, 10, 20) and D (two unnamed
// states), with helpers for in-memory streams named like files (the streams
// kept are deleted after each test) and the case-file settings restored
// after each test.
#pragma once
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cases/casefile.h"
#include "core/memory.h"
#include "foundation/numparse.h"
#include "jovira.h"
#include "support/net_fixture.h"
#include "textio/FileStr.h"
#include "textio/inchannel.h"
#include "textio/stream.h"

class CaseFileTest : public NetTest {
protected:
    Bnode_bn *A = nullptr, *B = nullptr, *C = nullptr, *D = nullptr;
    std::string dir;   // a fresh directory, with its final '/'
    std::vector<stream_hv*> streams;   // deleted after the test

    CaseFileTest() : NetTest("Cases") {}
    void SetUp() override {
        NetTest::SetUp();
        if (HasFatalFailure()) return;
        A = NewNode_bn("A", 2, net);
        SetNodeStateNames_bn(A, "yes,no");
        B = NewNode_bn("B", 3, net);
        SetNodeStateNames_bn(B, "lo,mid,hi");
        const double levels[3] = {1, 2, 5};
        SetNodeLevels_bn(B, 3, levels);
        C = NewNode_bn("C", 0, net);
        const double thresholds[3] = {0, 10, 20};
        SetNodeLevels_bn(C, 2, thresholds);
        D = NewNode_bn("D", 2, net);
        saved_ = Settings{CaseFileDelimitChar,        CaseFileMissingChar,
                          Put_case_file_header_pref,  Case_file_print_name_title_level_index_pref,
                          Case_file_put_likelihoods_pref, Case_file_read_likelihoods_pref};
        char tmpl[] = "/tmp/jovira_cases_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    void TearDown() override {
        for (stream_hv* s : streams) DeleteStream_hv(s);
        streams.clear();
        CaseFileDelimitChar = saved_.delim;
        CaseFileMissingChar = saved_.missing;
        Put_case_file_header_pref = saved_.header;
        Case_file_print_name_title_level_index_pref = saved_.pref;
        Case_file_put_likelihoods_pref = saved_.putLike;
        Case_file_read_likelihoods_pref = saved_.readLike;
        NetTest::TearDown();
        std::string cmd = "rm -rf '" + dir + "'";
        if (!dir.empty()) (void)!system(cmd.c_str());
    }

    // An in-memory stream named `name` (the name decides the separators and
    // shows in messages) holding `text`.
    std::unique_ptr<FileSpec_hv> Mem(const char* name, const std::string& text) {
        auto s = std::make_unique<FileSpec_hv>(MemoryStreamTag_hv{}, NewCopy(name), env, nullptr);
        char* block = (char*)xmalloc_hv((long long)text.size() + 2);
        std::memcpy(block, text.data(), text.size());
        block[text.size()] = block[text.size() + 1] = 0;
        s->setOwnedContents(block, (int64_t)text.size());
        return s;
    }
    // Keeps s to be deleted after the test.
    stream_hv* Keep(stream_hv* s) {
        streams.push_back(s);
        return s;
    }
    // A kept memory stream named `name`, holding `text` unless it is empty.
    stream_hv* MemStream(const char* name, const std::string& text) {
        stream_hv* s = Keep(NewMemoryStream_hv(name, env, nullptr));
        if (!text.empty()) SetStreamContents_hv(s, text.data(), (long long)text.size(), 1);
        return s;
    }
    static std::string Contents(stream_hv* s) {
        long long n = 0;
        const char* t = GetStreamContents_hv(s, &n);
        return std::string(t, (size_t)n);
    }
    // The number of the latest error, cleared with the rest of the reports.
    int TakeError(std::string* mesg = nullptr) {
        const int n = LastErrorNumber();
        if (mesg) *mesg = LastErrorMesg();
        ClearErrors_ihv(*env, XXX_ERR, false);
        return n;
    }
    std::string Path(const std::string& name) const { return dir + name; }
    void WriteFile(const std::string& path, const std::string& bytes) const { WriteWholeFile(path, bytes); }
    std::string ReadFile(const std::string& path) const { return ReadWholeFile(path); }
    static std::string Str(const strin_hv& s) { return std::string(s.start ? s.start : "", (size_t)s.num()); }
    // The number of the latest report of any severity, cleared with the rest.
    int TakeReport(std::string* mesg = nullptr) {
        rept_hv* r = LatestReport(FALSE_ALERT_ERR);
        const int n = r ? r->number : 0;
        if (mesg) *mesg = Mesg(r);
        ClearErrors_ihv(*env, XXX_ERR, false);
        return n;
    }

private:
    struct Settings {
        int delim, missing;
        bool header;
        int pref;
        bool putLike, readLike;
    } saved_{};
};

// A CaseFileTest with a node list of A, B and C, in that order.
class CaseListTest : public CaseFileTest {
protected:
    nodelist_bn* list = nullptr;

    void SetUp() override {
        CaseFileTest::SetUp();
        if (HasFatalFailure()) return;
        list = NewNodeList2_bn(0, net);
        for (Bnode_bn* nd : {A, B, C}) AddNodeToList_bn(nd, list, -10);
    }
    void TearDown() override {
        DeleteNodeList_bn(list);
        CaseFileTest::TearDown();
    }
};
