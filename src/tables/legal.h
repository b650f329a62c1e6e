// Legality checks of names and tables.
//
// Before a setter stores a name or a table, and when a whole node or net is
// checked, the values are tested against the rules of a legal net: names
// must be legal identifiers and unique where they must be, deterministic
// tables must name existing states, continuous function tables must stay
// within the node's interval range, and probability tables must hold proper
// probability vectors.  Most tests can also repair what they find.
//
// The forms here work on plain arrays and texts; the node and net forms
// gather those from the model and call them.  Name problems are the bits of
// LegalNameProblemEN (foundation/names.h); messages go into a caller buffer
// of LEGAL_NAME_MESG_LEN bytes (LEGAL_NAMES_MESG_LEN for arrays).  Table
// reports are errors installed in the thread's list and not shown; the user
// halting one throws it.
#pragma once
#include <cstdint>
#include <functional>

struct rept_hv;
class strin_hv;
struct Bnet_bn;

// Every problem bit of a name or a list of names.
inline constexpr int ALL_NAME_PROBLEMS = 0x3FF;

// ---- Names ----

// Tests a net name with every bit, repairing it in place with `fix` (illegal
// characters become '_', it is cut at 30 characters, a first character that
// is not a letter becomes 'x').  Null, or error -3274 with the problem's
// text (patched with fix).  The net is not examined.
rept_hv* CheckNetName(char* name, const Bnet_bn* net, bool fix);

// Whether a node other than the one being named already has a name.
using NameTaken_fn = std::function<bool(const char* name)>;

// Tests a node name with every bit (repairing with `fix`), then asks
// `taken`: when another node has the name, bit 0x80 and "'%s' is the name
// of another node" in `buf` (over any earlier message).
int LegalNodeName(char* name, const NameTaken_fn& taken, char* buf, bool fix);

// Tests the link name of input `predn` of a node with every bit except
// `skip`.  When the node has link names (`hasLinkNames`) and skip lacks 0x80,
// the name must differ from the input names of the other inputs
// (`inputNames`: each link name, else the parent's name): a match adds 0x80
// and, when nothing was found before, "is not unique".
int LegalLinkName(const char* name, int predn, const char* const* inputNames, int numInputs, bool hasLinkNames,
                  int skip, char* buf);

// Tests a state name for state `state` (0 to numStates) with every bit
// except `skip`; when the variable has state names (`stateNames`, numStates
// of them) and skip lacks 0x80, another state of that name adds 0x80 and,
// when nothing was found before, "%.30s is not unique".
int CheckStateName(const char* name, int state, const char* const* stateNames, int numStates, int skip,
                   char* buf);

// Tests an array of n link names (new[] texts) with every bit except a
// missing array and missing names; `fix` repairs in place (empty names
// freed, repeats made unique).
int LegalLinknames(char** names, int n, char* buf, bool fix);
// Tests an array of n state names with every bit except a missing array.
int CheckStateNames(char** names, int n, char* buf, bool fix);

// Writes the default name of entry i of an array (at most 31 characters).
using DefaultName_fn = std::function<void(int i, char* buf)>;

// Null when LegalLinknames finds nothing; otherwise error -3276 with the
// problem's text.  With fix (which needs `defaultName`): a missing or
// undefined array becomes one of n empty entries (new char*[n]), every empty
// entry gets the default input name of its parent with blanks turned into
// '_', and the report is covered up.
rept_hv* CheckLinknames(char**& names, int n, const DefaultName_fn& defaultName, bool fix);
// The same for state names: error -3275, and default names "s0", "s1"....
rept_hv* CheckStatenames(char**& names, int n, bool fix);

// Whether an array of n state names holds a name: a missing or undefined
// array holds none, and so does one whose every entry is missing (its
// states are unnamed, as they are without the array).
bool HoldsStateNames(char* const* names, int n);

// The default name of state i: "s0", "s1" and so on (buf of 32 bytes).
char* DefaultStateName(int i, char* buf);

// ---- Tables ----

// Writes the condition of one table row: the parents' states, as
// "A=a1,B=b0".
using ConditionText_fn = std::function<void(const int* parentStates, strin_hv& text)>;

// A node's table as the table checks see it: rows are the configurations of
// the parents, the last parent fastest.
struct TableShape {
    const char* nodeName = "";
    int numStates = 0;                       // states of the node
    int numParents = 0;
    const int* parentStates = nullptr;       // the number of states of each parent
    // The text of a row's condition; without it, each parent as its name
    // (or "Arg" and its position) "=" its state number, joined by ','.
    ConditionText_fn condition;
    const char* const* parentNames = nullptr;

    // The number of rows: the product of the parents' state counts.  Throws
    // the list-too-long report when it passes the 63-bit range.
    int64_t numRows() const;
    // Splits a row number into the parents' states.
    void rowToStates(int64_t row, int* states) const;
    // Appends the condition of a row.
    void conditionText(int64_t row, strin_hv& text) const;
};

// One state number per row, each from -4 (the special state numbers) to the
// node's states minus 1.  A missing table gives -3263 (named) or -3264; an
// entry below gives -3265 / -3266, above -3267 / -3268.  With fix a bad
// entry becomes 0 and the report is covered up.  Returns the first report.
rept_hv* CheckDetermin(int* table, const TableShape& shape, bool named, bool fix);

// One real value per row.  A missing table gives -3269 (named) or -3270; a
// node that is not continuous (`continuous` clear) -3271 (the caller deletes
// the table when fixing).  With levels (interval thresholds, `numLevels` of
// them), an entry beyond the lowest or highest threshold gives -3272 /
// -3273; with fix that threshold moves out to the entry and the report is
// patched.  Without levels no range test is made.
rept_hv* CheckDeterminv(float* table, const TableShape& shape, bool continuous, double* levels, int numLevels,
                        bool named, bool fix);

// One probability vector over the node's states per row.  A missing table
// gives -3259 (named) or -3260; a vector with a counted problem -3261 (named)
// or -3262, covered up with fix.  Counted problems are all of the vector
// check's bits except: all zero (and rows marking an impossible condition)
// when zeroOk, undefined entries when undefOk, a sum other than 1 and entries
// above 1 when the table is not normalized (it holds counts).  With fix or
// fixSmall each vector is repaired (small sum errors with fixSmall).
// `hadUndef`, when given, tells whether any vector held an undefined entry.
rept_hv* CheckProbabs(float* probs, const TableShape& shape, bool normalized, bool named, bool fix,
                      bool fixSmall, bool zeroOk, bool undefOk, bool* hadUndef);
