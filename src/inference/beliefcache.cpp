// The belief cache (see beliefcache.h) and its exported command function.
#include "inference/beliefcache.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/console.h"
#include "core/errors.h"
#include "core/settings.h"
#include "core/typed.h"
#include "foundation/mathfns.h"
#include "foundation/numparse.h"
#include "foundation/stredit.h"
#include "inference/junctree.h"
#include "model/bnet.h"
#include "model/modelkinds.h"
#include "textio/Print.h"

namespace {

// Used to filter the output list only: a node of another kind, or one without states, has no
// belief vector to put in a payload.
bool HasBeliefs(const Bnode_bn* nd) {
    return (nd->kind == NATURE_NODE || nd->kind == DISCONNECTED_NODE) && nd->getNumStates() > 0;
}

}  // namespace

// Lays out the key as packed bit fields, one per observable node, and fixes the order of the
// output nodes. Both layouts hold for the cache's whole life, so a different node list needs a new
// cache.
BeliefCache_bn::BeliefCache_bn(const BndList_bn& obs, const BndList_bn& out) {
    int at = 0, last = 0, lastWidth = 0;
    for (Bnode_bn* nd : obs) {
        if (!nd) continue;
        // The field must hold 0 to the number of states, as makeKey stores the state plus one and
        // keeps 0 for no finding.
        const int b = BitsToStore(std::max(0, nd->getNumStates()));
        // A field never crosses a word and never uses bit 31.
        if ((at % 32) + b > 31) at = (at / 32 + 1) * 32;
        // The node and its offset go in at the same index, which makeKey relies on; a null entry
        // of obs is skipped in both.
        observable.add(nd);
        observableSet.insert(nd);
        bits.push_back(b);
        offsets.push_back(at);
        last = at;
        lastWidth = b;
        at += b;
    }
    // The end of the last field, rounded up to whole words. Suppose the next free bit is 30 and
    // the node needs 2 bits: 30 + 2 is above 31, so the field moves to bit 32 and words is (32 + 2
    // + 31) / 32 = 2.
    words = observable.num() > 0 ? (last + lastWidth + 31) / 32 : 0;
    for (Bnode_bn* nd : out)
        if (nd && HasBeliefs(nd)) output.add(nd);
}

// Builds the key from the findings the nodes have at this moment. It sees states only, so a
// likelihood or an action would look like something else; CheckFindings must have turned those
// away first.
std::u32string BeliefCache_bn::makeKey() const {
    std::u32string key((size_t)words, U'\0');
    for (int i = 0; i < observable.num(); ++i) {
        const Bnode_bn* nd = observable[i];
        const int st = nd->finding.state;
        const unsigned field = st >= 0 && st < nd->getNumStates() ? (unsigned)st + 1 : 0u;
        // State 2 at offset 34 gives field 3, which is shifted by 34 % 32 = 2 and sets 12 in word
        // 1.
        key[(size_t)(offsets[(size_t)i] / 32)] |= (char32_t)(field << (offsets[(size_t)i] % 32));
    }
    return key;
}

// Takes over the payload and files it under the key of the current findings, so the findings must
// still be those the beliefs were computed from. When the cache is full or already has the key,
// the payload is simply freed and the caller isn't told.
void BeliefCache_bn::enter(std::unique_ptr<unsigned char[]> payload, int size) {
    // A negative payloadSize means no size is known yet. After that every payload has the same
    // size, since the output nodes are fixed.
    ASSERT_hv(payloadSize < 0 || size == payloadSize);
    payloadSize = size;
    if (totalSize + size > sizeLimit) return;   // full: nothing more is stored
    std::u32string key = makeKey();
    if (table.count(key)) return;
    if (nextId == INT64_MAX) return;   // one id per entry: never reached
    totalSize += size;
    payloads.push_back(std::move(payload));
    CacheEntry_bn e;
    e.id = nextId++;
    e.payload = (int)payloads.size() - 1;
    table.emplace(std::move(key), e);
}

// Returns a pointer into a block the cache still owns, or null when the key is unknown; the caller
// copies from it and must not free it. The recall count stops at its maximum instead of
// overflowing.
const unsigned char* BeliefCache_bn::retrieve(const std::u32string& key) {
    auto it = table.find(key);
    if (it == table.end()) return nullptr;
    if (it->second.recalls < MaxCacheRecalls_bn) ++it->second.recalls;
    return payloads[(size_t)it->second.payload].get();
}

void CacheStatsBN::print(std::string& text) const {
    char buf[200];
    Snprintf8_hv(buf, sizeof buf, "requests_for_cache = %lld   cache_present = %lld   has_matching_cache_entry = %lld\n",
                  (long long)cache_requests, (long long)cache_present, (long long)payload_present);
    text += buf;
    Snprintf8_hv(buf, sizeof buf, "infers_computed = %lld\n", (long long)infers_computed);
    text += buf;
    Snprintf8_hv(buf, sizeof buf, "sensv_infers = %lld    (sensv_poss_infers = %lld)\n", (long long)sensv_infers,
                  (long long)sensv_poss_infers);
    text += buf;
}

void BeliefCache_bn::makeReport(std::string& text) const {
    char buf[200], mem[40];
    stats.print(text);
    Snprintf8_hv(buf, sizeof buf, "num_entries = %d\n", (int)payloads.size());
    text += buf;
    // Groups the entries by recall count, highest first. Three entries recalled 3, 0 and 0 times
    // print as "3  0*2".
    std::map<int64_t, int, std::greater<int64_t>> byRecalls;
    for (const auto& kv : table) ++byRecalls[kv.second.recalls];
    text += "num_recalls*num_entries_with =";
    for (const auto& kv : byRecalls) {
        // With a single entry the shorter format leaves the last argument unused, which
        // printf-style formatting permits.
        Snprintf8_hv(buf, sizeof buf, kv.second > 1 ? "  %lld*%d" : "  %lld", (long long)kv.first, kv.second);
        text += buf;
    }
    text += "\n";
    Snprintf8_hv(buf, sizeof buf, "Memory for payloads = %s  (%d blocks)\n", PrintMemAmount((double)totalSize, mem),
                  (int)table.size());
    text += buf;
    Snprintf8_hv(buf, sizeof buf, "Memory for cache entries = %s  (%d blocks)\n",
                  PrintMemAmount((double)table.size() * (40 + 4 * words), mem), 2 * (int)table.size());
    text += buf;
    Snprintf8_hv(buf, sizeof buf, "Cache Table: %d entries in %d slots\n", (int)table.size(), (int)table.bucket_count());
    text += buf;
}

// ---- Making and deleting -------------------------------------------------------------------------

void CreateBnetCache(Bnet_bn& net, const BndList_bn* observable, const BndList_bn* output) {
    // Leaves before anything is touched, so a cache the net already has stays. A caller can't
    // assume there is a cache afterwards and has to look again.
    if (GetBoolProgramSetting_hv("Inhibit_inference_caching")) {
        Printf_hv("\nInference caching turned off due to Settings file.\n");
        return;
    }
    const BndList_bn& obs = observable ? *observable : net.nodes;
    const BndList_bn& out = output ? *output : net.nodes;
    DeleteBnetCache(&net);
    auto* cache = new BeliefCache_bn(obs, out);
    const char* fn = net.filename;
    std::string base;
    if (fn && *fn) {
        base = fn;
        const size_t slash = base.find_last_of("/\\");
        const size_t dot = base.find_last_of('.');
        // Cuts the extension only when the dot belongs to the file name: "a.b/net.x" becomes
        // "a.b/net", while "a.b/net" is left whole.
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.erase(dot);
    }
    cache->payloadPath = base + ".cache_payloads";
    cache->entriesPath = base + ".cache_entries";
    net.beliefCache = cache;
}

namespace {

BeliefCache_bn* CacheOf(Bnet_bn& net) { return static_cast<BeliefCache_bn*>(net.beliefCache); }

// The reasons shared by storing and recovering: 0 when the findings can be
// keyed.  A finding the key can't hold (a likelihood, a real without a
// state, or a finding outside the observable nodes) counts as -5.
int CheckFindings(Bnet_bn& net, const BeliefCache_bn& c, int* numFindings) {
    // Brought up to date first, because isDecnNet is asked right after it.
    net.updateWhetherDecnNet();
    if (net.isDecnNet()) return -4;
    int count = 0;
    for (const Bnode_bn* nd : net.nodes) {
        if (nd->kind == CONSTANT_NODE || !nd->finding.isSet()) continue;
        // An action is no finding: the same state entered as one gives other beliefs.
        if (nd->finding.hasLikeli() || nd->finding.isValuU() || nd->finding.state < 0 || nd->isaction) return -5;
        // The key has no field for this node, so two different findings at it would share one
        // entry and recall each other's beliefs.
        if (!c.observableSet.count(nd)) return -5;
        ++count;
    }
    if (numFindings) *numFindings = count;
    return 0;
}

}  // namespace

// Counts an event by the name of its counter. An unknown name, or a net without a cache, is
// ignored without an error.
void IncrCacheCount(Bnet_bn& net, const char* name) {
    BeliefCache_bn* c = CacheOf(net);
    if (!c || !name) return;
    CacheStatsBN& s = c->stats;
    if (!std::strcmp(name, "cache_requests")) ++s.cache_requests;
    else if (!std::strcmp(name, "cache_present")) ++s.cache_present;
    else if (!std::strcmp(name, "payload_present")) ++s.payload_present;
    else if (!std::strcmp(name, "infers_computed")) ++s.infers_computed;
    else if (!std::strcmp(name, "sensv_infers")) ++s.sensv_infers;
    else if (!std::strcmp(name, "sensv_poss_infers")) ++s.sensv_poss_infers;
}

// Copies the net's propagated beliefs into a new payload. Returns 1 when these findings are
// already stored and a negative reason when they can't be; 0 means stored, but also that the cache
// was full.
int StoreBeliefsInCache(Bnet_bn& net) {
    BeliefCache_bn* c = CacheOf(net);
    if (!c) return -1;
    if (net.junc_step != JS_PROPAGATED) return -2;
    net.updateAllBeliefsValid_();
    if (net.allBeliefsValid != 1) return -2;
    if (net.mpeMode) return -3;
    int numFindings = 0;
    if (int r = CheckFindings(net, *c, &numFindings)) return r;
    if (!c->storing) return -6;
    // Findings that are many or very improbable are not stored; the limits apply to storing only,
    // not to recovering.
    if (numFindings > 12) return -10;
    if (net.probFindings < 1e-6) return -11;
    const std::u32string key = c->makeKey();
    if (c->table.count(key)) return 1;
    int size = CachePayloadHeader_bn;
    // Four bytes per state: output nodes of 2 and 3 states add 20 bytes to the header.
    for (Bnode_bn* nd : c->output) size += 4 * nd->getNumStates();
    if (c->totalSize + size > c->sizeLimit) {
        // The size is recorded even though nothing is stored.
        c->payloadSize = size;
        return 0;
    }
    std::unique_ptr<unsigned char[]> p(new unsigned char[(size_t)size]);
    std::memset(p.get(), 0, 4);
    const double pf = net.probFindings;
    // The undefined value (no utilities) keeps its meaning in float form.
    const float eu = net.expUtility == UndefDbl_hv ? UndefFloat_hv : (float)net.expUtility;
    // The header holds four zero bytes, the probability of the findings at byte 4 and the expected
    // utility at byte 12. Byte 4 is no aligned place for a double, hence memcpy;
    // RecoverCachedBeliefs reads the same offsets.
    std::memcpy(p.get() + 4, &pf, 8);
    std::memcpy(p.get() + 12, &eu, 4);
    int at = CachePayloadHeader_bn;
    for (Bnode_bn* nd : c->output) {
        const int n = nd->getNumStates();
        if (nd->beliefs) std::memcpy(p.get() + at, nd->beliefs, 4 * (size_t)n);
        else std::memset(p.get() + at, 0, 4 * (size_t)n);
        at += 4 * n;
    }
    // enter builds the key again; it equals the one tested above because no finding has changed in
    // between.
    c->enter(std::move(p), size);
    return 0;
}

// The reverse of StoreBeliefsInCache: looks up the current findings and writes the payload into
// the net and its output nodes. Until an entry is found, nothing but the statistics and what
// CheckFindings refreshes is changed, so after a negative result the caller can still compute the
// beliefs itself.
int RecoverCachedBeliefs(Bnet_bn& net) {
    BeliefCache_bn* c = CacheOf(net);
    if (!c) return -1;
    // The three counters narrow down: every request, those whose findings could be looked up, and
    // those that found an entry.
    ++c->stats.cache_requests;
    if (net.mpeMode) return -3;
    if (int r = CheckFindings(net, *c, nullptr)) return r;
    if (!c->recalling) return -6;
    ++c->stats.cache_present;
    const unsigned char* p = c->retrieve(c->makeKey());
    if (!p) return -2;
    ++c->stats.payload_present;
    double pf;
    float eu;
    std::memcpy(&pf, p + 4, 8);
    std::memcpy(&eu, p + 12, 4);
    net.probFindings = pf;
    net.expUtility = eu == UndefFloat_hv ? UndefDbl_hv : (double)eu;
    int at = CachePayloadHeader_bn;
    // Must walk the output nodes in the order they were stored, with the same state counts, since
    // the payload carries no names or sizes.
    for (Bnode_bn* nd : c->output) {
        const int n = nd->getNumStates();
        if (!nd->beliefs) nd->beliefs = new float[(size_t)n];
        std::memcpy(nd->beliefs, p + at, 4 * (size_t)n);
        nd->beliefsValid = 1;   // valid, as read from the cache
        at += 4 * n;
    }
    // Only the output nodes were filled, so the net can't be marked as wholly valid here;
    // StoreBeliefsInCache has the flag worked out anew before it tests for 1.
    net.allBeliefsValid = -1;
    return 0;
}

// ---- Commands ------------------------------------------------------------------------------------

namespace {

// Says "on" only when both flags are set; a cache that only stores or only recalls reports "off".
const char* PrevState(const BeliefCache_bn* c) { return c && c->storing && c->recalling ? "on" : "off"; }

// Order counts as well as membership, because it decides where each node's field or beliefs lie.
bool SameList(const vec_hv<Bnode_bn*>& a, const BndList_bn& b) {
    if (a.num() != b.num()) return false;
    for (int i = 0; i < a.num(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// The listed nodes that are still nodes of the net (a list kept by the net
// may name nodes deleted since; they are compared by address, never read).
void LiveNodes(BndList_bn& out, const BndList_bn& list, Bnet_bn& net) {
    out.clear();
    for (Bnode_bn* nd : list)
        if (nd && net.nodes.indexOf(nd) >= 0) out.add(nd);
}

// An error of a command that needs something missing; the empty text.
const char* Missing(const char* command, const char* what) {
    newerr_hv(-5791, "cache command '%s' needs %s, but there is none", command, what);
    return "";
}

// The value is checked even when there is no cache; a good value then changes nothing and raises
// no error.
const char* SetFlag(BeliefCache_bn* c, bool BeliefCache_bn::*flag, const char* value, int number, const char* cmd) {
    const bool on = value && !std::strcmp(value, "on"), off = value && !std::strcmp(value, "off");
    if (!on && !off) {
        newerr_hv(number, "unknown value '%s' for '%s' command", value ? value : "", cmd);
        return "";
    }
    if (c) c->*flag = on;
    return "";
}

}  // namespace

// Runs one command. "on" and "off" return the state before the command, "report" returns a text
// the net owns, and the rest return the empty text, on failure too, where the error is left
// registered.
const char* ControlNetCaching_ibn(Bnet_bn& net, const char* command, const char* value, const BndList_bn* nodes) {
    BeliefCache_bn* c = CacheOf(net);
    const char* cmd = command ? command : "";
    if (!std::strcmp(cmd, "on")) {
        // Read before a cache is made, so turning caching on for a net without one returns "off".
        const char* prev = PrevState(c);
        if (!c) {
            BndList_bn obs, out;
            LiveNodes(obs, net.cacheObservable, net);
            LiveNodes(out, net.cacheOutput, net);
            // An empty list, whether never set or with all its nodes deleted since, is passed as
            // null and so stands for all nodes of the net.
            CreateBnetCache(net, obs.num() > 0 ? &obs : nullptr, out.num() > 0 ? &out : nullptr);
            c = CacheOf(net);
            if (!c) return "off";
        }
        c->storing = c->recalling = true;
        return prev;
    }
    if (!std::strcmp(cmd, "off")) {
        const char* prev = PrevState(c);
        if (c) c->storing = c->recalling = false;
        return prev;
    }
    if (!std::strcmp(cmd, "set_storing"))
        return SetFlag(c, &BeliefCache_bn::storing, value, -3749, "set_storing");
    if (!std::strcmp(cmd, "set_recalling"))
        return SetFlag(c, &BeliefCache_bn::recalling, value, -3750, "set_recalling");
    if (!std::strcmp(cmd, "set_obsvervable_nodes") || !std::strcmp(cmd, "set_output_nodes")) {
        // The sixth character tells the two commands apart, as both have an 'o' before it.
        const bool obs = cmd[4] == 'o' && cmd[5] == 'b';
        if (!nodes) return Missing(cmd, "a node list");
        // A cache laid out for other nodes can't be converted, so it goes with all its entries.
        // The new list is kept in the net and takes effect when "on" makes the next cache.
        if (c && !SameList(obs ? c->observable : c->output, *nodes)) DeleteBnetCache(&net);
        (obs ? net.cacheObservable : net.cacheOutput).copy(*nodes);
        return "";
    }
    if (!std::strcmp(cmd, "set_data_file_path") || !std::strcmp(cmd, "set_entries_file_path")) {
        if (!c) return Missing(cmd, "a cache");
        (cmd[4] == 'd' ? c->payloadPath : c->entriesPath) = value ? value : "";
        return "";
    }
    if (!std::strcmp(cmd, "delete")) {
        DeleteBnetCache(&net);
        return "";
    }
    if (!std::strcmp(cmd, "prune")) return "";
    if (!std::strcmp(cmd, "save") || !std::strcmp(cmd, "load")) {
        if (!c) return Missing(cmd, "a cache");
        if (cmd[0] == 's') c->writeFiles(net);
        else c->readFiles(net);
        return "";
    }
    if (!std::strcmp(cmd, "set_max_cache_size")) {
        double x = 0;
        rept_hv* r = str_to_double_hv(&x, value ? value : "");
        if (r || x != x) {
            const char* why = r && r->mesg ? r->mesg : "not a number";
            rept_hv* e = newerr_hv(-3751, "Error with argument 'val': %s", why ? why : "");
            (void)e;
            // Cleared only after the new error was made, because its message is still read through
            // why.
            if (r && !r->isGeneric()) r->clear();
            return "";
        }
        // Limits the number before the cast, which is undefined for values outside the int64_t
        // range. A limit of 0 stops further storing, but entries already held can still be
        // recalled.
        if (c) c->sizeLimit = x >= 9.2e18 ? INT64_MAX : x <= 0 ? 0 : (int64_t)x;
        return "";
    }
    if (!std::strcmp(cmd, "report")) {
        std::string text;
        if (c) c->makeReport(text);
        else text = "Net does not have a cache.";
        // The previous report is freed here, so a text returned earlier is valid only until the
        // next "report" on the same net.
        delete[] net.reportText;
        net.reportText = new char[text.size() + 1];
        std::memcpy(net.reportText, text.c_str(), text.size() + 1);
        return net.reportText;
    }
    newerr_hv(-3752, "unknown cache command '%s'", cmd);
    return "";
}

JOVIRA_API const char* ControlNetCaching_bn(net_bn* net, const char* command, const char* value,
                                            const nodelist_bn* nodes) {
    return APIFrame_hv<const char*>("ControlNetCaching_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, "error", [&] {
        const int level = APICheckLevel_hv();
        // The net and the node list are examined only from this checking level up; below it the
        // caller's arguments are used as they come.
        if (level >= 2) {
            APICheckNet_hv(net, level);
            if (nodes) {
                if (!IsLiveOfType_hv(nodes, BNODES_TYPE)) APIArgError_hv(-5180, "deleted or damaged >-Bnodes passed");
                if (level >= 2) ThrowIfError(APICheck_BndList(&nodes->nodes, level, false, false));
                APICheckNodesInNet(nodes->nodes, *net, ">-net passed");
            }
        }
        APIText_hv cmd(command, -5182, "in argument 'command', ");
        APIText_hv val(value, -5182, "in argument 'value', ");
        // A command the cache refuses (an unknown one, a bad value) gives
        // the failure value with its error, not the worker's empty text.
        rept_hv* before = GetLatestError(ERROR_ERR, nullptr, nullptr, 0, NUM_DISPLAY_ERR, -1);
        const char* text = ControlNetCaching_ibn(*net, cmd.get(), val.get(), nodes ? &nodes->nodes : nullptr);
        rept_hv* after = GetLatestError(ERROR_ERR, nullptr, nullptr, 0, NUM_DISPLAY_ERR, -1);
        // A refusal is noticed by the latest error being a different report from the one before
        // the call; an older error still pending doesn't make this command fail.
        if (after && after != before) ThrowRept(after);
        // Points to a literal or to the net's report text, never into cmd or val, which end with
        // this block.
        return text;
    });
}
