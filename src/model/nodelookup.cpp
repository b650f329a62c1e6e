// Node lookup by name, title and loose text; parents by name; mapping nodes
// and node lists between nets; the console question for a node.
#include "model/nodelookup.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/typed.h"
#include "core/questions.h"
#include "foundation/HashTable.h"
#include "foundation/numparse.h"
#include "foundation/strarray.h"
#include "foundation/strsearch.h"
#include "model/bnet.h"

// ---- The net's name index --------------------------------------------------------------------

void Bnet_bn::buildNodeNameHashTable() {
    if (nameTable) return;
    const long long want = 3LL * (nodes.num() + definenodes.num());
    HashTable_hv* table = new HashTable_hv;
    try {
        table->init_("NODE_NAMES", (int)(want < 31 ? 31 : want > 0x3FFFFFFF ? 0x3FFFFFFF : want), true, 0.3, 3.0,
                     HashString_hv);
        // The nodes first, then the define nodes; a name already present
        // keeps its first node.
        for (Bnode_bn* node : nodes) table->enter(node->getName(), node, RETURN_DUP_HASH);
        for (Bnode_bn* node : definenodes) table->enter(node->getName(), node, RETURN_DUP_HASH);
    } catch (...) {
        delete table;
        throw;
    }
    nameTable = table;
}

// A compact copy of a large net's name table for exact lookups.  The name
// table keeps pointers to the names and to the nodes in arrays of their
// own, so a lookup there reads a key slot, the name text, a value slot and
// the node record: four cache misses on a large net.  Here a slot holds the
// hash, the length and (for names of up to 19 bytes) the text itself with
// the node, in 32 bytes, so a lookup reads one cache line.
//
// The name table is edited in many places; the copy knows it is current by
// the table's own edit counters, which it switches on: every enter, remove,
// resize and move counts, and a table made afresh has them off.
class NameIndex_bn {
public:
    static constexpr int MinNodes = 4096;   // smaller nets' tables stay in the caches
    static constexpr int InlineBytes = 19;

    // The node of the name when the copy is current; false otherwise.
    bool find(const HashTable_hv* table, const char* name, Bnode_bn*& node) const {
        if (!current(table)) return false;
        size_t len = 0;
        const uint32_t h = Hash(name, len);
        for (size_t i = h & mask_;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (!s.node) {
                node = nullptr;
                return true;
            }
            if (s.hash != h || s.len != len) continue;
            const bool same = len <= InlineBytes ? std::memcmp(s.text, name, len) == 0
                                                 : std::memcmp(s.node->getName(), name, len) == 0;
            if (same) {
                node = s.node;
                return true;
            }
        }
    }
    // Called on each lookup that the copy could not answer: true when the
    // copy should be made now.  Making it reads every node record, so it
    // waits until as many lookups as a quarter of the names have gone to
    // the table in its present state, and is not tried again in a state
    // where it failed.
    bool wanted(const HashTable_hv* table) {
        const Stamp now = StampOf(table);
        if (!(now == pendingStamp_)) {
            pendingStamp_ = now;
            pendingLookups_ = 0;
            failed_ = false;
        }
        return !failed_ && ++pendingLookups_ >= table->count / 4;
    }
    // Copies the table; false (no copy) when it holds anything but distinct
    // names of nodes, or memory runs out.
    bool build(HashTable_hv* table) {
        const bool ok = copy(table);
        if (!ok) {
            stamp_ = Stamp{};
            slots_.clear();
            failed_ = true;
        }
        pendingStamp_ = StampOf(table);
        return ok;
    }

private:
    bool copy(HashTable_hv* table) {
        stamp_ = Stamp{};
        if (!table->keys || !table->values || table->hasNullKey()) return false;
        table->stats.on = true;
        // At most four fifths full: a name is found within a slot or two of
        // its home, and the whole copy stays small.
        size_t cap = 16;
        while (cap < (size_t)table->count + (size_t)table->count / 4) cap *= 2;
        try {
            slots_.assign(cap, Slot{});
        } catch (const std::bad_alloc&) {
            return false;
        }
        mask_ = cap - 1;
        for (int k = 0; k < table->slots; ++k) {
            const char* key = static_cast<const char*>(table->keys[k]);
            if (!key) continue;
            Bnode_bn* node = static_cast<Bnode_bn*>(table->values[k]);
            if (!node || !IsOfType(node, BNODE_TYPE) || std::strcmp(node->getName(), key) != 0) return false;
            size_t len = 0;
            const uint32_t h = Hash(key, len);
            if (len > 0xFF) return false;
            size_t i = h & mask_;
            for (; slots_[i].node; i = (i + 1) & mask_)
                if (slots_[i].hash == h && slots_[i].len == len && std::strcmp(slots_[i].node->getName(), key) == 0)
                    return false;   // a name entered twice
            Slot& s = slots_[i];
            s.hash = h;
            s.len = (uint8_t)len;
            if (len <= InlineBytes) std::memcpy(s.text, key, len);
            s.node = node;
        }
        stamp_ = StampOf(table);
        return true;
    }

    struct Slot {
        uint32_t hash = 0;
        uint8_t len = 0;
        char text[InlineBytes] = {};
        Bnode_bn* node = nullptr;
    };
    static_assert(sizeof(Slot) == 32, "a slot is half a cache line");
    struct Stamp {
        const HashTable_hv* table = nullptr;
        void* const* keys = nullptr;
        int slots = -1, count = -1;
        int64_t enters = -1, removes = -1, resizes = -1, moves = -1, reenters = -1;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp StampOf(const HashTable_hv* t) {
        return Stamp{t, t->keys, t->slots, t->count, t->stats.enters, t->stats.removes, t->stats.resizes,
                     t->stats.moves, t->stats.reenters};
    }
    bool current(const HashTable_hv* table) const {
        return table && table->stats.on && stamp_.table && StampOf(table) == stamp_;
    }
    // FNV-1a over the bytes of the text; `len` receives its length.
    static uint32_t Hash(const char* text, size_t& len) {
        uint32_t h = 2166136261u;
        const char* p = text;
        for (; *p; ++p) h = (h ^ (uint8_t)*p) * 16777619u;
        len = (size_t)(p - text);
        return h;
    }
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    Stamp stamp_, pendingStamp_;
    int64_t pendingLookups_ = 0;
    bool failed_ = false;
};

void DeleteNameIndex_bn(Bnet_bn& net) {
    delete net.nameIndex;
    net.nameIndex = nullptr;
}

Bnode_bn* Bnet_bn::findNodeNamed(const char* nm) const {
    if (!nm) return nullptr;
    // The index is built on first use (the lookup is logically read-only).
    if (!nameTable) const_cast<Bnet_bn*>(this)->buildNodeNameHashTable();
    if (nodes.num() >= NameIndex_bn::MinNodes) {
        if (!nameIndex) const_cast<Bnet_bn*>(this)->nameIndex = new (std::nothrow) NameIndex_bn;
        Bnode_bn* node = nullptr;
        if (nameIndex && (nameIndex->find(nameTable, nm, node) ||
                          (nameIndex->wanted(nameTable) && nameIndex->build(nameTable) &&
                           nameIndex->find(nameTable, nm, node)))) {
            if (node) return node;
            for (Bnode_bn* aux : auxnodes)
                if (aux && std::strcmp(aux->getName(), nm) == 0) return aux;
            return nullptr;
        }
    }
    if (void* found = nameTable->retrieve(nm)) {
        Bnode_bn* node = static_cast<Bnode_bn*>(found);
        ASSERT_hv(IsOfType(node, BNODE_TYPE));
        return node;
    }
    for (Bnode_bn* node : auxnodes)
        if (node && std::strcmp(node->getName(), nm) == 0) return node;
    return nullptr;
}

Bnode_bn* Bnet_bn::findNodeLabeled(const char* text) {
    if (!text) return nullptr;
    if (Bnode_bn* node = findNodeNamed(text)) return node;
    for (const BndList_bn* list : {&nodes, &definenodes, &auxnodes})
        if (Bnode_bn* node = FindNodeByTitle(text, *list)) return node;
    return nullptr;
}

// ---- Lists -----------------------------------------------------------------------------------

int FindNodeIndexByName(const char* name, const BndList_bn& list) {
    if (!name) return -1;
    for (int i = 0; i < list.num(); ++i)
        if (list[i] && std::strcmp(list[i]->getName(), name) == 0) return i;
    return -1;
}

Bnode_bn* FindNodeByName(const char* name, const BndList_bn& list) {
    const int i = FindNodeIndexByName(name, list);
    return i < 0 ? nullptr : list[i];
}

Bnode_bn* FindNodeByTitle(const char* title, const BndList_bn& list) {
    if (!title) return nullptr;
    for (Bnode_bn* node : list)
        if (node && node->docn.title && EqlStr_hv(node->docn.title, title)) return node;
    return nullptr;
}

// ---- Loose lookup ----------------------------------------------------------------------------

namespace {

bool Utf16(const char* t) { return t && (unsigned char)t[0] == 0xFF && (unsigned char)t[1] == 0xFE; }

// A title read as 16-bit units after its marker.
const char16_t* Units(const char* t) { return reinterpret_cast<const char16_t*>(t + 2); }

bool TitlePrefix(const char* text, const char* title) {
    if (!title) return false;
    if (Utf16(title)) {
        return Utf16(text) ? HasPrefixInsensSkipNonprinting_hv(Units(text), Units(title))
                           : HasPrefixInsensSkipNonprinting_hv(text, Units(title));
    }
    return Utf16(text) ? HasPrefixInsensSkipNonprinting_hv(Units(text), title)
                       : HasPrefixInsensSkipNonprinting_hv(text, title);
}

bool TitleInsens(const char* text, const char* title) {
    if (!title) return false;
    if (Utf16(title)) return Utf16(text) ? EqlStrInsens_hv(Units(text), Units(title))
                                         : EqlStrInsens_hv(Units(title), text);
    return Utf16(text) ? EqlStrInsens_hv(Units(text), title) : EqlStrInsens_hv(title, text);
}

using Tier = bool (*)(const char* text, const Bnode_bn& node);

const Tier LooseTiers[] = {
    [](const char* t, const Bnode_bn& n) { return n.docn.title && EqlStr_hv(n.docn.title, t); },
    [](const char* t, const Bnode_bn& n) { return EqlStrInsens_hv(n.getName(), t); },
    [](const char* t, const Bnode_bn& n) { return TitleInsens(t, n.docn.title); },
    [](const char* t, const Bnode_bn& n) { return HasPrefixInsens_hv(t, n.getName()); },
    [](const char* t, const Bnode_bn& n) { return TitlePrefix(t, n.docn.title); },
};

}  // namespace

Bnode_bn* FindNodeDenoted(const char* text, Bnet_bn* net, Bnode_bn** other) {
    if (other) *other = nullptr;
    if (!text || !net) return nullptr;
    if (Bnode_bn* node = net->findNodeNamed(text)) return node;
    for (Tier tier : LooseTiers) {
        Bnode_bn* first = nullptr;
        for (Bnode_bn* node : net->nodes) {
            if (!tier(text, *node)) continue;
            if (!first) {
                first = node;
                if (!other) break;
            } else {
                *other = node;
                break;
            }
        }
        if (first) return first;
    }
    return nullptr;
}

Bnode_bn* FindNodeDenoted(const char* text, Bnet_bn* net) {
    return FindNodeDenoted(text, net, nullptr);
}

int FindPredDenoted(const char* text, const Bnode_bn& node) {
    if (!text) return -1;
    const int n = node.preds.num();
    for (int i = 0; i < n; ++i)
        if (node.preds[i] && std::strcmp(node.preds[i]->getName(), text) == 0) return i;
    char** names = node.rel.linknames;
    if (names && (const void*)names != UNDEF_PTR) {
        for (int i = 0; i < n; ++i)
            if (names[i] && (const void*)names[i] != UNDEF_PTR && std::strcmp(names[i], text) == 0) return i;
    }
    // A number counts only when it names a parent that exists.
    const char* p = text;
    if (*p == '+' || *p == '-') ++p;
    if (!*p) return -1;
    long long v = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9') return -1;
        v = v * 10 + (*p - '0');
        if (v > 0x7FFFFFFF) return -1;
    }
    if (text[0] == '-') v = -v;
    return v >= 0 && v < n ? (int)v : -1;
}

// ---- Mapping between nets --------------------------------------------------------------------

Bnode_bn* MapNode(const Bnode_bn* node, Bnet_bn* net) {
    if (!node || !net) return nullptr;
    return net->findNodeNamed(node->getName());
}

Bnode_bn* MapNodeSameStates(const Bnode_bn* node, Bnet_bn* net) {
    if (!node || !net) return nullptr;
    const char* srcNet = node->net ? node->net->name : "";
    Bnode_bn* mapped = net->findNodeNamed(node->getName());
    if (!mapped) {
        newerr_hv(-3422, "there is no node named '%s' in net '%s'", node->getName(), net->name);
        return nullptr;
    }
    if (mapped->getNumStates() != node->getNumStates()) {
        newerr_hv(-3423, "node '%s' in net '%s' has %d states, but in net '%s' it has %d states", node->getName(),
                  srcNet, node->getNumStates(), net->name, mapped->getNumStates());
        return nullptr;
    }
    return mapped;
}

void MapNodesToNewNet(BndList_bn& list, Bnet_bn* net) {
    for (Bnode_bn*& node : list)
        if (node) node = MapNode(node, net);
}

void MapNodeList(const BndList_bn& list, Bnet_bn* net, BndList_bn& out) {
    BndList_bn result;
    for (Bnode_bn* node : list) result.add(MapNode(node, net));
    out.freeArr();
    std::swap(out.arr, result.arr);
    std::swap(out.N, result.N);
    std::swap(out.cap, result.cap);
}

BndList_bn MapNodeList(const BndList_bn& list, Bnet_bn* net) {
    BndList_bn out;
    MapNodeList(list, net, out);
    return out;
}

int MapNodeListSameStates(const BndList_bn& list, Bnet_bn* net, BndList_bn& out) {
    while (out.num() < list.num()) out.add(nullptr);
    if (out.num() > list.num()) out.N = list.num();
    for (int i = 0; i < list.num(); ++i) {
        const Bnode_bn* node = list[i];
        ASSERT_hv(node);
        Bnode_bn* mapped = net ? net->findNodeNamed(node->getName()) : nullptr;
        out[i] = mapped;
        if (!mapped) {
            newerr_hv(-3424, "there is no node named '%s' in net '%s'", node->getName(), net ? net->name : "");
            return -3;
        }
        if (mapped->getNumStates() != node->getNumStates()) {
            newerr_hv(-3425, "node '%s' in net '%s' has %d states, but in net '%s' it has %d states",
                      node->getName(), node->net ? node->net->name : "", node->getNumStates(), net->name,
                      mapped->getNumStates());
            return -3;
        }
    }
    return 0;
}

// ---- The console question --------------------------------------------------------------------

namespace {

// A node for the ambiguity message: its name, and " - " and its title
// (runs of characters outside blank to tilde shown as one blank, at most 31
// characters; a UTF-16 title shown as the name).
std::string Described(const Bnode_bn& node) {
    std::string s = node.getName();
    const char* title = node.docn.title;
    if (!title || !*title) return s;
    s += " - ";
    if (Utf16(title)) return s + node.getName();
    std::string t;
    bool gap = false;
    for (const char* p = title; *p && t.size() < 31; ++p) {
        const unsigned char c = (unsigned char)*p;
        if (c < ' ' || c > '~') {
            if (!gap) t += ' ';
            gap = true;
        } else {
            t += (char)c;
            gap = false;
        }
    }
    return s + t;
}

}  // namespace

Bnode_bn* AskNodeName(Bnet_bn* net) {
    // Without console input every answer is empty, which would repeat the
    // question without end.
    if (!net || !QuestionsAllowed_hv()) return nullptr;
    for (;;) {
        // Room for 256 typed bytes and three zero bytes: a typed text that
        // begins with FF FE is searched as a 16-bit text, and must still end
        // with a whole zero unit inside the buffer.
        char answer[256 + 3] = {0};
        bool cancelled = false;
        AskString_fc_hv(answer, 256, 0, &cancelled, 0, "%s",
                        "Enter >-node name or title:   \n(beginning is sufficient, capitalization unnecessary)");
        if (cancelled) return nullptr;
        Bnode_bn* other = nullptr;
        Bnode_bn* node = FindNodeDenoted(answer, net, &other);
        if (node && !other) return node;
        int r;
        if (!node) {
            r = ErrPrintf_hv(-3606, ERROR_ERR, 3, ASK_HALT,
                             "There is no >-node having name or title starting with \"%s\" (even ignoring "
                             "capitalization)",
                             answer);
        } else {
            const std::string a = Described(*node), b = Described(*other);
            r = ErrPrintf_hv(-3607, ERROR_ERR, 3, ASK_HALT,
                             "Please revise entry, since it currently matches more than one >-node \n(e.g. '%s' and "
                             "'%s')",
                             a.c_str(), b.c_str());
        }
        if (r == -4) return nullptr;
    }
}
