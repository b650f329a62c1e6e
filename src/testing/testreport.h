// Test runs over a case file with a text report per test node.
#pragma once
#include "cases/casefile.h"
#include "testing/nettest.h"

struct FileSpec_hv;

// Whether a confusion matrix of more than 40 states is printed only after a
// yes to a question (default true).
extern bool Ask_before_printing_large_confusion_matrix_pref;
// The user field naming the state taken as positive in the binary scores.
extern const char* Target_State_Tag;

// What a learning run hands the test and reads back from it: the two
// case-reading policies in, the first test node's results out.
struct TestNetResults {
    AddCaseNewEN statePolicy = REPORT_NEW;
    AddCaseNewEN numberPolicy = QUERY_ADD_NEW;
    double errorRate = 0;
    double logLoss = 0;
    double realError = 0;
};

// Tests the net on the cases of `stream` for `nodes` (constants are removed
// from the list) and prints a report per node.  Fail_rept_hv when no tester
// could be made, NoReq_rept_hv with nothing to test or no file, else the
// run's report.  With `results`, its policies are used and the first test
// node's error rate and logarithmic loss written (undefined when no case was
// scored; the real-value error always undefined).
rept_hv* TestNet(BndList_bn& nodes, FileSpec_hv& stream, Bnet_bn& net, bool higherRes, TestNetResults* results);

class LearnWork;
// Settles the case file to test with (the work record's testing-file
// choice, or a question on the console) and runs TestNet over it; with a
// work record, its testing-file name, policies and results are written.
// Throws on failure: -3559 for a choice it does not know, the settings'
// errors when the learning or testing file can't be settled (also when no
// question may be put), Abort_rept_hv when the question is cancelled or the
// run halted.
void TestNetAsk(BndList_bn& nodes, Bnet_bn& net, LearnWork* work);
// Lets a learning run end with this test (learning/testhook.h).
void RegisterLearnTestHook_hv();
