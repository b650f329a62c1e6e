// Binary net files through WriteNet_bn and ReadNet_bn: the container's
// header lines, reading back to the same text with no, a plain and a strong
// password, and every way a binary file can be wrong.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "core/memory.h"
#include "core/questions.h"
#include "crypto/container.h"
#include "crypto/cryptosettings.h"
#include "crypto/passwordkey.h"
#include "formats/foreign.h"
#include "formats/netwrite.h"
#include "model/bnet.h"
#include "support/file_guards.h"
#include "support/net_text.h"
#include "support/undated_streams.h"
#include "textio/fileutil.h"

namespace {

const char* const kNet =
    "// ~->[DNET-1]->~\n\nbnet Small {\nautoupdate = TRUE;\n\n"
    "node A {\n\tdiscrete = TRUE;\n\tstates = (yes, no);\n\tkind = NATURE;\n\tparents = ();\n"
    "\tprobs = \n\t\t// yes          no           \n\t\t  (0.2,         0.8);\n\t};\n"
    "node B {\n\tdiscrete = TRUE;\n\tstates = (b0, b1);\n\tkind = NATURE;\n\tparents = (A);\n"
    "\tprobs = ((0.25, 0.75), (0.5, 0.5));\n\t};\n};\n";

// A key for the stream: none, a plain password or a strong one.
struct KeyCase {
    const char* what;
    const char* method;   // null: no password
    const char* password;
    char digit;
};
const KeyCase Keys[] = {
    {"no password", nullptr, nullptr, '0'},
    {"plain password", "simple", "plain words", '1'},
    {"strong password", "strong", "a strong pass phrase", '2'},
};

class BinaryNetTest : public UndatedStreamsTest {
protected:
    void SetUp() override {
        UndatedStreamsTest::SetUp();
        // Strong files are written with few key-derivation rounds, and a
        // file may ask for only a few more: the damaged variants below each
        // derive their key in microseconds.
        CryptoSettings().strongKeyRounds = 64;
        CryptoSettings().maxStrongKeyRounds = 4096;
    }
    void TearDown() override {
        CryptoSettings().strongKeyRounds = DEFAULT_STRONG_KEY_ROUNDS;
        CryptoSettings().maxStrongKeyRounds = DEFAULT_MAX_STRONG_KEY_ROUNDS;
        UndatedStreamsTest::TearDown();
    }
    net_bn* ReadText(const std::string& text) { return Read(text); }
    std::string Text(net_bn* net) { return Write(net); }
    stream_hv* Stream(const std::string& name, const KeyCase& k, bool memory = false) {
        stream_hv* s = Keep(memory ? NewMemoryStream_hv(name.c_str(), env, nullptr)
                                   : NewFileStream_hv(Path(name).c_str(), env, nullptr));
        if (k.method) SetStreamEncryption_hv(s, k.method, k.password);
        return s;
    }
    std::string FileBytes(const std::string& name) {
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The bytes of a memory stream a net was written to.
    std::string MemoryBytes(stream_hv* s) {
        long long n = 0;
        const char* bytes = GetStreamContents_hv(s, &n);
        return std::string(bytes ? bytes : "", bytes ? (size_t)n : 0);
    }
    // Reads binary `bytes` from a memory stream with the key of `k`.
    net_bn* ReadBytes(const std::string& bytes, const KeyCase& k) {
        stream_hv* s = Stream("in.jova", k, true);
        SetStreamContents_hv(s, bytes.data(), (long long)bytes.size(), 1);
        return ReadNet_bn(s, 0);
    }
};

// Written to each binary name and read back with each kind of password, the
// net gives the text it was read from, byte for byte.
TEST_F(BinaryNetTest, ReadsBackToTheSameText) {
    net_bn* net = ReadText(kNet);
    ASSERT_NE(net, nullptr) << LastErrorMesg();
    const std::string text = Text(net);
    for (const KeyCase& k : Keys)
        for (const char* name : {"x.jova", "X.JOVA", "x.jova.sav"}) {
            ClearErrors_ihv(*env, XXX_ERR, false);
            WriteNet_bn(net, Stream(name, k));
            EXPECT_EQ(LastErrorNumber(), 0) << k.what << " " << name << ": " << LastErrorMesg();
            const std::string bytes = FileBytes(name);
            ASSERT_EQ(bytes.rfind("// ~->[JOVA=1]->~ ", 0), 0u) << name;
            EXPECT_NE(bytes.find(std::string("\r\n// encrypt = ") + k.digit + ";\r\n"), std::string::npos);
            EXPECT_NE(bytes.find("only a strong password protects it"), std::string::npos);
            EXPECT_EQ(bytes.find("Small"), std::string::npos) << "the net's text is not in the clear";
            net_bn* back = ReadNet_bn(Stream(name, k), 0);
            ASSERT_NE(back, nullptr) << k.what << " " << name << ": " << LastErrorMesg();
            EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
            EXPECT_EQ(Text(back), text) << k.what << " " << name;
            // The key read with becomes the net's password.
            const Bnet_bn* b = static_cast<Bnet_bn*>(back);
            EXPECT_EQ(b->password != nullptr, k.method != nullptr);
            if (b->password) {
                EXPECT_EQ(b->password->strong, k.digit == '2');
            }
            DeleteNet_bn(back);
        }
    // A memory stream keeps its bytes after a read.
    for (const KeyCase& k : Keys) {
        stream_hv* m = Stream("m.jova", k, true);
        WriteNet_bn(net, m);
        const std::string bytes = MemoryBytes(m);
        net_bn* back = ReadNet_bn(m, 0);
        ASSERT_NE(back, nullptr) << LastErrorMesg();
        EXPECT_EQ(Text(back), text);
        EXPECT_EQ(MemoryBytes(m), bytes);
        DeleteNet_bn(back);
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    DeleteNet_bn(net);
}

TEST_F(BinaryNetTest, PublicNetsReadBackToTheSameText) {
    const std::string dir = std::string(JOVIRA_NETS_DIR) + "/net/";
    std::vector<std::string> files = FilesIn(dir, ".net");
    ASSERT_FALSE(files.empty()) << "no public networks in " << dir;
    if (files.size() > 6) files.resize(6);
    for (const std::string& f : files) {
        Bnet_bn* n = ReadForeignNetFile_hv((dir + f).c_str(), HUGIN_FILETYPE, false);
        ASSERT_NE(n, nullptr) << f;
        net_bn* net = ReadText(Text(static_cast<net_bn*>(n)));
        delete n;
        ASSERT_NE(net, nullptr) << f << ": " << LastErrorMesg();
        const std::string text = Text(net);
        for (const KeyCase& k : Keys) {
            ClearErrors_ihv(*env, XXX_ERR, false);
            WriteNet_bn(net, Stream("p.jova", k));
            net_bn* back = ReadNet_bn(Stream("p.jova", k), 0);
            ASSERT_NE(back, nullptr) << f << " " << k.what << ": " << LastErrorMesg();
            EXPECT_EQ(Text(back), text) << f << " " << k.what;
            DeleteNet_bn(back);
        }
        DeleteNet_bn(net);
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
}

TEST_F(BinaryNetTest, WrongKeysAndMissingKeysAreRefused) {
    net_bn* net = ReadText(kNet);
    ASSERT_NE(net, nullptr);
    const KeyCase wrongPlain = {"wrong plain", "simple", "other words", '1'};
    const KeyCase wrongStrong = {"wrong strong", "strong", "another phrase", '2'};
    struct Case {
        const KeyCase& writer;
        const KeyCase& reader;
        int number;
    } cases[] = {
        {Keys[1], wrongPlain, -2848},
        {Keys[2], wrongStrong, -3781},
        {Keys[2], Keys[1], -3781},   // a plain key for a strong file
        {Keys[1], Keys[0], -2606},   // no key, and no one to ask
        {Keys[2], Keys[0], -2606},
    };
    for (const Case& c : cases) {
        stream_hv* m = Stream("w.jova", c.writer, true);
        WriteNet_bn(net, m);
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_EQ(ReadBytes(MemoryBytes(m), c.reader), nullptr) << c.writer.what << " read with " << c.reader.what;
        EXPECT_EQ(LastErrorNumber(), c.number) << c.writer.what << " read with " << c.reader.what;
    }
    EXPECT_EQ(LastErrorMesg(), "no password entered, so can't read encrypted file 'in.jova'");
    ClearErrors_ihv(*env, XXX_ERR, false);
    DeleteNet_bn(net);
}

// A file whose encryption digit no version reads, and containers that are
// not what they claim.
TEST_F(BinaryNetTest, ContainersThatCannotBeRead) {
    net_bn* net = ReadText(kNet);
    ASSERT_NE(net, nullptr);
    const std::string text = Text(net);
    auto container = [&](const std::string& header) {
        unsigned char* out = nullptr;
        int n = 0;
        const unsigned char material[] = "x";
        EXPECT_EQ(Compress_And_Encrypt_Halbin_File_Strong("JOVA=1", false, (const unsigned char*)header.data(),
                                                          (int)header.size() + 1, (const unsigned char*)text.data(),
                                                          (int)text.size(), material, 0, &out, &n, 0),
                  0);
        std::string bytes((const char*)out, (size_t)n);
        xfree_hv(out);
        return bytes;
    };
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(ReadBytes(container("// encrypt = 3;\r\n"), Keys[1]), nullptr);
    EXPECT_EQ(LastErrorNumber(), -3774);
    EXPECT_EQ(LastErrorMesg(),
              "the file encryption (3) is not one readable by this version of Jovira, so can't read encrypted file "
              "'in.jova'");
    // Without an encryption line, or with the digit 0, no password is asked
    // for; a container not encrypted at all then fails its signature check.
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(ReadBytes(container("// comment = \"none\";\r\n"), Keys[0]), nullptr);
    EXPECT_EQ(LastErrorNumber(), -2848);
    // The stamp must begin the file.
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(ReadBytes("// x\n" + container(""), Keys[0]), nullptr);
    EXPECT_EQ(LastErrorNumber(), -2622);
    EXPECT_EQ(LastErrorMesg(), "file is corrupted or of unrecognized format (-4)");
    ClearErrors_ihv(*env, XXX_ERR, false);
    DeleteNet_bn(net);
}

// Two saves of one net with one strong key differ in salt and ciphertext,
// with the clock frozen too.
TEST_F(BinaryNetTest, TwoSavesDiffer) {
    net_bn* net = ReadText(kNet);
    ASSERT_NE(net, nullptr);
    stream_hv* a = Stream("a.jova", Keys[2], true);
    stream_hv* b = Stream("b.jova", Keys[2], true);
    WriteNet_bn(net, a);
    WriteNet_bn(net, b);
    const std::string x = MemoryBytes(a), y = MemoryBytes(b);
    ASSERT_EQ(x.size(), y.size());
    int lineLen = 0, textLen = 0;
    ASSERT_EQ(Get_Halbin_File_Part_Lengths_hv((const unsigned char*)x.data(), (int)x.size(), &lineLen, &textLen,
                                              nullptr, nullptr),
              0);
    const size_t h = (size_t)(lineLen + textLen);
    EXPECT_EQ(x.substr(0, h), y.substr(0, h));
    EXPECT_NE(x.substr(h + 32, 12), y.substr(h + 32, 12));
    EXPECT_NE(x.substr(h + 96), y.substr(h + 96));
    DeleteNet_bn(net);
}

// Every single flipped bit and every truncation of a binary net file of
// each kind is refused with an error, and no net is made.
TEST_F(BinaryNetTest, EveryFlippedBitAndTruncationIsRefused) {
    net_bn* net = ReadText(kNet);
    ASSERT_NE(net, nullptr);
    for (const KeyCase& k : Keys) {
        stream_hv* m = Stream("t.jova", k, true);
        WriteNet_bn(net, m);
        const std::string bytes = MemoryBytes(m);
        ClearErrors_ihv(*env, XXX_ERR, false);
        net_bn* good = ReadBytes(bytes, k);
        ASSERT_NE(good, nullptr) << LastErrorMesg();
        DeleteNet_bn(good);
        int missed = 0;
        for (size_t i = 0; i < bytes.size(); ++i)
            for (int bit = 0; bit < 8; ++bit) {
                std::string bad = bytes;
                bad[i] = (char)(bad[i] ^ (1 << bit));
                ClearErrors_ihv(*env, XXX_ERR, false);
                net_bn* back = ReadBytes(bad, k);
                const bool refused = !back && LastErrorNumber() < 0;
                if (back) DeleteNet_bn(back);
                if (!refused && ++missed < 5) ADD_FAILURE() << k.what << ": byte " << i << " bit " << bit;
            }
        EXPECT_EQ(missed, 0) << k.what;
        for (size_t len = 0; len < bytes.size(); ++len) {
            ClearErrors_ihv(*env, XXX_ERR, false);
            net_bn* back = ReadBytes(bytes.substr(0, len), k);
            EXPECT_EQ(back, nullptr) << k.what << " cut to " << len;
            EXPECT_LT(LastErrorNumber(), 0) << k.what << " cut to " << len;
            if (back) DeleteNet_bn(back);
        }
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    DeleteNet_bn(net);
}

// With someone to ask, a file's password is asked for; the answer becomes
// the net's password.  Cancelling ends the read.
TEST_F(BinaryNetTest, ThePasswordIsAskedForWhenSomeoneCanAnswer) {
    net_bn* net = ReadText(kNet);
    ASSERT_NE(net, nullptr);
    stream_hv* m = Stream("asked.jova", Keys[2], true);
    WriteNet_bn(net, m);
    const std::string bytes = MemoryBytes(m);
    const int savedMode = env->userInputMode, savedGui = env->HasGUI;
    env->userInputMode = 1;
    env->HasGUI = 0;
    ScreenOn();
    struct Case {
        std::string typed;
        bool reads;
    } cases[] = {{std::string(Keys[2].password) + "\n", true}, {"", false}, {"wrong one\n", false}};
    for (Case& c : cases) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        std::string typed = c.typed;
        FILE* in = fmemopen(typed.data(), typed.size() ? typed.size() : 1, "r");
        ASSERT_NE(in, nullptr);
        if (typed.empty()) fgetc(in);   // at the end: cancelled
        SetQuestionInput_hv(in);
        net_bn* back = nullptr;
        StartOutput();
        back = ReadBytes(bytes, Keys[0]);
        const std::string shown = Output();
        SetQuestionInput_hv(nullptr);
        std::fclose(in);
        EXPECT_NE(shown.find("This file is encrypted.  Enter password:"), std::string::npos) << shown;
        EXPECT_EQ(back != nullptr, c.reads) << c.typed << LastErrorMesg();
        if (back) {
            const Bnet_bn* b = static_cast<Bnet_bn*>(back);
            ASSERT_NE(b->password, nullptr);
            EXPECT_TRUE(b->password->strong);
            DeleteNet_bn(back);
        } else {
            EXPECT_NE(LastErrorNumber(), -2606);
        }
    }
    env->userInputMode = savedMode;
    env->HasGUI = savedGui;
    ClearErrors_ihv(*env, XXX_ERR, false);
    DeleteNet_bn(net);
}

// A file written before the key derivation changed (kept as a fixture) still
// reads with its password, given as a strong password or through
// SetStreamPassword_hv; so does the plain one.  Saved again, it gets the
// slow derivation.
TEST_F(BinaryNetTest, FilesOfTheEarlierFormStillRead) {
    struct Case {
        const char* file;
        const char* method;
        const char* password;
        bool strong;
    } cases[] = {
        {"small_strong_v10.jova", "strong", "fixture pass phrase 1", true},
        {"small_strong_v10.jova", "simple", "fixture pass phrase 1", true},
        {"small_plain_v10.jova", "simple", "fixture words", false},
    };
    for (const Case& c : cases) {
        const std::string path = std::string(JOVIRA_TEST_DATA_DIR) + "/formats/" + c.file;
        stream_hv* s = Keep(NewFileStream_hv(path.c_str(), env, nullptr));
        if (std::strcmp(c.method, "simple") == 0) SetStreamPassword_hv(s, c.password);
        else SetStreamEncryption_hv(s, c.method, c.password);
        ClearErrors_ihv(*env, XXX_ERR, false);
        net_bn* net = ReadNet_bn(s, 0);
        ASSERT_NE(net, nullptr) << c.file << " " << c.method << ": " << LastErrorMesg();
        EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        const Bnet_bn* b = static_cast<Bnet_bn*>(net);
        EXPECT_STREQ(b->docn.comment, "written before the key derivation changed");
        ASSERT_NE(b->password, nullptr);
        EXPECT_EQ(b->password->strong, c.strong);
        // Saved again with the key it was read with: a strong one now
        // derives its AES key with the file's own salt and rounds.
        stream_hv* m = Keep(NewMemoryStream_hv("again.jova", env, nullptr));
        WriteNet_bn(net, m);
        const std::string bytes = MemoryBytes(m);
        int lineLen = 0, textLen = 0;
        ASSERT_EQ(Get_Halbin_File_Part_Lengths_hv((const unsigned char*)bytes.data(), (int)bytes.size(), &lineLen,
                                                  &textLen, nullptr, nullptr),
                  0);
        const size_t h = (size_t)(lineLen + textLen);
        EXPECT_EQ(bytes[h + HALBIN_KDF_AT], c.strong ? HALBIN_KDF_PBKDF2_SHA512 : HALBIN_KDF_NONE) << c.file;
        net_bn* back = ReadBytes(bytes, {"same", c.strong ? "strong" : "simple", c.password, c.strong ? '2' : '1'});
        ASSERT_NE(back, nullptr) << LastErrorMesg();
        EXPECT_EQ(Text(back), Text(net));
        DeleteNet_bn(back);
        DeleteNet_bn(net);
    }
    // The fixture with a wrong password: refused as any file is.
    const std::string path = std::string(JOVIRA_TEST_DATA_DIR) + "/formats/small_strong_v10.jova";
    stream_hv* s = Keep(NewFileStream_hv(path.c_str(), env, nullptr));
    SetStreamPassword_hv(s, "fixture pass phrase 2");
    EXPECT_EQ(ReadNet_bn(s, 0), nullptr);
    EXPECT_EQ(LastErrorNumber(), -3781);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

// SetStreamPassword_hv's key reads a strongly encrypted file with the right
// password: the file's encryption digit decides the key.  The net then
// holds the strong key, so it is saved strongly again.
TEST_F(BinaryNetTest, ASimplePasswordReadsAStrongFile) {
    net_bn* net = ReadText(kNet);
    ASSERT_NE(net, nullptr);
    stream_hv* m = Stream("s.jova", Keys[2], true);
    WriteNet_bn(net, m);
    const KeyCase simple = {"simple, same password", "simple", Keys[2].password, '1'};
    ClearErrors_ihv(*env, XXX_ERR, false);
    net_bn* back = ReadBytes(MemoryBytes(m), simple);
    ASSERT_NE(back, nullptr) << LastErrorMesg();
    const Bnet_bn* b = static_cast<Bnet_bn*>(back);
    ASSERT_NE(b->password, nullptr);
    EXPECT_TRUE(b->password->strong);
    EXPECT_EQ(Text(back), Text(net));
    DeleteNet_bn(back);
    DeleteNet_bn(net);
}

// A stream with a strong password refuses a file with no encryption, which
// anyone could have put in the encrypted file's place; a stream without a
// password, or with a plain one, reads it.
TEST_F(BinaryNetTest, AStrongPasswordRefusesAnUnencryptedFile) {
    net_bn* net = ReadText(kNet);
    ASSERT_NE(net, nullptr);
    stream_hv* m = Stream("open.jova", Keys[0], true);
    WriteNet_bn(net, m);
    const std::string bytes = MemoryBytes(m);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(ReadBytes(bytes, Keys[2]), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5979);
    EXPECT_EQ(LastErrorMesg(),
              "file 'in.jova' is not encrypted, but a strong password was given to read it, so it may have been "
              "replaced; to read it anyway, remove the stream's password");
    for (const KeyCase& k : {Keys[0], Keys[1]}) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        net_bn* back = ReadBytes(bytes, k);
        ASSERT_NE(back, nullptr) << k.what << ": " << LastErrorMesg();
        DeleteNet_bn(back);
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    DeleteNet_bn(net);
}

// Under a strong password only a container sealed with it reads.  Whatever
// else stands in its place is refused before it is parsed: the text form
// (which the reader would otherwise recognise and read), anything that is
// not a container at all, a container without encryption, and one
// encrypted with the simple method (whose password was given as strong:
// the message says how to read it).  A plain password, or none, still
// reads the text form.
TEST_F(BinaryNetTest, UnderAStrongPasswordOnlyASealedFileReads) {
    net_bn* net = ReadText(kNet);
    ASSERT_NE(net, nullptr);
    auto written = [&](const KeyCase& k) {
        stream_hv* m = Stream("f.jova", k, true);
        WriteNet_bn(net, m);
        return MemoryBytes(m);
    };
    const std::string text = Text(net);
    struct Case {
        const char* what;
        std::string bytes;
        int number;
    } cases[] = {
        {"the text form", text, -5979},
        {"the text form after a blank line", "\n" + text, -5979},
        {"text that is no net", "hello, reader\n", -5979},
        {"UTF-16 text", std::string("\xFF\xFE" "b\0n\0e\0t\0", 10), -5979},
        {"binary junk", std::string("\x01\x02\x03\xFF\x00\x7F junk", 12), -5979},
        {"a container without encryption", written(Keys[0]), -5979},
        {"a container with the simple method", written(Keys[1]), -5980},
    };
    for (const Case& c : cases) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        net_bn* back = ReadBytes(c.bytes, Keys[2]);
        EXPECT_EQ(back, nullptr) << c.what;
        if (back) DeleteNet_bn(back);
        EXPECT_EQ(LastErrorNumber(), c.number) << c.what << ": " << LastErrorMesg();
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(ReadBytes(written(Keys[1]), Keys[2]), nullptr);
    EXPECT_EQ(LastErrorMesg(),
              "file 'in.jova' is encrypted with the simple method, but its password was given for strong "
              "encryption; to read it, give the password with the method \"simple\"");
    // The same password given as simple reads it; the sealed strong file
    // reads; the text form reads without a password or with a plain one.
    const KeyCase simpleSame = {"simple, same password", "simple", Keys[2].password, '1'};
    const KeyCase writer = {"simple writer", "simple", Keys[2].password, '1'};
    const struct {
        std::string bytes;
        KeyCase reader;
    } reads[] = {{written(writer), simpleSame}, {written(Keys[2]), Keys[2]}, {text, Keys[0]}, {text, Keys[1]}};
    for (const auto& r : reads) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        net_bn* back = ReadBytes(r.bytes, r.reader);
        ASSERT_NE(back, nullptr) << r.reader.what << ": " << LastErrorMesg();
        EXPECT_EQ(Text(back), text);
        DeleteNet_bn(back);
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    DeleteNet_bn(net);
}

// What a piece of work costs in a child process: its peak resident memory
// above what it held on starting, and its time.
struct ChildCost {
    long long peakKb = -1;
    double seconds = 0;
    int result = 0;
};

long long StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::atoll(line.c_str() + n);
    return -1;
}

// Runs `work` in a forked child, after resetting its peak resident size
// (clear_refs 5); false when the system does not let the peak be reset.
bool RunMeasured(const std::function<int()>& work, ChildCost& cost) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(fds[0]);
        ChildCost c;
        const int fd = open("/proc/self/clear_refs", O_WRONLY);
        const bool reset = fd >= 0 && write(fd, "5", 1) == 1;
        if (fd >= 0) close(fd);
        if (reset) {
            const long long before = StatusKb("VmRSS:");
            const auto t0 = std::chrono::steady_clock::now();
            c.result = work();
            c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            c.peakKb = StatusKb("VmHWM:") - before;
        }
        if (write(fds[1], &c, sizeof c) != (ssize_t)sizeof c) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    const bool got = read(fds[0], &cost, sizeof cost) == (ssize_t)sizeof cost;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got && WIFEXITED(status) && WEXITSTATUS(status) == 0 && cost.peakKb >= 0;
}

// A file whose header states 1,500,000,000 bytes of contents, in a few
// hundred bytes, with each kind of key: refused at once, with memory for
// what the file holds, not for what it claims (measured in a child).  The
// stated length is set on the header line and in the binary header alike.
TEST_F(BinaryNetTest, AHostileLengthCostsNeitherMemoryNorTime) {
    net_bn* net = ReadText(kNet);
    ASSERT_NE(net, nullptr);
    for (const KeyCase& k : Keys) {
        stream_hv* m = Stream("h.jova", k, true);
        WriteNet_bn(net, m);
        std::string bytes = MemoryBytes(m);
        int lineLen = 0, textLen = 0;
        long long binLen = 0;
        ASSERT_EQ(Get_Halbin_File_Part_Lengths_hv((const unsigned char*)bytes.data(), (int)bytes.size(), &lineLen,
                                                  &textLen, nullptr, &binLen),
                  0);
        const long long claim = 1500000000;
        const std::string oldLine = bytes.substr(0, (size_t)lineLen);
        const size_t space = oldLine.rfind(' ');
        const std::string newLine = oldLine.substr(0, space + 1) + std::to_string(claim) + "\r\n";
        for (int i = 0; i < 8; ++i) bytes[(size_t)(lineLen + textLen + 24 + i)] = (char)(claim >> (8 * i));
        bytes = newLine + bytes.substr((size_t)lineLen);
        ASSERT_LT(bytes.size(), 2000u);
        ChildCost cost;
        const bool measured = RunMeasured(
            [&] {
                ClearErrors_ihv(*env, XXX_ERR, false);
                net_bn* back = ReadBytes(bytes, k);
                return back ? 1 : LastErrorNumber();
            },
            cost);
        if (!measured) GTEST_SKIP() << "the system does not let a child's peak memory be measured";
        EXPECT_LT(cost.result, 0) << k.what;
        EXPECT_LT(cost.peakKb, 64 << 10) << k.what;
        EXPECT_LT(cost.seconds, 2.0) << k.what;
        // The same file in this process: the error is the file's, not memory's.
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_EQ(ReadBytes(bytes, k), nullptr);
        EXPECT_EQ(LastErrorNumber(), k.digit == '2' ? -3781 : -2848) << k.what << ": " << LastErrorMesg();
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    DeleteNet_bn(net);
}

// A net read from an encrypted file keeps its key: written to a binary
// stream that has no password, it is encrypted with that key, never written
// in the clear; a stream's own password still decides when it has one.
TEST_F(BinaryNetTest, ANetsOwnKeyEncryptsWhenTheStreamHasNone) {
    net_bn* net = ReadText(kNet);
    ASSERT_NE(net, nullptr);
    stream_hv* m = Stream("k.jova", Keys[2], true);
    WriteNet_bn(net, m);
    net_bn* keyed = ReadBytes(MemoryBytes(m), Keys[2]);
    ASSERT_NE(keyed, nullptr) << LastErrorMesg();
    stream_hv* bare = Stream("bare.jova", Keys[0], true);
    ClearErrors_ihv(*env, XXX_ERR, false);
    WriteNet_bn(keyed, bare);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    const std::string bytes = MemoryBytes(bare);
    EXPECT_NE(bytes.find("\r\n// encrypt = 2;\r\n"), std::string::npos);
    EXPECT_EQ(ReadBytes(bytes, Keys[0]), nullptr);
    EXPECT_EQ(LastErrorNumber(), -2606);
    net_bn* back = ReadBytes(bytes, Keys[2]);
    ASSERT_NE(back, nullptr) << LastErrorMesg();
    EXPECT_EQ(Text(back), Text(net));
    DeleteNet_bn(back);
    // The stream's own plain password wins over the net's key.
    stream_hv* plain = Stream("plain.jova", Keys[1], true);
    WriteNet_bn(keyed, plain);
    EXPECT_NE(MemoryBytes(plain).find("\r\n// encrypt = 1;\r\n"), std::string::npos);
    ClearErrors_ihv(*env, XXX_ERR, false);
    DeleteNet_bn(keyed);
    DeleteNet_bn(net);
}

// Lengths on the header line that differ from the binary header's give the
// tampering warning once, and the read fails.
TEST_F(BinaryNetTest, TheTamperingWarningIsGivenOnce) {
    net_bn* net = ReadText(kNet);
    ASSERT_NE(net, nullptr);
    stream_hv* m = Stream("w.jova", Keys[1], true);
    WriteNet_bn(net, m);
    std::string bytes = MemoryBytes(m);
    const size_t eol = bytes.find("\r\n");
    ASSERT_NE(eol, std::string::npos);
    bytes[eol - 1] = bytes[eol - 1] == '9' ? '8' : (char)(bytes[eol - 1] + 1);   // the binary length
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(ReadBytes(bytes, Keys[1]), nullptr);
    int warnings = 0;
    for (rept_hv* r = nullptr; (r = GetLatestError(WARNING_ERR, env, r, 0, NUM_DISPLAY_ERR, -2627)) != nullptr;)
        ++warnings;
    EXPECT_EQ(warnings, 1);
    ClearErrors_ihv(*env, XXX_ERR, false);
    DeleteNet_bn(net);
}

// A wrong password is reported at once: no sleep holds up the caller (or,
// with the library's calls serialised, every other thread).
TEST_F(BinaryNetTest, AWrongPasswordIsReportedAtOnce) {
    net_bn* net = ReadText(kNet);
    ASSERT_NE(net, nullptr);
    stream_hv* m = Stream("d.jova", Keys[1], true);
    WriteNet_bn(net, m);
    const KeyCase wrong = {"wrong plain", "simple", "not the words", '1'};
    const int64_t start = GetMillisecTicks_fc_hv();
    EXPECT_EQ(ReadBytes(MemoryBytes(m), wrong), nullptr);
    EXPECT_LT(GetMillisecTicks_fc_hv() - start, 2000);
    EXPECT_EQ(LastErrorNumber(), -2848);
    ClearErrors_ihv(*env, XXX_ERR, false);
    DeleteNet_bn(net);
}

TEST_F(BinaryNetTest, AFullDiskLeavesTheOldFile) {
    net_bn* net = ReadText(kNet);
    ASSERT_NE(net, nullptr);
    const std::string path = Path("keep.jova");
    {
        std::ofstream(path, std::ios::binary) << std::string(3000, 'k');
    }
    static_cast<Bnet_bn*>(net)->docn.comment = NewStrCopy_hv(std::string(20000, 'c').c_str());
    {
        FileSizeLimit limit(100);
        WriteNet_bn(net, Stream("keep.jova", Keys[2]));
    }
    EXPECT_LT(LastErrorNumber(), 0);
    EXPECT_EQ(FileBytes("keep.jova"), std::string(3000, 'k'));
    ClearErrors_ihv(*env, XXX_ERR, false);
    DeleteNet_bn(net);
}

}  // namespace
