// Feeds arbitrary text as the column list and the class name of the HTML
// sensitivity table.  The recognised columns, written back in their own
// names, must read back as the same columns; the table written for the
// text must hold no '<' or '&' that is not the writer's own.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_common.h"
#include "analyses/sensitivity.h"
#include "core/errors.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "testing/sensvreport.h"
#include "textio/FileStr.h"

namespace {

// All but the last entry stop before the closing bracket, so that a tag with attributes matches as
// well.
const char* const Tags[] = {"<table", "</table", "<tr", "</tr", "<th", "</th", "<td", "</td", "<tbody", "</tbody",
                            "<br/>"};

[[noreturn]] void Fail(const std::string& html, size_t at) {
    fprintf(stderr, "raw user text at %zu of:\n%s\n", at, html.c_str());
    abort();
}

// "&#" digits ";" or "&" letters ";".
bool IsEntity(const std::string& html, size_t i) {
    size_t j = i + 1;
    const bool numeric = j < html.size() && html[j] == '#';
    if (numeric) ++j;
    const size_t start = j;
    // Setting bit 0x20 folds capitals to small letters. For "&amp;" the name starts at 1 and the
    // scan stops at the ';' at 4, so it passes; "&;" has an empty name and fails, as does a name
    // of more than ten characters.
    while (j < html.size() && j - start < 10 &&
           (numeric ? (html[j] >= '0' && html[j] <= '9') : ((html[j] | 0x20) >= 'a' && (html[j] | 0x20) <= 'z')))
        ++j;
    return j > start && j < html.size() && html[j] == ';';
}

bool WritersOwn(const std::string& html, size_t i) {
    // compare clips at the end of the string, so a tag cut short there simply does not match.
    for (const char* t : Tags)
        if (html.compare(i, std::strlen(t), t) == 0) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_sensvcolumns");
    if (!env) return 0;
    if (size > 20000) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    text.append(2, '\0');
    // The low four bits come from the first byte, which is also part of the text, and 0x300 is set
    // in every case: a first byte of 0x53 gives 0x303.
    const int flags = size > 0 ? (data[0] & 0x0F) | 0x300 : 0x30F;
    strin_hv once, twice;
    SensvColumnsText(text.c_str(), flags, once);
    // The first pass may drop or rewrite what it does not recognise; its own output must then pass
    // through unchanged.
    SensvColumnsText(once.getCStr(), flags, twice);
    if (std::strcmp(once.getCStr(), twice.getCStr()) != 0) abort();

    net_bn* net = NewNet_bn("Fuzz", nullptr);
    if (!net) return 0;
    node_bn* a = NewNode_bn("A", 2, net);
    node_bn* b = NewNode_bn("B", 2, net);
    if (a && b && AddLink_bn(a, b) >= 0) {
        const float pa[] = {0.5f, 0.5f};
        SetNodeProbs_bn(a, nullptr, pa);
        // Two rows, each adding up to 1, one for each state of A. They differ, so B depends on A
        // and the sensitivity is not trivially zero.
        const float pb[] = {0.8f, 0.2f, 0.3f, 0.7f};
        b->rel.setProbsTable(new float[4]{pb[0], pb[1], pb[2], pb[3]}, true);
        const double lv[] = {1, 5};
        SetNodeLevels_bn(a, 2, lv);
        // The same text serves as node title here and as two arguments of the report below, so it
        // reaches the HTML by several routes.
        SetNodeTitle_bn(b, text.c_str());
        try {
            BndList_bn list;
            list.add(b);
            // The result and the list live inside the try block, so they are gone before the net
            // they refer to is deleted.
            std::unique_ptr<Sensv1_bn> s(NewSensv(a, list, flags | ENTROPY_SENSV, nullptr));
            FileStr html;
            ReportSensitivityTableHtml(html, text.c_str(), a, s->nodes, *s, text.c_str(), true, false,
                                       size > 1 ? data[1] % 5 : 0, nullptr);
            // A null start is replaced by an empty text, since a std::string must not be built
            // from a null pointer.
            const std::string out(html.start ? html.start : "", (size_t)html.num());
            for (size_t i = 0; i < out.size(); ++i) {
                if (out[i] == '<' && !WritersOwn(out, i)) Fail(out, i);
                if (out[i] == '&' && !IsEntity(out, i)) Fail(out, i);
            }
        } catch (rept_hv*) {
        }
    }
    // The net is made afresh for each input, so a title set by one input cannot show up in the
    // next.
    DeleteNet_bn(net);
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}
