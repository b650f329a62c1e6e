// Reading nets that other programs stored: XML BIF 0.3, Hugin .net, DSC,
// DXPress and Ergo files.  One entry reads the whole file into memory, makes
// a new net with one visual net and hands both to the reader of the kind.
#pragma once
#include <cstdint>

#include "foundation/geometry.h"

class InChannel_hv;
class InChannel_CString_hv;
struct rept_hv;
class Vnet_hv;
struct Bnet_bn;
struct Mutex_hv;

// Reads the foreign net file at `path` of kind 11 to 15 (FileTypeEN); the new
// net, or null with the error pending.  The flag is accepted and not used.
Bnet_bn* ReadForeignNetFile_hv(const char* path, int kind, bool flag);
// The same over a text in memory (`name` plays the path's part for naming).
Bnet_bn* ReadForeignNetText_hv(const char* text, int64_t length, const char* name, int kind);

// The readers: null or a report of severity 4 or less on success, else the
// most severe report of the read.  None throws.
rept_hv* ParseXMLFile(InChannel_CString_hv& in, Bnet_bn& net, Vnet_hv& vnet);
rept_hv* ParseHuginFile(InChannel_hv& in, Bnet_bn& net, Vnet_hv& vnet);
rept_hv* ParseDscFile(InChannel_hv& in, Bnet_bn& net, Vnet_hv& vnet);
rept_hv* ParseDXPressFile(InChannel_hv& in, Bnet_bn& net, Vnet_hv& vnet);
rept_hv* ParseErgoFile(InChannel_hv& in, Bnet_bn& net);

// Normalises the positions of every visual node: measured from the extent's
// upper-left corner (lower-left, upwards, when flipped), times `scale`, plus 40.
void FixNodePositions(Vnet_hv& vnet, double scale, bool flip);

// Serialises the readers that keep their state in the module's variables
// (Hugin, DSC, DXPress, Ergo).  Made on first use; never freed.
Mutex_hv* ReadForeignFileMutex();
// Where new nodes of the XML and Hugin readers start, and the shift applied
// to positions read from those files.
inline constexpr coord_hv ForeignSafety{400, 400};

// Read by the XML and DSC readers: make state names from state titles that
// are not legal names.
extern bool Read_XMLBif_creates_state_names_if_titles_not_legal_IDnames_pref;
extern bool Read_BNIF_creates_state_names_if_titles_not_legal_IDnames_pref;

// ---- Labels from foreign files --------------------------------------------
// The label edits of editing/statelists.h (SetNetLabel, SetNodeLabel,
// SetStatesToLabels) for texts the reader keeps: each is handed copies.

// Names the net from a label (null: nothing): a legal label becomes the
// name; otherwise a legal name is made from it and the label becomes the title.
void ForeignNetLabel(Bnet_bn& net, const char* label);
// Names the node from a label the same way; a name taken by another node is
// made unique.  True when the node got the label as its title.
struct Bnode_bn;
bool ForeignNodeLabel(Bnode_bn& node, const char* label);
// Gives the node n states from n texts (null entries count as empty; n of 0
// or less: no states): when every text is a legal, distinct name they
// become the state names; otherwise the texts become state titles, and
// names are made from them only when `makeNames` is set (else the states
// have no names).
rept_hv* ForeignStatesToLabels(Bnode_bn& node, char** texts, int n, bool makeNames);
// The calling thread's latest pending error (severity 5 or more), or null.
rept_hv* LatestForeignError();
