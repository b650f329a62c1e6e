// Reading and saving nets through streams.
#pragma once

struct Bnet_bn;
struct FileSpec_hv;

// Read modes: 0 without visual information, 1 with it, 2 with it and a
// display made when the file has none.
// Reads a net from the stream; the new net (exposed to the host) or null,
// with the reports pending.  One rule: a net returned leaves no error, only
// warnings (the faults of the file the reader went past, a short table or
// an equation that does not parse, are turned into warnings with their
// numbers); a failure that no net may survive (memory, a halt, an internal
// error) returns null with its errors pending.
Bnet_bn* ReadBnet(FileSpec_hv& stream, int mode, bool showProblems, bool fixOption);
// Writes the net to the stream (text form); throws an error report on
// failure.  Saving over the net's own file goes through a "Backup" file
// beside it, put in place only after a complete write.
void SaveBnet(Bnet_bn& net, FileSpec_hv& stream, bool visual);

// Renaming a net after the file it is saved to (see SaveBnetAsk); default true.
extern bool Change_bn_name_when_saved_to_new_file_name_pref_bn;
// ReadBnet with problems shown and repaired.
Bnet_bn* ReadBnetDisplay(FileSpec_hv& stream, int mode);
// Asks on the console for a net file (with `prompt`, null for the default)
// and reads it in mode 2; null when no file was chosen (always, without user
// input) or the reading failed.
Bnet_bn* ReadBnetAsk_hv(const char* prompt);
// ReadBnetAsk_hv with the default prompt.
Bnet_bn* ReadBnetDisplayAsk_hv();
// The interactive save and save-as.  The first file name is `nameBuffer`
// (may be null; when given it receives the final path and has room for
// MAX_FILE_PATH_STR + 1 bytes), else the net's file name, else the net's name
// as a .jova file in the user's directory; a name beginning with "Untitled"
// makes it a save-as.  A save-as asks for the file (without user input it is
// cancelled), asks for the password when saving a protected net in binary
// form, copies the first file's ".properties" companion beside the new file
// (asked, default yes), and renames a net whose name was the default or its
// old file's name after the new file.  Saving a protected net in text form
// warns -2621.  A cancellation throws the shared halt report before
// anything is written; a failed save throws its report.
void SaveBnetAsk(Bnet_bn& net, char* nameBuffer, bool saveAs);

// Start-up: lets the drawing's commands read nets and ask for a net's
// password (visual/filehooks.h).
void RegisterVisualFileHooks_hv();
