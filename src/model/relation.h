// The relation of a node to its parents: its tables, equation and link names.
//
// The CPT is held through a pointer (null: no CPT), since the table header
// needs the net model.  A CPT is in probability form (`probs_norm`: rows sum
// to 1, their weights in `numcases`) or in counts form (rows times their
// experience); counting works in counts form and every reader normalises
// first.  Operations are spread over relation.cpp (fields, installing and
// the two forms), relfill.cpp (moving and sharing, allocators, queries) and
// rellearn.cpp (counting).
//
// Per-configuration tables (`numcases`, `determin`, `determinv`) hold one
// entry per parent configuration and are new[] arrays; a relation frees a
// table only when `owns_data` is set and the table's bit is set in `ownbits`.
#pragma once

#include <memory>

class BndList_bn;
class PotTable_bn;
class Varbl_bn;
struct Bnode_bn;
struct rept_hv;
struct ProbFunc_hv;

enum ChanceKindEN { INVERTABLE_TYPE = 0, DETERMIN_TYPE = 1, CHANCE_TYPE = 2, UNKNOWN_CHANCE = 3 };

// How `prepareForLearning` fills an absent CPT: every cell the base
// experience, 0, or the undefined float (any other value).
enum FillIfAbsentEN { FILL_BASE_EXPERIENCE = 0, FILL_ZEROS = 1, FILL_UNDEFINED = 2 };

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
    int* argorder = nullptr;          // owned; null when the identity, and always without `eqncompiled`
    ProbFunc_hv* eqncompiled = nullptr;  // owned: the equation text compiled; null until first needed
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
    // With null: drops both function tables and the experience table,
    // keeping the CPT.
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
    // Turns probabilities into counts using the experience table; without
    // one, a table of the base experience times the number of states is made
    // first (a row whose entry is negative counts that much too).
    void unnormalize_();
    // The equation text; the equation-dirty flag is set when there is text
    // and a CPT or function table, and is returned.  The former text is freed.
    bool setEqnText(char* text);
    // Drops the compiled equation and its argument reordering; the next
    // use compiles the text again.
    void invalidateCompiledEqn();
    // ---- The compiled equation (defined with the equation reader, in
    // equations/nodecompile.cpp) ----
    // Compiles the text against the node's inputs when there is no compiled
    // form, then builds the argument reordering: Okay, -2017 without text,
    // the parser's report reworded, or -2011 (the compiled form then goes
    // too, so that nothing passes the inputs by position).
    rept_hv* compileEqn();
    // The compiled equation, compiling on first use (a failure is shown
    // once); null without text or after a failure.
    ProbFunc_hv* getEqnCompiled();
    // Rebuilds the argument reordering from the compiled equation.
    rept_hv* makeArgReordering();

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

    // ---- Moving and sharing (relfill.cpp) ----
    // Takes over everything `other` holds, on the given lists (the other's
    // when either is null); `other` is left owning nothing, so it reports 0
    // bytes and frees nothing of what it still points to.
    Reln_bn(Reln_bn&& other, BndList_bn* preds = nullptr, BndList_bn* family = nullptr);
    // A second relation over the same lists sharing `other`'s
    // per-configuration tables: this one owns the tables of `mask`, `other`
    // keeps the rest.  With bit 1 in the mask the CPT's data moves here
    // (`other` keeps a view of it), else it is copied.
    Reln_bn(Reln_bn& other, int mask);

    // ---- Allocators (relfill.cpp) ----
    // New tables (new[]) with every entry `fill`, or left unset when `fill`
    // is exactly 12.  Null, with an out-of-memory report naming the output
    // node, when the table is too large or would pass the memory limit.
    float* newCPTable(double fill) const;
    float* newExperTable(double fill) const;
    float* newDeterminvTable(double fill) const;
    int* newDeterminTable(int fill) const;

    // The base experience: `ExperBase` when set, else the net-wide default
    // (a negative default counts per state).
    double getExperBase() const;
    // 1 when the equation is deterministic, 0 when probabilistic (its text
    // begins with 'p' or 'P'), -1 without an equation.  Nothing is compiled.
    int isEqnDetermin() const;
    // The chance kind the tables settle an unknown one to (unknown still
    // without tables); a known kind as it stands.
    int tableChanceKind() const;
    // 1 deterministic, 0 not, -1 no table; settles `chance`.
    int isTableDetermin();
    bool isDetermin();
    // Whether the relation is deterministic as settling its chance kind for
    // a file would find (a deterministic kind holding a CPT whose rows are
    // not 0/1 turns out chance), without settling anything: what a drawing
    // shows, so that settling never changes a drawn node.
    bool settlesDetermin() const;
    // A state table, or no CPT and a deterministic chance kind.
    bool doesUserWantDetermin() const;
    // A deterministic kind with a CPT and no state table gets a state table
    // from the CPT; when its rows are not 0/1 the kind becomes CHANCE.
    void reconcileDetermin();
    // Whether the CPT has no undefined entry, building it from a function
    // table first when there is none (the CPT built stays).  `where` (may be
    // null) gets the first undefined entry, or -2 when no CPT can be built.
    bool isCPTableComplete(int* where = nullptr);
    // Whether the table is fully given in some form; changes nothing.
    bool isTableAllPresent() const;
    // A state table from the CPT's rows (the state of probability 1, or the
    // most probable with `force`): 0 done (or a state table exists), -3 no
    // CPT or a row that is not 0/1, -5 out of memory.
    int makeDeterminFromProbs(bool force);
    // Fills the state table with `state` (12: leaves it), or installs a new
    // one filled with it (dropping the CPT, the real and the experience
    // table); throws -2373 when it can't be allocated.
    void makeDeterminTable(int state);
    // Gives the relation a private copy of a state table it shares; when the
    // copy can't be made, reports -3938 and keeps the shared one (not owned).
    rept_hv* makeDeterminTableOwned();
    // Drops both function tables and the experience table, keeping the CPT.
    void dropFuncAndExperTables();
    // Whether this relation owns the per-configuration table of `bit`.
    bool ownsTable(int bit) const { return owns_data && (ownbits & bit); }

    // ---- Counting (rellearn.cpp) ----
    // Readies the CPT for counting: a state table is folded into it, an
    // absent CPT is made as `fill` says, and with `toCounts` it is turned
    // into counts.  `saved` (may be null) receives what undoing needs.
    rept_hv* prepareForLearning(bool toCounts, FillIfAbsentEN fill, Reln_bn* saved);
    // Exchanges the tables with what `prepareForLearning` saved.
    void undoPrepareForLearning(Reln_bn& saved);
    // Adds `amount` to the CPT cell of `states` (parents then the node),
    // the CPT first turned into counts; `old` and `cell` receive what
    // `undoIncrProbEntry` needs.  The answer of PotTable0_bn::incrEntry.
    int incrProbEntry(const int* states, float amount, float* old, float** cell);
    void undoIncrProbEntry(float* cell, float* old);
    // This table becomes wthis × this + wother × other; `other` is not
    // changed.  With `subtractBase`, other's base experience is taken off
    // every defined cell.
    rept_hv* addToTable(double wthis, const Reln_bn& other, double wother, bool subtractBase);
    // ---- Adjustment to state changes (relstates.cpp) ----
    // Reshape the tables for a change of the node's own states, or of the
    // states of parent ip; the numbers of states are still the old ones.
    // Null, or an error report with the relation unchanged (every new table
    // is made before any is installed).  A fill of exactly 1 stands for the
    // default.  RelnStatesChange (relstates.h) does the same in two steps.
    rept_hv* adjustForStatesAdded_(int st, int num, float fill);
    // *emptied (may be null): a state-table entry became impossible or a
    // CPT row was left all zeros.
    rept_hv* adjustForStateRemoved_(int st, bool* emptied = nullptr);
    rept_hv* adjustForStatesChanged_(const int* newOrder, int newNum, float fill);
    rept_hv* adjustForStatesReordered(const int* newOrder);
    rept_hv* adjustForParentStatesAdded_(int ip, int st, int num, float fill);
    rept_hv* adjustForParentStateRemoved_(int ip, int st);
    rept_hv* adjustForParentStatesReordered(int ip, const int* newOrder);
    rept_hv* adjustForParentStatesChanged_(int ip, const int* newOrder, int newNum, float fill);
    // After the node's parents changed (model/relinputs.cpp): `saved` holds
    // what this relation held before (moved out of it; it keeps its
    // contents for undo), and this relation, now empty, is rebuilt over the
    // new lists.  `reorder` gives each old family member (parents then the
    // node) its new position or -1; `invorder` each new parent its old
    // position or -1.  A removed parent's dimension is reduced to the slice
    // at its state39; an added one repeats the old entries.  With
    // `dropTables` no table is carried.  The first failure is returned.
    rept_hv* changeInputs(const BndList_bn& oldfamily, const BndList_bn& oldpreds, const BndList_bn& newfamily,
                          const BndList_bn& newpreds, const int* reorder, const int* invorder, bool dropTables,
                          Reln_bn& saved);

    // ---- Copies, saved relations and handing tables out (relfill.cpp) ----
    double minval = 0, maxval = 0;    // range of `determinv` when updateMinMax last ran
    // Rebinds the lists after the node's parents were read; the CPT goes (it
    // is over the old shape) and the equation-dirty flag is cleared.
    void reset(BndList_bn* preds, BndList_bn* family);
    // Deep copy of `other` onto new lists of the same shape, into a relation
    // that holds nothing.  A table that can't be copied is left out with an
    // out-of-memory report (-2198 experience, -2199 state, -2200 real
    // function table, the CPT's own); the rest is copied all the same.  The
    // first such report, else null.
    rept_hv* copyInit_(const Reln_bn& other, BndList_bn* preds, BndList_bn* family);
    // For a relation held apart from any node: frees what it owns and
    // forgets the rest, leaving it empty.
    void freeOrphan_();
    // `swap`, except that an equation text only the other holds comes back.
    void swapExceptNullEqn(Reln_bn& other);
    // The common start of replacing tables: the function tables (and the
    // experience table unless `keepExper`) go to `saved` when given (with
    // the ownership bits, form, completeness and equation-dirty flag), else
    // are freed; completeness -1, chance kind unknown, equation-dirty set
    // when there is an equation.
    void prepSetTable_(Reln_bn* saved, bool keepExper);
    // Removes every table, handing them to `saved` when given.
    void clearTables2(Reln_bn* saved);
    // For a relation whose contents were moved to another: forgets them
    // without freeing and becomes empty and owning.
    void makeNotOwnsDataIntoClearAndOwns();
    // Frees the tables the relation owns and leaves none (for a saved
    // relation whose tables are no longer wanted).
    void freeSetProbs();
    // Exchanges the tables with `saved` (CPT, experience, function tables,
    // form, ownership bits, equation-dirty flag); the kind and completeness
    // are then worked out again.
    void undoSetProbs(Reln_bn& saved);
    // Writes one row of the CPT, by configuration index or by the parents'
    // states, the CPT first brought into the requested form; the function
    // tables go, the experience stays.  Without a CPT one is built from the
    // function table, else over undefined entries.  A failure report, else null.
    rept_hv* setProbsVecOverLastVar(int config, const float* vec, bool normalized);
    rept_hv* setProbsVecOverLastVar(const int* parentStates, const float* vec, bool normalized);
    // Detaches and returns a function table; `owned` tells whether the
    // relation owned it (the caller then frees it with delete[]).
    int* giveDeterminTable_(bool& owned);
    float* giveDeterminvTable_(bool& owned);
    // `minval` and `maxval` become the range of the real function table's
    // values (markers left out); unchanged without any value.
    void updateMinMax();
};

// Appends to `out` (cleared first), in list order, the nature and
// disconnected nodes whose CPT is incomplete and the utility nodes whose
// real function table is missing or not fully defined.
void GetNodesWithMissingCPTs(BndList_bn& out, const BndList_bn& nodes);

// The confidence asked for a CPT that has probabilities but no experience:
// the default of the next question (read and replaced atomically).
double LastCPTConfidence_bn();
void SetLastCPTConfidence_bn(double confidence);

// A real function table from a discrete one: -4 the impossible float, -3
// the undefined float, a state its level (the node must have levels).
void MakeDeterminvFromDetermin(float* out, const int* states, const Bnode_bn& node);

// Copies of a node's tables (new[]); null when it has none, or with an
// out-of-memory report naming the node (-2199, -2200, -2198) when the copy
// can't be had.
int* DupDetermin(const Bnode_bn& node);
float* DupDeterminv(const Bnode_bn& node);
float* DupExper(const Bnode_bn& node);

// A relation's CPT and experience table as they read in probability form,
// the relation left as it is: its own tables when it holds probabilities,
// else copies normalised as `normalize_` would normalise the tables
// themselves.  With `unitFactor` the CPT's entries are also true values (a
// scale factor of 1, on a copy when needed).  Throws an out-of-memory
// report when a copy can't be made.
class NormalizedView {
public:
    NormalizedView(const Reln_bn& rel, bool unitFactor);
    ~NormalizedView();
    NormalizedView(const NormalizedView&) = delete;
    NormalizedView& operator=(const NormalizedView&) = delete;
    // Null without a CPT.
    const PotTable_bn* probs() const { return probs_; }
    // Null without an experience table.
    const float* numcases() const { return numcases_; }
    // Whether the CPT read is a copy (the relation's is counts, or scaled).
    bool isCopy() const { return ownProbs_ != nullptr; }
    // Hands the copy out (null when there is none); the view then reads no CPT.
    std::unique_ptr<PotTable_bn> takeProbs();

private:
    const PotTable_bn* probs_ = nullptr;
    const float* numcases_ = nullptr;
    std::unique_ptr<PotTable_bn> ownProbs_;
    std::unique_ptr<float[]> ownExper_;
};
