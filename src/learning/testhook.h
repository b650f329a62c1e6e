// The test of the learned net that ends a learning run is the testers' to
// run (testing/testreport.cpp), which set this hook at start-up; while it is
// null, no test is run.
#pragma once

class BndList_bn;
class LearnWork;
struct Bnet_bn;

// Settles the case file to test with and tests the nodes on it, writing the
// results into the work record (as TestNetAsk in testing/testreport.h).
extern void (*TestNetAskHook)(BndList_bn& nodes, Bnet_bn& net, LearnWork* work);
