// Checks every constant of the public header, as a C host sees it, against
// the value the library itself uses for it: a host passing NATURE_NODE or
// EVERY_STATE must mean what the library means.  Names the library has no
// constant for are checked by what the library does with them.  Prints each
// mismatch and exits nonzero on any.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "jovira.h"
#include "core/errors.h"
#include "model/bnode.h"
#include "tables/variable.h"
#include "header_values.h"

namespace {

// Shared by Expect and by the checks main makes itself. Nothing stops at a mismatch, so one run
// prints all those it reaches, and the count decides the exit status at the end.
int failures = 0;

void Expect(const char* what, long got, long want) {
    if (got == want) return;
    std::printf("%s: the header gives %ld, the library %ld\n", what, got, want);
    ++failures;
}

}  // namespace

int main() {
    std::map<std::string, long> header;
    // The table has no length here, so the walk relies on its closing entry with a NULL name.
    for (const jovira_named_value* v = jovira_header_values; v->name; ++v) header[v->name] = v->value;

    // Three entries pair a header name with a constant named otherwise: CONTINUOUS_TYPE with
    // CONTINUOUS_VAR, DISCRETE_TYPE with DISCRETE_VAR and ALL_THREADS with ALL_THREADS_hv.
    const std::map<std::string, long> library = {
        {"UNDEF_STATE", UNDEF_STATE},
        {"IMPOSS_STATE", IMPOSS_STATE},
        {"EVERY_STATE", EVERY_STATE},
        {"NATURE_NODE", NATURE_NODE},
        {"CONSTANT_NODE", CONSTANT_NODE},
        {"DECISION_NODE", DECISION_NODE},
        {"UTILITY_NODE", UTILITY_NODE},
        {"DISCONNECTED_NODE", DISCONNECTED_NODE},
        {"CONTINUOUS_TYPE", CONTINUOUS_VAR},
        {"DISCRETE_TYPE", DISCRETE_VAR},
        {"FALSE_ALERT_ERR", FALSE_ALERT_ERR},
        {"REPORT_ERR", REPORT_ERR},
        {"NOTICE_ERR", NOTICE_ERR},
        {"WARNING_ERR", WARNING_ERR},
        {"ERROR_ERR", ERROR_ERR},
        {"XXX_ERR", XXX_ERR},
        {"OUT_OF_MEMORY_COND", OUT_OF_MEMORY_COND},
        {"USER_HALTED_COND", USER_HALTED_COND},
        {"API_MADE_COND", API_MADE_COND},
        {"INCONSIS_FINDINGS_COND", INCONSIS_FINDINGS_COND},
        {"ALL_THREADS", ALL_THREADS_hv},
        {"CREATE_EVENT", CREATE_EVENT},
        {"DUPLICATE_EVENT", DUPLICATE_EVENT},
        {"REMOVE_EVENT", REMOVE_EVENT},
    };
    for (const auto& [name, value] : library) {
        // find keeps an absent name apart from a value of 0; operator[] would insert the name with
        // 0, which could then equal a library constant.
        auto it = header.find(name);
        if (it == header.end()) {
            std::printf("%s: not in the header\n", name.c_str());
            ++failures;
            continue;
        }
        Expect(name.c_str(), it->second, value);
    }

    // Position is the only link to jovira_header_type_sizes: the state type against int, the two
    // float types, level_bn against double, then four enumerations against int. A type added there
    // needs an entry at the same place here and a larger loop bound.
    const long sizes[] = {sizeof(int), sizeof(float), sizeof(float), sizeof(double),
                          sizeof(int), sizeof(int), sizeof(int), sizeof(int)};
    for (int i = 0; i < 8; ++i) Expect("size of a value type", jovira_header_type_sizes[i], sizes[i]);

    // The rest by behaviour: the checking levels ArgumentChecking_hv takes
    // and its default, automatic updating as GetNetAutoUpdate_bn reports it,
    // and the node kinds and types the functions give back.
    char mesg[600];
    environ_hv* env = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
    // Everything below needs a running environment, so a failed start ends the program at once,
    // whatever was counted before.
    if (!env || InitJovira2_bn(env, mesg) != 0) {
        std::printf("the library did not start\n");
        return 1;
    }
    // Has to come before the loops that set a level, or it would read their value and not the
    // default. From here on header is read with operator[], which gives 0 for a name missing from
    // jovira_header_values, so each name used must be listed there.
    Expect("REGULAR_CHECK (the default level)", header["REGULAR_CHECK"], ArgumentChecking_hv(-1, env));
    const char* levels[] = {"NO_CHECK", "QUICK_CHECK", "REGULAR_CHECK", "COMPLETE_CHECK"};
    // The levels run from 1 in the order of the array: level 3 is compared with levels[2],
    // REGULAR_CHECK.
    for (int level = 1; level <= 4; ++level) Expect(levels[level - 1], header[levels[level - 1]], level);
    for (const char* name : levels) {
        ArgumentChecking_hv((int)header[name], env);
        Expect(name, ArgumentChecking_hv(-1, env), header[name]);
    }
    // The loop leaves COMPLETE_CHECK set; this puts the default back for the calls that follow.
    ArgumentChecking_hv((int)header["REGULAR_CHECK"], env);
    net_bn* net = NewNet_bn("Values", env);
    node_bn* d = NewNode_bn("d", 2, net);
    // With 0 states the node is expected to read back as continuous, while d with its 2 states
    // reads back as discrete.
    node_bn* x = NewNode_bn("x", 0, net);
    SetNodeKind_bn(d, (int)header["DECISION_NODE"]);
    Expect("DECISION_NODE as GetNodeKind_bn reads it", GetNodeKind_bn(d), header["DECISION_NODE"]);
    Expect("DISCRETE_TYPE as GetNodeType_bn reads it", GetNodeType_bn(d), header["DISCRETE_TYPE"]);
    Expect("CONTINUOUS_TYPE as GetNodeType_bn reads it", GetNodeType_bn(x), header["CONTINUOUS_TYPE"]);
    // Switched on with a plain 1, so that the value read back comes from the library and not from
    // the header constant under test.
    SetNetAutoUpdate_bn(net, 1);
    Expect("BELIEF_UPDATE as GetNetAutoUpdate_bn reads it", GetNetAutoUpdate_bn(net), header["BELIEF_UPDATE"]);
    Expect("UNDEF_STATE as GetStateNamed_bn reads it", GetStateNamed_bn("none", d), header["UNDEF_STATE"]);
    // ReadNet_bn takes each of its option names (the values its message
    // names), and only NO_VISUAL_INFO drops the drawing.
    {
        // The position stands for the drawing in the check below, so it must be set before the net
        // is written.
        SetNodeVisPosition_bn(d, nullptr, 300, 200);
        stream_hv* out = NewMemoryStream_hv("values.dne", env, nullptr);
        WriteNet_bn(net, out);
        long long length = 0;
        // text belongs to the out stream's contents and is read again on each pass, so out is
        // deleted only after the loop.
        const char* text = GetStreamContents_hv(out, &length);
        for (const char* name : {"NO_VISUAL_INFO", "NO_WINDOW", "MINIMIZED_WINDOW", "REGULAR_WINDOW"}) {
            stream_hv* in = NewMemoryStream_hv("values.dne", env, nullptr);
            SetStreamContents_hv(in, text, length, 1);
            net_bn* back = ReadNet_bn(in, (int)header[name]);
            if (!back) {
                std::printf("ReadNet_bn refused %s\n", name);
                ++failures;
            } else {
                // Starting values that differ from 300 and 200, so a position that is never filled
                // in counts as dropped.
                double px = -1, py = -1;
                GetNodeVisPosition_bn(GetNodeNamed_bn("d", back), nullptr, &px, &py);
                const bool kept = px == 300 && py == 200;
                // Fails in both directions: with NO_VISUAL_INFO the right side is false, so a
                // position still at 300, 200 is a mismatch; with REGULAR_WINDOW it is true, so a
                // lost position is one.
                if (kept != (std::strcmp(name, "NO_VISUAL_INFO") != 0)) {
                    std::printf("ReadNet_bn with %s %s the drawing\n", name, kept ? "kept" : "dropped");
                    ++failures;
                }
                DeleteNet_bn(back);
            }
            DeleteStream_hv(in);
        }
        DeleteStream_hv(out);
    }
    // NewLearner_bn takes each method name.
    for (const char* name : {"COUNTING_LEARNING", "NO_LEARNING", "EM_LEARNING", "GRADIENT_DESCENT_LEARNING"}) {
        learner_bn* learner = NewLearner_bn((int)header[name], nullptr, env);
        if (!learner) {
            std::printf("NewLearner_bn refused %s\n", name);
            ++failures;
        }
        DeleteLearner_bn(learner);
    }
    // Most calls above have no check of their own, so an error they left in the environment is
    // looked for here, while the environment is still open. It adds one failure, however many
    // errors are recorded.
    if (report_hv* err = GetError_hv(env, (int)header["ERROR_ERR"], nullptr)) {
        std::printf("error %d: %s\n", ErrorNumber_hv(err), ErrorMessage_hv(err));
        ++failures;
    }
    DeleteNet_bn(net);
    CloseJovira_bn(env, mesg);
    if (failures == 0) std::printf("every constant of the header is the library's\n");
    return failures == 0 ? 0 : 1;
}
