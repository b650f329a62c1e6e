// Drawings the library laid out itself read back to the same text: a node
// with placeholder parents, placed at and near the drawing's edges (where
// the free ends of its placeholder links are held inside the drawing) and
// far from them, is written, read and written again, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "jovira.h"
#include "support/library_fixture.h"
#include "support/net_text.h"

namespace {

class DrawnRoundTripTest : public StartedLibraryTest {
protected:
    static std::string Write(net_bn* net) { return WrittenNetText(CurEnv_hv, reinterpret_cast<Bnet_bn*>(net)); }
    static net_bn* ReadText(const std::string& text) {
        stream_hv* s = NewMemoryStream_hv("back.dne", CurEnv_hv, nullptr);
        SetStreamContents_hv(s, text.data(), (long long)text.size(), 1);
        net_bn* net = ReadNet_bn(s, 0x10 /* NO_WINDOW */);
        DeleteStream_hv(s);
        return net;
    }
    // The lines of `b` that differ from those of `a`, as "a => b".
    static std::string Changed(const std::string& a, const std::string& b) {
        std::string out;
        size_t i = 0, j = 0;
        while (i < a.size() && j < b.size()) {
            const size_t ei = a.find('\n', i), ej = b.find('\n', j);
            const std::string la = a.substr(i, ei - i), lb = b.substr(j, ej - j);
            if (la != lb) out += la + " => " + lb + "\n";
            if (ei == std::string::npos || ej == std::string::npos) break;
            i = ei + 1;
            j = ej + 1;
        }
        return out;
    }
};

TEST_F(DrawnRoundTripTest, PlaceholderLinksAtTheEdgesReadBackToTheSameText) {
    const int xs[] = {0, 2, 5, 9, 14, 20, 27, 35, 44, 54, 65, 77, 90, 104, 300, 16383};
    const int ys[] = {0, 2, 5, 9, 14, 20, 27, 35, 300, 16383};
    int failures = 0;
    for (int stubs : {1, 3})
        for (bool moveFirst : {false, true})
            for (int x : xs)
                for (int y : ys) {
                    if (failures >= 3) return;
                    net_bn* net = NewNet_bn("R", CurEnv_hv);
                    node_bn* c = NewNode_bn("C", 2, net);
                    for (int i = 0; i < stubs; ++i) {
                        node_bn* p = NewNode_bn(("P" + std::to_string(i)).c_str(), 2, net);
                        AddLink_bn(p, c);
                        SetNodeVisPosition_bn(p, nullptr, 300, 200 + 50 * i);
                    }
                    // The placeholders' links laid where the node stands, or
                    // laid first and then moved with it.
                    if (moveFirst) SetNodeVisPosition_bn(c, nullptr, x, y);
                    for (int i = 0; i < stubs; ++i) SwitchNodeParent_bn(i, c, nullptr);
                    if (!moveFirst) SetNodeVisPosition_bn(c, nullptr, x, y);
                    ASSERT_EQ(GetError_hv(CurEnv_hv, ERROR_ERR, nullptr), nullptr) << LastErrorMesg();
                    const std::string first = Write(net);
                    net_bn* back = ReadText(first);
                    ASSERT_NE(back, nullptr) << LastErrorMesg();
                    const std::string second = Write(back);
                    if (second != first) {
                        ++failures;
                        ADD_FAILURE() << stubs << " placeholders, " << (moveFirst ? "moved first" : "laid first")
                                      << ", at " << x << ", " << y << ":\n"
                                      << Changed(first, second);
                    }
                    DeleteNet_bn(back);
                    DeleteNet_bn(net);
                }
}

}  // namespace
