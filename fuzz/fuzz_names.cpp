// Feeds arbitrary bytes as names to the legality checks of net, node, link
// and state names (with and without repair) and as codes to the command
// labels.  The input is split at '\n' into a list of names; texts keep the
// bytes they arrive with, so 16-bit texts (FF FE) of any length occur.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "core/errors.h"
#include "editing/commands.h"
#include "tables/legal.h"
#include "foundation/names.h"

namespace {

// A new[] copy ended by NULs enough for a whole zero unit even after an
// odd number of bytes: a 16-bit text ends with a zero unit.
char* Copy(const std::string& s) {
    char* p = new char[s.size() + 3];
    memcpy(p, s.data(), s.size());
    memset(p + s.size(), 0, 3);
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_names");
    if (!env || size == 0) return 0;
    const bool fix = data[0] & 1;
    std::vector<std::string> parts(1);
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == '\n') parts.emplace_back();
        else parts.back().push_back((char)data[i]);
    }
    const int n = (int)parts.size();

    char mesg[LEGAL_NAMES_MESG_LEN];
    for (const std::string& p : parts) {
        char* name = Copy(p);
        CheckNetName(name, nullptr, fix);
        LegalNodeName(name, [&](const char* other) { return strcmp(other, parts[0].c_str()) == 0; }, mesg, fix);
        delete[] name;
    }

    std::vector<char*> ptrs;
    for (const std::string& p : parts) ptrs.push_back(Copy(p));
    for (int i = 0; i < n; ++i) {
        LegalLinkName(ptrs[i], i, ptrs.data(), n, true, 0, mesg);
        CheckStateName(ptrs[i], i, ptrs.data(), n, 0, mesg);
    }

    char** states = new char*[(size_t)n];
    char** links = new char*[(size_t)n];
    for (int i = 0; i < n; ++i) {
        states[i] = Copy(parts[i]);
        links[i] = Copy(parts[i]);
    }
    CheckStatenames(states, n, fix);
    CheckLinknames(links, n, [](int i, char* buf) { snprintf(buf, 32, "Arg%d", i); }, fix);
    for (int i = 0; i < n; ++i) {
        delete[] states[i];
        delete[] links[i];
        delete[] ptrs[i];
    }
    delete[] states;
    delete[] links;

    char buf[COMMAND_LABEL_LEN];
    for (size_t i = 0; i + 4 <= size; i += 4) {
        int32_t code;
        memcpy(&code, data + i, 4);
        GetCommandLabel_hv(code, buf);
        GetCommandExplanation_hv(code, buf, true);
        GetCommandNameBrief_hv(code, buf);
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}
