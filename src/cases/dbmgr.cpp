// The database manager stand-in and the six exported database functions:
// full argument checks, then the refusal of a system without database
// connectivity.
#include "cases/dbmgr.h"

#include <cctype>
#include <cstring>

#include "jovira.h"
#include "cases/casesapi.h"
#include "cases/caseset.h"
#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/liveset.h"
#include "core/mutex.h"
#include "core/typed.h"
#include "foundation/strin.h"
#include "foundation/strsearch.h"
#include "model/bnet.h"
#include "model/bnodes.h"

namespace {

// Shared by the manager's constructor and ConnectToDatabase, which report it under different
// numbers, -2667 and -2751.
constexpr const char NoDatabaseMesg[] =
    "this function (and all >-Jovira direct database connectivity) is not yet available for this operating system";

// No manager is ever added: the set only lets the frame refuse every handle
// without reading it.
LiveSet_hv& LiveManagers() {
    static LiveSet_hv* set = new LiveSet_hv;
    return *set;
}

}  // namespace

// ---- Shared option checks ------------------------------------------------------------------

bool OptionsEmpty_hv(const char* options) {
    // Empty means null, a zero first byte, or the bytes FF FE 00 00, which are a little-endian
    // UTF-16 byte order mark followed by a 16-bit terminator. The bytes are compared as unsigned
    // because 0xFF would not match a signed char.
    if (!options || !options[0]) return true;
    const auto* u = reinterpret_cast<const unsigned char*>(options);
    return u[0] == 0xFF && u[1] == 0xFE && u[2] == 0 && u[3] == 0;
}

void CheckOptionsEmpty_hv(const char* options, int level, int number) {
    // Only level 4 and up refuse leftover options; below that they are ignored without a message.
    // The message shows at most 80 bytes of the text.
    if (level >= 4 && !OptionsEmpty_hv(options))
        APIArgError_hv(number,
                       "argument 'options' must be empty or null (0) with this version of >-Jovira, but it is:  %.80s",
                       options);
}

// ---- The manager ----------------------------------------------------------------------------

DBmgr_hv::DBmgr_hv(const char* connect, bool pool, int num, Enviro_hv* e)
    : tag(UNINIT_TAG_hv), env(e), mutex(nullptr), connectStr(nullptr), pooling(pool), number(num) {
    // Construction always ends in an exception, so no DBmgr_hv object ever comes into being. The
    // fields are filled, the error record is made, the allocations are undone by hand, and only
    // then is the record thrown.
    mutex = CreateMutex_fc();
    connectStr = NewStrCopy_hv(connect ? connect : "");
    tag = DBMGR_TAG_hv;
    rept_hv* r = newerr_hv(-2667, "%s", NoDatabaseMesg);
    // The destructor does not run for a constructor that throws.
    delete[] connectStr;
    connectStr = nullptr;
    DeleteMutex_fc(mutex);
    mutex = nullptr;
    tag = DELETED_TAG_hv;
    ThrowRept(r);
}

// Frees the same two resources that the constructor releases itself before it throws.
DBmgr_hv::~DBmgr_hv() {
    tag = DELETED_TAG_hv;
    delete[] connectStr;
    DeleteMutex_fc(mutex);
}

// These bodies are empty because no manager can be constructed for them to work on. The exported
// functions below still call them after their checks, so real implementations would slot in here.
void DBmgr_hv::executeSQL(const char*) {}
void DBmgr_hv::addCasesTo(Caseset&, const BndList_bn&, const char*, const char*, const char*, double) {}
void DBmgr_hv::insertFindings(const BndList_bn&, const char*, const char*) {}
void DBmgr_hv::addNodesToNet(Bnet_bn&, const char*, const char*, const char*, bool, LearnWork*) {}
void DBmgr_hv::getTableNames(vec_strings&, vec_strings&) {}
void DBmgr_hv::getColNames(vec_strings&, vec_strings&) {}

void ConnectToDatabase(FileSpec_hv&, DBmgr_hv*& mgr, const char*, vec_strings*) {
    // The caller's pointer is cleared before the throw, so it does not keep a stale value. Callers
    // count on this function not returning: NewCasesetFromFile and RefuseDatabaseSource use it to
    // stop a database file.
    mgr = nullptr;
    ThrowRept(newerr_hv(-2751, "%s", NoDatabaseMesg));
}

namespace {

// The key is a slice of the connection string, not a terminated string, so the length n goes with
// it. Blanks and tabs at both ends are ignored: " PWD " comes in with n = 5, shrinks to 3 and
// matches "pwd".
bool KeyIsPassword(const char* key, int n) {
    while (n > 0 && (key[0] == ' ' || key[0] == '\t')) ++key, --n;
    while (n > 0 && (key[n - 1] == ' ' || key[n - 1] == '\t')) --n;
    // The words compared against must be in lower case, since only the key's characters are
    // folded. The cast to unsigned char is needed because tolower is undefined for negative values
    // other than EOF.
    auto same = [&](const char* word) {
        const int m = (int)std::strlen(word);
        if (m != n) return false;
        for (int i = 0; i < n; ++i)
            if (std::tolower((unsigned char)key[i]) != word[i]) return false;
        return true;
    };
    return same("pwd") || same("password");
}

// The end of an attribute's value: the next ';', or for a value in braces
// the brace that closes it ("}}" stands for one brace inside).
const char* ValueEnd(const char* v) {
    // The result points at the ';' or at the final zero and is not moved past it. In "{a;b}}c};X"
    // the first ';' lies inside the braces, "}}" is skipped as a pair, the next '}' closes the
    // value, and the ';' before X is returned.
    const char* p = v;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '{') {
        // A brace that is not closed makes the value run to the end of the string, so a masked
        // value then takes the whole rest with it.
        for (++p; *p; ++p) {
            if (*p != '}') continue;
            if (p[1] == '}') {
                ++p;
                continue;
            }
            ++p;
            break;
        }
    }
    while (*p && *p != ';') ++p;
    // Text between a closing brace and the next ';' still counts as part of the value.
    return p;
}

}  // namespace

void MakeTerseConnectStrMesg(strin_hv& out, const char* connect) {
    // Copies the connection string piece by piece and replaces only password values.
    // "DSN=x;PWD=y;z" becomes "DSN=x;PWD=***;z". The output is cleared first, so a null string
    // gives an empty result.
    out.clear();
    if (!connect) return;
    const char* p = connect;
    while (*p) {
        const char* eq = p;
        while (*eq && *eq != '=' && *eq != ';') ++eq;
        // The scan for the key stops at '=' or ';', so a piece without '=' is copied as it stands.
        // Stepping over the ';' is what moves the loop forward when the piece is empty.
        if (*eq != '=') {   // an attribute without a value
            out.add(p, (int)(eq - p));
            if (*eq == ';') out.addch(';'), ++eq;
            p = eq;
            continue;
        }
        const char* end = ValueEnd(eq + 1);
        if (KeyIsPassword(p, (int)(eq - p))) {
            // The key and its '=' are kept as written, including case and blanks; the value is
            // replaced by three stars whatever its length.
            out.add(p, (int)(eq + 1 - p));
            out.add("***");
        } else {
            out.add(p, (int)(end - p));
        }
        // end is the ';' or the terminator, so the separator is copied here for masked and plain
        // values alike.
        p = end;
        if (*p == ';') out.addch(';'), ++p;
    }
}

// The kind is registered without a mutex getter, unlike casesets: its live set stays empty, so
// there is no object to lock.
void RegisterDBmgrKind_hv() { RegisterHandleKind_hv(DBMGR_TYPE, &LiveManagers(), nullptr, nullptr); }

// ---- Exported functions ------------------------------------------------------------------------

namespace {

// The manager argument: null -5644, anything that is not a live manager
// -5244 (its memory is never read, and it is never freed).
void CheckManager(const DBmgr_hv* mgr, int level) { APICheckDBmgr_hv(mgr, level); }

}  // namespace

JOVIRA_API dbmgr_cs* NewDBManager_cs(const char* connect_str, const char* options, environ_hv* env) {
    return APIFrame_hv<DBmgr_hv*>("NewDBManager_cs", APILOCK_SERIAL3, nullptr, true, nullptr, [&]() -> DBmgr_hv* {
        const int level = APICheckLevel_hv();
        APIText_hv opts(options, -5182, OptionsArgPrefix_hv);
        env = APICheckEnv_hv(env, level);
        // A null connection string is refused at every checking level, before its text is
        // converted.
        if (!connect_str) APIArgError_hv(-5646, "the connection string argument is 0 (i.e. NULL)");
        APIText_hv connect(connect_str, -5182, "in argument 'connect_str', ");
        // Null options count as "no_pooling".
        const char* o = opts.get() ? opts.get() : "no_pooling";
        // The option must match one of the two words exactly, including case; other text is
        // refused with -5647 at every level.
        const bool pooling = std::strcmp(o, "pooling") == 0;
        if (!pooling && std::strcmp(o, "no_pooling") != 0)
            APIArgError_hv(-5647, "argument 'options' should be \"pooling\" or \"no_pooling\", but it is %.80s", o);
        // The constructor throws -2667, so this is where a call with good arguments ends and the
        // return is not reached.
        DBmgr_hv* mgr = new DBmgr_hv(connect.get(), pooling, 0, env);
        return mgr;
    });
}

JOVIRA_API void DeleteDBManager_cs(dbmgr_cs* dbmgr) {
    // Null returns quietly before the frame is entered, as in DeleteCaseset_cs.
    if (!dbmgr) return;
    APIFrameVoid_hv("DeleteDBManager_cs", APILOCK_SERIAL3, nullptr, false, [&] {
        // Unlike other kinds, an unchecked handle is not freed either: no
        // manager can exist, so anything passed here is something else.
        APICheckDBmgr_hv(dbmgr, APICheckLevel_hv() < 2 ? 2 : APICheckLevel_hv());
        delete dbmgr;
    });
}

JOVIRA_API void ExecuteDBSql_cs(dbmgr_cs* dbmgr, const char* sql_cmnd, const char* options) {
    APIFrameVoid_hv("ExecuteDBSql_cs", APILOCK_SERIAL3, nullptr, true, [&] {
        const int level = APICheckLevel_hv();
        // The missing command is tested before the options and the manager, so it is the error
        // reported when several arguments are bad. Below level 2 a null command gets as far as the
        // last line, which then does nothing.
        if (level >= 2 && !sql_cmnd) APIArgError_hv(-5648, "the SQL command string argument is 0 (i.e. NULL)");
        APIText_hv opts(options, -5182, OptionsArgPrefix_hv);
        if (level >= 2) CheckManager(dbmgr, level);
        CheckOptionsEmpty_hv(opts, level, -5670);
        APIText_hv sql(sql_cmnd, -5182, "in argument 'sql_cmnd', ");
        if (dbmgr && sql.get()) dbmgr->executeSQL(sql);
    });
}

JOVIRA_API void AddDBCasesToCaseset_cs(caseset_cs* cases, dbmgr_cs* dbmgr, const nodelist_bn* nodes,
                                       const char* column_names, const char* tables, const char* condition,
                                       double degree, const char* options) {
    APIFrameVoid_hv("AddDBCasesToCaseset_cs", APILOCK_OBJECT, APINodeListMutex_hv(nodes), true, [&] {
        const int level = APICheckLevel_hv();
        APIText_hv opts(options, -5182, OptionsArgPrefix_hv);
        if (level >= 2) {
            APICheckCaseset_hv(cases, level);
            CheckManager(dbmgr, level);
            APICheckNodeList_hv(nodes, level, false);
            // This reads the list, so it must stay after the check of nodes and inside the level
            // test; below level 2 nodes may still be null here.
            if (nodes->nodes.num() == 0) APIArgError_hv(-5225, "the passed >-node list is empty");
        }
        CheckOptionsEmpty_hv(opts, level, -5669);
        APIText_hv cols(column_names, -5182, "in argument 'column_names', ");
        APIText_hv tabs(tables, -5182, "in argument 'tables', ");
        APIText_hv cond(condition, -5182, "in argument 'condition', ");
        // The null tests cover the lower levels, where the handles have not been checked. The
        // degree is passed on without a range check.
        if (cases && dbmgr && nodes) dbmgr->addCasesTo(*cases, nodes->nodes, cols, tabs, cond, degree);
    });
}

JOVIRA_API void InsertFindingsIntoDB_bn(dbmgr_cs* dbmgr, const nodelist_bn* nodes, const char* column_names,
                                        const char* tables, const char* options) {
    APIFrameVoid_hv("InsertFindingsIntoDB_bn", APILOCK_OBJECT, APINodeListMutex_hv(nodes), true, [&] {
        const int level = APICheckLevel_hv();
        APIText_hv opts(options, -5182, OptionsArgPrefix_hv);
        if (level >= 2) {
            CheckManager(dbmgr, level);
            // The list is checked as a handle only; unlike in AddDBCasesToCaseset_cs, an empty one
            // is not refused.
            APICheckNodeList_hv(nodes, level, false);
        }
        CheckOptionsEmpty_hv(opts, level, -5242);
        APIText_hv cols(column_names, -5182, "in argument 'column_names', ");
        APIText_hv tabs(tables, -5182, "in argument 'tables', ");
        if (dbmgr && nodes) dbmgr->insertFindings(nodes->nodes, cols, tabs);
    });
}

JOVIRA_API void AddNodesFromDB_bn(dbmgr_cs* dbmgr, net_bn* net, const char* column_names, const char* tables,
                                  const char* condition, const char* options) {
    APIFrameVoid_hv("AddNodesFromDB_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, [&] {
        const int level = APICheckLevel_hv();
        APIText_hv opts(options, -5182, OptionsArgPrefix_hv);
        if (level >= 2) {
            CheckManager(dbmgr, level);
            APICheckNet_hv(net, level);
        }
        APIText_hv cols(column_names, -5182, "in argument 'column_names', ");
        APIText_hv tabs(tables, -5182, "in argument 'tables', ");
        APIText_hv cond(condition, -5182, "in argument 'condition', ");
        // The options are searched for the word instead of being required to be empty, so other
        // text in them is ignored at every level. Null options leave the flag false.
        const bool favorDiscrete = opts.get() && FindSubstr_hv("favor_discrete", opts.get());
        if (dbmgr && net) dbmgr->addNodesToNet(*net, cols, tabs, cond, favorDiscrete, nullptr);
    });
}
