// Running a net's undo records: undo and redo on the time line the net
// shares with its visual nets, dropping and reporting records, and the
// question before an operation that cannot be undone.  The records and the
// lists that hold them are the model's (model/undo.h).
#pragma once
#include <cstdint>

#include "model/undo.h"

// ---- Running records (undoredo.cpp) ---------------------------------------------

// Undoes the newest step on the one time line the net shares with its visual
// nets: the newest record by tick, of the net's undo list or a visual net's,
// runs and moves to its redo list (a visual record made while an operation
// of the net runs is kept in that operation's record).  False when there is
// nothing to undo or the net is null.  A record that throws is deleted, with
// every other record of the net and its visual nets; the failure passes on.
bool UndoLastOper(Bnet_bn* net, bool print);
// Redoes the step undone last the same way: of the newest redo records of
// the net and its visual nets, the one of the oldest tick.
bool RedoLastOper(Bnet_bn* net, bool print);
// Undoes the newest record of the net's own list when later than `tick`.
bool UndoLastOperIfAfter(Bnet_bn* net, int64_t tick, bool print);
// Redoes the newest record of the net's own redo list when before `tick`.
bool RedoLastOperIfBefore(Bnet_bn* net, int64_t tick, bool print);
// Takes back everything the net and its visual nets recorded after `tick`
// (a call that failed putting back what it changed): the records newer than
// `tick`, of the net's list and the visual nets' lists, run newest first and
// are deleted; the redo lists are left alone.  Stops at a group still open
// (it belongs to a caller outside).  A record that throws is deleted, with
// every other record of the net and its visual nets; the failure passes on.
void RunBackSince(Bnet_bn* net, int64_t tick);
// Drops the newest undo record without running it; the net's change stamp
// goes back to the one the record saved (the operation put the net back
// by itself).
void RemoveLastUndo(Bnet_bn* net);
// Deletes the net's redo records and its undo records up to `tick`, and the
// same in each of its visual nets; a null net is ignored.
void DiscardUndos(Bnet_bn* net, int64_t tick);
// The command code of the record `nth` places back from the newest (0 the
// newest), with its label (COMMAND_LABEL_LEN bytes) and node when asked; 0
// when there is no such record.
int GetPrevOper(const Bnet_bn* net, int nth, char* label, Bnode_bn** node);
// Before an operation that cannot be undone: asks whether to go on when the
// preference says so and the net records (a no changes nothing and gives
// false); otherwise deletes every record and gives true.
bool KillUndoInfoCozCantUndo(Bnet_bn* net, int code);
// Appends a one-line history: undone operations (newest first, "u" and the
// code, or "u." and the brief name), then done ones; at most `max` entries,
// with `separator` between them.  True when anything was written.
bool ReportUndos(strin_hv& text, const Bnet_bn* net, int max, const char* separator, bool brief);

// Whether to ask before an operation that cannot be undone empties the
// history (0 by default: never ask).
extern "C" int Ask_user_whether_to_proceed_if_cant_undo_pref_bn;
