// State edits from free-form texts: adding, renaming and removing states of
// many nodes at once, inserting labelled states, making state names, merging
// the states of two nodes, and naming nets, nodes and states from labels (a
// label that can't be the name becomes the title).
//
// The list operations gather their records under one undo group, keep the
// net from updating beliefs until the whole list is done, and print a short
// summary on the console.  Texts of the lists may be null, and may be UTF-16
// host texts (beginning with the bytes FF FE, ended by a zero unit): those
// whose characters are all ASCII are taken as 8-bit text, the others are
// kept as UTF-16 (titles; they cannot be names).
#pragma once
#include <vector>

struct rept_hv;
class BndList_bn;
struct Bnode_bn;
struct Bnet_bn;

// When on, states added by AddStatesToNodes start with the tables' default
// fill instead of undefined entries.  Off by default.
extern bool Added_states_start_with_0_probab_pref;

typedef std::vector<const char*> TextColumn_bn;

// Adds states to each discrete node of the list, from one column (labels or
// levels), two (value and label, or name and title) or three (value, name,
// title).  New states go after the last state, or before a last state called
// "other".  One undo group (4115).
void AddStatesToNodes(const BndList_bn& nodes, const TextColumn_bn& col1, const TextColumn_bn& col2,
                      const TextColumn_bn& col3);
// Renames the states the old texts denote with the new labels.  One undo
// group (4125).
void RenameStatesOfNodes(const BndList_bn& nodes, const TextColumn_bn& olds, const TextColumn_bn& news);
// Removes the states the texts denote.  One undo group (4120).
void DeleteStatesFromNodes(const BndList_bn& nodes, const TextColumn_bn& texts);
// Removes state `state` without checking; it must be a state of the node.
rept_hv* DeleteNodeState(Bnode_bn& node, int state);

// Gives a node without state names the names prefix0, prefix1, ..., state
// `index` the name `text` (copied) when both are given.  NoReq when the node
// already has names.
rept_hv* CreateStateNames(Bnode_bn& node, const char* prefix, int index, const char* text, int check);
// Inserts one state before `position` (-1: after the last), named `name`
// (copied; null: unnamed) with level `level` (undefined: none).
rept_hv* InsertNodeState(Bnode_bn& node, int position, const char* name, double level, float fill, int check);
// As InsertNodeState, naming or titling the state from a label.
rept_hv* InsertNodeStateLabelled(Bnode_bn& node, int position, const char* label, double level, float fill,
                                 int check);
// Names or titles one state from a label.
rept_hv* SetStateLabel(Bnode_bn& node, int state, const char* label, bool nameNeeded);
// Gives the node `count` (at least 1) states labelled by the texts (new[]
// array of new[] texts, taken over); with `makeNames`, labels that can't be
// names are turned into names as well as titles.
rept_hv* SetStatesToLabels(Bnode_bn& node, char** labels, int count, bool makeNames);
// Names the node or net from a label; when the label can't be the name, a
// legal (for a node also unique) name is made from it and the label becomes
// the title.
rept_hv* SetNodeLabel(Bnode_bn& node, const char* label);
rept_hv* SetNetLabel(Bnet_bn& net, const char* label);
// Adds to `node` the states of `other` that it lacks (by name, and by level).
rept_hv* AddStatesFromOtherNode(Bnode_bn& node, const Bnode_bn& other, float fill);
// Gives both nodes the same states, the first in the order of the second.
rept_hv* EqualizeNodeStates(Bnode_bn& node, Bnode_bn& other, float fill);

typedef signed char bool3;
// Sets the node's states from a text of lines: mode 1 names, 0 titles, -1
// names when they can be, else titles.  Lines that are the current names or
// titles in another order reorder the states.  1 when done, 0 when refused
// or cancelled; `changed` (may be null) tells whether anything changed.
// With `direct` the texts are written straight into the variable, without
// undo and without reordering: the names (when asked for and possible) or
// titles are replaced, the comments dropped, the levels resized (new
// entries undefined), the tables cleared (the children's too when the
// number of states changes) and the belief arrays dropped.
int SetStateNamesTitles(const char* text, Bnode_bn& node, bool3 mode, bool direct, bool* changed);
