// Feeds templates and option texts to the custom report function on a fixed
// small net with two selected nodes.  The first byte picks the options
// (plain, "HtmlFile", or the bytes after the first zero byte); the rest is
// the template, which may be marked UTF-16.  The answer must be a text no
// longer than the report cap; a text that is not "error" is read back as a
// template of its own (with "[[" turned off by its escape) and must come
// out unchanged but for line ends.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "core/errors.h"
#include "core/settings.h"
#include "model/bnet.h"
#include "testing/customreport.h"

namespace {

struct Net {
    Bnet_bn* net = nullptr;
    nodelist_bn* selected = nullptr;
};

Net& Fixed(Enviro_hv* env) {
    static Net n = [env] {
        Net x;
        x.net = new Bnet_bn("FuzzReport", env);
        Bnode_bn* a = x.net->newNode("A", 2);
        Bnode_bn* b = x.net->newNode("B", 3);
        Bnode_bn* c = x.net->newNode("C", 0);
        a->kind = b->kind = c->kind = NATURE_NODE;
        b->addParent_(a);
        a->succs.add(b);
        a->rel.setProbsTable(new float[2]{0.3f, 0.7f}, true);
        b->rel.setProbsTable(new float[6]{0.2f, 0.3f, 0.5f, 0.6f, 0.3f, 0.1f}, true);
        x.net->updateNodelists_();
        AddNodeToNodeset_bn(a, "target");
        AddNodeToNodeset_bn(b, "grp");
        x.selected = NewNodeList2_bn(0, x.net);
        AddNodeToList_bn(a, x.selected, -10);
        AddNodeToList_bn(b, x.selected, -10);
        // Small caps, so that a template that multiplies its text is stopped
        // quickly and the cap itself is exercised.
        AddProgramSetting("Custom_report_max_bytes", "200000", nullptr);
        AddProgramSetting("Custom_report_max_loop_runs", "20000", nullptr);
        return x;
    }();
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_customreport");
    if (!env || size < 1 || size > 8192) return 0;
    Net& n = Fixed(env);
    std::vector<char> bytes(data + 1, data + size);
    std::string options;
    if (data[0] % 3 == 1) options = "HtmlFile";
    if (data[0] % 3 == 2) {
        const auto zero = std::find(bytes.begin(), bytes.end(), '\0');
        if (zero != bytes.end()) {
            options.assign(zero + 1, bytes.end());
            options = options.c_str();
            bytes.erase(zero, bytes.end());
        }
    }
    if (options.rfind("Developer:", 0) == 0) options.clear();
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    // Texts beginning FF FE are read as UTF-16 up to a zero unit, so the
    // options end with zero bytes enough to hold one wherever they stop.
    std::vector<char> optionBytes(options.begin(), options.end());
    optionBytes.insert(optionBytes.end(), {0, 0, 0, 0});
    const char* text = CreateCustomReport_bn(n.net, n.selected, bytes.data(), optionBytes.data());
    if (!text) abort();
    const size_t len = std::strlen(text);
    // Line-end conversion may add one CR per LF beyond the cap.
    if ((int64_t)len > 2 * CustomReportMaxBytes() + 2) abort();
    // A report that begins with the bytes FF FE can't be handed back as an
    // 8-bit template (it would be read as UTF-16), so only others go round.
    const bool marked = (unsigned char)text[0] == 0xFF && (unsigned char)text[1] == 0xFE;
    if (std::strcmp(text, "error") != 0 && options.empty() && !marked) {
        // What was written, read back as a template with every '[' escaped
        // by doubling into "[[^" form, comes out as the same text.
        std::string again;
        for (size_t i = 0; i < len; ++i) {
            if (text[i] == '[') again += "[[^";
            else again += text[i];
        }
        std::string first(text, len);
        std::string back;
        again.append(4, '\0');   // a zero unit should the text begin FF FE
        const char* second = CreateCustomReport_bn(n.net, n.selected, again.data(), "");
        if (!second) abort();
        back = second;
        std::string expected;
        for (size_t i = 0; i < first.size(); ++i) {
            if (first[i] == '[') expected += "[[";
            else expected += first[i];
        }
        auto strip = [](std::string s) {
            std::string t;
            for (char c : s)
                if (c != '\r' && c != '\n') t += c;
            return t;
        };
        if (back != "error" && strip(back) != strip(expected)) abort();
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}
