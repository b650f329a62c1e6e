// Reading nets from the text net format.
//
// The reader is lenient: each malformed statement is reported through the
// parser (number, message, position) and skipped up to its ';' or '}', and
// reading goes on.  Statements of a block may come in any order; a node
// block whose statement needs a block further on (a table before its
// parents' blocks) is read again in a later pass.
#pragma once
#include "model/fieldtables.h"
#include "textio/parsecontrol.h"
#include <cstdint>

class InChannel_CString_hv;
class Parser_hv;
struct Bnet_bn;
struct Bnode_bn;
struct Enviro_hv;

// The controls of one read.
struct BNParseControl {
    void* lead1 = nullptr;           // (the caller's)
    void* lead2 = nullptr;
    bool skip_visual = false;        // skip every visual block
    bool single_pass = false;        // one pass; nothing deferred
    bool inherit_first = true;
    bool no_defer = false;           // a missing prerequisite in pass 1 is final
    bool reset_uninherited = false;
    bool copy_inherited = true;
    bool deferred = false;           // set by a field reader that must wait
    int64_t stmt_posn = 0;           // start of the current statement
    bool last_pass = false;          // field readers report instead of deferring
    bool node_deferred = false;      // the node block just read deferred a statement
    int pass = 1;
    bool inheriting = false;
    bool net_closed = false;         // set when the `bnet` block's closing brace was read
    // The text's character classes and list strictness; null: those of net
    // texts (NetParseControl_bn).
    const struct ParseControl* text_control = nullptr;
};

// The numbered net and node fields (model/fieldtables.h).
inline constexpr int NUM_BNET_FIELDS = NUM_BNET_FIELDS_bn;
inline constexpr int NUM_BNODE_FIELDS = NUM_BNODE_FIELDS_bn;

// Reads the text of a net file behind `channel` (named by the file's path)
// into a new net of `env`; null when there is none (the reports pending).
Bnet_bn* ParseBnetFile(InChannel_CString_hv& channel, BNParseControl& control, Enviro_hv* env);

// Whether the shape of `dst` (its states, its parents' states) takes the
// value of a field that it would inherit from `src`; a node whose shape
// does not stops its inheritance of that field at `src`.
bool InheritShapeFits(const Bnode_bn& dst, const Bnode_bn& src, int field);
