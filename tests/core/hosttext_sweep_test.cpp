// Every exported function that takes a text, called with the texts a careless
// or hostile host may pass: none at all, empty, UTF-16 (plain, with non-ASCII
// units and a lone surrogate, with characters whose first byte is zero, with
// an odd number of bytes before its zero unit), 8-bit lists holding the
// UTF-16 marker bytes, the big-endian marker,
// control and high bytes, line ends, names at and just past the longest
// legal length, and a million characters.  Each text sits in a heap block of
// exactly its own size, so the address sanitizer sees any read past its end.
// Every call must end in success or in an error in the thread's list (never
// an internal error), and a call that fails must leave the net as it was;
// names stored stay legal and are found again by the same text, titles and
// comments keep their characters, also through a net file written and read.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "support/library_fixture.h"

namespace {

// ---- The texts ---------------------------------------------------------------------

// A host text: its bytes as the host holds them (its ending included), or
// none for a null pointer.
struct HostText {
    std::string label;
    std::string bytes;
    bool null = false;
};

std::string Eight(const std::string& text) { return text + std::string(1, '\0'); }

const std::vector<HostText>& HostTexts() {
    static const std::vector<HostText> texts = [] {
        std::vector<HostText> t;
        t.push_back({"null", "", true});
        t.push_back({"empty", Eight("")});
        t.push_back({"plain name", Eight("Good1")});
        t.push_back({"UTF-16 ASCII", Utf16(u"Ab")});
        t.push_back({"UTF-16 non-ASCII and lone surrogate", Utf16(u"A\u00E9\xD800x")});
        t.push_back({"UTF-16 led by U+4E00", Utf16(u"\u4E00\u4E8C")});
        t.push_back({"UTF-16 odd length", std::string("\xFF\xFE\x41\x00\x42\x00\x00\x00", 8)});
        t.push_back({"UTF-16 zero unit only", Utf16(u"")});
        t.push_back({"UTF-16 led by U+0100, then Korean", Utf16(u"\u0100\uAC00")});
        t.push_back({"UTF-16 ASCII, then U+4E00", Utf16(u"\u65E5\u672C\u4E00")});
        t.push_back({"marker, one unit, zero unit", std::string("\xFF\xFEok\x00\x00", 6)});
        t.push_back({"two markers then zero unit", std::string("\xFF\xFE\xFF\xFE\x00\x00", 6)});
        t.push_back({"8-bit list of marker entries", Eight("a \xFF\xFE,\xFF\xFE b")});
        t.push_back({"8-bit list ending in a marker entry", Eight("a,\xFF\xFE")});
        t.push_back({"8-bit list ending in a marker and a letter", Eight("a \xFF\xFEk")});
        t.push_back({"big-endian marker", std::string("\xFE\xFF\x00\x41\x00\x00", 6)});
        t.push_back({"high and control bytes", Eight("a\x80\xFF\x01\x1B\x7F b\tc")});
        t.push_back({"line ends", Eight("one\r\ntwo\r\n")});
        t.push_back({"longest name", Eight("N" + std::string(29, 'x'))});
        t.push_back({"name one too long", Eight("N" + std::string(30, 'x'))});
        t.push_back({"trailing star", Eight("Star*")});
        t.push_back({"star alone", Eight("*")});
        t.push_back({"digit then star", Eight("9*")});
        t.push_back({"longest name ending in a star", Eight("N" + std::string(28, 'x') + "*")});
        t.push_back({"longest name in UTF-16", Utf16(u"N" + std::u16string(29, u'x'))});
        t.push_back({"UTF-16 name one too long", Utf16(u"N" + std::u16string(30, u'x'))});
        t.push_back({"UTF-16 line ends", Utf16(u"one\r\ntwo")});
        t.push_back({"UTF-8", Eight("caf\xC3\xA9 \xE4\xB8\x80")});
        t.push_back({"million characters", Eight(std::string(1000000, 'a'))});
        t.push_back({"million UTF-16 units, the last not ASCII", Utf16(std::u16string(999999, u'c') + u"\u00E9")});
        t.push_back({"million UTF-16 units", Utf16(std::u16string(1000000, u'b'))});
        return t;
    }();
    return texts;
}

// The host's copy of a text: a block of exactly its bytes.
struct ExactText {
    char* p = nullptr;
    size_t size = 0;
    explicit ExactText(const HostText& t) {
        if (t.null) return;
        size = t.bytes.size();
        p = new char[size];
        std::memcpy(p, t.bytes.data(), size);
    }
    ~ExactText() { delete[] p; }
    ExactText(const ExactText&) = delete;
    ExactText& operator=(const ExactText&) = delete;
};

// ---- What is read back ---------------------------------------------------------------

// A text the library returned, UTF-16 read to its zero unit.
std::string Got(const char* t) {
    if (!t) return "<null>";
    if ((unsigned char)t[0] == 0xFF && (unsigned char)t[1] == 0xFE) {
        size_t i = 2;
        while (t[i] || t[i + 1]) i += 2;
        return std::string(t, i);
    }
    return t;
}

std::string UserFields(const net_bn* net, const node_bn* node) {
    std::string s;
    for (int i = 0;; ++i) {
        const char* name = nullptr;
        const char* value = nullptr;
        int length = -1;
        if (node) GetNodeNthUserField_bn(node, i, &name, &value, &length, 0);
        else GetNetNthUserField_bn(net, i, &name, &value, &length, 0);
        if (length < 0) break;
        // The bytes come with two zero bytes after them, so that a host may
        // read them as a text, UTF-16 or not.
        EXPECT_TRUE(value[length] == 0 && value[length + 1] == 0) << Got(name);
        s += Got(name) + "=" + std::string(value, (size_t)length) + ";";
    }
    return s;
}

// What the host can see of a net: names, titles, comments, states, link
// names, user fields, nodesets and findings.
std::string Fingerprint(net_bn* net) {
    std::string s = Got(GetNetName_bn(net)) + "|" + Got(GetNetTitle_bn(net)) + "|" + Got(GetNetComment_bn(net)) +
                    "|" + Got(GetAllNodesets_bn(net, false, nullptr)) + "|" + UserFields(net, nullptr);
    const nodelist_bn* nodes = GetNetNodes2_bn(net, nullptr);
    for (int i = 0; i < LengthNodeList_bn(nodes); ++i) {
        node_bn* nd = NthNode_bn(nodes, i);
        s += "\n" + Got(GetNodeName_bn(nd)) + "|" + Got(GetNodeTitle_bn(nd)) + "|" + Got(GetNodeComment_bn(nd)) +
             "|" + std::to_string(GetNodeKind_bn(nd)) + "|" + std::to_string(GetNodeFinding_bn(nd)) + "|" +
             UserFields(net, nd);
        const int n = GetNodeNumberStates_bn(nd);
        for (int st = 0; st < n; ++st)
            s += "|" + Got(GetNodeStateName_bn(nd, st)) + "/" + Got(GetNodeStateTitle_bn(nd, st)) + "/" +
                 Got(GetNodeStateComment_bn(nd, st));
        const int parents = LengthNodeList_bn(GetNodeParents_bn(nd));
        for (int p = 0; p < parents; ++p) s += "|<" + Got(GetNodeInputName_bn(nd, p));
    }
    return s;
}

// Whether a name the library holds is legal: 1 to 30 ASCII letters, digits
// and underscores, not starting with a digit.
bool IsLegalName(const char* name) {
    if (!name) return false;
    const size_t n = std::strlen(name);
    if (n == 0 || n > 30 || (name[0] >= '0' && name[0] <= '9')) return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = (unsigned char)name[i];
        if (!(c == '_' || (c < 128 && std::isalnum(c)))) return false;
    }
    return true;
}

// ---- The objects each call works on --------------------------------------------------

// A net "Sweep" with nodes A and B (two states s0, s1) and C (three states)
// whose parents are A and B (links named pa and pb), A in nodeset "Set",
// and a list {A, B} the host owns.
struct Objects {
    environ_hv* env = nullptr;
    net_bn* net = nullptr;
    node_bn* a = nullptr;
    node_bn* b = nullptr;
    node_bn* c = nullptr;
    nodelist_bn* list = nullptr;
    nodelist_bn* out = nullptr;   // a list for results
    std::string made;             // the name of a net or node the call made
};

// A check made after a call; `failed` tells whether the call left an error.
using After = std::function<void(Objects&, bool failed, const std::string& where, const HostText&)>;

struct Call {
    const char* name;
    std::function<void(Objects&, const char* text, size_t size)> run;
    After after;
};

// The characters of a text as units: UTF-16 after the marker (a leading
// byte-order mark skipped) in whole units up to its zero unit or the last
// whole unit the host's block holds, else the bytes up to the first zero
// byte.  A unit whose first byte is zero (U+0100, U+4E00) is a character.
std::u16string Units(const char* t, size_t size) {
    std::u16string u;
    if (!t) return u;
    if (size >= 2 && (unsigned char)t[0] == 0xFF && (unsigned char)t[1] == 0xFE) {
        for (size_t i = 2; i + 1 < size; i += 2) {
            const char16_t c = (char16_t)((unsigned char)t[i] | ((unsigned char)t[i + 1] << 8));
            if (c == 0) break;
            if (!(i == 2 && c == 0xFEFF)) u += c;
        }
        return u;
    }
    for (size_t i = 0; i < size && t[i]; ++i) u += (char16_t)(unsigned char)t[i];
    return u;
}

std::u16string Units(const char* t) {
    if (!t) return u"";
    const std::string got = Got(t);
    return Units(got.data(), got.size());
}

// A title or comment read back after a call that succeeded: the host's
// characters (UTF-16 of ASCII characters may come back as 8-bit text).
After KeepsText(std::function<const char*(Objects&)> read) {
    return [read](Objects& o, bool failed, const std::string& where, const HostText& text) {
        if (failed) return;
        const std::u16string given = text.null ? u"" : Units(text.bytes.data(), text.bytes.size());
        const std::u16string got = Units(read(o));
        std::string first;   // the first units read back, for the message
        for (char16_t c : got.substr(0, 8)) first += " " + std::to_string((unsigned)c);
        EXPECT_TRUE(got == given) << where << ": the text read back differs from the one given:" << first;
    };
}

void NameStaysLegal(const char* what, const char* name, const std::string& where) {
    EXPECT_TRUE(IsLegalName(name)) << where << ": " << what << " is now '" << Got(name) << "'";
}

// After a call that stored a name: the same text finds it again (a name
// ending in '*' is stored with a number in its place, so it is not).
After FoundAgain(std::function<bool(Objects&, const char*)> found, After also = nullptr) {
    return [=](Objects& o, bool failed, const std::string& where, const HostText& text) {
        if (also) also(o, failed, where, text);
        const std::string& b = text.bytes;
        if (failed || text.null || (b.size() >= 2 && b[b.size() - 2] == '*')) return;
        ExactText host(text);
        EXPECT_TRUE(found(o, host.p)) << where << ": the same text does not find what was stored";
        ClearErrors_hv(o.env, 6);
    };
}

void MadeNameIsLegal(Objects& o, bool, const std::string& where, const HostText&) {
    if (!o.made.empty()) NameStaysLegal("the name of what it made", o.made.c_str(), where);
}

std::vector<Call> Calls() {
    return {
        // -- Names of nets, nodes, states, links and nodesets --
        {"NewNet_bn", [](Objects& o, const char* t, size_t) {
             net_bn* n = NewNet_bn(t, o.env);
             if (n) o.made = GetNetName_bn(n);
             DeleteNet_bn(n);
         }, MadeNameIsLegal},
        {"CopyNet_bn name", [](Objects& o, const char* t, size_t) {
             net_bn* n = CopyNet_bn(o.net, t, o.env, nullptr);
             if (n) o.made = GetNetName_bn(n);
             DeleteNet_bn(n);
         }, MadeNameIsLegal},
        {"SetNetName_bn", [](Objects& o, const char* t, size_t) { SetNetName_bn(o.net, t); },
         [](Objects& o, bool, const std::string& w, const HostText&) { NameStaysLegal("the net's name", GetNetName_bn(o.net), w); }},
        {"NewNode_bn", [](Objects& o, const char* t, size_t) {
             node_bn* n = NewNode_bn(t, 2, o.net);
             if (n) o.made = GetNodeName_bn(n);
         }, FoundAgain([](Objects& o, const char* t) { return GetNodeNamed_bn(t, o.net) != nullptr; }, MadeNameIsLegal)},
        {"GetNode_bn", [](Objects& o, const char* t, size_t) { GetNode_bn(o.net, t); }, nullptr},
        {"GetNodeNamed_bn", [](Objects& o, const char* t, size_t) { GetNodeNamed_bn(t, o.net); }, nullptr},
        {"SetNodeName_bn", [](Objects& o, const char* t, size_t) { SetNodeName_bn(o.a, t); },
         FoundAgain([](Objects& o, const char* t) { return GetNode_bn(o.net, t) == o.a; },
                    [](Objects& o, bool, const std::string& w, const HostText&) {
                        NameStaysLegal("the node's name", GetNodeName_bn(o.a), w);
                    })},
        {"GetStateNamed_bn", [](Objects& o, const char* t, size_t) { GetStateNamed_bn(t, o.a); }, nullptr},
        {"SetNodeStateName_bn", [](Objects& o, const char* t, size_t) { SetNodeStateName_bn(o.a, 1, t); },
         FoundAgain([](Objects& o, const char* t) { return GetStateNamed_bn(t, o.a) == 1; },
                    [](Objects& o, bool, const std::string& w, const HostText&) {
                        const char* s = GetNodeStateName_bn(o.a, 1);
                        if (s && *s) NameStaysLegal("the state's name", s, w);
                    })},
        {"MergeNodeStates_bn", [](Objects& o, const char* t, size_t) { MergeNodeStates_bn(o.a, 0, 2, t); }, nullptr},
        {"SetNodeInputName_bn", [](Objects& o, const char* t, size_t) { SetNodeInputName_bn(o.c, 0, t); },
         FoundAgain([](Objects& o, const char* t) { return GetInputNamed_bn(t, o.c) == 0; },
                    [](Objects& o, bool, const std::string& w, const HostText&) {
                        const char* s = GetNodeInputName_bn(o.c, 0);
                        if (s && *s) NameStaysLegal("the link's name", s, w);
                    })},
        {"GetInputNamed_bn", [](Objects& o, const char* t, size_t) { GetInputNamed_bn(t, o.c); }, nullptr},
        {"AddNodeToNodeset_bn", [](Objects& o, const char* t, size_t) { AddNodeToNodeset_bn(o.b, t); },
         FoundAgain([](Objects& o, const char* t) { return IsNodeInNodeset_bn(o.b, t); })},
        {"RemoveNodeFromNodeset_bn", [](Objects& o, const char* t, size_t) { RemoveNodeFromNodeset_bn(o.a, t); },
         nullptr},
        {"IsNodeInNodeset_bn", [](Objects& o, const char* t, size_t) { IsNodeInNodeset_bn(o.a, t); }, nullptr},
        {"GetNodesInNodeset_bn", [](Objects& o, const char* t, size_t) { GetNodesInNodeset_bn(o.out, t, o.net, nullptr); },
         nullptr},
        {"GetNodesInNodeset_bn options", [](Objects& o, const char* t, size_t) {
             GetNodesInNodeset_bn(o.out, "Set", o.net, t);
         }, nullptr},
        {"SetNodesInNodeset_bn", [](Objects& o, const char* t, size_t) { SetNodesInNodeset_bn(t, o.list); }, nullptr},
        {"SetNodesetColor_bn", [](Objects& o, const char* t, size_t) { SetNodesetColor_bn(t, 0x00FF00, o.net, nullptr); },
         nullptr},
        {"ReorderNodesets_bn", [](Objects& o, const char* t, size_t) { ReorderNodesets_bn(o.net, t, nullptr); }, nullptr},
        // -- User-field names --
        {"SetNetUserField_bn", [](Objects& o, const char* t, size_t) { SetNetUserField_bn(o.net, t, "v", 1, 0); },
         FoundAgain([](Objects& o, const char* t) {
             int len = 0;
             return std::string(GetNetUserField_bn(o.net, t, &len, 0)) == "v" && len == 1;
         })},
        {"GetNetUserField_bn", [](Objects& o, const char* t, size_t) {
             int len = 0;
             GetNetUserField_bn(o.net, t, &len, 0);
         }, nullptr},
        {"SetNodeUserField_bn", [](Objects& o, const char* t, size_t) { SetNodeUserField_bn(o.a, t, "v", 1, 0); },
         FoundAgain([](Objects& o, const char* t) {
             int len = 0;
             return std::string(GetNodeUserField_bn(o.a, t, &len, 0)) == "v" && len == 1;
         })},
        {"GetNodeUserField_bn", [](Objects& o, const char* t, size_t) {
             int len = 0;
             GetNodeUserField_bn(o.a, t, &len, 0);
         }, nullptr},
        // -- Lists of state names --
        {"SetNodeStateNames_bn", [](Objects& o, const char* t, size_t) { SetNodeStateNames_bn(o.a, t); },
         [](Objects& o, bool, const std::string& w, const HostText&) {
             for (int st = 0; st < GetNodeNumberStates_bn(o.a); ++st) {
                 const char* s = GetNodeStateName_bn(o.a, st);
                 if (s && *s) NameStaysLegal("a state's name", s, w);
             }
         }},
        {"AddNodeStates_bn one", [](Objects& o, const char* t, size_t) { AddNodeStates_bn(o.a, -1, t, 1, -1); },
         [](Objects& o, bool, const std::string& w, const HostText&) {
             for (int st = 0; st < GetNodeNumberStates_bn(o.a); ++st) {
                 const char* s = GetNodeStateName_bn(o.a, st);
                 if (s && *s) NameStaysLegal("a state's name", s, w);
             }
         }},
        {"AddNodeStates_bn two", [](Objects& o, const char* t, size_t) { AddNodeStates_bn(o.a, 0, t, 2, -1); },
         [](Objects& o, bool, const std::string& w, const HostText&) {
             for (int st = 0; st < GetNodeNumberStates_bn(o.a); ++st) {
                 const char* s = GetNodeStateName_bn(o.a, st);
                 if (s && *s) NameStaysLegal("a state's name", s, w);
             }
         }},
        {"SplitNodeState_bn", [](Objects& o, const char* t, size_t) { SplitNodeState_bn(o.a, 0, 2, t); }, nullptr},
        // -- Titles, comments and messages --
        {"SetNetTitle_bn", [](Objects& o, const char* t, size_t) { SetNetTitle_bn(o.net, t); },
         KeepsText([](Objects& o) { return GetNetTitle_bn(o.net); })},
        {"SetNetComment_bn", [](Objects& o, const char* t, size_t) { SetNetComment_bn(o.net, t); },
         KeepsText([](Objects& o) { return GetNetComment_bn(o.net); })},
        {"SetNodeTitle_bn", [](Objects& o, const char* t, size_t) { SetNodeTitle_bn(o.a, t); },
         [](Objects& o, bool failed, const std::string& w, const HostText& text) {
             KeepsText([](Objects& o) { return GetNodeTitle_bn(o.a); })(o, failed, w, text);
             // The node's full title is its title, or its name without one.
             std::u16string title = Units(GetNodeTitle_bn(o.a));
             if (title.empty()) title = u"A";
             std::vector<unsigned short> label(title.size() + 1);
             EXPECT_EQ(GetNodeFullTitle_bn(o.a, label.data(), (int)label.size(), nullptr), (int)title.size()) << w;
             EXPECT_TRUE(std::u16string(label.begin(), label.end() - 1) == title) << w << ": full title";
         }},
        {"SetNodeStateTitle_bn full title", [](Objects& o, const char* t, size_t) { SetNodeStateTitle_bn(o.a, 1, t); },
         [](Objects& o, bool, const std::string& w, const HostText&) {
             // The state's full title: its title (or name), at most 128
             // characters, non-printing ones as spaces.
             std::u16string title = Units(GetNodeStateTitle_bn(o.a, 1));
             if (title.empty()) title = u"s1";
             title = title.substr(0, 128);
             for (char16_t& c : title)
                 if (c < u' ' || c == 127) c = u' ';
             std::vector<unsigned short> label(title.size() + 1);
             EXPECT_EQ(GetNodeStateFullTitle_bn(o.a, 1, label.data(), (int)label.size(), nullptr), (int)title.size())
                 << w;
             EXPECT_TRUE(std::u16string(label.begin(), label.end() - 1) == title) << w << ": full title";
         }},
        {"SetNodeComment_bn", [](Objects& o, const char* t, size_t) { SetNodeComment_bn(o.a, t); },
         KeepsText([](Objects& o) { return GetNodeComment_bn(o.a); })},
        {"SetNodeStateTitle_bn", [](Objects& o, const char* t, size_t) { SetNodeStateTitle_bn(o.a, 1, t); },
         KeepsText([](Objects& o) { return GetNodeStateTitle_bn(o.a, 1); })},
        {"SetNodeStateComment_bn", [](Objects& o, const char* t, size_t) { SetNodeStateComment_bn(o.a, 1, t); },
         KeepsText([](Objects& o) { return GetNodeStateComment_bn(o.a, 1); })},
        {"NewError_hv", [](Objects& o, const char* t, size_t) {
             report_hv* r = NewError_hv(o.env, 5, 5, t);
             if (r) ErrorMessage_hv(r);
         }, nullptr},
        {"PrintToMessagesWindow_hv", [](Objects& o, const char* t, size_t) { PrintToMessagesWindow_hv(o.env, t, nullptr); },
         nullptr},
        {"PrintToMessagesWindow_hv options", [](Objects& o, const char* t, size_t) {
             PrintToMessagesWindow_hv(o.env, "m", t);
         }, nullptr},
        {"SetAppWindowPosition_hv", [](Objects& o, const char* t, size_t) {
             SetAppWindowPosition_hv(o.env, 0, 0, 10, 10, t);
         }, nullptr},
        // -- Commands, options and values --
        {"NewJoviraEnviron_hv", [](Objects&, const char* t, size_t) { NewJoviraEnviron_hv(t, nullptr, nullptr); },
         nullptr},
        {"SetLanguage_hv", [](Objects& o, const char* t, size_t) {
             std::string was = Got(SetLanguage_hv(o.env, nullptr));
             SetLanguage_hv(o.env, t);
             SetLanguage_hv(o.env, was.c_str());
         }, nullptr},
        {"ControlConcurrency_hv command", [](Objects& o, const char* t, size_t) { ControlConcurrency_hv(o.env, t, "x"); },
         nullptr},
        {"ControlConcurrency_hv value", [](Objects& o, const char* t, size_t) {
             ControlConcurrency_hv(o.env, "ExternalThreads", t);
             ControlConcurrency_hv(o.env, "ExternalThreads", "NormalBlocking");
         }, nullptr},
        {"SupportQad_hv", [](Objects&, const char* t, size_t) {
             SupportQad_hv(t, t, t, -1, nullptr, 0, nullptr, nullptr);
         }, nullptr},
        {"ExecuteScript_hv", [](Objects& o, const char* t, size_t) { ExecuteScript_hv(o.env, t, t); }, nullptr},
        {"NewRandomGenerator_hv seed", [](Objects& o, const char* t, size_t) {
             DeleteRandomGen_hv(NewRandomGenerator_hv(t, o.env, nullptr));
         }, nullptr},
        {"NewRandomGenerator_hv options", [](Objects& o, const char* t, size_t) {
             DeleteRandomGen_hv(NewRandomGenerator_hv("1", o.env, t));
         }, nullptr},
        {"GenerateRandomNumbers_hv", [](Objects& o, const char* t, size_t) {
             randgen_hv* g = NewRandomGenerator_hv("7", o.env, nullptr);
             double r[2];
             GenerateRandomNumbers_hv(g, r, 2, t);
             GetRandomGenState_hv(g, t);
             DeleteRandomGen_hv(g);
         }, nullptr},
        {"NewMemoryStream_hv", [](Objects& o, const char* t, size_t) {
             DeleteStream_hv(NewMemoryStream_hv(t, o.env, nullptr));
             DeleteStream_hv(NewMemoryStream_hv("m", o.env, t));
         }, nullptr},
        {"NewFileStream_hv", [](Objects& o, const char* t, size_t) {
             DeleteStream_hv(NewFileStream_hv(t, o.env, nullptr));
             DeleteStream_hv(NewFileStream_hv("unused.jova", o.env, t));
         }, nullptr},
        {"OpenedFileDescriptor_hv", [](Objects& o, const char* t, size_t) {
             int fd = open("/dev/null", O_RDONLY);
             stream_hv* s = OpenedFileDescriptor_hv(fd, t, o.env);
             if (s) DeleteStream_hv(s);
             else close(fd);
         }, nullptr},
        {"SetStreamContents_hv", [](Objects& o, const char* t, size_t size) {
             stream_hv* s = NewMemoryStream_hv("m", o.env, nullptr);
             SetStreamContents_hv(s, t, (long long)size, 1);
             long long len = 0;
             GetStreamContents_hv(s, &len);
             DeleteStream_hv(s);
         }, nullptr},
        {"SetStreamEncryption_hv", [](Objects& o, const char* t, size_t) {
             stream_hv* s = NewMemoryStream_hv("m.jova", o.env, nullptr);
             SetStreamEncryption_hv(s, t, "pw");
             SetStreamEncryption_hv(s, "simple", t);
             SetStreamPassword_hv(s, t);
             DeleteStream_hv(s);
         }, nullptr},
        {"GetRelatedNodes_bn", [](Objects& o, const char* t, size_t) { GetRelatedNodes_bn(o.out, t, o.c); }, nullptr},
        {"GetRelatedNodesMult_bn", [](Objects& o, const char* t, size_t) { GetRelatedNodesMult_bn(o.out, t, o.list); },
         nullptr},
        {"IsNodeRelated_bn", [](Objects& o, const char* t, size_t) { IsNodeRelated_bn(o.a, t, o.c); }, nullptr},
        {"SetNodeTable_bn", [](Objects& o, const char* t, size_t) {
             const float probs[2] = {0.25f, 0.75f};
             SetNodeTable_bn(o.a, t, nullptr, 0, probs, 2);
         }, nullptr},
        {"GetNodeTable_bn", [](Objects& o, const char* t, size_t) { GetNodeTable_bn(o.a, t, nullptr); }, nullptr},
        {"SetNodeInputDelay_bn", [](Objects& o, const char* t, size_t) { SetNodeInputDelay_bn(o.c, 0, 0, t); }, nullptr},
        {"SetNodePersistence_bn", [](Objects& o, const char* t, size_t) {
             SetNodePersistence_bn(o.a, 0, t);
             SetNodePersistance_bn(o.b, 0, t);
         }, nullptr},
        {"GetNetNodes2_bn", [](Objects& o, const char* t, size_t) { GetNetNodes2_bn(o.net, t); }, nullptr},
        {"GetNodeFullTitle_bn", [](Objects& o, const char* t, size_t) {
             unsigned short label[64];
             GetNodeFullTitle_bn(o.a, label, 64, t);
             GetNodeStateFullTitle_bn(o.a, 0, label, 64, t);
         }, nullptr},
        {"EnterUvfFinding_bn", [](Objects& o, const char* t, size_t) {
             int n = 0;
             EnterUvfFinding_bn(o.a, t, &n, nullptr);
         }, nullptr},
        {"EnterUvfFinding_bn options", [](Objects& o, const char* t, size_t) {
             int n = 0;
             EnterUvfFinding_bn(o.b, "s1", &n, t);
         }, nullptr},
        {"SetNetNumUndos_bn", [](Objects& o, const char* t, size_t) { SetNetNumUndos_bn(o.net, 10, -1, t); }, nullptr},
        {"ControlNetCaching_bn", [](Objects& o, const char* t, size_t) {
             ControlNetCaching_bn(o.net, t, nullptr, nullptr);
             ControlNetCaching_bn(o.net, "on", t, nullptr);
         }, nullptr},
        {"CopyNodes_bn", [](Objects& o, const char* t, size_t) {
             net_bn* other = NewNet_bn("Other", o.env);
             DeleteNodeList_bn(CopyNodes_bn(o.list, other, t));
             DeleteNet_bn(other);
         }, nullptr},
        {"CopyNet_bn options", [](Objects& o, const char* t, size_t) {
             DeleteNet_bn(CopyNet_bn(o.net, "Copied", o.env, t));
         }, nullptr},
    };
}

class HostTextSweepTest : public StartedLibraryTest {
protected:
    Objects o;

    bool Build() {
        o.env = env;
        o.net = NewNet_bn("Sweep", env);
        o.a = NewNode_bn("A", 2, o.net);
        o.b = NewNode_bn("B", 2, o.net);
        o.c = NewNode_bn("C", 3, o.net);
        SetNodeStateNames_bn(o.a, "s0,s1");
        SetNodeStateNames_bn(o.b, "s0,s1");
        AddLink_bn(o.a, o.c);
        AddLink_bn(o.b, o.c);
        SetNodeInputName_bn(o.c, 0, "pa");
        SetNodeInputName_bn(o.c, 1, "pb");
        AddNodeToNodeset_bn(o.a, "Set");
        o.list = NewNodeList2_bn(0, o.net);
        AddNodeToList_bn(o.a, o.list, -10);
        AddNodeToList_bn(o.b, o.list, -10);
        o.out = NewNodeList2_bn(0, o.net);
        return LastError() == nullptr;
    }
    void Clear() {
        DeleteNodeList_bn(o.out);
        DeleteNodeList_bn(o.list);
        DeleteNet_bn(o.net);
        o = Objects();
    }
};

// At checking level 1 nothing is checked and a null text is the host's
// fault, so that level takes every text but null; names are checked from
// level 3 on, so only there must the names a call stored be legal.  Each
// checking level, and each of four shares of the calls, is a test of its
// own, so they run side by side.
constexpr int SweepShares = 4;

class HostTextSweepLevelTest : public HostTextSweepTest,
                               public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(HostTextSweepLevelTest, EveryTextArgumentTakesHostileTexts) {
    const int level = std::get<0>(GetParam());
    const int share = std::get<1>(GetParam());
    ArgumentChecking_hv(level, env);
    const std::vector<Call> calls = Calls();
    for (size_t i = share; i < calls.size(); i += SweepShares) {
        const Call& call = calls[i];
        for (const HostText& text : HostTexts()) {
            if (level == 1 && text.null) continue;
            const std::string where =
                std::string(call.name) + " with " + text.label + " at level " + std::to_string(level);
            ASSERT_TRUE(Build()) << where << ": " << LastErrorMesg();
            ClearErrors_hv(env, 6);
            const std::string before = Fingerprint(o.net);
            {
                // Messages the call prints on the console are not of interest.
                ExactText host(text);
                StartOutput();
                call.run(o, host.p, host.size);
                Output();
            }
            rept_hv* internal = LatestReport(XXX_ERR);
            EXPECT_EQ(internal, nullptr) << where << ": internal error " << (internal ? internal->number : 0)
                                         << " " << Mesg(internal);
            const bool failed = LastError() != nullptr;
            if (failed) {
                // The host reads the message, which may quote the text.
                EXPECT_NE(std::string(ErrorMessage_hv(GetError_hv(env, 5, nullptr))), "") << where;
                EXPECT_EQ(Fingerprint(o.net), before) << where << " failed (" << LastErrorMesg()
                                                      << ") but changed the net";
            }
            if (call.after && level >= 3) call.after(o, failed, where, text);
            ClearErrors_hv(env, 6);
            Clear();
        }
    }
    ArgumentChecking_hv(3, env);
    ControlConcurrency_hv(env, "ExternalThreads", "NormalBlocking");
}

INSTANTIATE_TEST_SUITE_P(AtCheckingLevel, HostTextSweepLevelTest,
                         ::testing::Combine(::testing::Values(1, 2, 3, 4), ::testing::Range(0, SweepShares)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                             return "Level" + std::to_string(std::get<0>(info.param)) + "Calls" +
                                    std::to_string(std::get<1>(info.param));
                         });

// A net whose titles, comments and user fields hold a hostile text, written
// to a memory stream and read back, holds the same texts.  (A quoted text of
// a net file that begins with the bytes FE FF is UTF-16 in the other byte
// order and is turned round when read, so such a text does not come back.)
TEST_F(HostTextSweepTest, HostileTextsSurviveWritingAndReading) {
    for (const HostText& text : HostTexts()) {
        if (text.null || text.bytes.compare(0, 2, "\xFE\xFF") == 0) continue;
        ASSERT_TRUE(Build()) << text.label;
        ExactText host(text);
        SetNetTitle_bn(o.net, host.p);
        SetNetComment_bn(o.net, host.p);
        SetNodeTitle_bn(o.a, host.p);
        SetNodeComment_bn(o.b, host.p);
        SetNodeStateTitle_bn(o.a, 1, host.p);
        SetNodeStateComment_bn(o.b, 0, host.p);
        SetNetUserField_bn(o.net, "F", host.p, (int)host.size, 0);
        SetNodeUserField_bn(o.c, "G", host.p, (int)host.size, 0);
        ASSERT_EQ(LastError(), nullptr) << text.label << ": " << LastErrorMesg();
        const std::string before = Fingerprint(o.net);
        stream_hv* out = NewMemoryStream_hv("sweep.dne", env, nullptr);
        WriteNet_bn(o.net, out);
        long long length = 0;
        const char* bytes = GetStreamContents_hv(out, &length);
        EXPECT_EQ(LastError(), nullptr) << text.label << ": " << LastErrorMesg();
        stream_hv* in = NewMemoryStream_hv("sweep.dne", env, nullptr);
        SetStreamContents_hv(in, bytes, length, 1);
        net_bn* back = ReadNet_bn(in, 0);
        EXPECT_EQ(LastError(), nullptr) << text.label << ": " << LastErrorMesg();
        if (back) {
            // The read net has the same name, so the fingerprints compare whole.
            EXPECT_EQ(Fingerprint(back), before) << text.label;
            DeleteNet_bn(back);
        }
        DeleteStream_hv(in);
        DeleteStream_hv(out);
        ClearErrors_hv(env, 6);
        Clear();
    }
}

}  // namespace
