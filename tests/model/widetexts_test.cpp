// Titles, comments, state titles and user fields given as UTF-16 keep every
// character: CJK, Korean and Latin Extended characters whose first byte is
// zero (U+4E00, U+AC00, U+0100), wherever they stand in the text, through the
// setters and getters, through a copy of the net and through a net file
// written and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/library_fixture.h"

namespace {

class WideTextsTest : public FilesTest {};

// A text the library gave back, UTF-16 to its zero unit (included).
std::string Got(const char* t) {
    if (!t) return "<null>";
    if ((unsigned char)t[0] == 0xFF && (unsigned char)t[1] == 0xFE) {
        size_t i = 2;
        while (t[i] || t[i + 1]) i += 2;
        return std::string(t, i + 2);
    }
    return t;
}

struct Wide {
    const char* label;
    std::u16string units;
};

const std::vector<Wide>& Texts() {
    static const std::vector<Wide> texts = {
        {"U+4E00 U+4E8C", u"\u4E00\u4E8C"},
        {"U+65E5 U+672C U+4E00", u"\u65E5\u672C\u4E00"},
        {"Korean U+AC00", u"\uAC00"},
        {"U+0100", u"\u0100"},
        {"ASCII then U+4E00", u"a\u4E00b"},
        {"U+4E00 then a line end", u"\u4E00\r\n\u0100"},
    };
    return texts;
}

// Every text place of a net "W" with node A (two states) whose parent is P.
struct Places {
    net_bn* net = nullptr;
    node_bn* a = nullptr;
    node_bn* p = nullptr;

    void set(const char* t, const std::string& field) {
        SetNetTitle_bn(net, t);
        SetNetComment_bn(net, t);
        SetNodeTitle_bn(a, t);
        SetNodeComment_bn(p, t);
        SetNodeStateTitle_bn(a, 1, t);
        SetNodeStateComment_bn(p, 0, t);
        SetNetUserField_bn(net, "F", field.data(), (int)field.size(), 0);
        SetNodeUserField_bn(a, "G", field.data(), (int)field.size(), 0);
    }
    // Each place's text as given back, in the order set.
    static std::vector<std::string> read(net_bn* n) {
        node_bn* a = GetNodeNamed_bn("A", n);
        node_bn* p = GetNodeNamed_bn("P", n);
        if (!a || !p) return {};
        int netLen = -1, nodeLen = -1;
        const char* netField = GetNetUserField_bn(n, "F", &netLen, 0);
        const char* nodeField = GetNodeUserField_bn(a, "G", &nodeLen, 0);
        return {Got(GetNetTitle_bn(n)),
                Got(GetNetComment_bn(n)),
                Got(GetNodeTitle_bn(a)),
                Got(GetNodeComment_bn(p)),
                Got(GetNodeStateTitle_bn(a, 1)),
                Got(GetNodeStateComment_bn(p, 0)),
                netLen < 0 ? "<none>" : std::string(netField, (size_t)netLen),
                nodeLen < 0 ? "<none>" : std::string(nodeField, (size_t)nodeLen)};
    }
};

TEST_F(WideTextsTest, EveryCharacterIsKeptThroughSettersACopyAndANetFile) {
    for (const Wide& w : Texts()) {
        SCOPED_TRACE(w.label);
        const std::string bytes = Utf16(w.units);
        // The host's text in a block of exactly its bytes.
        std::vector<char> host(bytes.begin(), bytes.end());
        const std::string field = bytes.substr(0, bytes.size() - 2);   // bytes, without the zero unit

        Places o;
        o.net = NewNet_bn("W", env);
        ASSERT_NE(o.net, nullptr);
        o.p = NewNode_bn("P", 2, o.net);
        o.a = NewNode_bn("A", 2, o.net);
        ASSERT_EQ(AddLink_bn(o.p, o.a), 0);
        o.set(host.data(), field);
        ASSERT_EQ(LastError(), nullptr) << LastErrorMesg();

        const std::vector<std::string> want = {bytes, bytes, bytes, bytes, bytes, bytes, field, field};
        EXPECT_EQ(Places::read(o.net), want);

        // A copy of the net keeps them too.
        net_bn* copy = CopyNet_bn(o.net, "Wc", env, "");
        ASSERT_NE(copy, nullptr) << LastErrorMesg();
        EXPECT_EQ(Places::read(copy), want);
        DeleteNet_bn(copy);

        const std::string path = Path("wide.dne");
        stream_hv* out = NewFileStream_hv(path.c_str(), env, nullptr);
        WriteNet_bn(o.net, out);
        DeleteStream_hv(out);
        DeleteNet_bn(o.net);
        ASSERT_EQ(LastError(), nullptr) << LastErrorMesg();

        stream_hv* in = NewFileStream_hv(path.c_str(), env, nullptr);
        net_bn* back = ReadNet_bn(in, 0);
        DeleteStream_hv(in);
        ASSERT_NE(back, nullptr) << LastErrorMesg();
        EXPECT_EQ(Places::read(back), want);
        DeleteNet_bn(back);
        ClearErrors_hv(env, 6);
    }
}

}  // namespace
