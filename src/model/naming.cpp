// Names for new nodes and for the links of stubs.
#include "model/naming.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <algorithm>
#include <unordered_map>

#include "core/errors.h"
#include "core/memory.h"
#include "foundation/HashTable.h"
#include "foundation/names.h"
#include "foundation/utils.h"
#include "model/bnet.h"
#include "model/netqueries.h"
#include "textio/Print.h"
#include "foundation/stredit.h"

namespace {

// Numbers names made without a net.
std::atomic<int> LastNameNum{0};

constexpr int kMaxName = NAME_MAX_bn;   // 30
constexpr int kNumRoom = 21;            // room LowestAvailNum may need beyond a text

char* HeapCopy(const std::string& s) {
    char* p = new char[s.size() + 1];
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

bool Taken(Bnet_bn* net, const char* name) {
    return net && net->findNodeNamed(name) != nullptr;
}

// The model as a legal name: unchanged when legal, else its first 30
// characters made legal with 'N' in front where a letter is needed.
std::string LegalModel(const char* model) {
    const int flags = NAME_MISSING | NAME_EMPTY | NAME_TOO_LONG | NAME_ILLEGAL_CHAR | NAME_NONALPHA_START |
                      NAME_STAR_END;
    if (CheckLegalName_hv(model, flags) == 0) return model;
    char buf[kMaxName + 2] = {0};
    Snprintf8_hv(buf, sizeof buf - 1, "%.30s", model);
    ToLegalName1_hv(buf, 'N');
    if (!buf[0]) Snprintf8_hv(buf, sizeof buf, "N");
    return buf;
}

std::string WithCounter(const std::string& model) {
    const int n = LastNameNum.fetch_add(1) + 1;
    std::string s = model + std::to_string(n);
    if ((int)s.size() > kMaxName) {
        const std::string digits = std::to_string(n);
        s = model.substr(0, (size_t)(kMaxName - (int)digits.size())) + digits;
    }
    return s;
}

// The model followed by the lowest free number from `start`.
std::string Numbered(const std::string& model, int start, Bnet_bn& net) {
    char buf[kMaxName + kNumRoom + 2] = {0};
    Snprintf8_hv(buf, kMaxName + 1, "%s", model.c_str());
    LowestAvailNum(buf, start, net);
    return buf;
}

// The next free one-letter name after `model` (skipping upper-case I, O
// and P); empty when every letter of the cycle is taken.
std::string NextFreeLetter(char model, Bnet_bn* net) {
    if (!((model >= 'a' && model <= 'z') || (model >= 'A' && model <= 'Z'))) return "";
    char c = model;
    for (int step = 0; step < 60; ++step) {
        int skips = 0;
        while ((c == 'I' || c == 'O' || c == 'P') && skips++ < 4) c = NextCharWrapped_hv(c);
        const char one[2] = {c, 0};
        if (!Taken(net, one)) return one;
        c = NextCharWrapped_hv(c);
        if (c == model) break;
    }
    return "";
}

}  // namespace

char* NewBnodeName(const char* model, Bnet_bn* net, int method) {
    ASSERT_hv(model);
    ASSERT_hv(net || method == 9);
    const std::string m = LegalModel(model);
    auto fallback = [&]() -> char* {
        return HeapCopy(net ? Numbered(m, 1, *net) : WithCounter(m));
    };
    if (method == NAME_FIRST_FREE || method == NAME_LETTERS) {
        if (method == NAME_FIRST_FREE && !Taken(net, m.c_str())) return HeapCopy(m);
        if (m.size() == 1) {
            std::string letter = NextFreeLetter(m[0], net);
            if (!letter.empty()) return HeapCopy(letter);
        }
        return fallback();
    }
    if (method == NAME_SAME_OR_NEXT && !Taken(net, m.c_str())) return HeapCopy(m);
    if (!net) return HeapCopy(WithCounter(m));
    if (method == NAME_NEXT_NUMBER || method == NAME_SAME_OR_NEXT) {
        size_t end = m.size();
        while (end > 0 && m[end - 1] >= '0' && m[end - 1] <= '9') --end;
        int start = 1;
        if (end < m.size()) {
            long long v = 0;
            for (size_t k = end; k < m.size() && v <= INT_MAX; ++k) v = v * 10 + (m[k] - '0');
            start = v >= INT_MAX ? INT_MAX : (int)v + 1;
        }
        // A model of digits only ("7") keeps a letter: the legal form put 'N' first.
        return HeapCopy(Numbered(m.substr(0, end), start, *net));
    }
    return HeapCopy(Numbered(m, 1, *net));
}

// For each text searched by LowestAvailNum, a number h such that the names
// made from the text with every number from 1 to h - 1 are taken.  A name
// freed through Bnet_bn::forgetNodeName lowers the numbers it could have
// been made with.  The hints hold for the name table they were made with,
// as long as that table loses no entry by another way: its own count of
// removals, which forgetNodeName follows, tells.  Otherwise they are
// dropped and built again.
class NameHints_bn {
public:
    std::unordered_map<std::string, int> next;
    const HashTable_hv* table = nullptr;
    int64_t removes = -1;

    // Whether the hints hold for the net's table as it is now.
    bool current(const Bnet_bn& net) const {
        return net.nameTable && net.nameTable == table && net.nameTable->stats.on &&
               net.nameTable->stats.removes == removes;
    }
    // Starts afresh on the net's table (which counts its removals from now).
    void restart(Bnet_bn& net) {
        next.clear();
        table = net.nameTable;
        net.nameTable->stats.on = true;
        removes = net.nameTable->stats.removes;
    }
    // `name` has just been taken out of the table: every text and number
    // that make it are free again.
    void freed(const char* name) {
        const size_t len = std::strlen(name);
        if (len >= (size_t)kMaxName) {
            // It may be the cut form of any longer text: start afresh.
            next.clear();
            return;
        }
        size_t j = len;
        while (j > 0 && name[j - 1] >= '0' && name[j - 1] <= '9') --j;
        for (size_t at = j; at < len; ++at) {
            if (name[at] == '0') continue;   // numbers are written without leading zeros
            if (len - at > 10) continue;     // past the int range
            long long n = 0;
            for (size_t k = at; k < len; ++k) n = n * 10 + (name[k] - '0');
            if (n > INT_MAX) continue;
            auto it = next.find(std::string(name, at));
            if (it != next.end() && it->second > (int)n) it->second = (int)n;
        }
    }
};

void DeleteNameHints_bn(Bnet_bn& net) {
    delete net.nameHints;
    net.nameHints = nullptr;
}

void Bnet_bn::forgetNodeName(const Bnode_bn& node, const char* nm) {
    if (!nameTable || !nm || nameTable->retrieve(nm) != &node) return;
    const bool followed = nameHints && nameHints->current(*this);
    nameTable->remove(nm);
    if (!followed) return;
    nameHints->removes = nameTable->stats.removes;
    nameHints->freed(nm);
}

int LowestAvailNum(char* name, int start, Bnet_bn& net) {
    int* counter = nullptr;
    if (start <= 1) {
        if (std::strcmp(name, "Node") == 0) counter = &net.nameCounterNode;
        else if (std::strcmp(name, "X_") == 0) counter = &net.nameCounterX;
        start = counter ? *counter : 1;
        if (start < 1) start = 1;
        if (start == INT_MAX) return INT_MAX;
    } else if (start == INT_MAX) {
        return INT_MAX;
    }
    const size_t baseLen = std::strlen(name);
    const std::string base(name, baseLen);
    // The hints serve while the net has its name table and no auxiliary
    // nodes (which are looked up by name outside the table and go away
    // without passing forgetNodeName).
    net.findNodeNamed(name);   // makes the table when there is none yet
    NameHints_bn* hints = nullptr;
    if (net.nameTable && net.auxnodes.num() == 0) {
        if (!net.nameHints) net.nameHints = new NameHints_bn;
        hints = net.nameHints;
        if (!hints->current(net)) hints->restart(net);
    }
    int* hint = nullptr;
    if (hints) {
        int& h = hints->next.try_emplace(base, 1).first->second;
        if (start <= h) {
            hint = &h;
            start = h;
        }
    }
    int n = start;
    for (;;) {
        char digits[16];
        const int d = Snprintf8_hv(digits, sizeof digits, "%d", n);
        size_t at = baseLen;
        if (baseLen + (size_t)d > (size_t)kMaxName) at = (size_t)(kMaxName - d);
        std::memcpy(name, base.data(), at);
        std::memcpy(name + at, digits, (size_t)d + 1);
        if (!net.findNodeNamed(name) || n == INT_MAX) break;
        ++n;
    }
    if (hint) *hint = n;   // every number from 1 to n - 1 is taken
    if (counter) *counter = n;
    return n;
}

char* NewStubLinkName(const Bnode_bn& node, int i) {
    ASSERT_hv(i >= 0 && i < node.preds.num());
    const Bnode_bn* parent = node.preds[i];
    std::string text = parent ? parent->getName() : "";
    if (node.delays && parent) {
        int times = 0;
        for (const Bnode_bn* p : node.preds)
            if (p == parent) ++times;
        const Bnet_bn* net = node.getNetOrOrigin();
        const int dims = net ? net->numdimensions : 0;
        if (times > 1)
            for (int d = 0; d < dims && d < 20; ++d) text += GetCharForDigit_hv(LinkOrdinalDelay(node, i, d));
    }
    // The number goes in before the cut, overwriting the end of a long
    // name, so the result is both at most 30 characters and unique.
    if (text.size() > (size_t)kMaxName) text.resize((size_t)kMaxName);
    char** names = node.rel.linknames;
    if (names && (const void*)names != UNDEF_PTR) {
        const int n = node.preds.num();
        auto clashes = [&](const std::string& s) {
            for (int k = 0; k < n; ++k)
                if (names[k] && (const void*)names[k] != UNDEF_PTR && s == names[k]) return true;
            return false;
        };
        if (clashes(text)) {
            const std::string stem = text;
            for (int k = 1; k < INT_MAX; ++k) {
                const std::string digits = std::to_string(k);
                const size_t keep = std::min(stem.size(), (size_t)kMaxName - digits.size());
                text = stem.substr(0, keep) + digits;
                if (!clashes(text)) break;
            }
        }
    }
    return HeapCopy(text);
}
