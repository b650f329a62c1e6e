// The net functions of the interface: making, copying, deleting and listing
// nets, their names, titles, comments and file names, and their node lists.
#include <cstring>

#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/mutex.h"
#include "core/typed.h"
#include "model/apitexts.h"
#include "model/bnet.h"
#include "model/nodesoptions.h"
#include "model/dagorder.h"

namespace {

// Implements the API calls on whole nets as lambdas run by APIFrame_hv or APIFrameVoid_hv, which
// receive the call's name, its lock kind and, where a value is returned, the value for failure.
// Calls on one existing net mostly use APILOCK_OBJECT with that net's mutex; creating, deleting
// and enumerating use APILOCK_SERIAL3 and no object mutex. Inside a lambda the usual order is to
// read the checking level, convert host texts with APIText_hv, check the handles, and then work on
// the Bnet_bn. AllBnets_bn, guarded by AllBnets_mutx, is the shared list that deletion shrinks and
// GetNthNet_bn walks.
const char NamePrefix[] = "in argument 'name', ";
const char NewNamePrefix[] = "in argument 'new_name', ";
const char OptionsPrefix[] = "in argument 'options', ";

// Below level 2 the net is used unchecked, so a caller running at a low level must itself pass a
// live net.
void CheckNet(const Bnet_bn* net, int level) {
    if (level >= 2) APICheckNet_hv(net, level);
}

// Null and empty from level 2, legality from level 3.
void CheckNameArg(const char* name, int level) {
    // The tests below run in order and rely on APIArgError_hv not returning: the emptiness test
    // reads through the pointer that the null test has just ruled out.
    if (level < 2) return;
    if (!name) APIArgError_hv(-5114, "NULL passed for name");
    if (!*name) APIArgError_hv(-5142, "empty string passed for name");
    if (level >= 3) APICheck_namestring(name, false);
}

const char* OrEmpty(const char* text) { return text ? text : ""; }

// The flags of CopyNet_bn's options; each word may stand anywhere, and the
// broader ones imply the narrower.
struct CopyFlags {
    // Implication runs one way along nodes, links, tables: "no_nodes" alone sets noNodes, noLinks
    // and noTables, while "no_links" alone sets just noLinks and noTables. Node sets are
    // independent of that chain, and "no_visual" also sets noWindow.
    bool noNodesets, noNodes, noLinks, noTables, noVisual, noWindow;
    explicit CopyFlags(const char* options) {
        // Plain substring search, so words need no particular separator and unknown words are
        // ignored. "no_node_sets" does not trigger "no_nodes", because the two differ after
        // "no_node". Null options leave each flag false.
        auto has = [options](const char* word) { return options && std::strstr(options, word) != nullptr; };
        noNodesets = has("no_node_sets");
        noNodes = has("no_nodes");
        // Must follow noNodes, and noTables must follow noLinks, since each reads the flag set
        // just before it.
        noLinks = has("no_links") || noNodes;
        noTables = has("no_tables") || noLinks;
        noVisual = has("no_visual");
        noWindow = has("no_window") || noVisual;
    }
};

}  // namespace

JOVIRA_API net_bn* NewNet_bn(const char* name, environ_hv* env) {
    return APIFrame_hv<net_bn*>("NewNet_bn", APILOCK_SERIAL3, nullptr, true, nullptr, [&]() -> net_bn* {
        const int level = APICheckLevel_hv();
        APIText_hv nm(name, -5183, NamePrefix);
        Enviro_hv* e = APICheckEnv_hv(env, level);
        CheckNameArg(nm, level);
        // A null name can get here only below level 2, where CheckNameArg does nothing; it then
        // becomes an empty name.
        Bnet_bn* net = new Bnet_bn(nm.get() ? nm.get() : "", e);
        net->exposeToApi();
        return net;
    });
}

JOVIRA_API net_bn* CopyNet_bn(const net_bn* net, const char* new_name, environ_hv* env, const char* options) {
    return APIFrame_hv<net_bn*>("CopyNet_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, nullptr, [&]() -> net_bn* {
        const int level = APICheckLevel_hv();
        APIText_hv nm(new_name, -5183, NewNamePrefix);
        APIText_hv opts(options, -5182, OptionsPrefix);
        CheckNet(net, level);
        // A null env is allowed here and passed on as null, unlike in NewNet_bn, where env goes to
        // the check whatever it is.
        Enviro_hv* e = env ? APICheckEnv_hv(env, level) : nullptr;
        // A null new_name is legal and skips the check, so the copy constructor receives null; an
        // empty one is still refused from level 2.
        if (nm.get()) CheckNameArg(nm, level);
        const CopyFlags f(opts);
        return new Bnet_bn(*net, nm.get(), e, true, f.noWindow, f.noVisual, f.noTables, f.noLinks, f.noNodes,
                           f.noNodesets);
    });
}

JOVIRA_API void DeleteNet_bn(net_bn* net) {
    APIFrameVoid_hv("DeleteNet_bn", APILOCK_SERIAL3, nullptr, false, [&] {
        if (!net) return;
        const int level = APICheckLevel_hv();
        if (level >= 2 && !IsLiveOfType_hv(net, BNET_TYPE)) APIArgError_hv(-5143, "deleted or damaged >-Bnet passed");
        // Prototype and permanent nets are left alone silently: the caller gets neither an error
        // nor a warning.
        if (net->prototype || (net->tag & PERMANENT_TAG_BIT_hv)) return;
        // The whole deletion happens under the net's lock, so a call already
        // running on the net finishes first, and a call waiting for the lock
        // gets it after the net is gone and refuses the net's handle.  The
        // lock outlives the net (object mutexes are retired, not destroyed).
        MutexLock_hv lock(net->mutex);
        // Checked again because another thread may have deleted the net while this one waited for
        // the lock; the first check only covered the moment before the wait.
        if (level >= 2 && !IsLiveOfType_hv(net, BNET_TYPE)) APIArgError_hv(-5143, "deleted or damaged >-Bnet passed");
        // A net whose listeners (or its nodes' listeners) are running stays
        // until they return: the call that announces the event still works on it.
        if (net->hearing > 0)
            APIArgError_hv(-5846, "can't delete >-net '%s' while listeners of it or its >-node-s are being called "
                                  "(from inside one of them, or by an operation working on them)",
                           net->name);
        // Comes before the removal from AllBnets_bn, so that a net whose listener refuses the
        // deletion is still in the list and stays fully usable.
        bool vetoed = net->unexposeToApi();
        if (!vetoed) {
            // Taken while the net's own lock is held, so code that needs both locks must take them
            // in this order to avoid a deadlock. The inner block releases the list before the net
            // is closed and freed.
            MutexLock_hv all(AllBnets_mutx);
            AllBnets_bn.removeOne(net);
        }
        if (vetoed) {
            newwarn_hv(-5717, ">-net '%s' was not deleted, because a listener refused its deletion", net->name);
            return;
        }
        CloseBnetAndFree(net);
    });
}

JOVIRA_API net_bn* GetNthNet_bn(int nth, environ_hv* env) {
    return APIFrame_hv<net_bn*>("GetNthNet_bn", APILOCK_SERIAL3, nullptr, false, nullptr, [&]() -> net_bn* {
        const int level = APICheckLevel_hv();
        APICheckEnv_hv(env, level);
        if (nth < 0) {
            if (level >= 2) APIArgError_hv(-5222, "argument 'nth' is negative (%d)", nth);
            return nullptr;
        }
        MutexLock_hv lock(AllBnets_mutx);
        int k = 0;
        for (Bnet_bn* net : AllBnets_bn) {
            // Empty slots and nets not exposed to the API do not use up an index. With the list
            // {unexposed, A, B}, nth 0 gives A, nth 1 gives B and nth 2 gives null, so indexes
            // shift when a net is deleted.
            if (!net || !net->exposed) continue;
            if (k++ == nth) return net;
        }
        return nullptr;
    });
}

JOVIRA_API const char* GetNetName_bn(const net_bn* net) {
    return APIFrame_hv<const char*>("GetNetName_bn", APILOCK_OBJECT, APINetMutex_hv(net), false, APIErrRetStr,
                                    [&]() -> const char* {
        CheckNet(net, APICheckLevel_hv());
        return net->name;
    });
}

JOVIRA_API void SetNetName_bn(net_bn* net, const char* name) {
    APIFrameVoid_hv("SetNetName_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, [&] {
        const int level = APICheckLevel_hv();
        APIText_hv nm(name, -5182, NamePrefix);
        CheckNet(net, level);
        CheckNameArg(nm, level);
        // The name rules are applied again by setName at each checking level, and the error it
        // returns is raised here, so a low level does not skip them.
        ThrowIfError(net->setName(nm.get(), REGULAR_CHECK));
    });
}

JOVIRA_API const char* GetNetTitle_bn(const net_bn* net) {
    return APIFrame_hv<const char*>("GetNetTitle_bn", APILOCK_OBJECT, APINetMutex_hv(net), false, APIErrRetStr,
                                    [&]() -> const char* {
        CheckNet(net, APICheckLevel_hv());
        // An unset title reads as an empty string, so null is not the sign of a missing one;
        // failures return APIErrRetStr instead.
        return OrEmpty(net->docn.title);
    });
}

JOVIRA_API void SetNetTitle_bn(net_bn* net, const char* title) {
    APIFrameVoid_hv("SetNetTitle_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, [&] {
        CheckNet(net, APICheckLevel_hv());
        ThrowIfError(net->setTitle(CopyHostFreeText(title)));
    });
}

JOVIRA_API const char* GetNetComment_bn(const net_bn* net) {
    return APIFrame_hv<const char*>("GetNetComment_bn", APILOCK_OBJECT, APINetMutex_hv(net), false, APIErrRetStr,
                                    [&]() -> const char* {
        CheckNet(net, APICheckLevel_hv());
        return OrEmpty(net->docn.comment);
    });
}

JOVIRA_API void SetNetComment_bn(net_bn* net, const char* comment) {
    APIFrameVoid_hv("SetNetComment_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, [&] {
        CheckNet(net, APICheckLevel_hv());
        ThrowIfError(net->setComment(CopyHostFreeText(comment)));
    });
}

JOVIRA_API const char* GetNetFileName_bn(const net_bn* net) {
    return APIFrame_hv<const char*>("GetNetFileName_bn", APILOCK_OBJECT, APINetMutex_hv(net), false, APIErrRetStr,
                                    [&]() -> const char* {
        CheckNet(net, APICheckLevel_hv());
        return OrEmpty(net->filename);
    });
}

JOVIRA_API const nodelist_bn* GetNetNodes2_bn(net_bn* net, const char* options) {
    return APIFrame_hv<const nodelist_bn*>("GetNetNodes2_bn", APILOCK_OBJECT, APINetMutex_hv(net), false, nullptr,
                                           [&]() -> const nodelist_bn* {
        const int level = APICheckLevel_hv();
        APIText_hv opts(options, -5182, OptionsPrefix);
        CheckNet(net, level);
        // An option it doesn't know is refused before the net's list is
        // touched, with the failure value.
        int kind = 0;
        bool whole = false;
        // Called for its verdict alone: kind and whole are filled in but not used here, and
        // getNodesAPI receives the option text itself.
        if (!NodesOptionsKind(opts, kind, whole))
            APIArgError_hv(-5255, "unrecognized 'options' passed: %.80s", opts.get());
        // State 0 makes this getter reorder the net's nodes before listing them, which is why it
        // takes a non-const net. Grouping comes first and the DAG ordering then works on the
        // grouped nodes.
        if (net->nodeOrderState == 0) {
            GroupSubconnected(*net);
            IntoDagOrder(*net);
        }
        return net->getNodesAPI(opts);
    });
}
