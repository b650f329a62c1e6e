// The relation of a node to its parents: its tables, equation and link names.
//
// Least form until the relation issue lands: the fields with their
// ownership, and the few table operations the node setters need (install,
// clear, swap, the conversions between the two function tables).  The CPT
// is held through a pointer here (null: no CPT), since the table header
// needs the net model; the full relation embeds it.
//
// Per-configuration tables (`numcases`, `determin`, `determinv`) hold one
// entry per parent configuration and are new[] arrays; a relation frees a
// table only when `owns_data` is set and the table's bit is set in `ownbits`.
#pragma once

class BndList_bn;
class PotTable_bn;
class Varbl_bn;
struct Bnode_bn;
struct rept_hv;

enum ChanceKindEN { INVERTABLE_TYPE = 0, DETERMIN_TYPE = 1, CHANCE_TYPE = 2, UNKNOWN_CHANCE = 3 };

// Bits of `ownbits`.
inline constexpr int OWN_CPT_BIT = 1, OWN_EXPER_BIT = 2, OWN_DETERMIN_BIT = 4, OWN_DETERMINV_BIT = 8;

class Reln_bn {
public:
    BndList_bn* preds = nullptr;      // the node's parents; not owned
    BndList_bn* family = nullptr;     // the parents and the node; not owned
    bool owns_data = true;
    int ownbits = -1;
    double ExperBase;                 // undefined when not set
    char* eqntext = nullptr;          // owned
    int* argorder = nullptr;          // owned
    int EqnDirty = 0;
    char** linknames = nullptr;       // owned, unless a shared set (see the link-name helpers)
    PotTable_bn* probs = nullptr;     // owned: the CPT over `family`; null when there is none
    float* numcases = nullptr;        // experience table
    int* determin = nullptr;          // state function table
    float* determinv = nullptr;       // real function table
    int complete = -1;
    bool probs_norm = true;           // the CPT holds probabilities (not counts)
    int tablestatus = 0;
    int chance = CHANCE_TYPE;

    Reln_bn();
    ~Reln_bn() { clear_(); }
    Reln_bn(const Reln_bn&) = delete;
    Reln_bn& operator=(const Reln_bn&) = delete;
    // Sets up an empty relation over the node's lists.
    void init_(BndList_bn* preds, BndList_bn* family);
    // Frees every table, the equation and the link names.
    void clear_();
    // Copies the equation text, chance kind and tables of `other` (which
    // must be over lists of the same shape).
    void copyFrom_(const Reln_bn& other);
    bool hasCPT() const;
    bool hasTables() const { return hasCPT() || numcases || determin || determinv; }
    // A CPT, a state or a real function table (the experience table aside).
    bool hasMainTable() const { return hasCPT() || determin || determinv; }
    int getMemUsed() const;
    void swap(Reln_bn& other);

    // The number of parent configurations (1 without parents; 0 when a
    // parent has no states).
    int numConfigs() const;
    int numStates() const;
    Bnode_bn* outputNode() const;

    // Frees the owned tables and clears all four; equation-dirty off, base
    // experience undefined, marked normalised, completeness 0.
    void clearTables();
    // Exchanges all tables with their ownership bits, base experience,
    // completeness, normalised flag, chance kind and equation-dirty flag.
    void swapTables(Reln_bn& other);
    // Install one table into a relation (the others are left alone; the
    // setters clear first).  The arrays are taken over (new[]).
    void setProbsTable(float* array, bool normalized);
    void setProbs(PotTable_bn* table, bool normalized);
    void setDeterminTable(int* table);
    void setRealTable(float* table);
    // Installs an experience table (normalising the CPT first), freeing an
    // owned former one.
    void setExperTable(float* table);
    // Hands the experience table and its ownership bit out (normalising
    // the CPT first), leaving none.
    float* saveExperTable(bool& owned);
    // Puts a handed-out table back, exchanging it with the current one.
    void undoSetExperTable(float*& table, bool& owned);
    // Turns counts into probabilities, keeping the row totals as the
    // experience table; nothing when already normalised.
    void normalize_();
    // Turns probabilities into counts using the experience table (1 per row
    // without one).
    void unnormalize_();
    // The equation text; the equation-dirty flag is set when there is text
    // and some table.  The former text is freed.
    void setEqnText(char* text);
    // Least form: nothing is compiled yet, so there is nothing to drop.
    void invalidateCompiledEqn() {}

    // A discrete function table from a real one by the output's levels:
    // the impossible float gives -4, a value outside every state -3 (and the
    // result -3), anything else its state.  0 when every value mapped.
    int makeDeterminFromDeterminv(int* out, const float* reals) const;
    // Builds the CPT from the function table: each row 1 at the entry's state
    // and 0 elsewhere (an undefined entry gives a row of undefined floats, an
    // impossible one a row of zeros).  A real table is first turned into a
    // state table, which stays.  NoReq_rept_hv when there is a CPT already;
    // -2281 without a function table, -2282 when the output has no levels.
    rept_hv* makeProbsFromDetermin_();
    // A discrete function table from the CPT (inference/detupdate.cpp): 0
    // when there is one already or it was made; -3 without a CPT, when the
    // CPT is not a function (unless `force`: then each row's most probable
    // state), or when mapping fails; -5 when the table can't be allocated.
    int makeDeterminFromProbs(bool force);
};

// A real function table from a discrete one: -4 the impossible float, -3
// the undefined float, a state its level (the node must have levels).
void MakeDeterminvFromDetermin(float* out, const int* states, const Bnode_bn& node);

// Copies of a node's tables (new[]); null when it has none.
int* DupDetermin(const Bnode_bn& node);
float* DupDeterminv(const Bnode_bn& node);
float* DupExper(const Bnode_bn& node);
