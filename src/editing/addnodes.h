// Putting nodes into a net and taking them out again, with the one undo
// record that serves both directions.
//
// An addition is undone by removing the nodes and a removal by adding them
// back, so the record flips its command code each time it runs.  Nodes taken
// out of a net live in the record that took them out (marked deleted) until
// that record goes; a net that records no undo frees them at once.
#pragma once
#include <utility>
#include <vector>

#include "editing/undo.h"
#include "model/bnodes.h"

struct Bnet_bn;
struct nodeset_bn;

inline constexpr int UNDO_ADD_NODES_CODE = 5000;     // the nodes are in the net
inline constexpr int UNDO_REMOVE_NODES_CODE = 5020;  // the nodes are out of it

class undo_BnodeAddNodes : public UndoRecBN_bn {
public:
    BndList_bn nodes;      // the added or removed nodes
    BndList_bn order;      // the net's elimination order before the operation (count -1: none)
    // For a removal: the nodesets that held a removed node, and their member
    // lists, exchanged with the current ones each time the record runs.
    vec_hv<nodeset_bn*> nodesets;
    std::vector<BndList_bn> nodesetMembers;
    // The inherit-list entries that pointed at the nodes while they were
    // out: the node holding the entry, its position, and the node named.
    struct InheritEntry {
        Bnode_bn* holder;
        int index;
        Bnode_bn* from;
    };
    std::vector<InheritEntry> inheritEntries;
    // For a removal: where each removed node stood in the net's node list,
    // by position, so that undo puts it back there.
    std::vector<std::pair<int, Bnode_bn*>> places;

    // Takes over `list` (left empty) and the net's elimination order (the
    // net is left with none).
    undo_BnodeAddNodes(Bnet_bn& net, int code, BndList_bn& list);
    // While the nodes are out, they are freed with the record.
    ~undo_BnodeAddNodes() override;
    void undo() override;
    int64_t estimate() const;
    // Saves the nodesets of the net that carry `label`, with copies of their members.
    void saveNodesets(int64_t label);
    // Exchanges the saved member lists with the nodesets' current ones.
    void swapNodesetMembers();
    void putBackInPlace();
};

// Tells the host's listeners of the net (when it is exposed to the host)
// that the nodes of the list are about to be removed; the first refusal
// stops it and is returned (reworded as a failed removal and shown, with
// `reword`), null when they all agreed.  The nodes are held while the
// listeners run, so none of them can delete one of the nodes.
rept_hv* AnnounceRemoval(Bnet_bn& net, const BndList_bn& list, bool reword);
