// Command codes: the numbers that label editing operations.  Every undo
// record carries one; reports of the undo history and the messages of undo
// and redo show its label.  The table holds the codes of a full interactive
// application beside those of the library's own operations, so that a label
// can be shown for any code a host passes in.
#pragma once

// Codes that the library tests for by name.
inline constexpr int UNDO_CMND = 300;
inline constexpr int REDO_CMND = 302;
inline constexpr int ABSORB_NODES_CMND = 1600;
inline constexpr int FADE_CPT_CMND = 3125;
inline constexpr int SOFTEN_CPT_CMND = 3130;
inline constexpr int HARDEN_CPT_CMND = 3135;

// Room of the caller buffers that the label and name functions format into
// (terminator included); every label of the table is shorter.
inline constexpr int COMMAND_LABEL_LEN = 79;

// The number of codes in the table.
inline constexpr int NumCommands = 376;

// Start-up hook: checks the table (codes strictly ascending).  The table is
// constant data, so lookups work at any stage and on any thread.
void InitCommand_hv();

// Entry i of the table (0 <= i < NumCommands), in ascending order of code.
int CommandNumberAt_hv(int i);
const char* CommandLabelAt_hv(int i);

// The label of `code`: the table's text (static, `buf` untouched) for a known
// code; otherwise "open recent file #%d" (3501 to 3550) or "command #%d"
// formatted into `buf` (COMMAND_LABEL_LEN bytes), which is returned.
const char* GetCommandLabel_hv(int code, char* buf);
// "UNNAMED_%d_CMND" formatted into `buf`; returns `buf`.
char* GetCommandName_hv(int code, char* buf);
// The command name without its ending "_CMND", in `buf`; returns `buf`.
char* GetCommandNameBrief_hv(int code, char* buf);
// A longer description of `code` copied into `dst` (COMMAND_LABEL_LEN bytes),
// each word capitalised when `capitalize` is set; returns `dst`, or null
// when `dst` is null.
char* GetCommandExplanation_hv(int code, char* dst, bool capitalize);
// The code of the opposite operation (undo/redo, add/remove nodes,
// create/delete node-set), or the code itself.
int GetInverseCommand(int code);
