// The table of the interface contract: every exported function of jovira.h
// with its parameters' kinds, its failure value, the fixture net it works on
// and what its valid call needs.  The driver (contract_driver.h) explains the
// letters and runs the checks; the exceptions stand in contract_exceptions.h.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include "contract_driver.h"

namespace contract {

// ---- Valid arguments the defaults do not give ------------------------------------

inline node_bn* Node(Fixture& fx, const char* name) { return fx.node(name); }
// The added '\0' makes the terminator part of the string's own length, so HostText gets it as
// data: "7" arrives as two characters, the digit and the NUL. The text t must not be NULL, since a
// std::string cannot be built from a null pointer.
inline const char* Text(Fixture& fx, const char* t) { return HostText(fx, std::string(t) + '\0'); }

// ArgumentChecking_hv takes the level first and the environment second, so the level goes into
// slot 0. The other environment calls that take a number mostly have it in slot 1, which is why
// the preps name the slot they fill.
inline void PrepCheckLevel(Fixture&, Arg* a) { a[0].i = REGULAR_CHECK; }
// Serves the two calls whose character code comes before the environment, SetMissingDataChar_hv
// and SetCaseFileDelimChar_hv. Both rows carry the failure value FQ and hand a[0].i on as an int.
inline void PrepMinus1At0(Fixture&, Arg* a) { a[0].i = -1; }
// The same value one slot further on, for UserAllowed_hv, where the environment is the first
// parameter and the number the second.
inline void PrepMinus1At1(Fixture&, Arg* a) { a[1].i = -1; }
// The row of LimitMemoryUsage_hv reads a[0].d, so the -1 has to be stored in the double member.
// Stored in .i it would not reach the function as -1. A prep must write the member of Arg that its
// row's lambda reads.
inline void PrepKeepLimit(Fixture&, Arg* a) { a[0].d = -1; }
// Shared by SetLanguage_hv, where slot 1 is a text, and by SetNodeProbs_bn and GetNodeProbs_bn,
// where it is the const int array. The pointer member serves both, because each lambda casts it to
// the type it needs.
inline void PrepNullAt1(Fixture&, Arg* a) { a[1].p = nullptr; }
inline void PrepNewError(Fixture&, Arg* a) {
    a[1].i = -1;
    a[2].i = WARNING_ERR;
}
// Used by GetLastError_hv and ClearErrors_hv, which both take the severity right after the
// environment. GetError_hv has the same kinds as GetLastError_hv but no prep, so its row runs with
// the default number.
inline void PrepSeverity(Fixture&, Arg* a) { a[1].i = WARNING_ERR; }
// The two texts belong together, the first naming what is controlled and the second the value it
// gets, so they have to be changed as a pair.
inline void PrepConcurrency(Fixture& fx, Arg* a) {
    // Text gives a const char* while the slot holds a plain void*, so the cast drops the const.
    // The row's lambda casts the pointer back to const char* before the call, and the other text
    // slots below work the same way.
    a[1].p = (void*)Text(fx, "ExternalThreads");
    a[2].p = (void*)Text(fx, "NormalBlocking");
}
// The seed of NewRandomGenerator_hv is a text and not a number, hence the digit in quotes.
inline void PrepSeed(Fixture& fx, Arg* a) { a[0].p = (void*)Text(fx, "7"); }
// An object made for a call that takes it over (a Delete function, a
// generator given as private); deleted afterwards when a bad value took its
// place.
template <class T>
void Fresh(Fixture& fx, Arg& a, T* object, void (*del)(T*)) {
    // The slot and the list of fx.freshes hold the same pointer. That shared address is what ties
    // the argument of the call to the object that may still need deleting afterwards.
    a.p = object;
    // The deleter is wrapped in a lambda over void* so that one list can hold objects of many
    // types. The cast back to T* is sound because the pointer was a T* when it was stored, and del
    // is captured by value, so it stays usable after this function returns.
    fx.freshes.push_back({object, [del](void* p) { del((T*)p); }});
}
// DeleteRandomGen_hv destroys its argument, so it gets a generator of its own and whatever
// generator the fixture shares between calls stays alive.
inline void PrepFreshRand(Fixture& fx, Arg* a) { Fresh(fx, a[0], NewRandomGenerator_hv("3", fx.env, nullptr), DeleteRandomGen_hv); }
// For SetNetRandomGen_bn and SetLearnerRandomGen_bn, which take the generator in slot 1. Their
// rows pass a fixed 1 as third argument, which is not in the kinds string, and with it the net or
// learner takes the generator over. A generator shared with other calls would then have two
// owners.
inline void PrepOwnRand(Fixture& fx, Arg* a) { Fresh(fx, a[1], NewRandomGenerator_hv("3", fx.env, nullptr), DeleteRandomGen_hv); }
// The stream is made without contents, as deleting it is all that the row of DeleteStream_hv does
// with it.
inline void PrepFreshStream(Fixture& fx, Arg* a) { Fresh(fx, a[0], NewMemoryStream_hv("fresh", fx.env, nullptr), DeleteStream_hv); }
// A list of length 0 over the belief net is enough for DeleteNodeList_bn. The fixture's own lists
// are left alone, since other preps put fx.list and fx.list2 into calls.
inline void PrepFreshList(Fixture& fx, Arg* a) { Fresh(fx, a[0], NewNodeList2_bn(0, fx.belief), DeleteNodeList_bn); }
// DeleteNet_bn gets an empty net made in the fixture's environment. Deleting fx.belief instead
// would take away the nodes that the fixture's lists and the other preps refer to.
inline void PrepFreshNet(Fixture& fx, Arg* a) { Fresh(fx, a[0], NewNet_bn("Fresh", fx.env), DeleteNet_bn); }
// The setting is built over fx.list and is the thing deleted. The list itself is not handed to
// Fresh and stays with the fixture.
inline void PrepFreshSetting(Fixture& fx, Arg* a) { Fresh(fx, a[0], NewSetting_bn(fx.list, false), DeleteSetting_bn); }
// An empty caseset for DeleteCaseset_cs. PrepKeptCaseset makes the same object for a call that
// does not take it over, and so registers it elsewhere.
inline void PrepFreshCaseset(Fixture& fx, Arg* a) { Fresh(fx, a[0], NewCaseset_cs("Fresh", fx.env), DeleteCaseset_cs); }
// AddFileToCaseset_cs changes its caseset but does not delete it. A new one is made for the call,
// so that the file does not land in a caseset used elsewhere.
inline void PrepKeptCaseset(Fixture& fx, Arg* a) {
    caseset_cs* c = NewCaseset_cs("Fresh", fx.env);
    a[0].p = c;
    // The caseset goes into fx.casesets and not into fx.freshes, because the call leaves it alive
    // and the fixture still has to release it whether the call succeeds or is refused.
    fx.casesets.push_back(c);
}
// A learner of method 1 with no options, made to be deleted. PrepLearnerMethod, which serves the
// row that creates a learner, asks for method 3 instead.
inline void PrepFreshLearner(Fixture& fx, Arg* a) { Fresh(fx, a[0], NewLearner_bn(1, nullptr, fx.env), DeleteLearner_bn); }
// The tester is made with the same last two arguments as in PrepTests, a NULL list of unobserved
// nodes and -1, but over the ready list fx.list2. It has scored no cases, which deleting it does
// not need.
inline void PrepFreshTester(Fixture& fx, Arg* a) { Fresh(fx, a[0], NewNetTester_bn(fx.list2, nullptr, -1), DeleteNetTester_bn); }
inline void PrepFreshSensv(Fixture& fx, Arg* a) {
    // The query node is Q and the third argument 0x2, the same pair that PrepSensvWhat gives to
    // the creating call. If one of the two places changes, the other should be checked with it.
    Fresh(fx, a[0], NewSensvToFinding_bn(Node(fx, "Q"), fx.list2, 0x2), DeleteSensvToFinding_bn);
}
// The kinds string of SetStreamContents_hv has three letters, "Snf", so slot 3 lies outside it and
// has to be filled here. The row reads the length from slot 1, the flag from slot 2 and the buffer
// from slot 3, although the function itself takes the buffer before the length. A breach reported
// for param 1 is therefore about the length.
inline void PrepStreamBuffer(Fixture& fx, Arg* a) { a[3].p = fx.buffer.data(); }
// AddNetListener_bn and AddNodeListener_bn both take the filter as their fourth parameter, after
// the callback and its object, so one prep does for the two.
inline void PrepFilter3(Fixture&, Arg* a) { a[3].i = -1; }
inline void PrepUserField(Fixture& fx, Arg* a) {
    // The data pointer and the length in the next slot describe one block. The function is told to
    // take 3 from fx.buffer, so the buffer must hold at least that much. The field name in slot 1
    // stays at its default.
    a[2].p = fx.buffer.data();
    a[3].i = 3;
}
// The result goes into fx.out, a list kept for output, so the call does not overwrite fx.list,
// which other preps use as input. The relation is spelled in the plural, as the answer is a list
// of nodes.
inline void PrepRelated(Fixture& fx, Arg* a) {
    a[0].p = fx.out;
    a[1].p = (void*)Text(fx, "parents");
    a[2].p = Node(fx, "C");
}
inline void PrepRelatedMult(Fixture& fx, Arg* a) {
    // Here the call both fills a list and reads one, so slots 0 and 2 must be different lists.
    // With fx.list in both, the nodes asked about could be lost while the answer is written.
    a[0].p = fx.out;
    a[1].p = (void*)Text(fx, "children");
    a[2].p = fx.list;
}
// IsNodeRelated_bn asks about one pair, so the relation is the singular "parent", where
// GetRelatedNodes_bn is given "parents". A and C are the pair that PrepReverse takes as the ends
// of a link.
inline void PrepIsRelated(Fixture& fx, Arg* a) {
    a[0].p = Node(fx, "A");
    a[1].p = (void*)Text(fx, "parent");
    a[2].p = Node(fx, "C");
}
// Serves SetNodeFuncState_bn, GetNodeFuncState_bn, GetNodeInputName_bn and SetNodeInputName_bn.
// The last two take the index of an input, so the node must have a link coming in. A node without
// parents would make the valid call fail.
inline void PrepChildC(Fixture& fx, Arg* a) { a[0].p = Node(fx, "C"); }
// DeleteLink_bn and GetInputNamed_bn take the node as their second parameter, after the index or
// name of the input, so the same node C goes into slot 1.
inline void PrepChildAt1(Fixture& fx, Arg* a) { a[1].p = Node(fx, "C"); }
// Used by the two FuncReal rows, which work on the DECISION net. The node is looked up by name, so
// this prep and the net named in the row have to agree.
inline void PrepUtility(Fixture& fx, Arg* a) { a[0].p = Node(fx, "Satisfaction"); }
// Slots 2 and 3 are an array and its length. As the array is NULL, the length must be 0. Any other
// number would claim entries that are not there. Slots 4 and 5, the probabilities and their count,
// keep their defaults.
inline void PrepSetTable(Fixture& fx, Arg* a) {
    a[1].p = (void*)Text(fx, "cpt");
    a[2].p = nullptr;
    a[3].i = 0;
}
// The reading call has no length after the array, so there is no slot 3 to set, unlike in
// PrepSetTable.
inline void PrepGetTable(Fixture& fx, Arg* a) {
    a[1].p = (void*)Text(fx, "cpt");
    a[2].p = nullptr;
}
// The order is given over the belief net because the row names BELIEF and slot 0 therefore holds
// that net. Nodes of another net would make this a bad call instead of the valid one.
inline void PrepElimOrder(Fixture& fx, Arg* a) { a[1].p = fx.listOf(fx.belief, {"A", "B", "C", "D"}); }
// The template mixes plain text with one field in double brackets, so a valid call goes through
// both the copying of text and the filling in of a field.
inline void PrepReport(Fixture& fx, Arg* a) { a[2].p = (void*)Text(fx, "Net [[Net.Name]]"); }
// ReadNet_bn needs a stream that already holds a net, so a new memory stream is filled with
// CompiledNetText. The row deletes the net it reads, while the stream stays with the fixture.
inline void PrepNetStream(Fixture& fx, Arg* a) {
    stream_hv* s = NewMemoryStream_hv("read.dne", fx.env, nullptr);
    // The length comes from strlen, so CompiledNetText must end in a NUL and contain none before
    // its end. The terminator itself is not counted into the contents.
    SetStreamContents_hv(s, CompiledNetText, (long long)std::strlen(CompiledNetText), 1);
    // The stream is registered with the fixture because neither reading from it nor a refused call
    // deletes it.
    fx.streams.push_back(s);
    a[0].p = s;
}
// A new, empty stream is made for the net to be written to, so the output does not replace the
// contents of a stream that another call reads from.
inline void PrepOutStream(Fixture& fx, Arg* a) {
    stream_hv* s = NewMemoryStream_hv("out.dne", fx.env, nullptr);
    fx.streams.push_back(s);
    a[1].p = s;
}
// Differs from PrepOutStream in the stream's name alone, which ends in .cas because
// WriteCaseset_cs and WriteNetFindings_bn write cases and not a net.
inline void PrepOutStreamAt1(Fixture& fx, Arg* a) {
    stream_hv* s = NewMemoryStream_hv("out.cas", fx.env, nullptr);
    fx.streams.push_back(s);
    a[1].p = s;
}
// For the calls that deal in intervals or real values: GetNodeIntervals_bn, SetNodeIntervals_bn,
// EnterNodeValue_bn and EnterActionValue_bn. D is the continuous node of the belief net. On a node
// with named states alone, such values would have no place.
inline void PrepNodeD(Fixture& fx, Arg* a) { a[0].p = Node(fx, "D"); }
// GetStateNamed_bn takes the name before the node. The two must match, a1 being a state of A, for
// otherwise the search would find nothing and the valid call would look like a failure.
inline void PrepStateName(Fixture& fx, Arg* a) {
    a[0].p = (void*)Text(fx, "a1");
    a[1].p = Node(fx, "A");
}
// SetNodeStateNames_bn takes all the names in one text, separated by commas. "u, v" therefore
// gives two names, which has to suit the number of states of the node in slot 0.
inline void PrepStateNames(Fixture& fx, Arg* a) { a[1].p = (void*)Text(fx, "u, v"); }
// The case text in PrepTestedReal shows A with the states a0 and a1, so a2 is a name not yet
// taken. Slot 3 asks for 1 new state, in step with the single name, and slot 1, the place to
// insert it, keeps its default.
inline void PrepAddStates(Fixture& fx, Arg* a) {
    a[2].p = (void*)Text(fx, "a2");
    a[3].i = 1;
    // Slot 4 is read as a double, so the -1 goes into .d, whereas the count in the slot before it
    // goes into .i.
    a[4].d = -1;
}
// An order must name each state exactly once. The array 1, 0 swaps the two states of a two-state
// node, where 0, 1 would change nothing. ReorderNodeStates_bn gets no length, so the entries
// written here have to cover all the states of the node.
inline void PrepOrder(Fixture& fx, Arg* a) {
    fx.ints[0] = 1;
    fx.ints[1] = 0;
    a[1].p = fx.ints.data();
}
// The link to change is named by its index in slot 0 and its child C in slot 1. NULL in slot 2
// stands in the place of the new parent, which the kinds string allows with "N?".
inline void PrepSwitch(Fixture& fx, Arg* a) {
    a[1].p = Node(fx, "C");
    a[2].p = nullptr;
}
// The node must have an input for the delay to apply to, hence C. The delay itself is a text, "1",
// and not a number, while slots 1 and 2 keep their default integers.
inline void PrepDelay(Fixture& fx, Arg* a) {
    a[0].p = Node(fx, "C");
    a[3].p = (void*)Text(fx, "1");
}
// For SetNodePersistence_bn, whose row returns a text. SetNodePersistance_bn, spelled with an a,
// returns nothing and has its own prep, PrepPersistText, so the two rows must not be merged.
inline void PrepPersist(Fixture& fx, Arg* a) { a[2].p = (void*)Text(fx, "~query_only~"); }
// Asks for a kind by its named constant, so that the valid call does not rest on whatever integer
// the default for slot 1 happens to be.
inline void PrepKind(Fixture&, Arg* a) { a[1].i = DECISION_NODE; }
// The equation's left side must name the node in slot 0, and its argument X a parent of that node.
// Y and the text therefore have to change together. The row takes the EQUATION net, where both are
// found.
inline void PrepEquation(Fixture& fx, Arg* a) {
    a[0].p = Node(fx, "Y");
    a[1].p = (void*)Text(fx, "Y (X) = X * 2");
}
// Shared by EquationToTable_bn and EquationToTable2_bn, which agree in their first four
// parameters. The second has a generator in slot 4 as well, which this prep leaves at its default.
inline void PrepEqnTable(Fixture& fx, Arg* a) {
    a[0].p = Node(fx, "Y");
    a[1].i = 10;
}
inline void PrepLabel(Fixture& fx, Arg* a) {
    a[1].p = fx.label.data();
    // The function may write up to this many characters, so fx.label must have room for 64 of
    // them. The row treats the buffer as unsigned short, so the room is counted in 16-bit units
    // and comes to 128 bytes.
    a[2].i = 64;
}
// The same buffer and limit as in PrepLabel, moved on by one slot, because
// GetNodeStateFullTitle_bn has the state index in slot 1.
inline void PrepStateLabel(Fixture& fx, Arg* a) {
    a[2].p = fx.label.data();
    a[3].i = 64;
}
// The two numbers are the ends of an interval, so the first has to be the smaller: 0.2 to 0.8.
// Equal or exchanged ends would no longer describe a proper range.
inline void PrepInterval(Fixture& fx, Arg* a) {
    a[0].p = Node(fx, "D");
    a[1].d = 0.2;
    a[2].d = 0.8;
}
// Here the numbers are not two ends but a centre of 1 and a spread of 0.5. The second may be
// smaller than the first but has to be above zero. The values of PrepInterval and of this prep are
// therefore not interchangeable by meaning.
inline void PrepGaussian(Fixture& fx, Arg* a) {
    a[0].p = Node(fx, "D");
    a[1].d = 1;
    a[2].d = 0.5;
}
inline void PrepUvf(Fixture& fx, Arg* a) { a[1].p = (void*)Text(fx, "a1"); }
// Expected utilities exist for a decision, so the two GetNodeExpectedUtils rows take this node
// together with the DECISION net.
inline void PrepUmbrella(Fixture& fx, Arg* a) { a[0].p = Node(fx, "Umbrella"); }
// An undo needs something to undo. Changing the title first puts an operation on the belief net,
// and without it UndoNetLastOper_bn could answer -1, its failure value, even on the valid call.
inline void PrepUndoable(Fixture& fx, Arg*) { SetNetTitle_bn(fx.belief, "Undoable"); }
// A redo needs an operation that has been undone. The order matters: first the title is changed,
// then that change is undone, which leaves one operation for RedoNetOper_bn to bring back.
inline void PrepRedoable(Fixture& fx, Arg*) {
    SetNetTitle_bn(fx.belief, "Undoable");
    UndoNetLastOper_bn(fx.belief, -1);
}
// Slot 1 is a count and read as an int, slot 2 is read as a double. The count of 10 leaves the net
// able to undo, and the -1 goes into .d for the same reason as in PrepKeepLimit.
inline void PrepUndos(Fixture&, Arg* a) {
    a[1].i = 10;
    a[2].d = -1;
}
// Slots 1 and 2 are a setting and its value. The kinds string "Ttt?L?" lets the value be NULL, and
// "on" is given without one.
inline void PrepCaching(Fixture& fx, Arg* a) {
    a[1].p = (void*)Text(fx, "on");
    a[2].p = nullptr;
}
// "Set" is the nodeset name in this prep and in PrepSetNameAt1, PrepNodesetList and PrepColor. A
// change of the name has to be made in all four, and in whatever puts nodes into that set.
inline void PrepSetName(Fixture& fx, Arg* a) { a[1].p = (void*)Text(fx, "Set"); }
// Slot 1 of ReorderNodesets_bn holds a list of nodeset names in one text. A single name is the
// shortest such list.
inline void PrepSetNameAt1(Fixture& fx, Arg* a) { a[1].p = (void*)Text(fx, "Set"); }
// As in PrepRelated, the call fills the list in slot 0, so it gets the output list fx.out. The net
// in slot 2 comes from the defaults.
inline void PrepNodesetList(Fixture& fx, Arg* a) {
    a[0].p = fx.out;
    a[1].p = (void*)Text(fx, "Set");
}
// SetNodesetColor_bn has the set's name first and its net third, so the name goes into slot 0. The
// row uses -1 as failure value too, but that is the answer and not this argument.
inline void PrepColor(Fixture& fx, Arg* a) {
    a[0].p = (void*)Text(fx, "Set");
    a[1].i = -1;
}
// The nodes are copied into a new, empty net, where their names cannot clash with names already
// there, as they could if the source net were also the target.
inline void PrepCopyNodes(Fixture& fx, Arg* a) {
    net_bn* n = NewNet_bn("Target", fx.env);
    // CopyNodes_bn does not take the net over, so the fixture keeps it. It has to outlive the
    // call: the row deletes the returned list of copies while the net that holds them still
    // exists.
    fx.extra.push_back(n);
    a[1].p = n;
}
// ReadNetFindings_bn takes the position through a pointer, reading where to start and writing
// where it got to. The starting value must therefore lie in memory before the call.
inline void PrepCasePosn(Fixture& fx, Arg* a) {
    long long first = CASE_POSN_FIRST;
    // The value is copied as bytes because scratch is plain storage, and it must be a full long
    // long, as the row casts slot 0 to long long*. Writing an int here would leave the upper bytes
    // with whatever was there before.
    std::memcpy(fx.scratch[0], &first, sizeof first);
    a[2].p = fx.listOf(fx.belief, {"A", "B", "C"});
}
// ReadNetFindings2_bn has one more int in slot 2, so the node list moves from slot 2 to slot 3.
// The position is still passed by pointer, through scratch[0].
inline void PrepCasePosn2(Fixture& fx, Arg* a) {
    long long first = CASE_POSN_FIRST;
    std::memcpy(fx.scratch[0], &first, sizeof first);
    a[3].p = fx.listOf(fx.belief, {"A", "B", "C"});
}
// ReadNetFindings3_bn takes the position itself and gives the new one back as its result. Slot 0
// is therefore set as an integer and scratch is not used.
inline void PrepCasePosnByValue(Fixture& fx, Arg* a) {
    a[0].i = CASE_POSN_FIRST;
    a[3].p = fx.listOf(fx.belief, {"A", "B", "C"});
}
// The row reads slot 2 as a double, so the 100 is written to .d. The method in slot 1 and the
// generator in slot 3 keep their defaults.
inline void PrepRandomCase(Fixture&, Arg* a) { a[2].d = 100; }
inline void PrepDegree(Fixture& fx, Arg* a) {
    // The degree stands in different slots: 1 in FadeCPTable_bn, 2 in ReviseCPTsByFindings_bn, 3
    // in LearnCPTs_bn. The loop finds it by its value instead, and turns a 0.5 into 1. The
    // comparison is exact, which is sound for 0.5, as a double holds it without rounding. The
    // array must have four slots even where the function has two parameters.
    for (int i = 0; i < 4; ++i)
        if (a[i].d == 0.5) a[i].d = 1;
    (void)fx;
}
// The method is the first parameter of NewLearner_bn, before the options and the environment. The
// row deletes the learner again, so nothing has to be registered here.
inline void PrepLearnerMethod(Fixture&, Arg* a) { a[0].i = 3; }
// The node to test is Q of the compiled net, in step with COMPILED in the row. The NULL in slot 1
// means no list of unobserved nodes. The exception for NewNetTester_bn rests on this NULL, so
// giving a list here would call for a new look at that entry.
inline void PrepTests(Fixture& fx, Arg* a) {
    a[0].p = fx.listOf(fx.compiled, {"Q"});
    a[1].p = nullptr;
    a[2].i = -1;
}
// Declared ahead because PrepBinaryScore just below calls it, while its body has to wait until
// CasesOf is defined.
inline void PrepTested(Fixture& fx, Arg*);
inline void PrepBinaryScore(Fixture& fx, Arg* a) {
    // The tester must have scored cases before a score can be read from it. PrepTested works on
    // fx.tester and leaves the argument slots alone, so the assignments below are not disturbed by
    // it.
    PrepTested(fx, a);
    a[1].p = (void*)Text(fx, "area_under_ROC");
    // The node is in slot 2 here, not in slot 1 as with the other test results, because the name
    // of the score comes between tester and node.
    a[2].p = Node(fx, "Q");
    a[6].d = 0.1;
}
// The style is the third parameter, after the node and the view, so the text goes into slot 2.
inline void PrepStyle(Fixture& fx, Arg* a) { a[2].p = (void*)Text(fx, "Meter"); }
// Both ends are set because ReverseLink_bn needs a link that exists. Two nodes without a link
// between them would give it nothing to reverse.
inline void PrepReverse(Fixture& fx, Arg* a) {
    a[0].p = Node(fx, "A");
    a[1].p = Node(fx, "C");
}
// MostProbableConfig2_bn reads the length of the state array through the pointer in slot 2. The 2
// has to stand in that memory before the call, or the function would go by leftover bytes.
inline void PrepConfigLength(Fixture& fx, Arg*) {
    int n = 2;
    // scratch[2] serves slot 2, just as scratch[0] serves slot 0 in PrepCasePosn. If a parameter
    // is added before this one, both indexes have to move.
    std::memcpy(fx.scratch[2], &n, sizeof n);
}
// The list of nodes that may vary, in slot 1, is left at its default. The query node must belong
// to the same net, which is why Q goes with the row's COMPILED.
inline void PrepSensvWhat(Fixture& fx, Arg* a) {
    a[0].p = Node(fx, "Q");
    a[2].i = 0x2;
}
// The kinds string of NewJoviraEnviron_hv allows an environment in slot 1. The valid call gives
// none, so that the new environment does not depend on the fixture's.
inline void PrepNoEnv(Fixture&, Arg* a) { a[1].p = nullptr; }
// The address of the host's variable that holds the environment.
inline void PrepEnvAddress(Fixture& fx, Arg*) { std::memcpy(fx.scratch[0], &fx.env, sizeof fx.env); }
inline void PrepErrorNumber(Fixture&, Arg* a) {
    // A number above zero is chosen for the new report, and its severity in slot 2 is that of a
    // warning. The message in slot 3 keeps the default text.
    a[1].i = 7;
    a[2].i = WARNING_ERR;
}
// A stream whose name asks for the binary form, the only one a password protects.
inline void PrepBinaryStream(Fixture& fx, Arg* a) {
    // The ending .jova is what selects the form here. The text streams above end in .dne or .cas
    // and would not serve SetStreamPassword_hv or SetStreamEncryption_hv.
    stream_hv* s = NewMemoryStream_hv("secret.jova", fx.env, nullptr);
    // Neither of the two calls takes the stream over, so the fixture has to keep and release it.
    fx.streams.push_back(s);
    a[0].p = s;
}
// Learning and fading revise tables that carry their experience.
inline void PrepExperience(Fixture& fx, Arg* a) {
    // A and B each get an experience of 10, with NULL for the parent states. This has to happen
    // before the call, since fading or learning starts from the experience found in the table.
    for (const char* name : {"A", "B"}) SetNodeExperience_bn(Node(fx, name), nullptr, 10);
    // The same rows also need the degree raised from 0.5 to 1, so PrepDegree is run on the
    // argument slots afterwards. The two steps do not touch the same data.
    PrepDegree(fx, a);
}
inline void PrepCompiledD(Fixture& fx, Arg* a) {
    // The belief net is used uncompiled by other rows, such as that of CompileNet_bn. The value of
    // D is worked out from beliefs, which need a compiled net, so it is compiled here and not by
    // naming COMPILED, whose net is a different one.
    CompileNet_bn(fx.belief);
    a[0].p = Node(fx, "D");
}
inline void PrepValueEntered(Fixture& fx, Arg* a) {
    // GetNodeValueEntered_bn reports a real value entered before. Without this step it would have
    // none to report, and the valid call could not be told from a failed one. The value 1.5 lies
    // in the range that the cases in PrepTestedReal use for D.
    EnterNodeValue_bn(Node(fx, "D"), 1.5);
    a[0].p = Node(fx, "D");
}
inline void PrepUvfCount(Fixture& fx, Arg* a) {
    // The count is read (it must not be negative) and then written with the
    // characters read; its high byte tells a write apart from no write.
    const int count = 0x25A5A5A5;
    // The top byte 0x25 has its highest bit clear, so the 32-bit int is positive. With 0xA5 there
    // as well, as in the three lower bytes, the number would be negative and the valid call would
    // be refused. The copy goes to scratch[2] because the count is parameter 2.
    std::memcpy(fx.scratch[2], &count, sizeof count);
    // The text names a state, a1 of node A, so the node in slot 0 has to be one that has this
    // state.
    a[1].p = (void*)Text(fx, "a1");
}
// A caseset over the compiled net's nodes, so that a tester scores cases.
inline caseset_cs* CasesOf(Fixture& fx, const char* name, const char* text) {
    // The stream is made afresh for each call, so two sets of cases in one fixture do not share
    // contents. The name passed in ends in .cas at both callers.
    stream_hv* s = NewMemoryStream_hv(name, fx.env, nullptr);
    // The contents are set before the stream is handed to the caseset below, so that the cases are
    // there whenever they are read. The text must be NUL-terminated, as strlen measures it.
    SetStreamContents_hv(s, text, (long long)std::strlen(text), 1);
    fx.streams.push_back(s);
    caseset_cs* c = NewCaseset_cs("Scored", fx.env);
    // The cases are added with a weight of 1, so each line of the text counts as one case, and
    // with no options.
    AddFileToCaseset_cs(c, s, 1, nullptr);
    // The caller gets the pointer back but does not own it. Both the stream and the caseset stay
    // registered with the fixture, so a prep may use the result without deleting it.
    fx.casesets.push_back(c);
    return c;
}
inline void PrepTested(Fixture& fx, Arg*) {
    // The three cases hold q0 twice and q1 once, so both states of Q occur. The area under a ROC
    // curve, which PrepBinaryScore asks for, is defined only when there are cases with the state
    // and cases without it. The names in the first line must be those of the nodes.
    TestWithCaseset_bn(fx.tester, CasesOf(fx, "pq.cas", "IDnum P Q\n1 p0 q0\n2 p1 q1\n3 p1 q0\n"));
}
// A tester of the continuous node D, which scores real values.
inline void PrepTestedReal(Fixture& fx, Arg* a) {
    // The tester works on the belief net, although the rows that use this prep name COMPILED. The
    // net has to be compiled before beliefs can be compared with the cases.
    CompileNet_bn(fx.belief);
    tester_bn* t = NewNetTester_bn(fx.listOf(fx.belief, {"D"}), nullptr, -1);
    // The tester goes into fx.kept with its own deleter, because the calls that read results from
    // it do not delete it. Fresh would be wrong here, as it is meant for objects that the call
    // takes over.
    fx.kept.push_back({t, [](void* p) { DeleteNetTester_bn((tester_bn*)p); }});
    // The D column holds real numbers, not state names, so that an error in real units can be
    // worked out. The values 0.5, 1.5 and 0.2 differ from each other, which keeps the relative
    // error from being measured against cases that are all alike.
    TestWithCaseset_bn(t, CasesOf(fx, "ad.cas", "IDnum A D\n1 a0 0.5\n2 a1 1.5\n3 a1 0.2\n"));
    a[0].p = t;
    // Tester and node must belong together. The default arguments are made for the row's compiled
    // net, so both slots are replaced, not just the first.
    a[1].p = Node(fx, "D");
}
// GetVarianceOfReal_bn needs a query node with real values, so the object is built for D of the
// belief net, which is compiled first. As in PrepTestedReal, this replaces the net the row names.
inline void PrepRealSensv(Fixture& fx, Arg* a) {
    CompileNet_bn(fx.belief);
    // The third argument joins two bits, 0x4 and 0x100, to 0x104. It differs from the 0x2 used for
    // Q, so an object made by the other preps would not do in its place.
    sensv_bn* v = NewSensvToFinding_bn(Node(fx, "D"), fx.listOf(fx.belief, {"A", "B", "C", "D"}), 0x4 | 0x100);
    fx.kept.push_back({v, [](void* p) { DeleteSensvToFinding_bn((sensv_bn*)p); }});
    a[0].p = v;
    // A is one of the four nodes in the list above. The node asked about has to be among those the
    // object was made for.
    a[1].p = Node(fx, "A");
}
// The setting must be over every node of the net.
inline void PrepWholeSetting(Fixture& fx, Arg* a) {
    // The list is taken from the net itself, so the setting keeps covering the whole net if nodes
    // are added to the fixture's compiled net later. A list written out by names would have to be
    // kept in step by hand.
    setting_bn* g = NewSetting_bn(GetNetNodes2_bn(fx.compiled, nullptr), false);
    // The call fills in the setting but leaves it alive, so it is kept with its deleter for the
    // fixture to release.
    fx.kept.push_back({g, [](void* p) { DeleteSetting_bn((setting_bn*)p); }});
    a[1].p = g;
}
// A plain number as text, for SetNodePersistance_bn. The function with the other spelling gets
// "~query_only~" from PrepPersist.
inline void PrepPersistText(Fixture& fx, Arg* a) { a[2].p = (void*)Text(fx, "1"); }

// ---- The table ---------------------------------------------------------------------

inline const std::vector<Entry>& Table() {
    // A row gives name, kinds, call, failure value, net, prep and flags. The letters of the kinds
    // count the slots and a "?" does not: "NI?F?" is a[0], a[1] and a[2]. Rows for functions that
    // return nothing give back Ret{} with FV. A row such as that of NewNet_bn keeps the pointer
    // with Of and then deletes the object, so the pointer in the result may be compared with NULL
    // but not followed. When adding a row, check that each lambda reads the Arg member its kind
    // fills.
    static const std::vector<Entry> table = {
        {"NewJoviraEnviron_hv", "t?E?o?", [](Arg* a) { return Of((const void*)NewJoviraEnviron_hv((const char*)a[0].p, (environ_hv*)a[1].p, (const char*)a[2].p)); }, FN, BELIEF, PrepNoEnv, 0},
        {"InitJovira2_bn", "EB?", [](Arg* a) { return Of((int)InitJovira2_bn((environ_hv*)a[0].p, (char*)a[1].p)); }, FI(-1)},
        {"InitJovira_bn", "qB?", [](Arg* a) { return Of((int)InitJovira_bn((environ_hv**)a[0].p, (char*)a[1].p)); }, FI(-1), BELIEF, PrepEnvAddress, 0},
        {"CloseJovira_bn", "EB?", [](Arg* a) { return Of((int)CloseJovira_bn((environ_hv*)a[0].p, (char*)a[1].p)); }, FV, BELIEF, nullptr, F_RESTARTS},
        {"GetJoviraVersion_bn", "E?q?", [](Arg* a) { return Of((int)GetJoviraVersion_bn((environ_hv*)a[0].p, (const char**)a[1].p)); }, FV},
        {"getchar_debug__fc", "", [](Arg*) { return Of((int)getchar_debug__fc()); }, FV, BELIEF, nullptr, F_STDIN},
        {"ArgumentChecking_hv", "iE?", [](Arg* a) { return Of((int)ArgumentChecking_hv((int)a[0].i, (environ_hv*)a[1].p)); }, FI(-1), BELIEF, PrepCheckLevel, 0},
        {"UserAllowed_hv", "E?i", [](Arg* a) { return Of((int)UserAllowed_hv((environ_hv*)a[0].p, (int)a[1].i)); }, FI(-1), BELIEF, PrepMinus1At1, 0},
        {"LimitMemoryUsage_hv", "dE?", [](Arg* a) { return Of(LimitMemoryUsage_hv(a[0].d, (environ_hv*)a[1].p)); }, FD(-1), BELIEF, PrepKeepLimit, 0},
        {"SetLanguage_hv", "E?t?", [](Arg* a) { return Of((const void*)SetLanguage_hv((environ_hv*)a[0].p, (const char*)a[1].p)); }, FS, BELIEF, PrepNullAt1, 0},
        {"GetEnvironUserData_hv", "E?i", [](Arg* a) { return Of((const void*)GetEnvironUserData_hv((environ_hv*)a[0].p, (int)a[1].i)); }, FNa},
        {"SetEnvironUserData_hv", "E?ia?", [](Arg* a) { SetEnvironUserData_hv((environ_hv*)a[0].p, (int)a[1].i, (void*)a[2].p); return Ret{}; }, FV},
        {"PrintToMessagesWindow_hv", "E?to?", [](Arg* a) { PrintToMessagesWindow_hv((environ_hv*)a[0].p, (const char*)a[1].p, (const char*)a[2].p); return Ret{}; }, FV},
        {"SetAppWindowPosition_hv", "E?iiiio?", [](Arg* a) { SetAppWindowPosition_hv((environ_hv*)a[0].p, (int)a[1].i, (int)a[2].i, (int)a[3].i, (int)a[4].i, (const char*)a[5].p); return Ret{}; }, FV},
        {"GetAppWindowPosition_hv", "E?q?q?q?q?", [](Arg* a) { return Of((const void*)GetAppWindowPosition_hv((environ_hv*)a[0].p, (int*)a[1].p, (int*)a[2].p, (int*)a[3].p, (int*)a[4].p)); }, FS},
        {"SupportQad_hv", "t?o?o?ia?iT?L?", [](Arg* a) { return Of((const void*)SupportQad_hv((const char*)a[0].p, (const char*)a[1].p, (const char*)a[2].p, (int)a[3].i, (void*)a[4].p, (int)a[5].i, (net_bn*)a[6].p, (nodelist_bn*)a[7].p)); }, FS, BELIEF, nullptr, F_NO_VALID_CHECK},
        {"ExecuteScript_hv", "E?tt", [](Arg* a) { return Of((const void*)ExecuteScript_hv((environ_hv*)a[0].p, (const char*)a[1].p, (const char*)a[2].p)); }, FS, BELIEF, nullptr, F_NO_VALID_CHECK},
        {"GetThreadInfoReport", "", [](Arg*) { return Of((const void*)GetThreadInfoReport()); }, FV},
        {"UpdateThreadInfoReport", "", [](Arg*) { return Of((const void*)UpdateThreadInfoReport()); }, FV},
        {"PrintThreadInfo", "", [](Arg*) { PrintThreadInfo(); return Ret{}; }, FV},
        {"GetError_hv", "E?iP?", [](Arg* a) { return Of((const void*)GetError_hv((environ_hv*)a[0].p, (int)a[1].i, (const report_hv*)a[2].p)); }, FNa},
        {"GetLastError_hv", "E?iP?", [](Arg* a) { return Of((const void*)GetLastError_hv((environ_hv*)a[0].p, (int)a[1].i, (const report_hv*)a[2].p)); }, FNa, BELIEF, PrepSeverity, 0},
        {"ErrorNumber_hv", "P?", [](Arg* a) { return Of((int)ErrorNumber_hv((const report_hv*)a[0].p)); }, FIa(0)},
        {"ErrorSeverity_hv", "P?", [](Arg* a) { return Of((int)ErrorSeverity_hv((const report_hv*)a[0].p)); }, FIa(1)},
        {"ErrorCategory_hv", "iP?", [](Arg* a) { return Of((int)ErrorCategory_hv((int)a[0].i, (const report_hv*)a[1].p)); }, FIa(0)},
        {"ErrorMessage_hv", "P?", [](Arg* a) { return Of((const void*)ErrorMessage_hv((const report_hv*)a[0].p)); }, FEa},
        {"NewError_hv", "E?iit?", [](Arg* a) { return Of((const void*)NewError_hv((environ_hv*)a[0].p, (int)a[1].i, (int)a[2].i, (const char*)a[3].p)); }, FN, BELIEF, PrepErrorNumber, 0},
        {"ClearError_hv", "P?", [](Arg* a) { ClearError_hv((report_hv*)a[0].p); return Ret{}; }, FV},
        {"ClearErrors_hv", "E?i", [](Arg* a) { ClearErrors_hv((environ_hv*)a[0].p, (int)a[1].i); return Ret{}; }, FV, BELIEF, PrepSeverity, 0},
        {"TestFaultRecovery_hv", "E?i", [](Arg* a) { return Of((int)TestFaultRecovery_hv((environ_hv*)a[0].p, (int)a[1].i)); }, FIa(1)},
        {"ControlConcurrency_hv", "E?tt", [](Arg* a) { return Of((const void*)ControlConcurrency_hv((environ_hv*)a[0].p, (const char*)a[1].p, (const char*)a[2].p)); }, FS, BELIEF, PrepConcurrency, 0},
        {"CleanupThreadEnding_hv", "E?", [](Arg* a) { CleanupThreadEnding_hv((environ_hv*)a[0].p); return Ret{}; }, FV},
        {"GetInfinityDbl_hv", "", [](Arg*) { return Of(GetInfinityDbl_hv()); }, FV},
        {"GetUndefDbl_hv", "", [](Arg*) { return Of(GetUndefDbl_hv()); }, FV},
        {"NewRandomGenerator_hv", "tE?o?", [](Arg* a) { auto* r = NewRandomGenerator_hv((const char*)a[0].p, (environ_hv*)a[1].p, (const char*)a[2].p); const Ret x = Of((const void*)r); DeleteRandomGen_hv(r); return x; }, FN, BELIEF, PrepSeed, 0},
        {"GenerateRandomNumbers_hv", "RB?no?", [](Arg* a) { return Of(GenerateRandomNumbers_hv((randgen_hv*)a[0].p, (double*)a[1].p, (int)a[2].i, (const char*)a[3].p)); }, FU},
        {"GetRandomGenState_hv", "Ro?", [](Arg* a) { return Of((const void*)GetRandomGenState_hv((randgen_hv*)a[0].p, (const char*)a[1].p)); }, FS},
        {"DeleteRandomGen_hv", "R?", [](Arg* a) { DeleteRandomGen_hv((randgen_hv*)a[0].p); return Ret{}; }, FV, BELIEF, PrepFreshRand, 0},
        {"SetNetRandomGen_bn", "TR?", [](Arg* a) { SetNetRandomGen_bn((net_bn*)a[0].p, (randgen_hv*)a[1].p, 1); return Ret{}; }, FV, BELIEF, PrepOwnRand, 0},
        {"NewFileStream_hv", "tE?o?", [](Arg* a) { auto* r = NewFileStream_hv((const char*)a[0].p, (environ_hv*)a[1].p, (const char*)a[2].p); const Ret x = Of((const void*)r); DeleteStream_hv(r); return x; }, FN},
        {"NewMemoryStream_hv", "t?E?o?", [](Arg* a) { auto* r = NewMemoryStream_hv((const char*)a[0].p, (environ_hv*)a[1].p, (const char*)a[2].p); const Ret x = Of((const void*)r); DeleteStream_hv(r); return x; }, FN},
        {"OpenedFileDescriptor_hv", "it?E?", [](Arg* a) { auto* r = OpenedFileDescriptor_hv((int)a[0].i, (const char*)a[1].p, (environ_hv*)a[2].p); const Ret x = Of((const void*)r); DeleteStream_hv(r); return x; }, FN},
        {"DeleteStream_hv", "S?", [](Arg* a) { DeleteStream_hv((stream_hv*)a[0].p); return Ret{}; }, FV, BELIEF, PrepFreshStream, 0},
        {"GetStreamContents_hv", "Sq?", [](Arg* a) { return Of((const void*)GetStreamContents_hv((stream_hv*)a[0].p, (long long*)a[1].p)); }, FS},
        {"SetStreamEncryption_hv", "St?t?", [](Arg* a) { SetStreamEncryption_hv((stream_hv*)a[0].p, (const char*)a[1].p, (const char*)a[2].p); return Ret{}; }, FV, BELIEF, PrepBinaryStream, 0},
        {"SetStreamPassword_hv", "St?", [](Arg* a) { SetStreamPassword_hv((stream_hv*)a[0].p, (const char*)a[1].p); return Ret{}; }, FV, BELIEF, PrepBinaryStream, 0},
        {"TestMultiThread_C", "", [](Arg*) { TestMultiThread_C(); return Ret{}; }, FV, BELIEF, nullptr, F_SLOW},
        {"NewNodeList_bn", "iE?", [](Arg* a) { auto* r = NewNodeList_bn((int)a[0].i, (environ_hv*)a[1].p); const Ret x = Of((const void*)r); DeleteNodeList_bn(r); return x; }, FN},
        {"NewNodeList2_bn", "iT", [](Arg* a) { auto* r = NewNodeList2_bn((int)a[0].i, (const net_bn*)a[1].p); const Ret x = Of((const void*)r); DeleteNodeList_bn(r); return x; }, FN},
        {"DeleteNodeList_bn", "L?", [](Arg* a) { DeleteNodeList_bn((nodelist_bn*)a[0].p); return Ret{}; }, FV, BELIEF, PrepFreshList, 0},
        {"ClearNodeList_bn", "L?", [](Arg* a) { ClearNodeList_bn((nodelist_bn*)a[0].p); return Ret{}; }, FV},
        {"DupNodeList_bn", "L?", [](Arg* a) { auto* r = DupNodeList_bn((const nodelist_bn*)a[0].p); const Ret x = Of((const void*)r); DeleteNodeList_bn(r); return x; }, FNa},
        {"LengthNodeList_bn", "L?", [](Arg* a) { return Of((int)LengthNodeList_bn((const nodelist_bn*)a[0].p)); }, FI(-1)},
        {"NthNode_bn", "Li", [](Arg* a) { return Of((const void*)NthNode_bn((const nodelist_bn*)a[0].p, (int)a[1].i)); }, FNa},
        {"SetNthNode_bn", "LiN?", [](Arg* a) { SetNthNode_bn((nodelist_bn*)a[0].p, (int)a[1].i, (node_bn*)a[2].p); return Ret{}; }, FV},
        {"RemoveNthNode_bn", "Li", [](Arg* a) { return Of((const void*)RemoveNthNode_bn((nodelist_bn*)a[0].p, (int)a[1].i)); }, FNa},
        {"IndexOfNodeInList_bn", "N?L?i", [](Arg* a) { return Of((int)IndexOfNodeInList_bn((const node_bn*)a[0].p, (const nodelist_bn*)a[1].p, (int)a[2].i)); }, FIa(-1)},
        {"AddNodeToList_bn", "N?Li", [](Arg* a) { AddNodeToList_bn((node_bn*)a[0].p, (nodelist_bn*)a[1].p, (int)a[2].i); return Ret{}; }, FV},
        {"AddNetListener_bn", "T?c?a?i", [](Arg* a) { AddNetListener_bn((net_bn*)a[0].p, (listener_bn)a[1].p, (void*)a[2].p, (int)a[3].i); return Ret{}; }, FV, BELIEF, PrepFilter3, 0},
        {"AddNodeListener_bn", "N?c?a?i", [](Arg* a) { AddNodeListener_bn((node_bn*)a[0].p, (listener_bn)a[1].p, (void*)a[2].p, (int)a[3].i); return Ret{}; }, FV, BELIEF, PrepFilter3, 0},
        {"SetNetUserData_bn", "Tia?", [](Arg* a) { SetNetUserData_bn((net_bn*)a[0].p, (int)a[1].i, (void*)a[2].p); return Ret{}; }, FV},
        {"GetNetUserData_bn", "Ti", [](Arg* a) { return Of((const void*)GetNetUserData_bn((net_bn*)a[0].p, (int)a[1].i)); }, FNa},
        {"SetNodeUserData_bn", "Nia?", [](Arg* a) { SetNodeUserData_bn((node_bn*)a[0].p, (int)a[1].i, (void*)a[2].p); return Ret{}; }, FV},
        {"GetNodeUserData_bn", "Ni", [](Arg* a) { return Of((const void*)GetNodeUserData_bn((node_bn*)a[0].p, (int)a[1].i)); }, FNa},
        {"SetNetUserField_bn", "Tta?ni", [](Arg* a) { SetNetUserField_bn((net_bn*)a[0].p, (const char*)a[1].p, (const void*)a[2].p, (int)a[3].i, (int)a[4].i); return Ret{}; }, FV, BELIEF, PrepUserField, 0},
        {"GetNetUserField_bn", "Ttq?i", [](Arg* a) { return Of((const void*)GetNetUserField_bn((const net_bn*)a[0].p, (const char*)a[1].p, (int*)a[2].p, (int)a[3].i)); }, FSa},
        {"GetNetNthUserField_bn", "Tiq?q?q?i", [](Arg* a) { GetNetNthUserField_bn((const net_bn*)a[0].p, (int)a[1].i, (const char**)a[2].p, (const char**)a[3].p, (int*)a[4].p, (int)a[5].i); return Ret{}; }, FV},
        {"SetNodeUserField_bn", "Nta?ni", [](Arg* a) { SetNodeUserField_bn((node_bn*)a[0].p, (const char*)a[1].p, (const void*)a[2].p, (int)a[3].i, (int)a[4].i); return Ret{}; }, FV, BELIEF, PrepUserField, 0},
        {"GetNodeUserField_bn", "Ntq?i", [](Arg* a) { return Of((const void*)GetNodeUserField_bn((const node_bn*)a[0].p, (const char*)a[1].p, (int*)a[2].p, (int)a[3].i)); }, FSa},
        {"GetNodeNthUserField_bn", "Niq?q?q?i", [](Arg* a) { GetNodeNthUserField_bn((const node_bn*)a[0].p, (int)a[1].i, (const char**)a[2].p, (const char**)a[3].p, (int*)a[4].p, (int)a[5].i); return Ret{}; }, FV},
        {"GetRelatedNodes_bn", "LtN", [](Arg* a) { GetRelatedNodes_bn((nodelist_bn*)a[0].p, (const char*)a[1].p, (node_bn*)a[2].p); return Ret{}; }, FV, BELIEF, PrepRelated, 0},
        {"GetRelatedNodesMult_bn", "LtL", [](Arg* a) { GetRelatedNodesMult_bn((nodelist_bn*)a[0].p, (const char*)a[1].p, (const nodelist_bn*)a[2].p); return Ret{}; }, FV, BELIEF, PrepRelatedMult, 0},
        {"IsNodeRelated_bn", "NtN", [](Arg* a) { return Of((int)IsNodeRelated_bn((const node_bn*)a[0].p, (const char*)a[1].p, (const node_bn*)a[2].p)); }, FIa(0), BELIEF, PrepIsRelated, 0},
        {"SetNodeProbs_bn", "NI?F?", [](Arg* a) { SetNodeProbs_bn((node_bn*)a[0].p, (const int*)a[1].p, (const float*)a[2].p); return Ret{}; }, FV, BELIEF, PrepNullAt1, 0},
        {"GetNodeProbs_bn", "NI?", [](Arg* a) { return Of((const void*)GetNodeProbs_bn((node_bn*)a[0].p, (const int*)a[1].p)); }, FNa, BELIEF, PrepNullAt1, 0},
        {"SetNodeExperience_bn", "NI?d", [](Arg* a) { SetNodeExperience_bn((node_bn*)a[0].p, (const int*)a[1].p, a[2].d); return Ret{}; }, FV},
        {"GetNodeExperience_bn", "NI?", [](Arg* a) { return Of(GetNodeExperience_bn((node_bn*)a[0].p, (const int*)a[1].p)); }, FUa},
        {"SetNodeFuncState_bn", "NI?s", [](Arg* a) { SetNodeFuncState_bn((node_bn*)a[0].p, (const int*)a[1].p, (int)a[2].i); return Ret{}; }, FV, BELIEF, PrepChildC, 0},
        {"GetNodeFuncState_bn", "NI?", [](Arg* a) { return Of((int)GetNodeFuncState_bn((node_bn*)a[0].p, (const int*)a[1].p)); }, FIa(-3), BELIEF, PrepChildC, 0},
        {"SetNodeFuncReal_bn", "NI?d", [](Arg* a) { SetNodeFuncReal_bn((node_bn*)a[0].p, (const int*)a[1].p, a[2].d); return Ret{}; }, FV, DECISION, PrepUtility, 0},
        {"GetNodeFuncReal_bn", "NI?", [](Arg* a) { return Of(GetNodeFuncReal_bn((node_bn*)a[0].p, (const int*)a[1].p)); }, FUa, DECISION, PrepUtility, 0},
        {"SetNodeTable_bn", "NtI?nF?n", [](Arg* a) { SetNodeTable_bn((node_bn*)a[0].p, (const char*)a[1].p, (const int*)a[2].p, (int)a[3].i, (const float*)a[4].p, (int)a[5].i); return Ret{}; }, FV, BELIEF, PrepSetTable, 0},
        {"GetNodeTable_bn", "NtI?", [](Arg* a) { return Of((const void*)GetNodeTable_bn((node_bn*)a[0].p, (const char*)a[1].p, (const int*)a[2].p)); }, FNa, BELIEF, PrepGetTable, 0},
        {"DeleteNodeTables_bn", "N", [](Arg* a) { DeleteNodeTables_bn((node_bn*)a[0].p); return Ret{}; }, FV},
        {"FadeCPTable_bn", "Nd", [](Arg* a) { FadeCPTable_bn((node_bn*)a[0].p, a[1].d); return Ret{}; }, FV, BELIEF, PrepExperience, 0},
        {"IsNodeDeterministic_bn", "N", [](Arg* a) { return Of(IsNodeDeterministic_bn((const node_bn*)a[0].p)); }, FIa(0)},
        {"HasNodeTable_bn", "Nq?", [](Arg* a) { return Of(HasNodeTable_bn((const node_bn*)a[0].p, (bool*)a[1].p)); }, FIa(0)},
        {"CompileNet_bn", "T", [](Arg* a) { CompileNet_bn((net_bn*)a[0].p); return Ret{}; }, FV},
        {"UncompileNet_bn", "T", [](Arg* a) { UncompileNet_bn((net_bn*)a[0].p); return Ret{}; }, FV, COMPILED, nullptr, 0},
        {"SetNetElimOrder_bn", "TL?", [](Arg* a) { SetNetElimOrder_bn((net_bn*)a[0].p, (const nodelist_bn*)a[1].p); return Ret{}; }, FV, BELIEF, PrepElimOrder, 0},
        {"GetNetElimOrder_bn", "T", [](Arg* a) { return Of((const void*)GetNetElimOrder_bn((net_bn*)a[0].p)); }, FNa},
        {"SetNetAutoUpdate_bn", "Ti", [](Arg* a) { return Of((int)SetNetAutoUpdate_bn((net_bn*)a[0].p, (int)a[1].i)); }, FI(-1)},
        {"GetNetAutoUpdate_bn", "T", [](Arg* a) { return Of((int)GetNetAutoUpdate_bn((const net_bn*)a[0].p)); }, FI(-1)},
        {"SizeCompiledNet_bn", "Ti", [](Arg* a) { return Of(SizeCompiledNet_bn((net_bn*)a[0].p, (int)a[1].i)); }, FD(-1), COMPILED, nullptr, 0},
        {"ReportJunctionTree_bn", "T", [](Arg* a) { return Of((const void*)ReportJunctionTree_bn((net_bn*)a[0].p)); }, FS, COMPILED, nullptr, 0},
        {"CreateCustomReport_bn", "TL?to?", [](Arg* a) { return Of((const void*)CreateCustomReport_bn((net_bn*)a[0].p, (const nodelist_bn*)a[1].p, (const char*)a[2].p, (const char*)a[3].p)); }, FS, BELIEF, PrepReport, 0},
        {"C_SceneToStr_bn", "ILBq?", [](Arg* a) { return Of((const void*)C_SceneToStr_bn((const int*)a[0].p, (const nodelist_bn*)a[1].p, (char*)a[2].p, (char**)a[3].p)); }, FNa},
        {"ReadNet_bn", "Si", [](Arg* a) { auto* r = ReadNet_bn((stream_hv*)a[0].p, (int)a[1].i); const Ret x = Of((const void*)r); DeleteNet_bn(r); return x; }, FN, BELIEF, PrepNetStream, 0},
        {"WriteNet_bn", "TS", [](Arg* a) { WriteNet_bn((const net_bn*)a[0].p, (stream_hv*)a[1].p); return Ret{}; }, FV, BELIEF, PrepOutStream, 0},
        {"GetNodeNumberStates_bn", "N", [](Arg* a) { return Of((int)GetNodeNumberStates_bn((const node_bn*)a[0].p)); }, FI(-1)},
        {"GetNodeStateName_bn", "Ns", [](Arg* a) { return Of((const void*)GetNodeStateName_bn((const node_bn*)a[0].p, (int)a[1].i)); }, FS},
        {"GetNodeStateTitle_bn", "Ns", [](Arg* a) { return Of((const void*)GetNodeStateTitle_bn((const node_bn*)a[0].p, (int)a[1].i)); }, FS},
        {"GetNodeStateComment_bn", "Ns", [](Arg* a) { return Of((const void*)GetNodeStateComment_bn((const node_bn*)a[0].p, (int)a[1].i)); }, FS},
        {"GetNodeLevels_bn", "N", [](Arg* a) { return Of((const void*)GetNodeLevels_bn((const node_bn*)a[0].p)); }, FNa},
        {"GetNodeStateNumbers_bn", "Nq?", [](Arg* a) { return Of((const void*)GetNodeStateNumbers_bn((const node_bn*)a[0].p, (int*)a[1].p)); }, FNa},
        {"GetNodeIntervals_bn", "Nq?", [](Arg* a) { return Of((const void*)GetNodeIntervals_bn((const node_bn*)a[0].p, (int*)a[1].p)); }, FNa, BELIEF, PrepNodeD, 0},
        {"GetStateNamed_bn", "tN", [](Arg* a) { return Of((int)GetStateNamed_bn((const char*)a[0].p, (const node_bn*)a[1].p)); }, FIa(-3), BELIEF, PrepStateName, 0},
        {"SetNodeStateName_bn", "Nst?", [](Arg* a) { SetNodeStateName_bn((node_bn*)a[0].p, (int)a[1].i, (const char*)a[2].p); return Ret{}; }, FV},
        {"SetNodeStateNames_bn", "Nt", [](Arg* a) { SetNodeStateNames_bn((node_bn*)a[0].p, (const char*)a[1].p); return Ret{}; }, FV, BELIEF, PrepStateNames, 0},
        {"SetNodeStateTitle_bn", "Nst?", [](Arg* a) { SetNodeStateTitle_bn((node_bn*)a[0].p, (int)a[1].i, (const char*)a[2].p); return Ret{}; }, FV},
        {"SetNodeStateComment_bn", "Nst?", [](Arg* a) { SetNodeStateComment_bn((node_bn*)a[0].p, (int)a[1].i, (const char*)a[2].p); return Ret{}; }, FV},
        {"SetNodeLevels_bn", "NnY?", [](Arg* a) { SetNodeLevels_bn((node_bn*)a[0].p, (int)a[1].i, (const double*)a[2].p); return Ret{}; }, FV},
        {"SetNodeIntervals_bn", "NnY?", [](Arg* a) { SetNodeIntervals_bn((node_bn*)a[0].p, (int)a[1].i, (const double*)a[2].p); return Ret{}; }, FV, BELIEF, PrepNodeD, 0},
        {"SetNodeStateNumbers_bn", "NnY?", [](Arg* a) { SetNodeStateNumbers_bn((node_bn*)a[0].p, (int)a[1].i, (const double*)a[2].p); return Ret{}; }, FV},
        {"AddNodeStates_bn", "Nst?id", [](Arg* a) { AddNodeStates_bn((node_bn*)a[0].p, (int)a[1].i, (const char*)a[2].p, (int)a[3].i, a[4].d); return Ret{}; }, FV, BELIEF, PrepAddStates, 0},
        {"RemoveNodeState_bn", "Ns", [](Arg* a) { RemoveNodeState_bn((node_bn*)a[0].p, (int)a[1].i); return Ret{}; }, FV},
        {"ReorderNodeStates_bn", "NI", [](Arg* a) { ReorderNodeStates_bn((node_bn*)a[0].p, (const int*)a[1].p); return Ret{}; }, FV, BELIEF, PrepOrder, 0},
        {"ReorderNodeStates2_bn", "NIn", [](Arg* a) { ReorderNodeStates2_bn((node_bn*)a[0].p, (const int*)a[1].p, (int)a[2].i); return Ret{}; }, FV, BELIEF, PrepOrder, 0},
        {"MergeNodeStates_bn", "Nsnt?", [](Arg* a) { MergeNodeStates_bn((node_bn*)a[0].p, (int)a[1].i, (int)a[2].i, (const char*)a[3].p); return Ret{}; }, FV, BELIEF, nullptr, F_NO_VALID_CHECK},
        {"SplitNodeState_bn", "Nsnt?", [](Arg* a) { SplitNodeState_bn((node_bn*)a[0].p, (int)a[1].i, (int)a[2].i, (const char*)a[3].p); return Ret{}; }, FV, BELIEF, nullptr, F_NO_VALID_CHECK},
        {"AddLink_bn", "NN", [](Arg* a) { return Of((int)AddLink_bn((node_bn*)a[0].p, (node_bn*)a[1].p)); }, FIa(-1)},
        {"DeleteLink_bn", "iN", [](Arg* a) { DeleteLink_bn((int)a[0].i, (node_bn*)a[1].p); return Ret{}; }, FV, BELIEF, PrepChildAt1, 0},
        {"SwitchNodeParent_bn", "iNN?", [](Arg* a) { SwitchNodeParent_bn((int)a[0].i, (node_bn*)a[1].p, (node_bn*)a[2].p); return Ret{}; }, FV, BELIEF, PrepSwitch, 0},
        {"GetNodeParents_bn", "N", [](Arg* a) { return Of((const void*)GetNodeParents_bn((const node_bn*)a[0].p)); }, FNa},
        {"GetNodeChildren_bn", "N", [](Arg* a) { return Of((const void*)GetNodeChildren_bn((const node_bn*)a[0].p)); }, FNa},
        {"GetNodeInputName_bn", "Ni", [](Arg* a) { return Of((const void*)GetNodeInputName_bn((const node_bn*)a[0].p, (int)a[1].i)); }, FS, BELIEF, PrepChildC, 0},
        {"SetNodeInputName_bn", "Nit?", [](Arg* a) { SetNodeInputName_bn((node_bn*)a[0].p, (int)a[1].i, (const char*)a[2].p); return Ret{}; }, FV, BELIEF, PrepChildC, 0},
        {"GetInputNamed_bn", "t?N", [](Arg* a) { return Of((int)GetInputNamed_bn((const char*)a[0].p, (const node_bn*)a[1].p)); }, FIa(-1), BELIEF, PrepChildAt1, 0},
        {"SetNodeInputDelay_bn", "Niit?", [](Arg* a) { return Of((const void*)SetNodeInputDelay_bn((node_bn*)a[0].p, (int)a[1].i, (int)a[2].i, (const char*)a[3].p)); }, FS, BELIEF, PrepDelay, 0},
        {"SetNodePersistence_bn", "Nit?", [](Arg* a) { return Of((const void*)SetNodePersistence_bn((node_bn*)a[0].p, (int)a[1].i, (const char*)a[2].p)); }, FS, BELIEF, PrepPersist, 0},
        {"SetNodePersistance_bn", "Nit?", [](Arg* a) { SetNodePersistance_bn((node_bn*)a[0].p, (int)a[1].i, (const char*)a[2].p); return Ret{}; }, FV, BELIEF, PrepPersistText, 0},
        {"DeleteNode_bn", "N", [](Arg* a) { DeleteNode_bn((node_bn*)a[0].p); return Ret{}; }, FV},
        {"NewNet_bn", "tE?", [](Arg* a) { auto* r = NewNet_bn((const char*)a[0].p, (environ_hv*)a[1].p); const Ret x = Of((const void*)r); DeleteNet_bn(r); return x; }, FN},
        {"CopyNet_bn", "Tt?E?o?", [](Arg* a) { auto* r = CopyNet_bn((const net_bn*)a[0].p, (const char*)a[1].p, (environ_hv*)a[2].p, (const char*)a[3].p); const Ret x = Of((const void*)r); DeleteNet_bn(r); return x; }, FN},
        {"DeleteNet_bn", "T?", [](Arg* a) { DeleteNet_bn((net_bn*)a[0].p); return Ret{}; }, FV, BELIEF, PrepFreshNet, 0},
        {"GetNthNet_bn", "iE?", [](Arg* a) { return Of((const void*)GetNthNet_bn((int)a[0].i, (environ_hv*)a[1].p)); }, FNa},
        {"GetNetName_bn", "T", [](Arg* a) { return Of((const void*)GetNetName_bn((const net_bn*)a[0].p)); }, FS},
        {"SetNetName_bn", "Tt", [](Arg* a) { SetNetName_bn((net_bn*)a[0].p, (const char*)a[1].p); return Ret{}; }, FV},
        {"GetNetTitle_bn", "T", [](Arg* a) { return Of((const void*)GetNetTitle_bn((const net_bn*)a[0].p)); }, FS},
        {"SetNetTitle_bn", "Tt?", [](Arg* a) { SetNetTitle_bn((net_bn*)a[0].p, (const char*)a[1].p); return Ret{}; }, FV},
        {"GetNetComment_bn", "T", [](Arg* a) { return Of((const void*)GetNetComment_bn((const net_bn*)a[0].p)); }, FS},
        {"SetNetComment_bn", "Tt?", [](Arg* a) { SetNetComment_bn((net_bn*)a[0].p, (const char*)a[1].p); return Ret{}; }, FV},
        {"GetNetFileName_bn", "T", [](Arg* a) { return Of((const void*)GetNetFileName_bn((const net_bn*)a[0].p)); }, FS},
        {"GetNetNodes2_bn", "To?", [](Arg* a) { return Of((const void*)GetNetNodes2_bn((net_bn*)a[0].p, (const char*)a[1].p)); }, FNa},
        {"NewNode_bn", "t?iT", [](Arg* a) { return Of((const void*)NewNode_bn((const char*)a[0].p, (int)a[1].i, (net_bn*)a[2].p)); }, FN},
        {"GetNode_bn", "Tt", [](Arg* a) { return Of((const void*)GetNode_bn((const net_bn*)a[0].p, (const char*)a[1].p)); }, FNa},
        {"GetNodeNamed_bn", "tT", [](Arg* a) { return Of((const void*)GetNodeNamed_bn((const char*)a[0].p, (const net_bn*)a[1].p)); }, FNa},
        {"GetNodeName_bn", "N", [](Arg* a) { return Of((const void*)GetNodeName_bn((const node_bn*)a[0].p)); }, FS},
        {"GetNodeKind_bn", "N", [](Arg* a) { return Of((int)GetNodeKind_bn((const node_bn*)a[0].p)); }, FIa(1)},
        {"GetNodeType_bn", "N", [](Arg* a) { return Of((int)GetNodeType_bn((const node_bn*)a[0].p)); }, FIa(2)},
        {"GetNodeNet_bn", "N", [](Arg* a) { return Of((const void*)GetNodeNet_bn((const node_bn*)a[0].p)); }, FN},
        {"SetNodeKind_bn", "Ni", [](Arg* a) { SetNodeKind_bn((node_bn*)a[0].p, (int)a[1].i); return Ret{}; }, FV, BELIEF, PrepKind, 0},
        {"SetNodeName_bn", "Nt", [](Arg* a) { SetNodeName_bn((node_bn*)a[0].p, (const char*)a[1].p); return Ret{}; }, FV},
        {"GetNodeTitle_bn", "N", [](Arg* a) { return Of((const void*)GetNodeTitle_bn((const node_bn*)a[0].p)); }, FS},
        {"SetNodeTitle_bn", "Nt?", [](Arg* a) { SetNodeTitle_bn((node_bn*)a[0].p, (const char*)a[1].p); return Ret{}; }, FV},
        {"GetNodeComment_bn", "N", [](Arg* a) { return Of((const void*)GetNodeComment_bn((const node_bn*)a[0].p)); }, FS},
        {"SetNodeComment_bn", "Nt?", [](Arg* a) { SetNodeComment_bn((node_bn*)a[0].p, (const char*)a[1].p); return Ret{}; }, FV},
        {"GetNodeEquation_bn", "N", [](Arg* a) { return Of((const void*)GetNodeEquation_bn((const node_bn*)a[0].p)); }, FS},
        {"SetNodeEquation_bn", "Nt?", [](Arg* a) { SetNodeEquation_bn((node_bn*)a[0].p, (const char*)a[1].p); return Ret{}; }, FV, EQUATION, PrepEquation, 0},
        {"EquationToTable_bn", "Niff", [](Arg* a) { EquationToTable_bn((node_bn*)a[0].p, (int)a[1].i, (int)a[2].i, (int)a[3].i); return Ret{}; }, FV, EQUATION, PrepEqnTable, 0},
        {"EquationToTable2_bn", "NiffR?", [](Arg* a) { EquationToTable2_bn((node_bn*)a[0].p, (int)a[1].i, (int)a[2].i, (int)a[3].i, (randgen_hv*)a[4].p); return Ret{}; }, FV, EQUATION, PrepEqnTable, 0},
        {"GetNodeFullTitle_bn", "NBno?", [](Arg* a) { return Of((int)GetNodeFullTitle_bn((const node_bn*)a[0].p, (unsigned short*)a[1].p, (int)a[2].i, (const char*)a[3].p)); }, FIa(0), BELIEF, PrepLabel, 0},
        {"GetNodeStateFullTitle_bn", "NsBno?", [](Arg* a) { return Of((int)GetNodeStateFullTitle_bn((const node_bn*)a[0].p, (int)a[1].i, (unsigned short*)a[2].p, (int)a[3].i, (const char*)a[4].p)); }, FIa(0), BELIEF, PrepStateLabel, 0},
        {"MapStateList_bn", "ILBL", [](Arg* a) { MapStateList_bn((const int*)a[0].p, (const nodelist_bn*)a[1].p, (int*)a[2].p, (const nodelist_bn*)a[3].p); return Ret{}; }, FV},
        {"MapStateList2_bn", "InLBnL", [](Arg* a) { MapStateList2_bn((const int*)a[0].p, (int)a[1].i, (const nodelist_bn*)a[2].p, (int*)a[3].p, (int)a[4].i, (const nodelist_bn*)a[5].p); return Ret{}; }, FV},
        {"EnterFinding_bn", "Ns", [](Arg* a) { EnterFinding_bn((node_bn*)a[0].p, (int)a[1].i); return Ret{}; }, FV},
        {"EnterFindingNot_bn", "Ns", [](Arg* a) { EnterFindingNot_bn((node_bn*)a[0].p, (int)a[1].i); return Ret{}; }, FV},
        {"EnterNodeValue_bn", "Nd", [](Arg* a) { EnterNodeValue_bn((node_bn*)a[0].p, a[1].d); return Ret{}; }, FV, BELIEF, PrepNodeD, 0},
        {"EnterNodeLikelihood_bn", "NF", [](Arg* a) { EnterNodeLikelihood_bn((node_bn*)a[0].p, (const float*)a[1].p); return Ret{}; }, FV},
        {"EnterNodeLikelihood2_bn", "NFn", [](Arg* a) { EnterNodeLikelihood2_bn((node_bn*)a[0].p, (const float*)a[1].p, (int)a[2].i); return Ret{}; }, FV},
        {"EnterIntervalFinding_bn", "Ndd", [](Arg* a) { EnterIntervalFinding_bn((node_bn*)a[0].p, a[1].d, a[2].d); return Ret{}; }, FV, BELIEF, PrepInterval, 0},
        {"EnterGaussianFinding_bn", "Ndd", [](Arg* a) { EnterGaussianFinding_bn((node_bn*)a[0].p, a[1].d, a[2].d); return Ret{}; }, FV, BELIEF, PrepGaussian, 0},
        {"EnterUvfFinding_bn", "Ntq?o?", [](Arg* a) { EnterUvfFinding_bn((node_bn*)a[0].p, (const char*)a[1].p, (int*)a[2].p, (const char*)a[3].p); return Ret{}; }, FV, BELIEF, PrepUvfCount, 0},
        {"EnterNodeCalibration_bn", "NFn", [](Arg* a) { EnterNodeCalibration_bn((node_bn*)a[0].p, (const float*)a[1].p, (int)a[2].i); return Ret{}; }, FV, COMPILED, nullptr, 0},
        {"EnterAction_bn", "Ns", [](Arg* a) { EnterAction_bn((node_bn*)a[0].p, (int)a[1].i); return Ret{}; }, FV},
        {"EnterActionValue_bn", "Nd", [](Arg* a) { EnterActionValue_bn((node_bn*)a[0].p, a[1].d); return Ret{}; }, FV, BELIEF, PrepNodeD, 0},
        {"EnterActionRandomized_bn", "NFn", [](Arg* a) { EnterActionRandomized_bn((node_bn*)a[0].p, (const float*)a[1].p, (int)a[2].i); return Ret{}; }, FV, COMPILED, nullptr, 0},
        {"RetractNodeFindings_bn", "N", [](Arg* a) { RetractNodeFindings_bn((node_bn*)a[0].p); return Ret{}; }, FV, COMPILED, nullptr, 0},
        {"RetractNetFindings_bn", "T", [](Arg* a) { RetractNetFindings_bn((net_bn*)a[0].p); return Ret{}; }, FV, COMPILED, nullptr, 0},
        {"GetNodeFinding_bn", "N", [](Arg* a) { return Of((int)GetNodeFinding_bn((const node_bn*)a[0].p)); }, FIa(-3)},
        {"GetNodeValueEntered_bn", "N", [](Arg* a) { return Of(GetNodeValueEntered_bn((const node_bn*)a[0].p)); }, FUa, BELIEF, PrepValueEntered, 0},
        {"GetNodeLikelihood_bn", "N", [](Arg* a) { return Of((const void*)GetNodeLikelihood_bn((const node_bn*)a[0].p)); }, FZa},
        {"GetNodeLikelihood2_bn", "Nq?", [](Arg* a) { return Of((const void*)GetNodeLikelihood2_bn((const node_bn*)a[0].p, (int*)a[1].p)); }, FZa},
        {"CalcNodeState_bn", "N", [](Arg* a) { return Of((int)CalcNodeState_bn((node_bn*)a[0].p)); }, FIa(-3)},
        {"CalcNodeValue_bn", "N", [](Arg* a) { return Of(CalcNodeValue_bn((node_bn*)a[0].p)); }, FUa, BELIEF, PrepCompiledD, 0},
        {"GetNodeBeliefs_bn", "N", [](Arg* a) { return Of((const void*)GetNodeBeliefs_bn((node_bn*)a[0].p)); }, FZ, COMPILED, nullptr, 0},
        {"GetNodeBeliefs2_bn", "Nq?", [](Arg* a) { return Of((const void*)GetNodeBeliefs2_bn((node_bn*)a[0].p, (int*)a[1].p)); }, FZ, COMPILED, nullptr, 0},
        {"GetNodeExpectedUtils_bn", "N", [](Arg* a) { return Of((const void*)GetNodeExpectedUtils_bn((node_bn*)a[0].p)); }, FZ, DECISION, PrepUmbrella, 0},
        {"GetNodeExpectedUtils2_bn", "Nq?", [](Arg* a) { return Of((const void*)GetNodeExpectedUtils2_bn((node_bn*)a[0].p, (int*)a[1].p)); }, FZ, DECISION, PrepUmbrella, 0},
        {"GetNodeExpectedValue_bn", "Nq?zz", [](Arg* a) { return Of(GetNodeExpectedValue_bn((node_bn*)a[0].p, (double*)a[1].p, (double*)a[2].p, (double*)a[3].p)); }, FUa, BELIEF, PrepCompiledD, 0},
        {"GetNodeMedianValue_bn", "Nq?q?d", [](Arg* a) { return Of(GetNodeMedianValue_bn((node_bn*)a[0].p, (double*)a[1].p, (double*)a[2].p, a[3].d)); }, FUa, BELIEF, PrepCompiledD, 0},
        {"GetNetExpectedUtility_bn", "T", [](Arg* a) { return Of(GetNetExpectedUtility_bn((net_bn*)a[0].p)); }, FUa, DECISION, nullptr, 0},
        {"FindingsProbability_bn", "T", [](Arg* a) { return Of(FindingsProbability_bn((net_bn*)a[0].p)); }, FD(-1), COMPILED, nullptr, 0},
        {"GetFindingsProbab_bn", "T", [](Arg* a) { return Of(GetFindingsProbab_bn((net_bn*)a[0].p)); }, FD(-1), COMPILED, nullptr, 0},
        {"IsBeliefUpdated_bn", "N", [](Arg* a) { return Of(IsBeliefUpdated_bn((const node_bn*)a[0].p)); }, FIa(0), COMPILED, nullptr, 0},
        {"UndoNetLastOper_bn", "Tl", [](Arg* a) { return Of((int)UndoNetLastOper_bn((net_bn*)a[0].p, a[1].i)); }, FIa(-1), BELIEF, PrepUndoable, 0},
        {"RedoNetOper_bn", "Tl", [](Arg* a) { return Of((int)RedoNetOper_bn((net_bn*)a[0].p, a[1].i)); }, FIa(-1), BELIEF, PrepRedoable, 0},
        {"SetNetNumUndos_bn", "Tido?", [](Arg* a) { SetNetNumUndos_bn((net_bn*)a[0].p, (int)a[1].i, a[2].d, (const char*)a[3].p); return Ret{}; }, FV, BELIEF, PrepUndos, 0},
        {"GetNetOper_bn", "T", [](Arg* a) { return Of((const void*)GetNetOper_bn((net_bn*)a[0].p)); }, FS, BELIEF, nullptr, F_NO_VALID_CHECK},
        {"JointProbability_bn", "LI", [](Arg* a) { return Of(JointProbability_bn((const nodelist_bn*)a[0].p, (const int*)a[1].p)); }, FUa, COMPILED, nullptr, 0},
        {"GetJointProbability_bn", "LIn", [](Arg* a) { return Of(GetJointProbability_bn((const nodelist_bn*)a[0].p, (const int*)a[1].p, (int)a[2].i)); }, FUa, COMPILED, nullptr, 0},
        {"C_JointProbabCalc", "LI", [](Arg* a) { return Of(C_JointProbabCalc((const nodelist_bn*)a[0].p, (const int*)a[1].p)); }, FUa, COMPILED, nullptr, 0},
        {"ControlNetCaching_bn", "Ttt?L?", [](Arg* a) { return Of((const void*)ControlNetCaching_bn((net_bn*)a[0].p, (const char*)a[1].p, (const char*)a[2].p, (const nodelist_bn*)a[3].p)); }, FS, BELIEF, PrepCaching, 0},
        {"AddNodeToNodeset_bn", "Nt", [](Arg* a) { AddNodeToNodeset_bn((node_bn*)a[0].p, (const char*)a[1].p); return Ret{}; }, FV},
        {"RemoveNodeFromNodeset_bn", "Nt", [](Arg* a) { RemoveNodeFromNodeset_bn((node_bn*)a[0].p, (const char*)a[1].p); return Ret{}; }, FV, BELIEF, PrepSetName, 0},
        {"IsNodeInNodeset_bn", "Nt", [](Arg* a) { return Of(IsNodeInNodeset_bn((const node_bn*)a[0].p, (const char*)a[1].p)); }, FIa(0), BELIEF, PrepSetName, 0},
        {"GetAllNodesets_bn", "Tfv", [](Arg* a) { return Of((const void*)GetAllNodesets_bn((net_bn*)a[0].p, a[1].i != 0, (void*)a[2].p)); }, FS},
        {"GetNodesInNodeset_bn", "LtTo?", [](Arg* a) { GetNodesInNodeset_bn((nodelist_bn*)a[0].p, (const char*)a[1].p, (net_bn*)a[2].p, (const char*)a[3].p); return Ret{}; }, FV, BELIEF, PrepNodesetList, 0},
        {"SetNodesInNodeset_bn", "tL", [](Arg* a) { SetNodesInNodeset_bn((const char*)a[0].p, (const nodelist_bn*)a[1].p); return Ret{}; }, FV, BELIEF, nullptr, F_NO_VALID_CHECK},
        {"SetNodesetColor_bn", "tiTv", [](Arg* a) { return Of((int)SetNodesetColor_bn((const char*)a[0].p, (int)a[1].i, (net_bn*)a[2].p, (void*)a[3].p)); }, FIa(-1), BELIEF, PrepColor, 0},
        {"ReorderNodesets_bn", "Ttv", [](Arg* a) { ReorderNodesets_bn((net_bn*)a[0].p, (const char*)a[1].p, (void*)a[2].p); return Ret{}; }, FV, BELIEF, PrepSetNameAt1, 0},
        {"CopyNodes_bn", "L?To?", [](Arg* a) { auto* r = CopyNodes_bn((const nodelist_bn*)a[0].p, (net_bn*)a[1].p, (const char*)a[2].p); const Ret x = Of((const void*)r); DeleteNodeList_bn(r); return x; }, FNa, BELIEF, PrepCopyNodes, 0},
        {"NewSetting_bn", "Lf", [](Arg* a) { auto* r = NewSetting_bn((const nodelist_bn*)a[0].p, (int)a[1].i); const Ret x = Of((const void*)r); DeleteSetting_bn(r); return x; }, FN},
        {"NextSetting_bn", "G", [](Arg* a) { return Of((int)NextSetting_bn((setting_bn*)a[0].p)); }, FIa(0)},
        {"ZeroSetting_bn", "G", [](Arg* a) { ZeroSetting_bn((setting_bn*)a[0].p); return Ret{}; }, FV},
        {"DeleteSetting_bn", "G?", [](Arg* a) { DeleteSetting_bn((setting_bn*)a[0].p); return Ret{}; }, FV, BELIEF, PrepFreshSetting, 0},
        {"GetSettingState_bn", "GN", [](Arg* a) { return Of((int)GetSettingState_bn((const setting_bn*)a[0].p, (const node_bn*)a[1].p)); }, FIa(-3)},
        {"SetSettingState_bn", "GNs", [](Arg* a) { SetSettingState_bn((setting_bn*)a[0].p, (node_bn*)a[1].p, (int)a[2].i); return Ret{}; }, FV},
        {"NewCaseset_cs", "t?E?", [](Arg* a) { auto* r = NewCaseset_cs((const char*)a[0].p, (environ_hv*)a[1].p); const Ret x = Of((const void*)r); DeleteCaseset_cs(r); return x; }, FN},
        {"DeleteCaseset_cs", "C?", [](Arg* a) { DeleteCaseset_cs((caseset_cs*)a[0].p); return Ret{}; }, FV, BELIEF, PrepFreshCaseset, 0},
        {"AddFileToCaseset_cs", "CSdo?", [](Arg* a) { AddFileToCaseset_cs((caseset_cs*)a[0].p, (stream_hv*)a[1].p, a[2].d, (const char*)a[3].p); return Ret{}; }, FV, BELIEF, PrepKeptCaseset, 0},
        {"WriteCaseset_cs", "CSo?", [](Arg* a) { WriteCaseset_cs((const caseset_cs*)a[0].p, (stream_hv*)a[1].p, (const char*)a[2].p); return Ret{}; }, FV, BELIEF, PrepOutStreamAt1, 0},
        {"GetNthCase_cs", "Cio?", [](Arg* a) { return Of((int)GetNthCase_cs((caseset_cs*)a[0].p, (int)a[1].i, (const char*)a[2].p)); }, FI(0), BELIEF, nullptr, F_NO_VALID_CHECK},
        {"GetNumberCases_cs", "C", [](Arg* a) { return Of((int)GetNumberCases_cs((const caseset_cs*)a[0].p)); }, FI(-1), BELIEF, nullptr, F_NO_VALID_CHECK},
        {"CopyToMemoryCaseset_cs", "CT?o?", [](Arg* a) { auto* r = CopyToMemoryCaseset_cs((caseset_cs*)a[0].p, (net_bn*)a[1].p, (const char*)a[2].p); const Ret x = Of((const void*)r); DeleteCaseset_cs(r); return x; }, FN, BELIEF, nullptr, F_NO_VALID_CHECK},
        {"AddCaseToCaseset_cs", "CGo?", [](Arg* a) { AddCaseToCaseset_cs((caseset_cs*)a[0].p, (const setting_bn*)a[1].p, (const char*)a[2].p); return Ret{}; }, FV, BELIEF, nullptr, F_NO_VALID_CHECK},
        {"GetFindingsCase_bn", "To?", [](Arg* a) { auto* r = GetFindingsCase_bn((net_bn*)a[0].p, (const char*)a[1].p); const Ret x = Of((const void*)r); DeleteSetting_bn(r); return x; }, FN, BELIEF, nullptr, F_NO_VALID_CHECK},
        {"EnterCase_bn", "TGo?", [](Arg* a) { EnterCase_bn((net_bn*)a[0].p, (const setting_bn*)a[1].p, (const char*)a[2].p); return Ret{}; }, FV, BELIEF, nullptr, F_NO_VALID_CHECK},
        {"SetMissingDataChar_hv", "iE?", [](Arg* a) { return Of((int)SetMissingDataChar_hv((int)a[0].i, (environ_hv*)a[1].p)); }, FQ, BELIEF, PrepMinus1At0, 0},
        {"SetCaseFileDelimChar_hv", "iE?", [](Arg* a) { return Of((int)SetCaseFileDelimChar_hv((int)a[0].i, (environ_hv*)a[1].p)); }, FQ, BELIEF, PrepMinus1At0, 0},
        {"ReadNetFindings_bn", "q?SL?q?q?", [](Arg* a) { ReadNetFindings_bn((long long*)a[0].p, (stream_hv*)a[1].p, (const nodelist_bn*)a[2].p, (long long*)a[3].p, (double*)a[4].p); return Ret{}; }, FV, BELIEF, PrepCasePosn, 0},
        {"ReadNetFindings2_bn", "q?SiL?q?q?", [](Arg* a) { ReadNetFindings2_bn((long long*)a[0].p, (stream_hv*)a[1].p, (int)a[2].i, (const nodelist_bn*)a[3].p, (long long*)a[4].p, (double*)a[5].p); return Ret{}; }, FV, BELIEF, PrepCasePosn2, 0},
        {"ReadNetFindings3_bn", "lSiL?q?q?", [](Arg* a) { return Of(ReadNetFindings3_bn(a[0].i, (stream_hv*)a[1].p, (int)a[2].i, (const nodelist_bn*)a[3].p, (long long*)a[4].p, (double*)a[5].p)); }, FI2a(-1, -13), BELIEF, PrepCasePosnByValue, 0},
        {"WriteNetFindings_bn", "LSld", [](Arg* a) { return Of(WriteNetFindings_bn((const nodelist_bn*)a[0].p, (stream_hv*)a[1].p, a[2].i, a[3].d)); }, FIa(-1), BELIEF, PrepOutStreamAt1, 0},
        {"GenerateRandomCase_bn", "LidR?", [](Arg* a) { return Of((int)GenerateRandomCase_bn((const nodelist_bn*)a[0].p, (int)a[1].i, a[2].d, (randgen_hv*)a[3].p)); }, FI2a(-1, -3), BELIEF, PrepRandomCase, 0},
        {"ReviseCPTsByFindings_bn", "L?id", [](Arg* a) { ReviseCPTsByFindings_bn((const nodelist_bn*)a[0].p, (int)a[1].i, a[2].d); return Ret{}; }, FV, BELIEF, PrepDegree, 0},
        {"ReviseCPTsByCaseFile_bn", "SL?id", [](Arg* a) { ReviseCPTsByCaseFile_bn((stream_hv*)a[0].p, (const nodelist_bn*)a[1].p, (int)a[2].i, a[3].d); return Ret{}; }, FV, BELIEF, PrepExperience, 0},
        {"CalcMeanNegLogLikeli_bn", "TCL?q?", [](Arg* a) { return Of(CalcMeanNegLogLikeli_bn((net_bn*)a[0].p, (caseset_cs*)a[1].p, (const nodelist_bn*)a[2].p, (double*)a[3].p)); }, FDa(-1)},
        {"NewLearner_bn", "io?E?", [](Arg* a) { auto* r = NewLearner_bn((int)a[0].i, (const char*)a[1].p, (environ_hv*)a[2].p); const Ret x = Of((const void*)r); DeleteLearner_bn(r); return x; }, FN, BELIEF, PrepLearnerMethod, 0},
        {"DeleteLearner_bn", "W?", [](Arg* a) { DeleteLearner_bn((learner_bn*)a[0].p); return Ret{}; }, FV, BELIEF, PrepFreshLearner, 0},
        {"SetLearnerRandomGen_bn", "WR?", [](Arg* a) { SetLearnerRandomGen_bn((learner_bn*)a[0].p, (randgen_hv*)a[1].p, 1); return Ret{}; }, FV, BELIEF, PrepOwnRand, 0},
        {"SetLearnerMaxTol_bn", "Wd", [](Arg* a) { return Of(SetLearnerMaxTol_bn((learner_bn*)a[0].p, a[1].d)); }, FDa(-1)},
        {"SetLearnerMaxIters_bn", "Wi", [](Arg* a) { return Of((int)SetLearnerMaxIters_bn((learner_bn*)a[0].p, (int)a[1].i)); }, FIa(-1)},
        {"LearnCPTs_bn", "WLCd", [](Arg* a) { return Of(LearnCPTs_bn((learner_bn*)a[0].p, (const nodelist_bn*)a[1].p, (caseset_cs*)a[2].p, a[3].d)); }, FU, BELIEF, PrepExperience, 0},
        {"NewDBManager_cs", "tto?E?", [](Arg* a) { return Of((const void*)NewDBManager_cs((const char*)a[0].p, (const char*)a[1].p, (environ_hv*)a[2].p)); }, FN, BELIEF, nullptr, F_NO_VALID_CHECK},
        {"DeleteDBManager_cs", "D?", [](Arg* a) { DeleteDBManager_cs((dbmgr_cs*)a[0].p); return Ret{}; }, FV},
        {"ExecuteDBSql_cs", "D?to?", [](Arg* a) { ExecuteDBSql_cs((dbmgr_cs*)a[0].p, (const char*)a[1].p, (const char*)a[2].p); return Ret{}; }, FV, BELIEF, nullptr, F_NO_VALID_CHECK},
        {"AddDBCasesToCaseset_cs", "CD?Ltttdo?", [](Arg* a) { AddDBCasesToCaseset_cs((caseset_cs*)a[0].p, (dbmgr_cs*)a[1].p, (const nodelist_bn*)a[2].p, (const char*)a[3].p, (const char*)a[4].p, (const char*)a[5].p, a[6].d, (const char*)a[7].p); return Ret{}; }, FV, BELIEF, nullptr, F_NO_VALID_CHECK},
        {"InsertFindingsIntoDB_bn", "D?Ltto?", [](Arg* a) { InsertFindingsIntoDB_bn((dbmgr_cs*)a[0].p, (const nodelist_bn*)a[1].p, (const char*)a[2].p, (const char*)a[3].p, (const char*)a[4].p); return Ret{}; }, FV, BELIEF, nullptr, F_NO_VALID_CHECK},
        {"AddNodesFromDB_bn", "D?Tttto?", [](Arg* a) { AddNodesFromDB_bn((dbmgr_cs*)a[0].p, (net_bn*)a[1].p, (const char*)a[2].p, (const char*)a[3].p, (const char*)a[4].p, (const char*)a[5].p); return Ret{}; }, FV, BELIEF, nullptr, F_NO_VALID_CHECK},
        {"NewNetTester_bn", "LL?i", [](Arg* a) { auto* r = NewNetTester_bn((nodelist_bn*)a[0].p, (nodelist_bn*)a[1].p, (int)a[2].i); const Ret x = Of((const void*)r); DeleteNetTester_bn(r); return x; }, FN, COMPILED, PrepTests, 0},
        {"DeleteNetTester_bn", "X?", [](Arg* a) { DeleteNetTester_bn((tester_bn*)a[0].p); return Ret{}; }, FV, BELIEF, PrepFreshTester, 0},
        {"TestWithCaseset_bn", "XC", [](Arg* a) { TestWithCaseset_bn((tester_bn*)a[0].p, (caseset_cs*)a[1].p); return Ret{}; }, FV, COMPILED, nullptr, 0},
        {"GetTestErrorRate_bn", "XN", [](Arg* a) { return Of(GetTestErrorRate_bn((tester_bn*)a[0].p, (node_bn*)a[1].p)); }, FUa, COMPILED, PrepTested, 0},
        {"GetTestLogLoss_bn", "XN", [](Arg* a) { return Of(GetTestLogLoss_bn((tester_bn*)a[0].p, (node_bn*)a[1].p)); }, FUa, COMPILED, PrepTested, 0},
        {"GetTestQuadraticLoss_bn", "XN", [](Arg* a) { return Of(GetTestQuadraticLoss_bn((tester_bn*)a[0].p, (node_bn*)a[1].p)); }, FUa, COMPILED, PrepTested, 0},
        {"GetTestRealError_bn", "XN", [](Arg* a) { return Of(GetTestRealError_bn((tester_bn*)a[0].p, (node_bn*)a[1].p)); }, FUa, COMPILED, PrepTestedReal, 0},
        {"GetTestRMSError_bn", "XN", [](Arg* a) { return Of(GetTestRMSError_bn((tester_bn*)a[0].p, (node_bn*)a[1].p)); }, FUa, COMPILED, PrepTestedReal, 0},
        {"GetTestRelativeError_bn", "XN", [](Arg* a) { return Of(GetTestRelativeError_bn((tester_bn*)a[0].p, (node_bn*)a[1].p)); }, FUa, COMPILED, PrepTestedReal, 0},
        {"GetTestConfusion_bn", "XNss", [](Arg* a) { return Of(GetTestConfusion_bn((tester_bn*)a[0].p, (node_bn*)a[1].p, (int)a[2].i, (int)a[3].i)); }, FUa, COMPILED, PrepTested, 0},
        {"GetTestBinaryScore_bn", "XtNsq?q?d", [](Arg* a) { return Of((const void*)GetTestBinaryScore_bn((tester_bn*)a[0].p, (const char*)a[1].p, (node_bn*)a[2].p, (int)a[3].i, (int*)a[4].p, (const double**)a[5].p, a[6].d)); }, FNa, COMPILED, PrepBinaryScore, 0},
        {"GetNodeVisPosition_bn", "Nvq?q?", [](Arg* a) { GetNodeVisPosition_bn((const node_bn*)a[0].p, (void*)a[1].p, (double*)a[2].p, (double*)a[3].p); return Ret{}; }, FV, EQUATION, nullptr, 0},
        {"SetNodeVisPosition_bn", "Nvdd", [](Arg* a) { SetNodeVisPosition_bn((node_bn*)a[0].p, (void*)a[1].p, a[2].d, a[3].d); return Ret{}; }, FV, EQUATION, nullptr, 0},
        {"GetNodeVisStyle_bn", "Nv", [](Arg* a) { return Of((const void*)GetNodeVisStyle_bn((node_bn*)a[0].p, (void*)a[1].p)); }, FS, EQUATION, nullptr, 0},
        {"SetNodeVisStyle_bn", "Nvt?", [](Arg* a) { SetNodeVisStyle_bn((node_bn*)a[0].p, (void*)a[1].p, (const char*)a[2].p); return Ret{}; }, FV, EQUATION, PrepStyle, 0},
        {"ReverseLink_bn", "NN", [](Arg* a) { ReverseLink_bn((node_bn*)a[0].p, (node_bn*)a[1].p); return Ret{}; }, FV, BELIEF, PrepReverse, 0},
        {"MostProbableConfig_bn", "LBi", [](Arg* a) { MostProbableConfig_bn((const nodelist_bn*)a[0].p, (state_bn*)a[1].p, (int)a[2].i); return Ret{}; }, FV, COMPILED, nullptr, 0},
        {"MostProbableConfig2_bn", "LBq?i", [](Arg* a) { MostProbableConfig2_bn((const nodelist_bn*)a[0].p, (state_bn*)a[1].p, (int*)a[2].p, (int)a[3].i); return Ret{}; }, FV, COMPILED, PrepConfigLength, 0},
        {"MostProbableSetting_bn", "T?Gi", [](Arg* a) { MostProbableSetting_bn((net_bn*)a[0].p, (setting_bn*)a[1].p, (int)a[2].i); return Ret{}; }, FV, COMPILED, PrepWholeSetting, 0},
        {"AbsorbNodes_bn", "L?", [](Arg* a) { AbsorbNodes_bn((nodelist_bn*)a[0].p); return Ret{}; }, FV},
        {"OptimizeDecisions_bn", "L", [](Arg* a) { OptimizeDecisions_bn((nodelist_bn*)a[0].p); return Ret{}; }, FV, DECISION, nullptr, 0},
        {"ExpandNet_bn", "Tiddo?", [](Arg* a) { auto* r = ExpandNet_bn((net_bn*)a[0].p, (int)a[1].i, a[2].d, a[3].d, (const char*)a[4].p); const Ret x = Of((const void*)r); DeleteNet_bn(r); return x; }, FN, BELIEF, nullptr, F_NO_VALID_CHECK},
        {"GetNodeAtTime_bn", "Ttq", [](Arg* a) { return Of((const void*)GetNodeAtTime_bn((net_bn*)a[0].p, (const char*)a[1].p, (double*)a[2].p)); }, FNa, BELIEF, nullptr, F_NO_VALID_CHECK},
        {"NewSensvToFinding_bn", "NLi", [](Arg* a) { auto* r = NewSensvToFinding_bn((const node_bn*)a[0].p, (const nodelist_bn*)a[1].p, (int)a[2].i); const Ret x = Of((const void*)r); DeleteSensvToFinding_bn(r); return x; }, FN, COMPILED, PrepSensvWhat, 0},
        {"DeleteSensvToFinding_bn", "V?", [](Arg* a) { DeleteSensvToFinding_bn((sensv_bn*)a[0].p); return Ret{}; }, FV, BELIEF, PrepFreshSensv, 0},
        {"GetMutualInfo_bn", "VN", [](Arg* a) { return Of(GetMutualInfo_bn((sensv_bn*)a[0].p, (const node_bn*)a[1].p)); }, FD(-1), COMPILED, nullptr, 0},
        {"GetVarianceOfReal_bn", "VN", [](Arg* a) { return Of(GetVarianceOfReal_bn((sensv_bn*)a[0].p, (const node_bn*)a[1].p)); }, FD(-1), COMPILED, PrepRealSensv, 0},
        {"SetStreamContents_hv", "Snf", [](Arg* a) { SetStreamContents_hv((stream_hv*)a[0].p, (const char*)a[3].p, a[1].i, (int)a[2].i); return Ret{}; }, FV, BELIEF, PrepStreamBuffer},
    };
    // The reference stays valid for the rest of the run, because the table is a static built once,
    // at the first call. As the function is inline, all source files that include this header
    // share the same table. The rows are const, so a prep changes the arguments and the fixture
    // but not the table.
    return table;
}

}  // namespace contract
