/* A host program for a decision net read from a file: brings the library
   up, reads examples/umbrella.dne (or the file named on the command line),
   compiles it, prints the expected utility of each choice of the decision,
   the best choice for each forecast (the policy) and the net's expected
   utility, then does the same once the forecast is known. */
#include <stdio.h>
#include "jovira.h"

static environ_hv* env;

/* Prints and clears every error waiting; returns how many there were. */
static int report_errors(const char* where) {
    int n = 0;
    report_hv* err;
    while ((err = GetError_hv(env, ERROR_ERR, NULL)) != NULL) {
        fprintf(stderr, "%s: error %d: %s\n", where, ErrorNumber_hv(err), ErrorMessage_hv(err));
        ClearError_hv(err);
        ++n;
    }
    return n;
}

/* The expected utility of each choice of the decision node. */
static void print_choices(node_bn* decision) {
    int n = 0;
    const util_bn* eu = GetNodeExpectedUtils2_bn(decision, &n);
    state_bn s;
    for (s = 0; s < n; ++s)
        printf("  %s: expected utility %.2f\n", GetNodeStateName_bn(decision, s), eu[s]);
}

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "examples/umbrella.dne";
    char mesg[600];
    env = NewJoviraEnviron_hv(NULL, NULL, NULL);
    if (!env) {
        fprintf(stderr, "could not create the Jovira environment\n");
        return 1;
    }
    if (InitJovira2_bn(env, mesg) < 0) {
        fprintf(stderr, "start-up failed: %s\n", mesg);
        return 1;
    }

    stream_hv* file = NewFileStream_hv(path, env, NULL);
    net_bn* net = ReadNet_bn(file, NO_WINDOW);  /* keeps the drawing, so a save keeps it too */
    DeleteStream_hv(file);
    if (report_errors("reading the net") || !net) {
        CloseJovira_bn(env, mesg);
        return 1;
    }
    node_bn* umbrella = GetNode_bn(net, "Umbrella");
    node_bn* forecast = GetNode_bn(net, "Forecast");
    if (!umbrella || !forecast || GetNodeKind_bn(umbrella) != DECISION_NODE) {
        fprintf(stderr, "%s is not the umbrella net\n", path);
        CloseJovira_bn(env, mesg);
        return 1;
    }

    /* Compiling makes the junction tree; the first update solves the
       decision (this net keeps automatic updating off, so the first query
       below updates it): its policy becomes the decision node's function
       table, one choice per state of its parent Forecast.  Until then every
       choice of the policy reads UNDEF_STATE, never an old answer. */
    CompileNet_bn(net);
    if (report_errors("compiling")) return 1;

    printf("Net %s read from %s.\n", GetNetName_bn(net), path);
    printf("\nBefore the forecast is known:\n");
    print_choices(umbrella);
    printf("\nThe policy (best choice for each forecast):\n");
    state_bn f;
    for (f = 0; f < GetNodeNumberStates_bn(forecast); ++f) {
        state_bn choice = GetNodeFuncState_bn(umbrella, &f);
        printf("  forecast %s: %s\n", GetNodeStateName_bn(forecast, f),
               choice >= 0 ? GetNodeStateName_bn(umbrella, choice) : "(none)");
    }
    printf("\nExpected utility of the net, following the policy: %.2f\n", GetNetExpectedUtility_bn(net));

    EnterFinding_bn(forecast, GetStateNamed_bn("rainy", forecast));
    printf("\nWith the forecast rainy:\n");
    print_choices(umbrella);
    if (report_errors("deciding")) return 1;

    DeleteNet_bn(net);
    int res = CloseJovira_bn(env, mesg);
    printf("\n%s", mesg);
    return res == 0 ? 0 : 1;
}
