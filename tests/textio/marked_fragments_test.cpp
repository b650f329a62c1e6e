// Fragments the library cuts out of an 8-bit text (extensions, file names, the
// tails of paths) are 8-bit text of a known length, even when they begin
// with the bytes 0xFF 0xFE of the UTF-16 marker.  Each fragment here is cut from
// a heap block of the text's exact size, so that reading past its end shows.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/library_fixture.h"
#include "textio/filenames.h"

namespace {

class MarkedFragmentsTest : public FilesTest {};

// A heap copy of exactly the bytes of `s` and its NUL.
std::unique_ptr<char[]> Exact(const std::string& s) {
    std::unique_ptr<char[]> p(new char[s.size() + 1]);
    std::memcpy(p.get(), s.c_str(), s.size() + 1);
    return p;
}

const std::string Mark = "\xFF\xFE";

TEST_F(MarkedFragmentsTest, StreamWhoseExtensionBeginsWithTheMark) {
    std::string name = Path("net." + Mark + "a");
    stream_hv* s = NewFileStream_hv(Exact(name).get(), env, nullptr);
    ASSERT_NE(s, nullptr);
    SetStreamPassword_hv(s, "secret");
    EXPECT_EQ(LastErrorNumber(), -2632);
    EXPECT_NE(LastErrorMesg().find(Mark + "a"), std::string::npos) << LastErrorMesg();
    DeleteStream_hv(s);
}

TEST_F(MarkedFragmentsTest, ExtensionsAndTailsKeepTheirBytes) {
    for (const std::string& ext : {Mark + "a", Mark + "ab", Mark, Mark + "abc"}) {
        strin_hv out;
        GetFileExtensionWithoutSav(out, Exact("dir/x." + ext).get());
        EXPECT_EQ(Text(out), ext);
        GetFileExtensionWithoutSav(out, Exact("dir/x." + ext + ".sav").get());
        EXPECT_EQ(Text(out), ext);

        strin_hv path;
        path.add("a/b.old");
        EXPECT_EQ(std::string(ChangeFileExtension(path, Exact(ext).get())), "a/b." + ext);

        strin_hv resolved;
        ResolveRelativePath(resolved, Exact("../" + ext + "/n.dne").get(), "/r/s/ref.dne");
        EXPECT_EQ(Text(resolved), "/r/" + ext + "/n.dne");
        ResolveRelativePath(resolved, Exact(ext + "zzzz").get(), "/r/s/ref.dne");
        EXPECT_EQ(Text(resolved), "/r/s/" + ext + "zzzz");

        strin_hv rel;
        FindRelativePath(rel, Exact("/r/s/" + ext).get(), "/r/s/ref.dne");
        EXPECT_EQ(Text(rel), "./" + ext);
        FindRelativePath(rel, Exact(ext).get(), "/r/s/ref.dne");
        EXPECT_EQ(Text(rel), ext);
    }
}

// A message formatted from such a fragment is 8-bit text too.
TEST_F(MarkedFragmentsTest, MessagesFormattedFromAFragment) {
    for (const std::string& fragment : {Mark + "a", Mark + "ab", Mark + "abc"}) {
        rept_hv* r = newerrwait_hv(-2, "%s", Exact(fragment).get());
        ASSERT_NE(r, nullptr);
        std::string host = ErrorMessage_hv(r);
        EXPECT_FALSE(host.empty());
        strin_hv out;
        PrintErrorsReport(out, env);
        EXPECT_EQ(Text(out).rfind("error", 0), 0u) << Text(out);
        ClearErrors_hv(env, XXX_ERR);
    }
}

}  // namespace
