// The relation of a node to its parents: its tables, equation and link names.
//
// Least form until the relation issue lands: the record with its fields and
// an empty state; tables are never made here.
#pragma once

class BndList_bn;
struct Bnode_bn;

enum ChanceKindEN { CHANCE_TYPE = 1, DETERMIN_TYPE = 2 };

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
    char** linknames = nullptr;       // owned
    float* numcases = nullptr;        // owned
    int* determin = nullptr;          // owned
    float* determinv = nullptr;       // owned
    int complete = -1;
    int chance = CHANCE_TYPE;

    Reln_bn();
    ~Reln_bn() { clear_(); }
    Reln_bn(const Reln_bn&) = delete;
    Reln_bn& operator=(const Reln_bn&) = delete;
    // Sets up an empty relation over the node's lists.
    void init_(BndList_bn* preds, BndList_bn* family);
    // Frees every table, the equation and the link names.
    void clear_();
    // Copies the equation text and chance kind of `other` (tables come later).
    void copyFrom_(const Reln_bn& other);
    bool hasTables() const { return numcases || determin || determinv; }
    int getMemUsed() const;
    void swap(Reln_bn& other);
};
