// D-connection, Markov blankets and related nodes.
#include "model/dconnect.h"

#include <cstring>

#include "core/ApiCheck.h"
#include "core/errors.h"
#include "foundation/stredit.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/graphindex.h"
#include "model/graphwalk.h"
#include "model/netqueries.h"
#include "textio/Print.h"

namespace {

// A state finding takes precedence: a node that has one does not count as soft, whatever else it
// carries.
bool HasSoftFinding(const Bnode_bn& nd) {
    return !HasStateFinding(nd) && (HasRealFinding(nd) || HasLikeliFindingNode(nd));
}

// Passes the ball to `nb` with direction mark `dir`.
inline void PassBall(BndList_bn& stack, Bnode_bn* nb, int dir, int64_t label) {
    // A different label means the marks are left from another search, so they are overwritten
    // rather than added to.
    if (nb->klabel != label) {
        nb->klabel = label;
        nb->ballmarks = dir | BALL_ON_STACK;
        stack.add(nb);
        return;
    }
    // Each direction is accepted once per node, which bounds the pushes and ends the search on
    // looped nets.
    if (nb->ballmarks & dir) return;
    nb->ballmarks |= dir;
    // A node still on the stack will see the added mark when it is popped; one already popped must
    // go back on to use its new exits.
    if (!(nb->ballmarks & BALL_ON_STACK)) {
        nb->ballmarks |= BALL_ON_STACK;
        stack.add(nb);
    }
}

// Which ways the ball leaves a node holding `marks` (see BayesBall).
inline void BallExits(int marks, bool state, bool soft, bool& up, bool& down) {
    up = down = false;
    if (marks & BALL_SOURCE) {
        up = down = true;
        return;
    }
    // A ball from a child goes on to parents and children alike, unless a state finding stops it.
    if (marks & BALL_FROM_CHILD) {
        if (!state) up = down = true;
    }
    // A state finding turns the ball back to the parents: in A -> C <- B with C observed, a ball
    // from A reaches B. A soft finding does the same but still lets the ball through to the
    // children.
    if (marks & BALL_FROM_PARENT) {
        if (state) up = true;
        else if (soft) up = down = true;
        else down = true;
    }
}

// The search of BayesBall over the net's link index: the same visits in
// the same order, with the marks kept in the index rather than on the node
// records, so that only each visited node's finding is read from its
// record.  False (nothing done) when a source is not in the index.
bool IndexedBayesBall(GraphIndex_bn& gi, BndList_bn& out, const BndList_bn& sources, bool fromparent,
                      bool listobserved, bool sourcesListed) {
    // All sources are checked before a round is begun or a node is listed, so the caller can still
    // fall back to the record walk.
    for (Bnode_bn* src : sources)
        if (src && gi.idOf(src) < 0) return false;
    // A node's mark: the round above, its ball marks in the low byte.
    const uint32_t round = gi.newRound() << 8;
    uint32_t* mark = gi.mark.data();
    int* stack = gi.work.data();   // a node is on it at most once
    int top = 0;
    const GraphIndex_bn::NodeRec* rec = gi.rec.data();
    const int32_t* adj = gi.adj.data();
    const uint32_t dir = fromparent ? BALL_FROM_PARENT : BALL_FROM_CHILD;
    for (Bnode_bn* src : sources) {
        if (!src) {
            ASSERT_hv(sourcesListed);
            continue;
        }
        const int id = gi.idOf(src);
        const uint32_t extra = sourcesListed ? BALL_SOURCE : 0;
        // Marks from other rounds differ above the low byte and so read as unvisited, with no
        // clearing needed. In round 5 a mark of 0x506 means entered from a parent and on the
        // stack.
        if ((mark[id] & ~0xFFu) == round) {   // a repeated source
            mark[id] |= dir | extra;
            continue;
        }
        mark[id] = round | dir | BALL_ON_STACK | extra;
        stack[top++] = id;
        // Marking the source as listed here keeps the pop loop from adding it a second time.
        if (sourcesListed) {
            mark[id] |= BALL_LISTED;
            out.add(src);
        }
    }
    // The index counterpart of PassBall; the two must accept and push alike for both searches to
    // give the same list.
    auto pass = [&](int nb, uint32_t d) {
        const uint32_t m = mark[nb];
        if ((m & ~0xFFu) != round) {
            mark[nb] = round | d | BALL_ON_STACK;
            stack[top++] = nb;
            __builtin_prefetch(&rec[nb].node->finding);
            return;
        }
        if (m & d) return;
        // The other bits are kept, above all the listed bit: 0x50A entered from a child becomes
        // 0x50F and is pushed, but is not listed again.
        mark[nb] = m | d | ((m & BALL_ON_STACK) ? 0u : (uint32_t)BALL_ON_STACK);
        if (!(m & BALL_ON_STACK)) stack[top++] = nb;
    };
    while (top > 0) {
        const int x = stack[--top];
        const GraphIndex_bn::NodeRec& r = rec[x];
        mark[x] &= ~(uint32_t)BALL_ON_STACK;
        const bool state = HasStateFinding(*r.node);
        const bool soft = !state && HasSoftFinding(*r.node);
        // An observed node left out of the list still passes the ball on below.
        if (!(mark[x] & BALL_LISTED) && (!state || listobserved)) {
            mark[x] |= BALL_LISTED;
            out.add(r.node);
        }
        bool up, down;
        BallExits((int)(mark[x] & 0xFF), state, soft, up, down);
        // A node's links lie together, its parents first and then its children, up to where the
        // next record's links start. The last node therefore needs a closing record after it.
        const int32_t* p = adj + r.adj;
        const int32_t* mid = p + r.npreds;
        const int32_t* end = adj + rec[x + 1].adj;
        // The mark is named from the receiver's side: a parent gets the ball from its child.
        // Negative entries are skipped, like null links in the record walk.
        if (up)
            for (const int32_t* q = p; q < mid; ++q)
                if (*q >= 0) pass(*q, BALL_FROM_CHILD);
        if (down)
            for (const int32_t* q = mid; q < end; ++q)
                if (*q >= 0) pass(*q, BALL_FROM_PARENT);
    }
    return true;
}

// Appends to `out` without clearing it. It tries the link index first and otherwise walks the node
// records, keeping the marks in `klabel` and `ballmarks`. Null sources are accepted only with
// `sourcesListed`.
void BayesBall(BndList_bn& out, const BndList_bn& sources, bool fromparent, bool listobserved, BndList_bn* lent,
               bool sourcesListed) {
    if (sources.num() <= 0) return;
    BndList_bn own;
    BndList_bn& stack = lent ? *lent : own;
    // The stack is cleared and then grows and shrinks during the search, which would destroy the
    // sources or the output if it shared their list.
    ASSERT_hv(&stack != &out && &stack != &sources);
    stack.clear();
    if (GraphIndex_bn* gi = UsableGraphIndexFor(sources.arr, sources.num()))
        if (IndexedBayesBall(*gi, out, sources, fromparent, listobserved, sourcesListed)) return;
    // A new label makes the marks of earlier searches stale, which PassBall relies on.
    const int64_t label = NewKlabel(sources);
    const int dir = fromparent ? BALL_FROM_PARENT : BALL_FROM_CHILD;
    for (Bnode_bn* src : sources) {
        if (!src) {
            ASSERT_hv(sourcesListed);
            continue;
        }
        const int extra = sourcesListed ? BALL_SOURCE : 0;
        // The first occurrence is already stacked and, if wanted, listed, so a repeat just merges
        // its marks.
        if (src->klabel == label) {   // a repeated source
            src->ballmarks |= dir | extra;
            continue;
        }
        src->klabel = label;
        src->ballmarks = dir | BALL_ON_STACK | extra;
        stack.add(src);
        if (sourcesListed) {
            src->ballmarks |= BALL_LISTED;
            out.add(src);
        }
    }
    int64_t visits = 0;
    while (stack.num() > 0) {
        Bnode_bn* x = stack[--stack.N];
        ++visits;
        // Cleared at the pop, so that a ball arriving later from the other direction can stack the
        // node again.
        x->ballmarks &= ~BALL_ON_STACK;
        const bool state = HasStateFinding(*x);
        const bool soft = !state && HasSoftFinding(*x);
        if (!(x->ballmarks & BALL_LISTED) && (!state || listobserved)) {
            x->ballmarks |= BALL_LISTED;
            out.add(x);
        }
        bool up, down;
        BallExits(x->ballmarks, state, soft, up, down);
        if (up)
            for (Bnode_bn* p : x->preds)
                if (p) PassBall(stack, p, BALL_FROM_CHILD, label);
        if (down)
            for (Bnode_bn* c : x->succs)
                if (c) PassBall(stack, c, BALL_FROM_PARENT, label);
    }
    // The visit count is reported once, through the first non-null source; searches done over the
    // index return earlier and are not reported.
    for (const Bnode_bn* src : sources)
        if (src) {
            NoteRecordWalk_bn(src, visits);
            break;
        }
}

}  // namespace

// Sources get no special treatment: one with a state finding, entered from a child, passes the
// ball nowhere and is listed only with `listobserved`.
void GetD_ConnectedNodes(BndList_bn& out, const BndList_bn& sources, bool fromparent, bool listobserved,
                         BndList_bn* stack) {
    BayesBall(out, sources, fromparent, listobserved, stack, false);
}

// The source mark opens both exits before the direction marks are looked at, so `fromparent` does
// not change where a source sends the ball.
void GetD_ConnectedNodes2(BndList_bn& out, const BndList_bn& sources, bool fromparent, bool listobserved,
                          BndList_bn* stack) {
    BayesBall(out, sources, fromparent, listobserved, stack, true);
}

void GetMarkovBlanket(BndList_bn& out, Bnode_bn* node, bool withfindings, int64_t label) {
    // Without `withfindings` a node with a state finding has an empty blanket, and it is left
    // unstamped.
    if (!withfindings && HasStateFinding(*node)) return;
    // Stamped first, so that the node is not taken as a parent of its own child.
    node->klabel = label;
    if (node->kind == CONSTANT_NODE) return;
    auto take = [&](Bnode_bn* nd) {
        if (!nd || nd->kind == CONSTANT_NODE || nd->klabel == label) return;
        if (!withfindings && HasStateFinding(*nd)) return;
        nd->klabel = label;
        out.add(nd);
    };
    // The parents of a decision or utility node are not taken on its own account.
    if (node->kind != DECISION_NODE && node->kind != UTILITY_NODE)
        for (Bnode_bn* p : node->preds) take(p);
    // A utility child is not taken itself but its other parents are: in A -> U <- B with U a
    // utility node, the blanket of A holds B. Constant and decision children are passed over
    // together with their parents.
    for (Bnode_bn* c : node->succs) {
        if (!c || c->kind == CONSTANT_NODE || c->kind == DECISION_NODE) continue;
        if (c->kind != UTILITY_NODE) take(c);
        for (Bnode_bn* p : c->preds) take(p);
    }
}

void GetMarkovBlanketMult(BndList_bn& out, const BndList_bn& nodes, bool withfindings) {
    const int64_t label = NewKlabel(nodes);
    // All the nodes are stamped before the first blanket is gathered; otherwise an earlier node's
    // blanket could list a later one. The shared label also keeps a node from being added by two
    // blankets.
    for (Bnode_bn* nd : nodes)
        if (nd) nd->klabel = label;
    for (Bnode_bn* nd : nodes)
        if (nd) GetMarkovBlanket(out, nd, withfindings, label);
}

void FillMarkovBlanketFields(const BndList_bn& nodes, bool withfindings) {
    for (Bnode_bn* nd : nodes) {
        if (!nd) continue;
        BndList_bn& mb = nd->mblanket;
        if (mb.isUndef()) mb.N = 0;
        mb.clear();
        // A new label for each node keeps the blankets independent; with a shared one, a node in
        // one blanket would be missing from the next.
        GetMarkovBlanket(mb, nd, withfindings, NewKlabel(nd));
        if (mb.num() == 0) {
            mb.freeArr();
        } else if (mb.capacity() > 2 * mb.num() + 2) {
            // Too roomy an array is replaced by one of the needed size: with 3 nodes a capacity of
            // 8 is kept, while 9 is cut down.
            BndList_bn exact;
            exact.realloc_(mb.num());
            exact.add(mb.arr, mb.num());
            mb.freeArr();
            mb.arr = exact.arr;
            mb.N = exact.N;
            mb.cap = exact.cap;
            // The array now belongs to `mb`, so `exact` must let go of it before it goes out of
            // scope.
            exact.arr = nullptr;
            exact.N = exact.cap = 0;
        }
    }
}

void GetRelatedNodes(BndList_bn& out, const BndList_bn& nodes, RelnEN relation, bool append, bool,
                     bool withfindings) {
    // The copy lets `out` and `nodes` be the same list, which the clear would otherwise empty, and
    // gives the walks below a list they can extend.
    BndList_bn work(nodes);
    if (!append) out.clear();
    switch (relation) {
    case RELN_PARENTS: AddPreds(out, work); break;
    case RELN_CHILDREN: AddSuccs(out, work); break;
    case RELN_ANCESTORS:
    case RELN_DESCENDENTS:
    case RELN_CONNECTED: {
        NodeWalk_bn walk = relation == RELN_ANCESTORS     ? AddAncestorsBFS
                           : relation == RELN_DESCENDENTS ? AddDescendentsBFS
                                                          : CollectConnected;
        // The walk extends `work` in place, so the given nodes themselves are part of the result
        // unless the caller removes them.
        walk(work, NewKlabel(work), 3);
        if (append) out.add(work.arr, work.num());
        else out = work;
        break;
    }
    case RELN_D_CONNECTED: GetD_ConnectedNodes2(out, work, false, withfindings, nullptr); break;
    case RELN_MARKOV_BLANKET: GetMarkovBlanketMult(out, work, withfindings); break;
    default: ASSERT_hv(0);
    }
}

namespace {

enum RelnOpt {
    OPT_APPEND = 1, OPT_UNION = 2, OPT_INTERSECTION = 4, OPT_SUBTRACT = 8, OPT_REMOVE_DUPS = 16,
    OPT_EXCLUDE_SELF = 32, OPT_INCLUDE_EVIDENCE = 64
};

struct Word {
    const char* text;
    int value;
};

// Matched as whole words before any plural "s" is dropped, since "remove_duplicates" and
// "include_evidence_nodes" end in one.
const Word OptionWords[] = {
    {"append", OPT_APPEND},
    {"union", OPT_UNION},
    {"intersection", OPT_INTERSECTION},
    {"subtract", OPT_SUBTRACT},
    {"remove_duplicates", OPT_REMOVE_DUPS},
    {"exclude_self", OPT_EXCLUDE_SELF},
    {"include_evidence_nodes", OPT_INCLUDE_EVIDENCE},
};

// Singular forms; ParseRelation reduces plurals to these. The values start at 1, which leaves 0
// free to mean no match.
const Word RelationWords[] = {
    {"parent", RELN_PARENTS},
    {"child", RELN_CHILDREN},
    {"ancestor", RELN_ANCESTORS},
    {"descendent", RELN_DESCENDENTS},
    {"connected", RELN_CONNECTED},
    {"d_connected", RELN_D_CONNECTED},
    {"markov_blanket", RELN_MARKOV_BLANKET},
};

bool IsTokenChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsSeparator(unsigned char c) {
    return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Reads the relation text into a relation and options; throws on a fault.
void ParseRelation(const char* text, RelnEN& relation, int& options) {
    if (!text) text = "";   // only unchecked calls (checking level 1) pass null
    int rel = 0;
    options = 0;
    for (int i = 0; text[i];) {
        const unsigned char c = (unsigned char)text[i];
        if (IsSeparator(c)) {
            ++i;
            continue;
        }
        if (!IsTokenChar(c)) {
            strin_hv msg;
            msg.add8("unexpected character '");
            msg << FmtCharName(c);
            msg.add8("' at position ");
            char num[16];
            Snprintf8_hv(num, sizeof num, "%d", i);
            msg.add8(num);
            msg.add8(" in relation string");
            ThrowRept(newerr_hv(-2754, msg));
        }
        const int start = i;
        char token[NAME_MAX_bn + 1];
        int len = 0;
        while (IsTokenChar((unsigned char)text[i])) {
            // Tested before storing, so a token of exactly NAME_MAX_bn characters fits with its
            // closing zero and one more throws.
            if (len == NAME_MAX_bn)
                ThrowRept(newerr_hv(-2753, "relation token too long, starting with '%.30s'", text + start));
            token[len++] = text[i++];
        }
        token[len] = 0;
        bool found = false;
        for (const Word& w : OptionWords)
            if (std::strcmp(token, w.text) == 0) {
                options |= w.value;
                found = true;
                break;
            }
        if (found) continue;
        // "parents" becomes "parent" here, while "children" needs the line below. A lone "s"
        // becomes empty and is reported as an invalid relation.
        if (len > 0 && token[len - 1] == 's') token[--len] = 0;
        if (std::strcmp(token, "children") == 0) std::strcpy(token, "child");
        int value = 0;
        for (const Word& w : RelationWords)
            if (std::strcmp(token, w.text) == 0) value = w.value;
        if (!value)
            ThrowRept(newerr_hv(-2755, "invalid relation '%s' starting at character position %d", token, start));
        // Naming the same relation twice is refused too, as in "parent, parents".
        if (rel) ThrowRept(newerr_hv(-2756, "more than one relation specified"));
        rel = value;
    }
    if (!rel) ThrowRept(newerr_hv(-2757, "no relation specified"));
    // "append" and "union" may stand together; either one with "intersection" or "subtract" is
    // refused, as are those two together.
    const bool joins = options & (OPT_APPEND | OPT_UNION);
    if (((options & OPT_SUBTRACT) && (joins || (options & OPT_INTERSECTION))) ||
        ((options & OPT_INTERSECTION) && joins))
        ThrowRept(newerr_hv(-2825,
                            "cannot choose more than one option from: 'append', 'union', 'intersection' and 'subtract'"));
    relation = (RelnEN)rel;
}

}  // namespace

bool RelationKeepsList_ibn(const char* text) {
    RelnEN relation;
    int options;
    ParseRelation(text, relation, options);
    return options & (OPT_APPEND | OPT_UNION | OPT_INTERSECTION | OPT_SUBTRACT);
}

void GetRelatedNodes_ibn(BndList_bn& out, const char* text, const BndList_bn& nodes) {
    RelnEN relation;
    int options;
    // Parsed before `out` is touched, so a bad text leaves the list as it was.
    ParseRelation(text, relation, options);
    BndList_bn ownCopy;
    if (&nodes == &out) ownCopy = nodes;   // the output is about to change
    const BndList_bn& given = &nodes == &out ? ownCopy : nodes;
    const bool append = options & (OPT_APPEND | OPT_UNION);
    // Intersection and subtraction need the old entries of `out` after the query, so the query
    // writes to a separate list.
    const bool scratch = options & (OPT_INTERSECTION | OPT_SUBTRACT);
    BndList_bn tmp;
    BndList_bn& result = scratch ? tmp : out;
    GetRelatedNodes(result, given, relation, append, false, options & OPT_INCLUDE_EVIDENCE);
    // Applies to the query's result before it is combined: with "subtract", given nodes already in
    // `out` are not taken away on their own account. With "append" or "union" the result is `out`
    // itself, so they are removed from its earlier entries too.
    if (options & OPT_EXCLUDE_SELF) result.remove(given);
    if (options & OPT_INTERSECTION) {
        BndList_bn before(out);
        IntersectNodes(out, tmp, before);
    } else if (options & OPT_SUBTRACT) {
        BndList_bn before(out);
        SubtractNodeLists(out, before, tmp);
    }
    // A union is an append followed by this, which also drops duplicates that were in `out` before
    // the call.
    if (options & (OPT_REMOVE_DUPS | OPT_UNION)) out.removeDups();
}

bool IsNodeRelated_ibn(Bnode_bn* node, const char* text, Bnode_bn* other) {
    BndList_bn given, result;
    // The query starts from `other`: with "parent" the answer is whether `node` is a parent of
    // `other`.
    given.add(other);
    GetRelatedNodes_ibn(result, text, given);
    return result.indexOf(node) >= 0;
}

void GetDirectlyRelatedNodes(BndList_bn& list, Bnode_bn* node, int n) {
    // Entries already in the list also serve as starting points, so an empty list is expected for
    // the links to be counted from `node` alone.
    list.add(node);
    if (n == 0) return;
    const char* text = n > 0 ? "children, union" : "parent, union";
    const int steps = n > 0 ? n : -n;
    BndList_bn nearer;
    for (int k = 0; k < steps; ++k) {
        // Before the last step the list holds all that is reachable in fewer links, and this is
        // subtracted at the end. For A -> B -> C and n = 2, {A, B} is taken from {A, B, C},
        // leaving C; with a further link A -> C, C is already in `nearer` and the result is empty.
        if (k == steps - 1) nearer = list;
        BndList_bn given(list);
        GetRelatedNodes_ibn(list, text, given);
    }
    BndList_bn all(list);
    SubtractNodeLists(list, all, nearer);
}
