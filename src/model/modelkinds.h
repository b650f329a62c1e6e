// The net model's kinds of handle (nets, nodes, node lists) as the frame of
// the exported functions knows them, the close of every net that the
// environment's close asks for, and the argument checks of the model's
// contents (node lists, state vectors, index arguments).
#pragma once

class BndList_bn;
struct rept_hv;
struct Bnode_bn;
struct Bnet_bn;
struct Mutex_hv;

// The nets, nodes and node lists that exist, by address: each adds itself
// when it is made and leaves when it is destroyed, so that a handle the host
// passes back is known live before its memory is read (a net deleted a
// moment ago, a node of a deleted net, a list freed by DeleteNodeList_bn).
void RegisterModelObject_hv(const void* object);
void ForgetModelObject_hv(const void* object) noexcept;
bool IsLiveModelObject_hv(const void* object);

// Registers the kinds with the frame: their live set, the owner's checks and
// the mutex of the object rule (called when the environment is made).
void RegisterModelKinds_hv();

// Closes every open net, newest first (the environment's close).  False when
// one refuses to close.
bool CloseAllNets_bn();

// The mode-2 mutex of the net of the first node of a list (null for an empty
// list): the lock of the objects that hold node lists.
Mutex_hv* APIFirstNodeMutex_hv(const BndList_bn& nodes);

// Index arguments: -5106 for a state index, -5109 for a parent index.
void APICheckStateIndex_hv(int state, const Bnode_bn* node);
void APICheckParentIndex_hv(int index, const Bnode_bn* node, int numParents);

// Shared checks.  They give the okay report (null) when all is well; the
// caller throws a report of severity error or worse.
// A node list's entries: from level 2 (as a single node is checked) null
// entries unless allowed, and entries that are not live or were deleted;
// from level 3 also entries of two nets and duplicates; at level 4 the deep
// node check of each.
rept_hv* APICheck_BndList(const BndList_bn* list, int level, bool allow_nulls, bool allow_duplicates);
// Every node of the list (null entries aside) belongs to `net`, else the
// argument error -5792 naming the first that does not; `which` says which
// net that is in the message (">-net passed").
void APICheckNodesInNet(const BndList_bn& list, const Bnet_bn& net, const char* which);
rept_hv* APICheck_nodestates(const int* states, const BndList_bn& nodes, bool allow_undef, bool allow_imposs,
                             bool allow_every, const Bnode_bn* child);
