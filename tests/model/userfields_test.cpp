// User fields (the set, its file block, undo of its setter, the interface's
// field functions) and documentation records.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "support/library_fixture.h"
#include "editing/undo.h"
#include "model/bnet.h"
#include "model/docn.h"
#include "core/memory.h"
#include "model/userfields.h"
#include "model/nodeuserfields.h"
#include "textio/FileStr.h"
#include "textio/Parser.h"
#include "textio/inchannel.h"
#include "textio/parsecontrol.h"

namespace {

// Tests named byte values at four levels: the UserFields set itself, the text block it is written
// to and read from, the undo records of its setters, and the exported functions; documentation
// records follow. Value, Names, Read and Write turn sets into strings so that content and order
// can be compared at once. Set tests need no net, undo tests keep their own undo lists beside a
// net, and interface tests go through the net's. Errors gather in the shared environment, so tests
// clear it between expected faults. Value builds its string from the reported length, which keeps
// zero bytes inside a value.
std::string Value(const UserFields& f, const char* name) {
    int len = -2;
    const char* bytes = UserValueBytes_bn(f.lookup(name), &len);
    if (!bytes) return "<absent>";
    return std::string(bytes, (size_t)len);
}

// Joins the names in stored order, so one comparison checks both which fields exist and where they
// stand.
std::string Names(const UserFields& f) {
    std::string s;
    for (int i = 0; i < f.num(); ++i) s += std::string(i ? "," : "") + f.names[i];
    return s;
}

// The token rules of the net text: punctuation and '//' comments.
struct NetTextControl {
    // The control is built from this table, so the two are kept together. The characters are
    // marked before the control is made.
    std::unique_ptr<CharProps_hv[]> classes{MakeStdCharProps_hv()};
    ParseControl control;
    NetTextControl() {
        AddCharProp_hv(classes.get(), "(),=\"[]{};", PUNC_CHAR_PROP);
        AddCharProp_hv(classes.get(), "/", COMMENT_CHAR_PROP);
        control = SlashCommentControl(classes.get(), 0);
    }
};

// Reads `text` (after the word `user`) into `fields`; returns what follows the block.
std::string Read(const std::string& text, UserFields& fields) {
    // Built on the first call and kept, so it outlives the parsers that use it. The parser is
    // declared after its channel and is therefore destroyed before it.
    static NetTextControl rules;
    InChannel_CString_hv ch(text.c_str(), "block");
    std::unique_ptr<Parser_hv> ps(ch.newParser(rules.control));
    ReadUser(*ps, fields, "node", "A");
    std::string rest;
    // Collects what the reader left, up to the 0 that ends the input, to show exactly where it
    // stopped.
    for (int c; (c = ps->readChar()) != 0;) rest += (char)c;
    return rest;
}

// The default indent starts the block at the left margin. A pointer further back into the same run
// of tabs indents it more.
std::string Write(const UserFields& f, const char* indent = StrTabs_hv, bool closeIndent = false) {
    FileStr out;
    out.indent = indent;
    out.closeIndent = closeIndent;
    f.printToString(out);
    return Text(out);
}

// Whether the set is written and read back as the same fields in the same order.
::testing::AssertionResult RoundTrips(const UserFields& f) {
    std::string block = Write(f);
    const std::string prefix = "user";
    // Read expects the text after the word `user`, so the word is checked here and cut off below.
    // An empty set writes no block and would fail at this point.
    if (block.compare(0, prefix.size(), prefix) != 0) return ::testing::AssertionFailure() << block;
    UserFields back;
    std::string rest = Read(block.substr(prefix.size()), back);
    if (!back.same(f)) return ::testing::AssertionFailure() << "read back differently from:\n" << block;
    // The reader stops right behind the closing brace; the semicolon and line end are left to its
    // caller.
    if (rest != ";\n") return ::testing::AssertionFailure() << "left after the block: " << rest;
    return ::testing::AssertionSuccess();
}

class UserFieldsTest : public StartedLibraryTest {};

TEST_F(UserFieldsTest, SetLookupReplaceRemove) {
    UserFields f;
    f.set("a", "xyz", 3);
    f.set("empty", "", 0);
    f.set("c", "3", 1);
    // -2 is neither a length nor the -1 of an absent value, so a result of 0 proves that the call
    // wrote it.
    int len = -2;
    const char* bytes = UserValueBytes_bn(f.lookup("empty"), &len);
    ASSERT_NE(bytes, nullptr) << "a field of length 0 has storage";
    EXPECT_EQ(len, 0);
    // The array's count includes the two closing zero bytes, so a value of length 0 has a count of
    // 2.
    EXPECT_EQ(f.lookup("empty")->num(), 2);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(f.lookup("a")->arr[3], 0);
    EXPECT_EQ(f.lookup("a")->arr[4], 0) << "two zero bytes end every value";

    f.set("a", "longer value", 12);
    EXPECT_EQ(Names(f), "a,empty,c") << "replacing keeps the position";
    EXPECT_EQ(Value(f, "a"), "longer value");

    // A null pointer removes the field whatever the length says. Taking the last field into the
    // gap turns a,empty,c into c,empty, so positions are not stable across removals.
    f.set("a", nullptr, 5);
    EXPECT_EQ(Names(f), "c,empty") << "the last field moves into the removed one's place";
    EXPECT_EQ(Value(f, "a"), "<absent>");
    f.remove_("never");
    EXPECT_EQ(f.lookup("never"), nullptr);
    // A null value is accepted and reported as absent, so the result of lookup can be passed on
    // unchecked.
    EXPECT_EQ(UserValueBytes_bn(nullptr, &len), nullptr);
    EXPECT_EQ(len, -1);

    // An exact comparison, and so is the lookup.
    EXPECT_EQ(f.lookup("C"), nullptr);
    EXPECT_TRUE(Asserts([&] { f.set("n", "x", -1); })) << "a negative length is the caller's fault";
    EXPECT_EQ(Names(f), "c,empty");
    // INT_MAX plus the two closing bytes does not fit the count. The overflow must be reported
    // before the set changes or the one-byte text is read.
    EXPECT_EQ(ThrownReport([&] { f.set("huge", "x", INT_MAX); }), VecOver_rept_hv);
    EXPECT_EQ(Names(f), "c,empty");
    ClearErrors_ihv(*env, XXX_ERR, false);
}

TEST_F(UserFieldsTest, CopyMoveSwapAndSame) {
    UserFields a;
    a.set("x", "1", 1);
    // The zero in the middle would end a C string. Changing the z behind it to Z further down must
    // still make the sets differ.
    a.set("y", "2\0z", 3);
    UserFields b(a);
    EXPECT_TRUE(b.same(a));
    EXPECT_NE(b.lookup("y")->arr, a.lookup("y")->arr) << "a deep copy";
    // Three bytes of value plus two closing zeros.
    EXPECT_EQ(b.lookup("y")->capacity(), 5) << "copied values take exactly their count";

    UserFields reordered;
    reordered.set("y", "2\0z", 3);
    reordered.set("x", "1", 1);
    EXPECT_FALSE(reordered.same(a)) << "order matters";
    b.set("y", "2\0Z", 3);
    EXPECT_FALSE(b.same(a));

    UserFields emptied, untouched;
    emptied.set("q", "1", 1);
    emptied.remove_("q");
    // A set that has held a field equals one that has not: contents are compared, not leftover
    // room.
    EXPECT_TRUE(emptied.same(untouched));

    // With `true` the new set takes the fields over and leaves the source empty, unlike the copy
    // above.
    UserFields taken(a, true);
    EXPECT_EQ(a.num(), 0);
    EXPECT_EQ(Names(taken), "x,y");
    a.moveFrom(taken);
    EXPECT_EQ(Names(a), "x,y");
    EXPECT_EQ(taken.num(), 0);
    a.swap(reordered);
    EXPECT_EQ(Names(a), "y,x");
    EXPECT_EQ(Names(reordered), "x,y");
    // Copying a set onto itself must keep its fields; releasing the target first would destroy the
    // source.
    a.copy(a);
    EXPECT_EQ(Names(a), "y,x");

    UserValue_bn mine;
    // Swapping under an unknown name adds a slot for it, so the count rises from 2 to 3 even
    // though the value that went in has no storage.
    a.swap("new", mine);
    EXPECT_EQ(a.lookup("new"), nullptr) << "a value without storage reads as absent";
    EXPECT_EQ(a.num(), 3);
    a.swap("new", mine);

    // 8 per name slot, each name with its NUL, 16 per value slot, each value's room.
    UserFields m;
    m.set("ab", "xyz", 3);
    // The name ab takes 3 bytes and xyz takes 5. Slot capacities are read from the vectors because
    // they may exceed the number of fields.
    EXPECT_EQ(m.getMemUsed(), 8LL * m.names.capacity() + 3 + 16LL * m.values.capacity() + 5);
}

TEST_F(UserFieldsTest, BlockRoundTripsEveryByte) {
    UserFields f;
    f.set("plain", "hello", 5);
    // Mixes a zero, quote, backslash, line ends and high bytes, which the writer must encode so
    // that they return unchanged. The array has no terminator, so sizeof gives its 10 bytes.
    const char odd[] = {'a', 0, '\n', '"', '\\', (char)0xFF, (char)0xFE, '\t', '\r', 'z'};
    f.set("odd", odd, (int)sizeof odd);
    f.set("empty", "", 0);
    std::string longText(500, 'w');
    // Spaces at 7, 16, 25 and so on make the long value look like running text.
    for (size_t i = 7; i < longText.size(); i += 9) longText[i] = ' ';
    f.set("long", longText.data(), (int)longText.size());
    EXPECT_TRUE(RoundTrips(f));

    FileStr wrapped(0, 60);
    f.printToString(wrapped);
    UserFields back;
    // Skips the four letters of `user`, as Read expects.
    Read(Text(wrapped).substr(4), back);
    EXPECT_TRUE(back.same(f)) << "wrapped lines read back as one value:\n" << Text(wrapped);

    // Names the reader's tokens cannot carry bare are written as quoted texts.
    UserFields names;
    // A space or an equals sign would end a bare name early, since = is punctuation in these
    // rules. The plain x beside them shows that both forms can share a block.
    names.set("has space", "1", 1);
    names.set("a=b", "2", 1);
    names.set("x", "3", 1);
    EXPECT_TRUE(RoundTrips(names));
}

TEST_F(UserFieldsTest, BlockLayout) {
    UserFields none;
    EXPECT_EQ(Write(none), "") << "no fields, no block";
    UserFields f;
    f.set("CPT_ID", "t1", 2);
    f.set("b", "", 0);
    EXPECT_EQ(Write(f), "user U1 {\n\tCPT_ID = \"t1\";\n\tb = \"\";\n};\n");
    // One step back in the run of tabs moves the block one level in. With closeIndent the closing
    // brace lines up with the fields instead of the header.
    EXPECT_EQ(Write(f, StrTabs_hv - 1, true), "\tuser U1 {\n\t\tCPT_ID = \"t1\";\n\t\tb = \"\";\n\t\t};\n");
}

TEST_F(UserFieldsTest, ReaderFaults) {
    struct Case {
        const char* text;
        int number;           // the report made, 0 for none
        const char* fields;   // names after reading, into a set holding "keep"
        const char* rest;     // what the reader left
    };
    // After a fault the reader still moves past the block, nested braces included, so the text
    // after it can be read. Fields finished before the fault stay, as in keep,a; the one being
    // read is dropped, even if just its semicolon is missing. A text cut off inside a quote runs
    // to the end of the input.
    const Case cases[] = {
        {" U1 { a = \"1\"; b = \"2\"; };", 0, "keep,a,b", ";"},
        {" U1 { a = \"1\"; a = \"2\"; };", 0, "keep,a", ";"},
        {" U2 { a = \"1\"; { nested } };", -3353, "keep", ";"},
        {" U1 ( a = \"1\"; }; after", -4036, "keep", "; after"},
        {" U1 { a = \"1\"; b \"2\"; }; after", -4037, "keep,a", "; after"},
        {" U1 { a = 2; }; after", -4038, "keep", "; after"},
        {" U1 { a = \"1\" }; after", -4039, "keep", "; after"},
        {" U1 { a = \"1\"; b = \"2", -4096, "keep,a", ""},
        {" U1 { \"\xFF\xFEx\" = \"1\"; };", -4032, "keep", ";"},
        {" U1 { \xFE\xFFx = \"1\"; };", -4032, "keep", ";"},
        {" U1 { // comment\n a = \"1\"; };", 0, "keep,a", ";"},
    };
    for (const Case& c : cases) {
        // Reports are looked up in the shared environment, so one left by the previous case would
        // be mistaken for this one's.
        ClearErrors_ihv(*env, XXX_ERR, false);
        UserFields f;
        f.set("keep", "k", 1);
        std::string rest = Read(c.text, f);
        EXPECT_EQ(Names(f), c.fields) << c.text;
        // Compares as many characters as the case names, so the table can give just the start of
        // the remaining text.
        EXPECT_EQ(rest.substr(0, std::string(c.rest).size()), c.rest) << c.text;
        if (c.number) {
            EXPECT_NE(LatestReport(FALSE_ALERT_ERR, c.number), nullptr) << c.text;
        } else {
            // A clean read must leave nothing behind, not even a notice.
            EXPECT_EQ(LatestReport(NOTICE_ERR), nullptr) << c.text;
        }
    }
    UserFields f;
    Read(" U1 { a = \"1\"; a = \"2\"; };", f);
    EXPECT_EQ(Value(f, "a"), "2") << "the last of a name wins";
    ClearErrors_ihv(*env, XXX_ERR, false);
    Read(" U2 { a = \"1\"; };", f);
    rept_hv* r = LatestReport(WARNING_ERR, -3353);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->severity, WARNING_ERR);
    EXPECT_NE(Mesg(r).find("unknown user class 'U2'"), std::string::npos) << Mesg(r);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

// ---- Undo of the setter -------------------------------------------------------------------

class UserFieldUndoTest : public StartedLibraryTest {
protected:
    Bnet_bn* net = nullptr;
    // Separate from the net's own lists, so the setters are tested with lists passed in
    // explicitly.
    NetUndos_bn undos;
    void SetUp() override {
        StartedLibraryTest::SetUp();
        net = new Bnet_bn("U", env);
        net->building = false;
        undos.setNumUndos(100, 1e6);
    }
    void TearDown() override {
        // The records refer to the net and its field sets, so they are deleted while the net still
        // exists.
        UndoList::DeleteAllReverse(undos.undos);
        UndoList::DeleteAllReverse(undos.redos);
        delete net;
        StartedLibraryTest::TearDown();
    }
    // Runs the newest record but leaves it in the list. A record exchanges old and new state, so a
    // second call redoes the change.
    void Undo() { undos.undos.newest()->undo(); }
};

TEST_F(UserFieldUndoTest, UndoAndRedoOfCreateReplaceRemove) {
    UserFields& f = net->userFields;
    const int64_t tick = net->modelTick;
    // The last argument is null for a field of the net; a node is passed there for a field of that
    // node, and the record's code differs accordingly.
    SetUserField_bn(f, "made", "v1", 2, &undos, net, nullptr);
    EXPECT_GT(net->modelTick, tick) << "a documentation-level change is noted";
    ASSERT_EQ(undos.undos.num(), 1);
    EXPECT_EQ(undos.undos.newest()->code, 4860);
    Undo();
    EXPECT_EQ(f.num(), 0) << "undoing the creation removes the field";
    Undo();
    EXPECT_EQ(Value(f, "made"), "v1") << "redo adds it again";

    SetUserField_bn(f, "made", "v2", 2, &undos, net, nullptr);
    Undo();
    EXPECT_EQ(Value(f, "made"), "v1");
    Undo();
    EXPECT_EQ(Value(f, "made"), "v2");

    // Removal is recorded too, so the undo has to recreate the field with its last value, v2.
    SetUserField_bn(f, "made", nullptr, 0, &undos, net, nullptr);
    EXPECT_EQ(f.num(), 0);
    Undo();
    EXPECT_EQ(Value(f, "made"), "v2");

    Bnode_bn* node = net->newNode("N", 2);
    // The new field is empty but present. Its undo must remove it, not merely leave an empty
    // value.
    SetUserField_bn(node->userFields, "k", "", 0, &undos, net, node);
    EXPECT_EQ(undos.undos.newest()->code, 4360);
    Undo();
    EXPECT_EQ(node->userFields.num(), 0);

    SetUserField_bn(f, "plain", "p", 1, nullptr, net, nullptr);
    EXPECT_EQ(Value(f, "plain"), "p") << "without undo lists the change is simply made";

    int host = 0;
    // With a null node the pointer belongs to the net. It is kept as an address, so the undo
    // restores the former null and the redo the same address.
    SetUserData_bn(net, nullptr, &host, &undos);
    EXPECT_EQ(undos.undos.newest()->code, 4865);
    Undo();
    EXPECT_EQ(net->userData, nullptr);
    Undo();
    EXPECT_EQ(net->userData, &host);
}

// ---- The interface ------------------------------------------------------------------------

class UserFieldApiTest : public StartedLibraryTest {
protected:
    Bnet_bn* net = nullptr;
    Bnode_bn* node = nullptr;
    void SetUp() override {
        StartedLibraryTest::SetUp();
        net = new Bnet_bn("Api", env);
        net->building = false;
        node = net->newNode("A", 2);
    }
    void TearDown() override {
        // The net goes before the library fixture is shut down, because it was created in that
        // fixture's environment.
        delete net;
        StartedLibraryTest::TearDown();
    }
};

TEST_F(UserFieldApiTest, NetFieldsThroughTheInterface) {
    SetNetUserField_bn(net, "one", "a\0b", 3, 0);
    SetNetUserField_bn(net, "zero", "", 0, 0);
    int len = 7;
    const char* v = GetNetUserField_bn(net, "one", &len, 0);
    EXPECT_EQ(len, 3);
    // Reads five bytes, the three of the value and the two closing zeros, so the caller gets the
    // full value with its inner zero.
    EXPECT_EQ(std::string(v, 5), std::string("a\0b\0\0", 5));
    v = GetNetUserField_bn(net, "zero", &len, 0);
    EXPECT_EQ(len, 0);
    ASSERT_NE(v, nullptr);
    // An absent field gives an empty text, not null. The length tells the cases apart: -1 for
    // absent, 0 for the empty field above.
    v = GetNetUserField_bn(net, "none", &len, 0);
    EXPECT_STREQ(v, "");
    EXPECT_EQ(len, -1);
    EXPECT_EQ(LastErrorNumber(), 0);

    const char *name = nullptr, *value = nullptr;
    GetNetNthUserField_bn(net, 1, &name, &value, &len, 0);
    EXPECT_STREQ(name, "zero");
    EXPECT_EQ(len, 0);
    // Two fields have indexes 0 and 1, so 2 is the first one past the end. A caller can count
    // upwards until the length comes back as -1.
    GetNetNthUserField_bn(net, 2, &name, &value, &len, 0);
    EXPECT_STREQ(name, "");
    EXPECT_STREQ(value, "");
    EXPECT_EQ(len, -1);
    EXPECT_EQ(LastErrorNumber(), 0) << "past the last field is no error";
    GetNetNthUserField_bn(net, 0, nullptr, nullptr, nullptr, 0);   // every output may be NULL

    SetNetUserField_bn(net, "one", nullptr, 0, 0);
    EXPECT_EQ(net->userFields.num(), 1);

    // A UTF-16 name of ASCII characters is the same name.
    const char u16[] = "\xFF\xFEz\0e\0r\0o\0\0";
    // Length 0 shows that the field `zero` was found; an unknown name would have given -1.
    GetNetUserField_bn(net, u16, &len, 0);
    EXPECT_EQ(len, 0);
}

TEST_F(UserFieldApiTest, NodeFieldsAndUserData) {
    SetNodeUserField_bn(node, "CPT_ID", "t", 1, 0);
    int len = 0;
    EXPECT_STREQ(GetNodeUserField_bn(node, "CPT_ID", &len, 0), "t");
    const char *name = nullptr, *value = nullptr;
    GetNodeNthUserField_bn(node, 0, &name, &value, &len, 0);
    EXPECT_STREQ(name, "CPT_ID");
    EXPECT_EQ(len, 1);
    // The node's field went into the node's own set and not into that of its net.
    EXPECT_EQ(net->userFields.num(), 0);

    int host = 0;
    EXPECT_EQ(GetNetUserData_bn(net, 0), nullptr);
    SetNetUserData_bn(net, 0, &host);
    EXPECT_EQ(GetNetUserData_bn(net, 0), &host);
    // Any address will do, since the pointer is handed back as given; `len` merely supplies one
    // that differs from `host`.
    SetNodeUserData_bn(node, 0, &len);
    EXPECT_EQ(GetNodeUserData_bn(node, 0), &len);
    EXPECT_EQ(LastErrorNumber(), 0);
}

// A field's bytes are the library's memory: they count against the host's
// limit, and a field past it is refused with nothing changed (a field of a
// gigabyte used to be stored under a limit of 50 MB).
TEST_F(UserFieldApiTest, FieldBytesCountAgainstTheMemoryLimit) {
    SetNodeUserField_bn(node, "kept", "abc", 3, 0);
    const long long before = MemoryInUse_hv();
    const std::string mega(1 << 20, 'm');
    SetNodeUserField_bn(node, "mega", mega.data(), (int)mega.size(), 0);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    // At least the value's 1 MiB must show up in the library's total. Its name and closing bytes
    // come on top, hence no exact figure.
    EXPECT_GE(MemoryInUse_hv() - before, (long long)mega.size());
    SetNodeUserField_bn(node, "mega", nullptr, 0, 0);

    // Leaves 50 million bytes of room, while the value tried below has 64 MiB, or 67,108,864
    // bytes. The former limit is kept for restoring.
    const double saved = LimitMemoryUsage_hv((double)MemoryInUse_hv() + 50e6, env);
    const std::string big(64 << 20, 'b');
    // On the node, `big` would create a field and `kept` would replace one. A refused replacement
    // must not have released the old value first.
    for (const char* name : {"big", "kept"}) {
        SCOPED_TRACE(name);
        ClearErrors_ihv(*env, XXX_ERR, false);
        SetNodeUserField_bn(node, name, big.data(), (int)big.size(), 0);
        EXPECT_EQ(LastErrorNumber(), -3364) << LastErrorMesg();
        ClearErrors_ihv(*env, XXX_ERR, false);
        SetNetUserField_bn(net, name, big.data(), (int)big.size(), 0);
        EXPECT_EQ(LastErrorNumber(), -3364) << LastErrorMesg();
    }
    LimitMemoryUsage_hv(saved, env);
    ClearErrors_ihv(*env, XXX_ERR, false);
    int len = 0;
    EXPECT_STREQ(GetNodeUserField_bn(node, "kept", &len, 0), "abc");
    EXPECT_EQ(len, 3);
    GetNodeUserField_bn(node, "big", &len, 0);
    EXPECT_EQ(len, -1);
    EXPECT_EQ(net->userFields.num(), 0);
    // Just `kept` is left: `mega` was removed before the limit was set, and the refused values
    // added no empty slots.
    EXPECT_EQ(node->userFields.num(), 1);
}

TEST_F(UserFieldApiTest, ArgumentFaults) {
    int len = 5;
    // Start as non-null so that the null results checked further down must have been written by a
    // call.
    const char *name = "x", *value = "x";
    struct Case {
        const char* what;
        std::function<void()> call;
        int number;
    };
    // Each call is stored and run later, after the errors are cleared, so the number found belongs
    // to it. Net and node functions share a number for a bad length but have their own for a bad
    // kind. The name with a space is refused here although the text block can carry it.
    const Case cases[] = {
        {"negative length", [&] { SetNetUserField_bn(net, "f", "abc", -3, 0); }, -5175},
        {"node negative length", [&] { SetNodeUserField_bn(node, "f", "abc", INT_MIN, 0); }, -5175},
        {"null name", [&] { SetNetUserField_bn(net, nullptr, "a", 1, 0); }, -5114},
        {"empty name", [&] { SetNetUserField_bn(net, "", "a", 1, 0); }, -5142},
        {"illegal name", [&] { SetNetUserField_bn(net, "a b", "a", 1, 0); }, -5118},
        {"non-ascii name", [&] { SetNetUserField_bn(net, "\xFF\xFE\xE9\0\0", "a", 1, 0); }, -5182},
        {"null net", [&] { SetNetUserField_bn(nullptr, "f", "a", 1, 0); }, -5104},
        {"set kind", [&] { SetNetUserField_bn(net, "f", "a", 1, 1); }, -5584},
        {"node set kind", [&] { SetNodeUserField_bn(node, "f", "a", 1, 2); }, -5585},
        {"get kind", [&] { GetNetUserField_bn(net, "f", &len, 1); }, -5218},
        {"node get kind", [&] { GetNodeUserField_bn(node, "f", &len, 1); }, -5219},
        {"nth kind", [&] { GetNetNthUserField_bn(net, 0, &name, &value, &len, 1); }, -5223},
        {"node nth kind", [&] { GetNodeNthUserField_bn(node, 0, &name, &value, &len, 1); }, -5224},
        {"nth index", [&] { GetNetNthUserField_bn(net, -1, &name, &value, &len, 0); }, -5274},
        {"node nth index", [&] { GetNodeNthUserField_bn(node, -1, &name, &value, &len, 0); }, -5273},
        {"data kind", [&] { SetNetUserData_bn(net, 3, nullptr); }, -5500},
        {"get data kind", [&] { GetNetUserData_bn(net, 3); }, -5201},
        {"node data kind", [&] { SetNodeUserData_bn(node, 3, nullptr); }, -5511},
        {"node get data kind", [&] { GetNodeUserData_bn(node, 3); }, -5203},
        {"null node", [&] { GetNodeUserData_bn(nullptr, 0); }, -5105},
    };
    for (const Case& c : cases) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        c.call();
        EXPECT_EQ(LastErrorNumber(), c.number) << c.what << ": " << LastErrorMesg();
    }
    // A refused call must not leave a field behind, not even an empty one.
    EXPECT_EQ(net->userFields.num(), 0);
    EXPECT_EQ(node->userFields.num(), 0);

    ClearErrors_ihv(*env, XXX_ERR, false);
    SetNetUserField_bn(net, "f", "abc", -3, 0);
    EXPECT_NE(LastErrorMesg().find("argument 'length' is negative (-3)"), std::string::npos) << LastErrorMesg();
    ClearErrors_ihv(*env, XXX_ERR, false);
    // A faulty call returns the text `error`, while an absent field returns an empty text; the
    // length is -1 in both cases.
    EXPECT_STREQ(GetNetUserField_bn(net, "f", &len, 9), "error");
    EXPECT_EQ(len, -1);
    GetNetNthUserField_bn(net, 0, &name, &value, &len, 9);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(len, -1);

    // Unchecked, a negative length still changes nothing.
    ClearErrors_ihv(*env, XXX_ERR, false);
    // At level 1 the argument checks are off, so the setter itself has to cope with the negative
    // length.
    SetAPICheckLevel_hv(1);
    SetNetUserField_bn(net, "f", "abc", -3, 0);
    EXPECT_EQ(net->userFields.num(), 0);
    SetNetUserField_bn(net, "any name", "abc", 3, 0);
    EXPECT_EQ(net->userFields.num(), 1) << "names are checked from level 2 only";
    // The level is not tied to this net and would carry over into later tests, so it is raised
    // again.
    SetAPICheckLevel_hv(3);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

// ---- Documentation records ------------------------------------------------------------------

TEST_F(UserFieldsTest, DocumentationRecord) {
    Docn_hv d;
    d.title = NewCopy("ab");
    EXPECT_EQ(d.getMemUsed(), 3);
    d.comment = NewCopy("c");
    // The author and whochanged texts are literals here and the copy below keeps the same
    // pointers, so the record must not free them. Title and comment are heap copies.
    d.author = "shared";
    d.whochanged = "who";
    d.whenchanged = 1234;

    // With `false` the comment is left out and the title is still duplicated; `full` below shows
    // the other choice.
    Docn_hv copy(d, false);
    EXPECT_STREQ(copy.title, "ab");
    EXPECT_NE(copy.title, d.title);
    EXPECT_EQ(copy.comment, nullptr);
    EXPECT_EQ(copy.author, d.author);
    EXPECT_EQ(copy.whochanged, d.whochanged);
    EXPECT_EQ(copy.whenchanged, 1234);
    Docn_hv full(d, true);
    EXPECT_STREQ(full.comment, "c");

    // Kept to show that swap hands over the pointer itself and leaves the other record in its
    // empty state.
    char* const title = d.title;
    Docn_hv other;
    other.swap(d);
    EXPECT_EQ(other.title, title);
    EXPECT_EQ(d.title, nullptr);
    EXPECT_EQ(other.whenchanged, 1234);
    EXPECT_EQ(d.whenchanged, 0);

    // UTF-16 texts: 2 per character, 2 for the terminator, 2 for the marker;
    // copied whole, whatever zero bytes the units hold.
    Docn_hv u;
    const char u16[] = "\xFF\xFEh\0\0\x4E\0\0";   // "h", U+4E00
    // The literal adds a zero byte of its own, so 9 bytes are stored while 8 are counted: 2 for
    // the marker, 4 for two characters, 2 for the terminator.
    u.title = new char[sizeof u16];
    std::memcpy(u.title, u16, sizeof u16);
    EXPECT_EQ(u.getMemUsed(), 8);
    Docn_hv ucopy(u, true);
    // The bytes after h are 0, 0, 4E. Those two neighbouring zeros belong to different characters,
    // so a scan that ignored pairs would stop too early.
    EXPECT_EQ(std::memcmp(ucopy.title, u16, 8), 0);

    // A marked text led by U+4E00 is copied whole.
    const char lead[] = "\xFF\xFE\0\x4E" "a\0\0";   // U+4E00 'a'
    std::unique_ptr<char[]> dup(DupDocText_bn(lead, SIZE_MAX));
    EXPECT_EQ(std::memcmp(dup.get(), lead, sizeof lead), 0);
}

}  // namespace

// The interface records user-field changes on the net's own undo list: the
// record of a field's creation removes it again, and running it twice redoes.
TEST_F(UserFieldApiTest, InterfaceChangesAreRecordedOnTheNet) {
    // Allows ten records on the net's own lists, so the exported setter has somewhere to record
    // its change.
    net->undoer.setNumUndos(10, 0);
    SetNetUserField_bn(net, "made", "xy", 2, 0);
    ASSERT_EQ(net->undos1.num(), 1);
    int len = 0;
    GetNetUserField_bn(net, "made", &len, 0);
    EXPECT_EQ(len, 2);
    net->undos1.newest()->undo();
    GetNetUserField_bn(net, "made", &len, 0);
    EXPECT_EQ(len, -1) << "undoing the creation removes the field";
    net->undos1.newest()->undo();
    EXPECT_STREQ(GetNetUserField_bn(net, "made", &len, 0), "xy");
    EXPECT_EQ(len, 2);
}

namespace {

// A node's whole set replaced at once: the given set is left empty, and the
// record puts the old set back (and, run again, the new one).
TEST_F(UserFieldApiTest, WholeSetOfANodeIsTakenOverAndUndone) {
    net->undoer.setNumUndos(10, 0);
    SetNodeUserField_bn(node, "old", "1", 1, 0);
    // Setting `old` was itself recorded, so the count is compared with this starting point and not
    // with zero.
    const int before = net->undos1.num();
    UserFields given;
    given.set("new", "22", 2);
    given.set("x", "", 0);
    EXPECT_EQ(SetNodeUserFields(*node, given), Okay_rept_hv);
    EXPECT_EQ(given.num(), 0);
    EXPECT_EQ(Names(node->userFields), "new,x");
    EXPECT_EQ(Value(node->userFields, "new"), "22");
    // Replacing the whole set makes a single record, although one field went and two came.
    ASSERT_EQ(net->undos1.num(), before + 1);
    EXPECT_EQ(net->undos1.newest()->code, 4360);
    net->undos1.newest()->undo();
    EXPECT_EQ(Names(node->userFields), "old");
    EXPECT_EQ(Value(node->userFields, "old"), "1");
    net->undos1.newest()->undo();
    EXPECT_EQ(Names(node->userFields), "new,x");

    // Without undo the old set is simply released (the leak checker watches).
    net->undoer.setNumUndos(0, 0);
    UserFields none;
    EXPECT_EQ(SetNodeUserFields(*node, none), Okay_rept_hv);
    EXPECT_EQ(node->userFields.num(), 0);
}

}  // namespace
