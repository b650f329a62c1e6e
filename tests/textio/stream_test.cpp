// Streams: the exported stream functions, the environment's stream table,
// opening, writing and appending.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/library_fixture.h"
#include "core/memory.h"
#include "crypto/passwordkey.h"
#include "support/stream_fixture.h"
#include "textio/stream.h"

namespace {

// Exercises the stream functions from creation to close, checking results, error numbers and the
// environment's table of registered streams. Handles made by the exported functions are looked up
// in that table before use, which is how a deleted one can be refused. Most tests pass their
// streams to Keep so that the fixture deletes them; a test that deletes a stream itself either
// never keeps it or calls Forget, and one that runs the close step clears the fixture's list.
// FileSpec_hv objects built directly on the stack bypass the exported functions and report
// failures by throwing instead of recording them.
class StreamTest : public StreamsMadeTest {};

TEST_F(StreamTest, MemoryStreamStartsEmpty) {
    stream_hv* s = Keep(NewMemoryStream_hv(nullptr, env, nullptr));
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->path, "In-memory File");
    long long len = -1;
    EXPECT_STREQ(GetStreamContents_hv(s, &len), "");
    EXPECT_EQ(len, 0);
    // A null environment is accepted here, unlike in OpenedFileDescriptor_hv, which needs one.
    stream_hv* named = Keep(NewMemoryStream_hv("cases", nullptr, nullptr));
    EXPECT_STREQ(named->path, "cases");
    EXPECT_EQ(NewMemoryStream_hv("x", env, "rw"), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5526);
}

TEST_F(StreamTest, SettingAndGettingContents) {
    stream_hv* s = Keep(NewMemoryStream_hv("m", env, nullptr));
    const char host[] = {'a', 'b', 'c'};   // not terminated
    // With a copy argument of 0 the stream keeps the caller's pointer, so the array must stay
    // alive while the stream still refers to it.
    SetStreamContents_hv(s, host, 3, 0);
    // This compares addresses, not text; the array has no terminator, so a string comparison could
    // run past its end.
    EXPECT_EQ(s->contents, host);           // the host's buffer is used as it is
    const char* first = GetStreamContents_hv(s, nullptr);
    EXPECT_STREQ(first, "abc");
    EXPECT_NE(first, host);                 // copied once to be terminated...
    EXPECT_EQ(GetStreamContents_hv(s, nullptr), first);   // ...and only once

    SetStreamContents_hv(s, "x\0y", 3, 1);
    long long len = 0;
    const char* text = GetStreamContents_hv(s, &len);
    EXPECT_EQ(len, 3);
    // Comparing 4 bytes for a length of 3 takes in the terminator the stream adds after the
    // embedded zero.
    EXPECT_EQ(memcmp(text, "x\0y", 4), 0);
    // Without a length pointer the caller could not tell that the text goes on past the zero byte,
    // so the call answers "error" instead of a text that looks cut short.
    EXPECT_STREQ(GetStreamContents_hv(s, nullptr), "error");
    EXPECT_EQ(LastErrorNumber(), -5269);

    // A null buffer is accepted with length 0 and empties the stream.
    SetStreamContents_hv(s, nullptr, 0, 1);
    EXPECT_STREQ(GetStreamContents_hv(s, &len), "");
    EXPECT_EQ(len, 0);

    SetStreamContents_hv(s, "abc", -1, 1);
    EXPECT_EQ(LastErrorNumber(), -5175);
}

TEST_F(StreamTest, SixteenBitContents) {
    stream_hv* s = Keep(NewMemoryStream_hv("m", env, nullptr));
    const char wide[] = "\xFF\xFE" "h\0i\0";
    SetStreamContents_hv(s, wide, 6, 1);
    long long len = 0;
    EXPECT_STREQ(GetStreamContents_hv(s, &len), "hi");
    EXPECT_EQ(len, 2);
    // The second unit is 0x00E9, which is not ASCII. The conversion has to fail before the old
    // contents are given up, so "hi" is still there afterwards.
    const char bad[] = "\xFF\xFE" "h\0\xE9\0";
    SetStreamContents_hv(s, bad, 6, 1);
    EXPECT_EQ(LastErrorNumber(), -5233);
    EXPECT_STREQ(GetStreamContents_hv(s, &len), "hi");   // the old contents stay
}

TEST_F(StreamTest, ContentsOnlyForMemoryStreams) {
    stream_hv* f = Keep(NewFileStream_hv(Path("a.dne").c_str(), env, nullptr));
    ASSERT_NE(f, nullptr);
    long long len = 0;
    EXPECT_STREQ(GetStreamContents_hv(f, &len), "error");
    // On failure the length is set as well, to that of the returned word "error".
    EXPECT_EQ(len, 5);
    EXPECT_EQ(LastErrorNumber(), -5637);
    SetStreamContents_hv(f, "x", 1, 1);
    EXPECT_EQ(LastErrorNumber(), -5636);

    // Below checking level 2 a file stream answers with its text and can be
    // turned into a memory stream.
    SetAPICheckLevel_hv(1);
    // At level 1 this call changes the stream itself: it stops standing for the file and holds
    // "xy" in memory.
    SetStreamContents_hv(f, "xy", 2, 1);
    EXPECT_STREQ(GetStreamContents_hv(f, &len), "xy");
    EXPECT_TRUE(f->inMemory);
}

TEST_F(StreamTest, BadFileNames) {
    std::string tooLong(300, 'p');
    EXPECT_EQ(NewFileStream_hv(tooLong.c_str(), env, nullptr), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5537);
    EXPECT_EQ(LastErrorMesg(), "bad file name passed; it is too long");
    EXPECT_EQ(NewFileStream_hv(nullptr, env, nullptr), nullptr);
    EXPECT_EQ(LastErrorMesg(), "bad file name passed; it is NULL");
    // A 16-bit text ends with a zero unit, two bytes wide: the last written zero and the literal's
    // own terminator supply it.
    const char wide[] = "\xFF\xFE" "\xE9\0\0";
    EXPECT_EQ(NewFileStream_hv(wide, env, nullptr), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5183);
}

TEST_F(StreamTest, PasswordsOnlyForEncryptableFiles) {
    // No file of this name is needed, as the stream is never opened; the decision rests on the
    // name alone.
    stream_hv* dne = Keep(NewFileStream_hv("x.dne", env, nullptr));
    SetStreamPassword_hv(dne, "secret");
    EXPECT_EQ(LastErrorNumber(), -2632);
    EXPECT_EQ(LastErrorMesg(),
              "attempt to set an encryption password for a file which is in a non-encryptable format (extension is "
              ".dne)");
    EXPECT_EQ(dne->key, nullptr);

    // The extension is matched in any letter case, and a .sav after it is looked past, so
    // "x.JOVA.sav" counts as a .jova file.
    for (const char* name : {"x.jova", "x.JOVA.sav", "d/x.Jova.SAV"}) {
        // Clearing first makes the 0 expected below speak for this name only, not for an error
        // left by the previous step.
        ClearErrors_ihv(*env, 6, false);
        stream_hv* s = Keep(NewFileStream_hv(name, env, nullptr));
        SetStreamPassword_hv(s, "secret");
        EXPECT_EQ(LastErrorNumber(), 0) << name;
        ASSERT_NE(s->key, nullptr) << name;
        EXPECT_EQ(s->key->kind, PLAIN_PASSWORD_KEY);
        EXPECT_STREQ(s->key->text, "secret");
        SetStreamPassword_hv(s, "");
        EXPECT_EQ(s->key, nullptr) << name;
    }
    stream_hv* s = Keep(NewFileStream_hv("y.jova", env, nullptr));
    SetStreamEncryption_hv(s, "Simple", "pw");
    ASSERT_NE(s->key, nullptr);
    // The capital letter matters: "Simple" gives a strong key, while "simple" further down gives
    // one that is not.
    EXPECT_TRUE(s->key->strong);
    // The refused call asks for the other kind of key, so a strong flag that is still set proves
    // the old key was not touched.
    SetStreamEncryption_hv(s, "simple", "bad\x01pw");
    EXPECT_EQ(LastErrorNumber(), -4162);
    EXPECT_TRUE(s->key->strong);   // the old key stays

    // A UTF-16 password is an ASCII text like any other; one with a wide
    // character is refused as an argument, and the key stays.
    static const char wideAscii[] = "\xFF\xFE" "p\0w\0\0";
    SetStreamEncryption_hv(s, "simple", wideAscii);
    ASSERT_NE(s->key, nullptr);
    EXPECT_FALSE(s->key->strong);
    EXPECT_STREQ(s->key->text, "pw");
    static const char wide[] = "\xFF\xFE" "p\0\xE9\0\0";
    ClearErrors_ihv(*env, 6, false);
    SetStreamEncryption_hv(s, "Simple", wide);
    // Positions count characters from 1 and leave out the byte order mark: p is 1 and the 0x00E9
    // unit is 2.
    EXPECT_EQ(LastErrorNumber(), -5182);
    // Only the position is named: nothing of the password reaches a message.
    EXPECT_EQ(LastErrorMesg(), "in argument 'password', unacceptable character (i.e. not ascii) detected at position 2");
    ASSERT_NE(s->key, nullptr);
    EXPECT_FALSE(s->key->strong);
    EXPECT_STREQ(s->key->text, "pw");
}

// Each password setter's reports (a refusal, a weak password) name the
// function the host called.
TEST_F(StreamTest, PasswordReportsNameTheFunctionCalled) {
    // Drains the environment's reports into one text, a line for each. Clearing a report once it
    // is read is what lets the same GetError_hv call move on to the next and finally return null.
    auto texts = [&] {
        std::string all;
        while (report_hv* r = GetError_hv(env, WARNING_ERR, nullptr)) {
            all += std::to_string(ErrorNumber_hv(r)) + " " + ErrorMessage_hv(r) + "\n";
            ClearError_hv(r);
        }
        return all;
    };
    stream_hv* dne = Keep(NewFileStream_hv("x.dne", env, nullptr));
    stream_hv* jova = Keep(NewFileStream_hv("x.jova", env, nullptr));
    // The numbers are positive here because ErrorNumber_hv gives them so, whereas LastErrorNumber
    // shows the same refusal as -2632.
    struct Case {
        const char* function;
        std::function<void()> call;
        int number;
    } cases[] = {
        {"SetStreamPassword_hv", [&] { SetStreamPassword_hv(dne, "secret"); }, 2632},
        {"SetStreamEncryption_hv", [&] { SetStreamEncryption_hv(dne, "simple", "secret"); }, 2632},
        {"SetStreamPassword_hv", [&] { SetStreamPassword_hv(jova, "x"); }, 5926},
        {"SetStreamEncryption_hv", [&] { SetStreamEncryption_hv(jova, "strong", "x"); }, 5926},
    };
    for (const Case& c : cases) {
        ClearErrors_ihv(*env, 6, false);
        c.call();
        const std::string got = texts();
        const std::string line = std::to_string(c.number) + " In function " + c.function + ":";
        // The expected line may come first or after another report, so it is accepted at the start
        // of the text or right after a newline. An empty text fails here, which matters because
        // the count below would pass with 0 of 0.
        EXPECT_TRUE(got.rfind(line, 0) == 0 || got.find("\n" + line) != std::string::npos) << c.function << ": " << got;
        // Every report of the call names it (a weak password comes too).
        size_t lines = 0, named = 0;
        for (size_t at = 0; at < got.size(); at = got.find('\n', at) + 1) {
            ++lines;
            // Skips the number and its space, then compares the 12 characters of "In function "
            // plus the function's name. The loop ends because each report was given a closing
            // newline, which puts the last position at the text's size.
            named += got.compare(got.find(' ', at) + 1, 12 + std::strlen(c.function), std::string("In function ") + c.function) == 0;
        }
        EXPECT_EQ(named, lines) << got;
    }
}

TEST_F(StreamTest, DeletedHandlesAreRefused) {
    DeleteStream_hv(nullptr);
    EXPECT_EQ(LastErrorNumber(), 0);
    // Not passed to Keep, because the test deletes it itself.
    stream_hv* s = NewMemoryStream_hv(nullptr, env, nullptr);
    int before = env->streamsCount;
    DeleteStream_hv(s);
    EXPECT_EQ(env->streamsCount, before - 1);
    // The handle is gone: every function refuses it without reading it.
    DeleteStream_hv(s);
    EXPECT_EQ(LastErrorNumber(), -5141);
    long long len = 0;
    EXPECT_STREQ(GetStreamContents_hv(s, &len), "error");
    SetStreamPassword_hv(s, "x");
    EXPECT_EQ(LastErrorNumber(), -5141);
    int local = 0;
    // The address of a local int was never registered, so the refusal has to come from looking up
    // the address and not from reading what it points to.
    EXPECT_STREQ(GetStreamContents_hv(reinterpret_cast<stream_hv*>(&local), &len), "error");
}

TEST_F(StreamTest, DescriptorStreamsLeaveTheHostDescriptorOpen) {
    std::string path = Path("fd.txt");
    WriteFile(path, "from the host");
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    stream_hv* s = OpenedFileDescriptor_hv(fd, nullptr, env);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->path, "");
    // Zero as the first argument loads the whole file; a later test passes -5 to get just the
    // first 5 bytes.
    s->readIntoString(0, 0);
    EXPECT_STREQ(s->getString(), "from the host");
    DeleteStream_hv(s);
    EXPECT_NE(fcntl(fd, F_GETFD), -1);   // still open
    close(fd);

    EXPECT_EQ(OpenedFileDescriptor_hv(3, nullptr, nullptr), nullptr);   // the environment is required
    EXPECT_EQ(OpenedFileDescriptor_hv(-1, "bad", env), nullptr);
    EXPECT_EQ(LastErrorNumber(), -3873);
}

TEST_F(StreamTest, TableGrowsAndShrinks) {
    // Start from an empty table, as the start-up leaves it.
    InitStream_hv(false, 1, env);
    InitStream_hv(true, 1, env);
    // The close step has already deleted whatever the fixture was holding, so its list must be
    // emptied or those streams would be deleted a second time.
    made.clear();
    EXPECT_EQ(env->streamsSize, 0);
    std::vector<stream_hv*> streams;
    for (int i = 0; i < 10; ++i) streams.push_back(Keep(NewMemoryStream_hv(nullptr, env, nullptr)));
    EXPECT_EQ(env->streamsSize, 31);
    // A table of 31 places takes 10 streams. The tenth still fits, and the eleventh makes the
    // table grow to 97 places with room for 33.
    EXPECT_EQ(env->streamsLimit, 10);
    streams.push_back(Keep(NewMemoryStream_hv(nullptr, env, nullptr)));
    EXPECT_EQ(env->streamsSize, 97);
    EXPECT_EQ(env->streamsLimit, 33);
    for (int i = 0; i < 200; ++i) streams.push_back(Keep(NewMemoryStream_hv(nullptr, env, nullptr)));
    EXPECT_EQ(env->streamsCount, (int)streams.size());
    // Every stream is still found after removals in any order.
    for (size_t i = 0; i < streams.size(); i += 3) {
        // Every third of the 211 streams goes, 71 in all, leaving gaps among the 140 that must
        // still be found. The stale pointers stay in the vector so that their absence can be
        // checked too.
        DeleteStream_hv(streams[i]);
        Forget(streams[i]);
    }
    for (size_t i = 0; i < streams.size(); ++i)
        EXPECT_EQ(FindRegisteredStream_hv(streams[i]) != nullptr, i % 3 != 0) << i;
    // The first close step deletes every stream still registered.
    InitStream_hv(false, 2, env);
    made.clear();
    EXPECT_EQ(env->streamsCount, 0);
    for (stream_hv* s : streams) EXPECT_EQ(FindRegisteredStream_hv(s), nullptr);
}

TEST_F(StreamTest, WritingOpeningAndAppending) {
    FileSpec_hv mem(MemoryStreamTag_hv{}, nullptr, env, nullptr);
    mem.write("hello ", 6);
    mem.write("world", 5);
    EXPECT_STREQ(mem.getString(), "hello world");
    // The count is 6 + 5 and leaves out the terminator that getString needs.
    EXPECT_EQ(mem.buffer.num(), 11);
    EXPECT_TRUE(mem.doesFileExistX());

    std::string path = Path("out/w.txt");
    char* p = new char[path.size() + 1];
    strcpy(p, path.c_str());
    FileSpec_hv file(p, env);
    EXPECT_FALSE(file.doesFileExistX());
    file.appendContents(mem);
    EXPECT_EQ(ReadFile(path), "hello world");
    // Starts as true so that the first open has to write false into it.
    bool wasOpen = true;
    file.open("a", &wasOpen);
    EXPECT_FALSE(wasOpen);
    file.write("!", 1);
    // Opening again while open only reports the fact: the "!" already written is neither lost nor
    // repeated.
    file.open("a", &wasOpen);
    EXPECT_TRUE(wasOpen);
    file.close();
    EXPECT_EQ(ReadFile(path), "hello world!");

    FileSpec_hv back(MemoryStreamTag_hv{}, nullptr, env, nullptr);
    back.appendContents(file);   // a file stream's whole file
    EXPECT_STREQ(back.getString(), "hello world!");

    FileSpec_hv copy(back);
    EXPECT_STREQ(copy.getString(), "hello world!");
    // A copy is not entered in the environment's table, which -1 marks, so the close step will not
    // delete it along with the registered streams.
    EXPECT_EQ(copy.registered, -1);

    file.readIntoString(-5, 0);
    EXPECT_EQ(file.contentsLen, 5);
    EXPECT_STREQ(file.getString(), "hello");
    EXPECT_EQ(file.deleteFile(), 0);
    EXPECT_FALSE(file.doesFileExistX());

    // The new file is created on disk straight away, in the directory of the stream's own path,
    // even though that stream's file was just deleted. The caller owns the returned object.
    FileSpec_hv* unique = file.newUniqueFile("Backup", ".dne");
    ASSERT_NE(unique, nullptr);
    EXPECT_TRUE(unique->doesFileExistX());
    // Only the start of the path is compared, as the part that makes the name unique is not known
    // beforehand.
    EXPECT_EQ(std::string(unique->path).substr(0, Path("out/Backup").size()), Path("out/Backup"));
    delete unique;
}

TEST_F(StreamTest, OpeningAMissingFileFails) {
    stream_hv* s = Keep(NewFileStream_hv(Path("absent.dne").c_str(), env, nullptr));
    try {
        s->open("r", nullptr);
        // Reached only if open returns normally; without it a missing exception would go
        // unnoticed.
        ADD_FAILURE() << "opened";
    } catch (rept_hv* r) {
        EXPECT_EQ(r->number, -3421);
    }
    EXPECT_FALSE(s->isOpen());
    std::string newPath = Path("other.dne");
    EXPECT_STREQ(s->redirect(newPath.c_str()), newPath.c_str());
}

TEST_F(StreamTest, CloseDeletesStreamsTheHostLeftOpen) {
    // Neither stream is passed to Keep, since closing the library is what must delete them.
    stream_hv* a = NewMemoryStream_hv("left", env, nullptr);
    stream_hv* b = NewFileStream_hv(Path("left.dne").c_str(), env, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    char mesg[MESG_LEN_hv];
    ASSERT_EQ(CloseJovira_bn(env, mesg), 0) << mesg;
    // Leak checking at exit shows that both were freed.
    env = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
    // The closed environment has been replaced by a new one, which must be initialised before the
    // lookups below can run.
    ASSERT_EQ(InitJovira2_bn(env, mesg), 0) << mesg;
    EXPECT_EQ(FindRegisteredStream_hv(a), nullptr);
    EXPECT_EQ(FindRegisteredStream_hv(b), nullptr);
}

}  // namespace
