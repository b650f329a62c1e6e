// Parameter tables: the free parameters of conditional probability tables
// as flat arrays of doubles, so that the iterative learners can clear them,
// accumulate expected counts, scale and add, take dot products, normalise
// and write them back into the nodes' CPTs.
//
// A table's parameters have exactly the layout of its node's CPT: one row per
// parent configuration (mixed-radix index over the parents, last parent
// fastest), the node's own states fastest within a row, so entry
// (configuration c, state s) is at c × states + s and a whole CPT copies to
// and from the array without reindexing.
//
// One table may stand for several nodes that share one CPT through equal
// "CPT_ID" user fields; every node of it has the shape of the first.  A
// collection (`ParameterTables`) covers the CPTs of a node list, and every
// operation on two collections pairs entry i with entry i.
//
// Sizes: a table whose parameters would take more than 2147483647 bytes (a
// node without states counting one per parent configuration) is
// refused with -3379 before anything is allocated.
#pragma once
#include <string>
#include <vector>

#include "model/bnodes.h"

struct rept_hv;
struct Bnode_bn;
struct RandGen_hv;

class ParameterTable {
public:
    BndList_bn nodes;              // the nodes whose CPT this is (not owned); the first gives the shape
    double* parameters = nullptr;  // owned; `length` entries, allocated without values
    int numStates = 0;             // the first node's number of states
    int numParentConfigs = 0;      // product of the state counts of the first node's parents
    int familySize = 0;            // the first node's parents plus one
    int length = 0;                // numParentConfigs × numStates

    // Over one node, or over a group of nodes that share one CPT (the list is
    // copied).  Throws -3379 when the table is too large.
    explicit ParameterTable(Bnode_bn* node);
    explicit ParameterTable(const BndList_bn& nodes);
    ParameterTable(const ParameterTable& other);
    ParameterTable& operator=(const ParameterTable&) = delete;
    virtual ~ParameterTable();

    // Each row (one parent configuration) divided by its Euclidean length; a
    // row whose sum of squares is 0 stays as it is.
    void normalizeMagnitude();
    // The sum over all entries of this entry times the other's.
    double dotProduct(const ParameterTable& other) const;
    // entry × a + other's entry (entry × a with a null other); with a exactly
    // 1 the multiplication is left out.
    void scaleAndAddOn(double a, const ParameterTable* other);
    // entry × a + other's entry × b.
    void add(const ParameterTable& other, double a, double b);
    void fillFromTable(const ParameterTable& other);
    void addConstant(double c);
    void fillUniformly(double v);
    // Entry i, in index order, becomes u × (1 − a) + a with u the next
    // uniform draw of `gen`: uniform in [a, 1).
    void fillRandomly(RandGen_hv& gen, double a);
    // Adds w times each node's family joint posterior (P(parents, node |
    // findings)); undefined (negative) joint entries add nothing.
    void updateExpectedFrequency(double w);
    // Divides the parameters by the number of nodes, then installs them as
    // each node's CPT in counts form (one undo step per node).  The report of
    // the last node, -3634 at once when a float array can't be made, or
    // checkCounts' error with nothing installed.
    rept_hv* toUnnormalizedCPT();
    // Whether the parameters, divided by the number of nodes, are counts a
    // table can hold: every entry and every row's total (its experience)
    // CountFitsEntry.  Null, or error -5930 naming the first row that fails.
    rept_hv* checkCounts() const;
    // Reads the nodes' CPTs as counts (a normalised CPT is first turned into
    // counts): the first node's counts, plus those of every later node.
    void fillFromUnnormalizedCPT();
    // The first node's name, then one line per row of "%g " entries, then a
    // line of dashes.
    std::string print() const;

protected:
    // Takes the shape from the first node and allocates the parameters.
    void initFromNds_();
    // Throws when a node's CPT no longer has this table's shape or it has
    // none; the node itself otherwise.
    void checkNodeShape_(const Bnode_bn& node, bool needCPT) const;
    // Copies the node's CPT into `out` as true values (the scale factor
    // folded in, markers kept as they are).
    void copyCPT_(const Bnode_bn& node, double* out) const;
    // Fills `joint` with the node's family joint posterior (parents then the
    // node, the node fastest); all zeros when the findings are inconsistent.
    void familyJoint_(Bnode_bn& node, std::vector<double>& joint) const;
};

// The gradient of the log-likelihood with respect to log-space parameters
// of one node's CPT.
class GradientTable : public ParameterTable {
public:
    std::vector<double> joint;  // the family joint posterior of the last update
    std::vector<double> cpt;    // the node's CPT at the last update

    explicit GradientTable(Bnode_bn* node);
    ~GradientTable() override;

    // Adds w × (P(x, u | e) − P(u | e) × θ(x | u)) for every configuration u
    // of the parents and state x of the node, e the current findings.
    void updateGradient(double w);
};

// Expected frequencies, laid out like gradient tables; no operations of its own.
class FrequencyTable : public ParameterTable {
public:
    std::vector<double> joint;
    std::vector<double> cpt;

    explicit FrequencyTable(Bnode_bn* node);
    ~FrequencyTable() override;
};

// Log-space parameters: natural logarithms of CPT entries.
class BetaTable : public ParameterTable {
public:
    using ParameterTable::ParameterTable;
    ~BetaTable() override;

    // ln of each CPT entry; an entry ≤ 0 (or a marker) becomes
    // -708.3964185322641, the logarithm of the smallest normal double.
    void fillFromCPT();
    // Installs the normalised exponential of each row as the node's CPT:
    // entries more than 15.942384719848633 below the row's largest get
    // 1.192093411720041e-7 before normalising, never an exact 0.  The
    // parameters keep their log-space values.  -3633 is raised (installed,
    // not returned) when the float array can't be made; the CPT then stays.
    void toCPT();
};

// Parameter tables for the CPTs of a node list, index-aligned.
class ParameterTables {
public:
    BndList_bn nodes;                  // the first node of each entry's group
    vec_hv<ParameterTable*> tables;    // owned; an entry may be null

    ParameterTables() = default;
    // One table per group of nodes sharing a "CPT_ID" (a node without one is
    // a group of its own), in the order of each group's first node.  With
    // onlyComplete, a group whose first node's CPT has an undefined entry
    // gets a null entry.  Throws -3379 (table too large) and -5936 (nodes
    // with one "CPT_ID" but tables of different shapes).
    ParameterTables(const BndList_bn& nodes, bool onlyComplete);
    ParameterTables(const ParameterTables&) = delete;
    ParameterTables& operator=(const ParameterTables&) = delete;
    virtual ~ParameterTables();

    // The sum of the tables' lengths (saturating at 2147483647).
    int numberParameters() const;
    void normalizeMagnitude();
    double dotProduct(const ParameterTables& other) const;
    // The other collection's entry is passed on as it is, null included.
    void scaleAndAddOn(double a, const ParameterTables& other);
    void add(const ParameterTables& other, double a, double b);
    void fillFromTables(const ParameterTables& other);
    void addConstant(double c);
    void fillUniformly(double v);
    void setToZero() { fillUniformly(0); }
    void fillRandomly(RandGen_hv& gen, double a);
    // The last table's report; when a table's counts don't fit
    // (checkCounts), its error, and no table is installed.
    rept_hv* toUnnormalizedCPT();
    // Null entries are passed over.
    void fillFromUnnormalizedCPT();
    std::string print() const;

protected:
    // Checks that `other` pairs with this collection.
    void checkPaired_(const ParameterTables& other) const;
};

// One gradient table per node, in list order, without grouping.
class GradientTables : public ParameterTables {
public:
    explicit GradientTables(const BndList_bn& nodes);
    ~GradientTables() override;
    void updateGradient(double w);
};

// One frequency table per node, in list order, without grouping.
class FrequencyTables : public ParameterTables {
public:
    explicit FrequencyTables(const BndList_bn& nodes);
    ~FrequencyTables() override;
};

// One beta table per node, in list order, without grouping.
class BetaTables : public ParameterTables {
public:
    explicit BetaTables(const BndList_bn& nodes);
    ~BetaTables() override;
    void fillFromCPT();
    void toCPT();
};
