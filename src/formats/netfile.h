// Reading and saving nets through streams.
#pragma once

struct Bnet_bn;
struct FileSpec_hv;

// Read modes: 0 without visual information, 1 with it, 2 with it and a
// display made when the file has none.
// Reads a net from the stream; the new net (exposed to the host) or null,
// with the reports pending.  A net that was made is returned even when
// later steps reported errors.
Bnet_bn* ReadBnet(FileSpec_hv& stream, int mode, bool showProblems, bool fixOption);
// Writes the net to the stream (text form); throws an error report on
// failure.  Saving over the net's own file goes through a "Backup" file
// beside it, put in place only after a complete write.
void SaveBnet(Bnet_bn& net, FileSpec_hv& stream, bool visual);
