/* A small host program on the main road: brings the library up, builds a
   three-node net through calls (named states, two links, tables), prints
   each node's states, parents and table as read back, compiles the net,
   enters a finding, prints the beliefs, shows a refused call and tests
   its error number, deletes the net and closes the library. */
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

static void print_node(node_bn* node) {
    int nstates = GetNodeNumberStates_bn(node);
    const nodelist_bn* parents = GetNodeParents_bn(node);
    int nparents = LengthNodeList_bn(parents);
    printf("%s: states", GetNodeName_bn(node));
    for (int s = 0; s < nstates; ++s) printf(" %s", GetNodeStateName_bn(node, s));
    printf("; parents");
    if (nparents == 0) printf(" (none)");
    for (int p = 0; p < nparents; ++p) printf(" %s", GetNodeName_bn(NthNode_bn(parents, p)));
    printf("\n");
    /* One row of the table per configuration of the parents (all binary here). */
    int rows = 1 << nparents;
    for (int r = 0; r < rows; ++r) {
        state_bn states[8];
        for (int p = 0; p < nparents; ++p) states[p] = (r >> (nparents - 1 - p)) & 1;
        const prob_bn* probs = GetNodeProbs_bn(node, states);
        printf("   ");
        for (int p = 0; p < nparents; ++p)
            printf(" %s=%s", GetNodeName_bn(NthNode_bn(parents, p)),
                   GetNodeStateName_bn(NthNode_bn(parents, p), states[p]));
        printf("%s:", nparents ? "" : " P");
        for (int s = 0; s < nstates; ++s) printf(" %.4f", probs[s]);
        printf("\n");
    }
}

static void print_beliefs(node_bn* const* nodes, int count) {
    for (int i = 0; i < count; ++i) {
        /* The node's own vector: read it before the net changes again. */
        const prob_bn* bel = GetNodeBeliefs_bn(nodes[i]);
        printf("  P(%s):", GetNodeName_bn(nodes[i]));
        for (int s = 0; s < GetNodeNumberStates_bn(nodes[i]); ++s)
            printf(" %s=%.4f", GetNodeStateName_bn(nodes[i], s), bel[s]);
        printf("\n");
    }
}

int main(void) {
    char mesg[600];
    env = NewJoviraEnviron_hv(NULL, NULL, NULL);
    if (!env) {
        fprintf(stderr, "could not create the Jovira environment\n");
        return 1;
    }
    int res = InitJovira2_bn(env, mesg);
    printf("%s\n", mesg);
    if (res < 0) {
        fprintf(stderr, "start-up failed\n");
        CloseJovira_bn(env, mesg);
        return 1;
    }

    /* Season -> Rain -> Wet */
    net_bn* net = NewNet_bn("Garden", env);
    node_bn* season = NewNode_bn("Season", 2, net);
    node_bn* rain = NewNode_bn("Rain", 2, net);
    node_bn* wet = NewNode_bn("Wet", 2, net);
    SetNodeStateNames_bn(season, "dry_season, wet_season");
    SetNodeStateNames_bn(rain, "no_rain, rain");
    SetNodeStateNames_bn(wet, "dry, wet");
    AddLink_bn(season, rain);
    AddLink_bn(rain, wet);

    static const prob_bn p_season[] = {0.6f, 0.4f};
    SetNodeProbs_bn(season, NULL, p_season);
    /* Rain's table row by row, one row per state of its parent Season; Wet's
       whole, its parent's state varying slowest and its own fastest. */
    static const prob_bn p_rain[2][2] = {{0.8f, 0.2f}, {0.3f, 0.7f}};
    static const prob_bn p_wet[4] = {0.9f, 0.1f, 0.05f, 0.95f};
    for (state_bn s = 0; s < 2; ++s) SetNodeProbs_bn(rain, &s, p_rain[s]);
    SetNodeProbs_bn(wet, NULL, p_wet);
    if (report_errors("building the net")) return 1;

    node_bn* nodes[3] = {season, rain, wet};
    printf("\nThe net as read back:\n");
    for (int i = 0; i < 3; ++i) print_node(nodes[i]);

    CompileNet_bn(net);
    if (report_errors("compiling")) return 1;
    printf("\nBeliefs without findings:\n");
    print_beliefs(nodes, 3);

    EnterFinding_bn(wet, 1);
    printf("\nBeliefs with the finding Wet=wet (probability of the finding %.4f):\n",
           FindingsProbability_bn(net));
    print_beliefs(nodes, 3);
    if (report_errors("updating")) return 1;

    /* A failing call leaves an error; the documents write its number
       negative (-5106: a state out of range), and ErrorNumber_hv gives it
       without the sign. */
    EnterFinding_bn(rain, 5);
    report_hv* err = GetError_hv(env, ERROR_ERR, NULL);
    if (!err || ErrorNumber_hv(err) != 5106) {
        report_errors("entering state 5 of Rain");
        return 1;
    }
    printf("\nState 5 of Rain was refused, as expected (error -5106).\n");
    ClearError_hv(err);

    DeleteNet_bn(net);
    res = CloseJovira_bn(env, mesg);
    printf("\n%s", mesg);
    return res == 0 ? 0 : 1;
}
