// What the drawing's commands ask of the net file formats, which register
// themselves at start-up; while a hook is null, the command that needs it
// does nothing (no net is read, no password asked for).
#pragma once

struct Bnet_bn;
struct FileSpec_hv;

struct VnFileHooks_hv {
    // Reads a net from the stream; the new net, or null with the reports
    // pending (formats/netfile.h, ReadBnet).
    Bnet_bn* (*readBnet)(FileSpec_hv& stream, int mode, bool showProblems, bool fixOption) = nullptr;
    // The console dialogue for the net's password; true when cancelled
    // (formats/askpassword.h, AskSetBnetPassword).
    bool (*askSetBnetPassword)(Bnet_bn& net, bool forFile) = nullptr;
};
extern VnFileHooks_hv VnFileHooks;
