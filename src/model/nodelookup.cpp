// Node lookup by name, title and loose text; parents by name; mapping nodes
// and node lists between nets; the console question for a node.
#include "model/nodelookup.h"

#include <cstring>
#include <string>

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

Bnode_bn* Bnet_bn::findNodeNamed(const char* nm) const {
    if (!nm) return nullptr;
    // The index is built on first use (the lookup is logically read-only).
    if (!nameTable) const_cast<Bnet_bn*>(this)->buildNodeNameHashTable();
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
        char answer[257] = {0};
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
