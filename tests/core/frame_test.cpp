// The frame of the exported functions: name record, refusal of nested calls,
// callbacks, the catch-all, the lock by concurrency mode; and type tags.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "support/library_fixture.h"
#include "core/typed.h"

namespace {

// Drives the frame that wraps exported functions, mostly through RunFramed with small lambdas as
// workers. The frame records the function's name, chooses and holds a lock, runs the worker, and
// turns whatever it throws into an error in the thread's list plus a failure value. Tests that
// provoke several errors clear the list between steps, since LastError would otherwise not tell
// which step an error came from.
class FrameTest : public StartedLibraryTest {};

// An exported-style call whose body the test supplies.
template <class Body>
int RunFramed(Body&& body) {
    // The -1 is the value returned when the worker throws, so a test body that succeeds should
    // return something else. The null object means that no object mutex can be chosen.
    return APIFrame_hv<int>("Framed_bn", APILOCK_OBJECT, nullptr, true, -1, std::forward<Body>(body));
}

TEST_F(FrameTest, NameIsRecordedWhileTheWorkerRunsAndClearedAfter) {
    const char* seen = nullptr;
    EXPECT_EQ(RunFramed([&] { seen = CurrentAPIFuncName; return 5; }), 5);
    EXPECT_STREQ(seen, "Framed_bn");
    EXPECT_EQ(CurrentAPIFuncName, nullptr);
    // Also when the worker throws.
    EXPECT_EQ(RunFramed([]() -> int { throw 1; }), -1);
    EXPECT_EQ(CurrentAPIFuncName, nullptr);
}

// The recorded name doubles as the sign that a call is in progress on this thread. A nested
// exported call sees it, logs an error naming both functions and returns its failure value without
// running its worker.
TEST_F(FrameTest, SecondCallOnTheSameThreadIsRefused) {
    // Made before the outer call, with severity 5, so that the refused result 1 can be told apart
    // from the real answer after the frame has ended.
    rept_hv* e = newerrwait_hv(-1, "an error to read");
    int inner = 0;
    int outer = RunFramed([&] {
        inner = ErrorSeverity_hv(e);      // refused: returns its failure value
        // The refused call must leave the outer name in place, or the outer frame would lose its
        // protection for the rest of its run.
        EXPECT_STREQ(CurrentAPIFuncName, "Framed_bn");
        return 7;
    });
    EXPECT_EQ(outer, 7);                  // the first call completes normally
    EXPECT_EQ(inner, 1);
    rept_hv* x = GetLatestError(6, env, nullptr, 0, 4, -5114);
    ASSERT_NE(x, nullptr);
    EXPECT_NE(Mesg(x).find("Thread is calling a >-Jovira API function >-ErrorSeverity_hv before the previous one "
                           ">-Framed_bn is finished."),
              std::string::npos)
        << Mesg(x);
    EXPECT_EQ(ErrorSeverity_hv(e), 5);    // and later calls run again
}

// While the recorded name is a callback prefix, nested calls are allowed. The inner function
// appends its own name to the prefix text, so that text must be a writable buffer, and errors made
// there carry both names.
TEST_F(FrameTest, CallsFromCallbacksRunUnderTheCallbackPrefix) {
    char text[101];
    report_hv* made = nullptr;
    const char* during = nullptr;
    RunFramed([&] {
        std::snprintf(text, sizeof text, "Callback of %s: ", CurrentAPIFuncName);
        // The frame's own name is saved and put back before the worker returns, so the frame ends
        // with the name it started with and not with a pointer into the local buffer.
        const char* saved = CurrentAPIFuncName;
        SwitchAPIFuncName_hv(text);
        EXPECT_TRUE(IsWithinUserCallbackFunction());
        made = NewError_hv(env, 7, 5, "from a listener");
        during = CurrentAPIFuncName;
        SwitchAPIFuncName_hv(saved);
        return 0;
    });
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(during, text);              // the inner call leaves the prefix in place
    EXPECT_STREQ(text, "Callback of Framed_bn: NewError_hv");
    EXPECT_STREQ(made->funcname, "Callback of Framed_bn: NewError_hv");
    EXPECT_FALSE(IsWithinUserCallbackFunction());
    // Names too long for the callback text are cut, never written past it.
    char small[101];
    // "Callback of " is 12 characters, the name 80 and ": " 2, together 94. That leaves room for
    // six characters of the inner name before the limit of 100 plus the ending zero.
    std::snprintf(small, sizeof small, "Callback of %s: ", std::string(80, 'n').c_str());
    CurrentAPIFuncName = small;
    StartingAPIFunc_hv("AVeryLongInnerFunctionName_bn");
    EXPECT_EQ(std::strlen(small), 100u);
    // StartingAPIFunc_hv was called without a frame, so nothing else clears the name. It would
    // point into this test's stack after the return.
    CurrentAPIFuncName = nullptr;
}

// Each kind of thrown value takes its own path: standard exceptions give -5623 with their what()
// text, unknown types give -5621, and thrown reports are installed or translated.
TEST_F(FrameTest, CatchAllTurnsEveryExceptionIntoAnError) {
    struct Case { const char* what; int number; };
    EXPECT_EQ(RunFramed([]() -> int { throw std::runtime_error("boom"); }), -1);
    rept_hv* r = LastError();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -5623);
    EXPECT_EQ(r->severity, XXX_ERR);
    EXPECT_EQ(Mesg(r), "unhandled standard library fault: boom");
    EXPECT_STREQ(r->funcname, "Framed_bn");
    ClearErrors_ihv(*env, 6, false);

    EXPECT_EQ(RunFramed([]() -> int { throw 3.5; }), -1);
    ASSERT_NE(LastError(), nullptr);
    EXPECT_EQ(LastError()->number, -5621);
    ClearErrors_ihv(*env, 6, false);

    // A fresh report that is in no list is installed by the catch.
    rept_hv* fresh = nullptr;
    EXPECT_EQ(RunFramed([&]() -> int { fresh = priverr_hv(-42, "thrown"); throw fresh; }), -1);
    // The very object that was thrown is in the list, not a copy, so the pointers compare equal.
    EXPECT_EQ(LastError(), fresh);
    ClearErrors_ihv(*env, 6, false);

    // A shared report thrown with nothing pending becomes error -5624.
    EXPECT_EQ(RunFramed([]() -> int { ThrowRept(NoMem_rept_hv); }), -1);
    ASSERT_NE(LastError(), nullptr);
    EXPECT_EQ(LastError()->number, -5624);
    EXPECT_EQ(Mesg(LastError()), "Out of memory");
    ClearErrors_ihv(*env, 6, false);

    // A failed assertion: the internal error is marked as a halt.
    EXPECT_EQ(RunFramed([]() -> int { ASSERT_hv(1 == 2); return 0; }), -1);
    rept_hv* a = GetLatestError(6, env, nullptr, 0, 4, 1000);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Mesg(a).rfind("User halted: frame_test-", 0), 0u) << Mesg(a);
    EXPECT_TRUE(a->didUserAbort());
}

// A void frame has no failure value to return, so the error list is the only sign that the worker
// threw.
TEST_F(FrameTest, VoidFramesCatchToo) {
    APIFrameVoid_hv("Void_bn", APILOCK_SERIAL3, nullptr, false, [] { throw std::logic_error("v"); });
    ASSERT_NE(LastError(), nullptr);
    EXPECT_EQ(LastError()->number, -5623);
    EXPECT_EQ(CurrentAPIFuncName, nullptr);
}

TEST_F(FrameTest, LockFollowsTheConcurrencyModeAndFunctionKind) {
    Mutex_hv netMutex(true);
    Mutex_hv* streamMutex = env->streamMutex;
    ASSERT_NE(streamMutex, nullptr);
    Mutex_hv* S = API_Serial_mutx;
    struct Case { int mode; ApiLockEN kind; Mutex_hv* object; Mutex_hv* expected; };
    // For an object call, mode 3 takes the serial mutex S, mode 2 the object's own mutex, and mode
    // 1 a mutex only if it is the stream mutex; mode 0 takes none. SERIAL3 locks S only in mode 3,
    // SERIAL23 in modes 2 and 3, and ALWAYS even in mode 0. A null object in mode 2 means no lock.
    const Case cases[] = {
        {3, APILOCK_OBJECT, &netMutex, S},        {2, APILOCK_OBJECT, &netMutex, &netMutex},
        {1, APILOCK_OBJECT, &netMutex, nullptr},  {1, APILOCK_OBJECT, streamMutex, streamMutex},
        {0, APILOCK_OBJECT, streamMutex, nullptr}, {2, APILOCK_OBJECT, nullptr, nullptr},
        {3, APILOCK_SERIAL3, &netMutex, S},       {2, APILOCK_SERIAL3, &netMutex, nullptr},
        {3, APILOCK_SERIAL23, nullptr, S},        {2, APILOCK_SERIAL23, nullptr, S},
        {1, APILOCK_SERIAL23, nullptr, nullptr},  {0, APILOCK_ALWAYS, nullptr, S},
        {3, APILOCK_NONE, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SetAPIConcurrencyMode_hv(c.mode);
        EXPECT_EQ(ChooseAPILock_hv(c.kind, c.object), c.expected) << "mode " << c.mode << " kind " << c.kind;
    }
}

// Relies on mode 2 being in force, the mode in which an ordinary object's own mutex is chosen.
TEST_F(FrameTest, LockIsHeldForTheWholeCall) {
    Mutex_hv netMutex(false);              // not recursive: a held lock is seen by trylock
    bool heldDuring = false;
    APIFrame_hv<int>("Locked_bn", APILOCK_OBJECT, &netMutex, false, -1, [&] {
        // On a non-recursive mutex trylock fails even for the thread that holds it, and does so
        // without blocking. A recursive one would let its owner in again and hide that the lock is
        // held.
        heldDuring = pthread_mutex_trylock(&netMutex.mutex) != 0;
        return 0;
    });
    EXPECT_TRUE(heldDuring);
    ASSERT_EQ(pthread_mutex_trylock(&netMutex.mutex), 0);   // released after
    // The successful trylock took the mutex, so it must be given back before the next frame tries
    // to lock it.
    pthread_mutex_unlock(&netMutex.mutex);
    // Released also when the worker throws.
    APIFrame_hv<int>("Locked_bn", APILOCK_OBJECT, &netMutex, false, -1, []() -> int { throw 1; });
    ASSERT_EQ(pthread_mutex_trylock(&netMutex.mutex), 0);
    pthread_mutex_unlock(&netMutex.mutex);
}

TEST_F(FrameTest, ReserveRefusalReport) {
    // The function name is passed in because no frame has started that could supply it. The result
    // is a new report and not one of the shared generic ones.
    rept_hv* r = NewApiMemError("GetNodeBeliefs_bn");
    ASSERT_FALSE(r->isGeneric());
    EXPECT_EQ(r->number, -5134);
    EXPECT_EQ(Mesg(r), "not enough memory left to even start function >-GetNodeBeliefs_bn");
    EXPECT_TRUE(r->isInCategory(OUT_OF_MEMORY_COND));
    EXPECT_STREQ(r->funcname, "GetNodeBeliefs_bn");
}

// ---- Type tags -------------------------------------------------------------------

class TypedTest : public StartedLibraryTest {};

TEST_F(TypedTest, NamesOfTagsAndObjects) {
    struct Case { uint16_t tag; const char* name; };
    // A tag is 0x9480 plus the type number, so 38053 is type 37. Numbers beyond the known types
    // give "InvalidType" instead of reading past the name table, and the 0x100 flag does not
    // change the name.
    const Case cases[] = {
        {38275, "<uninitialized>"}, {38276, "<deleted>"}, {38053, "Bnet"},   {38031, "???"},
        {TypeTag_hv(DOUBLE_TYPE), "double"}, {TypeTag_hv(CHARU_TYPE), "charu"},
        {(uint16_t)(0x9480 + 56), "InvalidType"}, {(uint16_t)(0x9480 + 127), "InvalidType"},
        {(uint16_t)(38053 | 0x100), "Bnet"},
    };
    for (const Case& c : cases) EXPECT_STREQ(GetTypeName_hv(c.tag), c.name) << c.tag;
    // The cast selects the overload that takes an object pointer, which accepts null.
    EXPECT_STREQ(GetTypeName_hv((const void*)nullptr), "NULL");
    EXPECT_EQ(TypeSizes_hv[INT64_TYPE], 8);
    EXPECT_EQ(TypeSizes_hv[FLOAT_TYPE], 4);
    EXPECT_EQ(TypeSizes_hv[ENVIRON_TYPE], -1);
}

TEST_F(TypedTest, KindTestsMaskTheFlagBits) {
    // IsOfType reads the tag from the first two bytes of an object, so a lone uint16_t can stand
    // in for one.
    uint16_t tag = 38053;
    EXPECT_TRUE(IsOfType(&tag, BNET_TYPE));
    tag = 38053 | 0x100;                  // permanent
    EXPECT_TRUE(IsOfType(&tag, BNET_TYPE));
    tag = 38053 | 0x200;
    EXPECT_TRUE(IsOfType(&tag, BNET_TYPE));
    // One higher is the next type number, 38, and no longer a flag difference.
    tag = 38054;
    EXPECT_FALSE(IsOfType(&tag, BNET_TYPE));
    EXPECT_FALSE(IsOfType(nullptr, BNET_TYPE));
    EXPECT_TRUE(IsOfType(Fail_rept_hv, ERRLOG_TYPE));
}

class BaseObjTest : public StartedLibraryTest {};

// The second argument of setName turns name checking on. A refusal returns a report and keeps the
// old name; null means the new name was taken, and with checking off even a name with a space is.
TEST_F(BaseObjTest, NamedObjectsRefuseIllegalNames) {
    BaseObj_hv set(NODESET_TYPE, "Colors");
    EXPECT_EQ(set.tag, 38056);
    EXPECT_EQ(set.setName("Shades", true), nullptr);
    EXPECT_STREQ(set.name, "Shades");
    rept_hv* r = set.setName("two words", true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2728);
    EXPECT_EQ(Mesg(r), "can't change the name of Shades to 'two words', because that 'two words' contains a space");
    EXPECT_STREQ(set.name, "Shades");
    EXPECT_EQ(set.setName("two words", false), nullptr);
    EXPECT_STREQ(set.name, "two words");
}

}  // namespace
