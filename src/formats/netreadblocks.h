// Reading the nodeset and visual statements of text net files.
//
// Nodesets are made in the net being read; visual blocks become the net's
// visual nets and its nodes' visual nodes (read by the visual readers).
#pragma once
#include <cstdint>
#include <vector>

class Parser_CString_hv;
struct BNParseControl;
struct Bnet_bn;
struct Bnode_bn;
struct nodeset_bn;

// A nodeset whose statement was read up to its body: its members are read
// when every node of the block is known (the statements of a block may
// come in any order).
struct PendingNodeset {
    int64_t body;     // just after the statement's '{'
    nodeset_bn* ns;
};

// Reads a `NodeSet` or `visual` statement of the bnet block that begins at
// `start` (before its word).  Leaves the parser before the statement's ';'.
// A nodeset is made in its place among the net's nodesets and noted in
// `later`, for ReadNodesetMembers.
void ReadNetBlockStatement(Parser_CString_hv& ps, Bnet_bn& net, BNParseControl& ctl, int64_t start,
                           std::vector<PendingNodeset>& later);
// After every node block of the net block is read: the members of the
// nodesets noted.  Leaves the parser where it was.
void ReadNodesetMembers(Parser_CString_hv& ps, Bnet_bn& net, const std::vector<PendingNodeset>& later);
// Reads the `visual` statement of a node block that begins at `start`;
// `parentsCheck` is the reader's check of the node's parents statement (0
// read, 1 not yet read, 2 failed).  Leaves the parser before its ';'.
void ReadNodeVisualStatement(Parser_CString_hv& ps, Bnet_bn& net, Bnode_bn& node, BNParseControl& ctl,
                             int64_t start, int parentsCheck);
// After the net block: reads each "Vnet" block that follows it (visual nets
// kept for the end of the file) into a visual net of `net`, kept for the
// end again.  Stops before the first other word.
void ReadEndVnets(Parser_CString_hv& ps, Bnet_bn& net, BNParseControl& ctl);
