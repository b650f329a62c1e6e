// Statistics of a whole net (counts of nodes, links, cycles, loops, table
// sizes and findings, stored in the net for the overall net report), the
// comparison report of two versions of a net, and the critique heading.
#pragma once

class BndList_bn;
class FileStr;
class strin_hv;
class Vnet_hv;
struct Bnet_bn;

// Where AnalyzeBnet keeps its counts in the net's statistics (the cycle
// count, entry 0, is the one the ordering records).
enum NetStatsEN {
    STATS_GROUPS_bn = 1,            // separate groups of connected nodes
    STATS_LONE_CONSTANTS_bn = 2,    // constant nodes with neither parents nor children
    STATS_LINKS_bn = 3,             // links whose parent is not a disconnected node
    STATS_DELAY_LINKS_bn = 4,
    STATS_LOOPS_bn = 5,             // loops when link directions are disregarded
    STATS_FINDINGS_bn = 6,          // nodes with a state or real finding
    STATS_LIKELI_FINDINGS_bn = 7,   // nodes with only a likelihood finding
};
enum NetStatsDblEN { STATS_CPT_TOTAL_bn = 0, STATS_DECISION_TOTAL_bn = 1 };

// Regroups the net's node list by connected groups in parents-first order
// and recomputes its statistics.
void AnalyzeBnet(Bnet_bn& net);
// Links into the listed nodes from parents that are not disconnected nodes,
// and from those that are; either output may be null.
void NumLinks_bn(const BndList_bn& nodes, int* links, int* stubLinks);
// Nodes with a state or real finding, and nodes with only a likelihood
// finding; either output may be null.
void CountFindingsNodes(const BndList_bn& nodes, int* findings, int* likelihoods);
// Parent configurations times states over the nature nodes, and parent
// configurations over the decision nodes; both saturate near 1.8e305.
void TotalProbs(const BndList_bn& nodes, double* cptTotal, double* decisionTotal);
// Appends the report of what changed from net `older` to net `newer`.
void CompareBnets(Bnet_bn& newer, Bnet_bn& older, FileStr& out);
// One line per node: `prefix`, its name and, unless `maxStates` is 0, its
// first `maxStates` state labels in parentheses.
void ReportNodes(const BndList_bn& nodes, const char* prefix, int maxStates, const Vnet_hv* vnet, FileStr& out);
// Appends the heading of a critique of the net.
void CritiqueBnet(strin_hv& out, const Bnet_bn& net);
