// The database manager: the object behind the exported database functions.
// Direct database connectivity is not available on this system: making a
// manager always fails with error -2667, and connecting a case source that
// is a database or spreadsheet fails with -2751.  The exported functions
// keep their full argument checks, so a host learns of a wrong call in the
// usual way.  No host text ever reaches a database.
#pragma once
#include <cstdint>

struct Enviro_hv;
struct Mutex_hv;
struct FileSpec_hv;
struct Bnet_bn;
struct Caseset;
class BndList_bn;
class LearnWork;
class strin_hv;
class vec_strings;

inline constexpr uint16_t DBMGR_TAG_hv = 38070;

// A manager is never completed: its constructor marks it and then throws
// -2667, and its memory is freed.
struct DBmgr_hv {
    uint16_t tag;
    Enviro_hv* env;
    Mutex_hv* mutex;
    char* connectStr;   // owned copy
    int64_t handle = 0;
    bool pooling;
    int number;
    bool connected = false;

    DBmgr_hv(const char* connectStr, bool pooling, int number, Enviro_hv* env);
    ~DBmgr_hv();
    DBmgr_hv(const DBmgr_hv&) = delete;
    DBmgr_hv& operator=(const DBmgr_hv&) = delete;

    // The operations of a connected manager; none does anything here.
    void executeSQL(const char* command);
    void addCasesTo(Caseset& cs, const BndList_bn& nodes, const char* columns, const char* tables,
                    const char* condition, double degree);
    void insertFindings(const BndList_bn& nodes, const char* columns, const char* tables);
    void addNodesToNet(Bnet_bn& net, const char* columns, const char* tables, const char* condition,
                       bool favorDiscrete, LearnWork* work);
    void getTableNames(vec_strings& names, vec_strings& kinds);
    void getColNames(vec_strings& names, vec_strings& tables);
};

// Connecting a database or spreadsheet file: always error -2751, thrown.
[[noreturn]] void ConnectToDatabase(FileSpec_hv& file, DBmgr_hv*& mgr, const char* mesg, vec_strings* tables);

// The form of a connection string shown in messages: the string with the
// values of its password keys ("PWD", "Password", any case) replaced by
// "***", so that no message or log carries a secret.  `out` is replaced.
void MakeTerseConnectStrMesg(strin_hv& out, const char* connectStr);

// Registers the kind with the frame: no manager is ever live, so every
// non-null handle is refused without its memory being read.
void RegisterDBmgrKind_hv();
