// In-memory case lists: the cases of a case data file (or drawn from a net)
// as case records over one node list, and the state names a value text
// mentions.
#pragma once
#include "model/caserecord.h"
#include "foundation/vect.h"

struct rept_hv;
class vec_strings;
class Userwait_hv;
struct FileSpec_hv;
struct RandGen_hv;

// Case records over one node list (constant nodes and null entries left
// out), in reading order, with a frequency multiplier.  Every case shares
// the list's node array, which therefore never changes once a case exists.
class Cases {
public:
    vec_hv<icase_bn*> cases;   // owned
    BndList_bn nodes;
    double freqMult = 1.0;

    explicit Cases(const BndList_bn& list);
    ~Cases();
    Cases(const Cases&) = delete;
    Cases& operator=(const Cases&) = delete;

    // Appends the cases of a case data file, each over this list's nodes (a
    // column naming a node outside the list is ignored; notice -2683 names
    // the columns that name no node of the net).  With takeHeadingNodes, an
    // empty list first takes the heading's nodes.  Cases without an ID get
    // their row count (1, 2, ...).  A row the reader refuses (or a halt)
    // ends the reading: the cases before it stay, and its error (the abort
    // report after a halt) is returned; null when every row was read.
    rept_hv* addCasesFromFile(FileSpec_hv& stream, Bnet_bn* net, bool takeHeadingNodes, Userwait_hv* progress);
    // Appends `count` cases drawn from the net given its findings (method 0
    // of GenerateRandomCase_ibn), each value left out with probability
    // `missingFraction`.  The net's findings, undo list, automatic updating
    // and redrawing level end as they were.  0, or the failure of a draw
    // (the cases drawn before it stay).
    int addRandomCases(int count, Bnet_bn* net, double missingFraction, RandGen_hv& gen);
    // Drops null entries and cases that hold no information.
    void removeEmpties();
};

// Adds the state names a value text mentions (each once); the text is
// changed in place.
void ExtractStateNames(vec_strings& names, char* text);
// Adds the one state name at the start of the text (cut off with a NUL);
// returns the position after it.
char* ReadState(vec_strings& names, char* text);
