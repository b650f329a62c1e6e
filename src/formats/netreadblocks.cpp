// Reading the nodeset and visual statements of text net files.
#include "formats/netreadblocks.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "foundation/strin.h"
#include "foundation/utils.h"
#include "formats/netread.h"
#include "model/bnet.h"
#include "model/nodesets.h"
#include "textio/Parser.h"
#include "textio/listread.h"
#include "visual/vnet.h"

namespace {

constexpr int TOKEN_MAX = 1023;
constexpr int PARENTS_FIELD = 11;          // the `parents` field of the node field tables
// The most visual nets one net file may give.
constexpr int MAX_VISUAL_NETS = 1000;

const char* PuncName(char c, char* buf) {
    if (!c) return "end of file";
    buf[0] = c;
    buf[1] = 0;
    return buf;
}

using Context = ParserContext_hv;

bool ReadWord(Parser_CString_hv& ps, char* buf) {
    ps.readToken(buf, TOKEN_MAX);
    return buf[0] != 0;
}

// The nodesets of the net being read, by name, so that a file of many
// nodesets is read in time linear in their count.  The reader only appends
// to the net's list: the index takes in what was appended since it last
// looked, and starts afresh for another net or a list that shrank.  A hit
// is checked against the nodeset, and a miss against the list's last
// entries the index did not see, so an edit it did not foresee costs a
// rebuild, never a wrong answer.
class NodesetNameIndex {
public:
    nodeset_bn* find(const Bnet_bn& net, const char* name) {
        if (&net != net_ || net.nodesets.num() < indexed_) {
            map_.clear();
            indexed_ = 0;
            net_ = &net;
        }
        for (; indexed_ < net.nodesets.num(); ++indexed_)
            if (nodeset_bn* ns = net.nodesets[indexed_])
                if (ns->name) map_.emplace(ns->name, ns);
        const auto it = map_.find(name);
        if (it == map_.end()) return nullptr;
        nodeset_bn* ns = it->second;
        for (int i = net.nodesets.num() - 1; i >= 0; --i)   // usually the last one or near it
            if (net.nodesets[i] == ns)
                return ns->name && std::strcmp(ns->name, name) == 0 ? ns : net.findNodesetNamed(name);
        return net.findNodesetNamed(name);
    }
    // This thread's index.
    static NodesetNameIndex& mine() {
        thread_local NodesetNameIndex index;
        return index;
    }
private:
    std::unordered_map<std::string, nodeset_bn*> map_;
    int indexed_ = 0;
    const Bnet_bn* net_ = nullptr;
};

// The head of a NodeSet statement: makes the nodeset, in the place the
// statement gives it among the net's nodesets, and passes over its body,
// whose members are read once every node of the block is known.  The
// nodeset made, with where its body begins; null when the head is refused.
nodeset_bn* ReadNodesetHead(Parser_CString_hv& ps, Bnet_bn& net, int64_t& body) {
    char name[TOKEN_MAX + 1];
    ReadWord(ps, name);
    const char c = ps.readPunc();
    Context context(ps, "NodeSet", name);
    if (c != '{') {
        ps.makeError(-4115, "missing '{' to start %s", "NodeSet");
        if (c) ps.returnChar(c);
        ps.skipStatement();
        return nullptr;
    }
    char why[160] = {0};
    if (NodesetNameIndex::mine().find(net, name)) {
        ps.makeError(-4116, "more than one %s with the name '%s'", "NodeSet", name);
        ps.skipStructure('{', '}', true);
        return nullptr;
    }
    if (!IsLegalNodesetName(name, why, (int)sizeof why)) {
        ps.makeError(-4143, "'%s' is not a legal name for a %s", name, "NodeSet");
        ps.skipStructure('{', '}', true);
        return nullptr;
    }
    // Reading is no change of the net: its change stamps stay as read.
    const auto building = net.building;
    net.building = true;
    nodeset_bn* ns = nullptr;
    try {
        ns = net.newNodeset(name, nullptr, nullptr, false);
    } catch (...) {
        net.building = building;
        throw;
    }
    net.building = building;
    body = ps.getCurPosn();
    ps.skipStructure('{', '}', true);
    return ns;
}

// The body of a NodeSet statement, from just after its '{': its members.
void ReadNodesetBody(Parser_CString_hv& ps, Bnet_bn& net, nodeset_bn* ns) {
    char token[TOKEN_MAX + 1], b[4];
    Context context(ps, "NodeSet", ns->name);
    for (;;) {
        if (ps.isAtEnd()) {
            ps.makeError(-5823, "no terminating '}' for %s", "NodeSet");
            return;
        }
        const int64_t before = ps.getCurPosn();
        ps.readToken(token, TOKEN_MAX);
        char p = ps.readPunc();
        if (!token[0]) {
            if (p == '}') return;
            if (p == '{') ps.skipStructure('{', '}', true);
            if (ps.getCurPosn() == before) ps.removeChar();
            continue;
        }
        // Words other than "Nodes" are passed over.
        if (std::strcmp(token, "Nodes") != 0) {
            if (p == '}') return;
            if (p == '{' || p == '(') ps.skipStructure(p, p == '{' ? '}' : ')', true);
            continue;
        }
        if (p != '=') {
            ps.makeError(-4117, "missing '='");
            if (p) ps.returnChar(p);
            continue;
        }
        ps.field = "Nodes";
        // The member list: every name must be a node of the net; a name
        // given twice makes one member.
        BndList_bn members;
        std::unordered_set<const Bnode_bn*> seen;
        bool whole = true;
        p = ps.readPunc();
        if (p != '(') {
            ps.makeError(-3293, "illegal punctuation '%s'", PuncName(p, b));
            if (p) ps.returnChar(p);
            whole = false;
        } else {
            for (;;) {
                if (ps.isAtEnd()) {
                    ps.makeError(-3298, "missing close parenthesis, starting");
                    whole = false;
                    break;
                }
                const int64_t at = ps.getCurPosn();
                ReadWord(ps, token);
                if (token[0]) {
                    // A node of the net's own list, found through its name
                    // index (a define node of the name is no member); a name
                    // the index misses is looked for in the list itself.
                    Bnode_bn* found = net.findNodeNamed(token);
                    if (found && (found->net != &net || found->deleted || net.definenodes.indexOf(found) >= 0))
                        found = nullptr;
                    if (!found)
                        for (Bnode_bn* n : net.nodes)
                            if (std::strcmp(n->getName(), token) == 0) {
                                found = n;
                                break;
                            }
                    if (!found) {
                        ps.makeError(-3295, "undefined >-node '%s'", token);
                        whole = false;
                    } else if (seen.insert(found).second) {
                        members.add(found);
                    }
                }
                p = ps.readPunc();
                if (p == ')') break;
                if (p == ';' || p == '}') {
                    ps.returnChar(p);
                    ps.makeError(-3298, "missing close parenthesis, starting");
                    whole = false;
                    break;
                }
                if (p && p != ',') ps.makeWarning(-3296, "illegal punctuation '%s'", PuncName(p, b));
                if (ps.getCurPosn() == at) ps.removeChar();
            }
        }
        ps.field = nullptr;
        ps.clearError();
        if (whole) ns->setNodes(members, true);
        p = ps.readPunc();
        if (p != ';') {
            ps.makeError(-4118, "missing ';'");
            if (p) ps.returnChar(p);
        }
        ps.clearError();
        if (ps.getCurPosn() == before) ps.removeChar();
    }
}

void ReadNetVisual(Parser_CString_hv& ps, Bnet_bn& net, BNParseControl& ctl) {
    char name[TOKEN_MAX + 1], b[4];
    ReadWord(ps, name);   // "visual"
    char p = ps.readPunc();
    if (p) {
        if (ctl.pass == 1) ps.makeError(-2921, "unexpected punctuation '%s'", PuncName(p, b));
        ps.returnChar(p);
        ps.skipStatement();
        return;
    }
    if (ctl.skip_visual) {
        ps.skipStatement();
        return;
    }
    if (net.vnets.num() >= MAX_VISUAL_NETS) {
        // Each visual net holds far more than its block's text; a file
        // cannot make the reader hold more than this many.
        Context context(ps, "visual", nullptr);
        ps.makeError(-5824, "more than %d %s blocks; the others are skipped", MAX_VISUAL_NETS, "visual");
        ps.skipStatement();
        return;
    }
    ParseVnet_hv(ps, &net, true);
}

}  // namespace

void ReadEndVnets(Parser_CString_hv& ps, Bnet_bn& net, BNParseControl& ctl) {
    char word[TOKEN_MAX + 1];
    for (;;) {
        if (rex_hv == -4 || (rex_hv == -5 && !SpareReserveExists_hv())) return;
        ps.skipSpaces();
        if (ps.isAtEnd()) return;
        const int64_t at = ps.getCurPosn();
        ps.readToken(word, TOKEN_MAX);
        if (std::strcmp(word, "Vnet") != 0) {
            // What else follows the net is left unread, as it always was.
            ps.gotoPosn(at);
            return;
        }
        if (ctl.skip_visual) {
            ps.skipStatement();
        } else if (net.vnets.num() >= MAX_VISUAL_NETS) {
            Context context(ps, "visual", nullptr);
            ps.makeError(-5824, "more than %d %s blocks; the others are skipped", MAX_VISUAL_NETS, "visual");
            ps.skipStatement();
        } else {
            try {
                ParseVnet_hv(ps, &net, false);
            } catch (rept_hv* r) {
                if (r && (r->isInCategory(USER_HALTED_COND) || r->isInCategory(OUT_OF_MEMORY_COND))) throw;
            }
        }
        ps.clearError();
        // The block's ';' (its absence was reported by the block's reader).
        const char semi = ps.readPunc();
        if (semi != ';' && semi) ps.returnChar(semi);
        if (ps.getCurPosn() == at) ps.removeChar();
    }
}

void ReadNetBlockStatement(Parser_CString_hv& ps, Bnet_bn& net, BNParseControl& ctl, int64_t start,
                           std::vector<PendingNodeset>& later) {
    char word[TOKEN_MAX + 1];
    ps.gotoPosn(start);
    ps.skipSpaces();
    const int64_t from = ps.getCurPosn();
    ps.readToken(word, TOKEN_MAX);
    if (std::strcmp(word, "visual") == 0) {
        ps.gotoPosn(from);
        try {
            ReadNetVisual(ps, net, ctl);
        } catch (rept_hv* r) {
            if (r && (r->isInCategory(USER_HALTED_COND) || r->isInCategory(OUT_OF_MEMORY_COND))) throw;
        }
        ps.clearError();
    } else {
        int64_t body = -1;
        if (nodeset_bn* ns = ReadNodesetHead(ps, net, body)) later.push_back(PendingNodeset{body, ns});
    }
}

void ReadNodesetMembers(Parser_CString_hv& ps, Bnet_bn& net, const std::vector<PendingNodeset>& later) {
    if (later.empty()) return;
    const int64_t at = ps.getCurPosn();
    for (const PendingNodeset& p : later) {
        // A nodeset taken off the net meanwhile (none is, while reading) is
        // passed over.
        if (std::find(net.nodesets.begin(), net.nodesets.end(), p.ns) == net.nodesets.end()) continue;
        ps.gotoPosn(p.body);
        try {
            ReadNodesetBody(ps, net, p.ns);
        } catch (rept_hv* r) {
            if (r && (r->isInCategory(USER_HALTED_COND) || r->isInCategory(OUT_OF_MEMORY_COND))) throw;
        }
        ps.clearError();
    }
    ps.gotoPosn(at);
}

void ReadNodeVisualStatement(Parser_CString_hv& ps, Bnet_bn& net, Bnode_bn& node, BNParseControl& ctl,
                             int64_t start, int parentsCheck) {
    char name[TOKEN_MAX + 1];
    ps.gotoPosn(start);
    ps.skipSpaces();
    ReadWord(ps, name);   // "visual"
    ps.readPunc();
    if (parentsCheck != 0) {
        // A parents statement still waiting for its parents' blocks is
        // read in a later pass, and this statement with it.
        const bool waiting = node.fields && node.fields[PARENTS_FIELD] == DEFERRED_FIELD;
        // A placeholder needs no parents statement: its drawing is read in
        // the next pass, when its parents are known to be none.
        const bool optional = node.kind == DISCONNECTED_NODE && node.fields && node.fields[PARENTS_FIELD] == UNSET_FIELD;
        if (parentsCheck == 1 && optional) {
            if (!ctl.last_pass) ctl.node_deferred = true;
        } else if (parentsCheck == 1 && ctl.pass == 1 && !waiting)
            ps.makeError(-2932, "`%s` statement should appear after PREDS statement", "visual");
        ps.skipStatement();
        return;
    }
    try {
        ParseVnode_hv(ps, net, node, ctl.pass == 1);
    } catch (rept_hv* r) {
        if (r && (r->isInCategory(USER_HALTED_COND) || r->isInCategory(OUT_OF_MEMORY_COND))) throw;
    }
    ps.clearError();
}
