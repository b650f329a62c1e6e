// Client wording: rewording of ">-" marked glossary words for each kind of
// client.  Each kind has one constant table of (word, translation) pairs,
// searched in order; an empty translation counts as no entry.
#include "core/wording.h"

#include <cstring>

#include "core/errors.h"
#include "core/wordtables.h"

namespace {

using WordPair = ClientWordPair_hv;

// The library's own wording (console, messages window).
const WordPair GUI_table[] = {
    {"cr", "\n"},
    {"Jovira", "Jovira"},
    {"Halvek", "Halvek"},
    {"probab", "probability"},
    {"probtype", "probability"},
    {"detvtype", "value"},
    {"utiltype", "utility"},
    {"int_state", "state"},
    {"leveltype", "level"},
    {"bool", "boolean"},
    {"Enviro", "internal environment"},
    {"rept", "error report"},
    {"FileSpec", "file"},
    {"RandGen", "randomization generator"},
    {"Bnet", "Bayes net"},
    {"Bnode", "node"},
    {"Bnodes", "nodes"},
    {"icase", "condition"},
    {"NetTest", "net tester"},
    {"Sensv", "sensitivity"},
    {"DBmgr", "database manager"},
    {"ErrCondEN", "condition resulting in an error"},
    {"ErrSeverityEN", "severity of an error"},
    {"APICheckingLevelEN", "degree of checking Jovira API calls"},
    {"VarDiscreteEN", "whether node is discrete or continuous"},
    {"NodeKindEN", "kind of node (nature, decision, etc.)"},
    {"undef_state_int", "\"undefined state\" ID"},
    {"every_state_int", "\"every state\" ID"},
    {"imposs_cond_int", "\"impossible condition\" ID"},
    {"nature_node_int", "nature node ID"},
    {"constant_node_int", "constant node ID"},
    {"decision_node_int", "decision node ID"},
    {"utility_node_int", "utility node ID"},
    {"disconnected_node_int", "disconnected node ID"},
    {"net", "Bayes net"},
    {"node", "node"},
    {"nature_node", "nature node"},
    {"constant_node", "constant node"},
    {"decision_node", "decision node"},
    {"utility_node", "utility node"},
    {"undef_state_indicator", "\"undefined state\" indicator"},
    {"every_state_indicator", "\"every state\" indicator"},
    {"imposs_cond_indicator", "\"impossible condition\" indicator"},
    {"CPTable", "CPT table"},
    {"functable", "function table"},
    {"expertable", "experience table"},
    {"Nodeset", "node-set"},
    {"finding", "finding"},
    {"var", "variable"},
    {"setter_menu", "selector"},
    {"exact_inference", "belief updating"},
};

// The C interface's wording.
const WordPair C_table[] = {
    {"cr", ""},
    {"int_state", "state_bn"},
    {"probtype", "prob_bn"},
    {"utiltype", "util_bn"},
    {"detvtype", "value"},
    {"leveltype", "level_bn"},
    {"bool", "bool_hv"},
    {"Enviro", "environ_hv"},
    {"rept", "report_hv"},
    {"FileSpec", "stream_hv"},
    {"RandGen", "randgen_hv"},
    {"Bnet", "net_bn"},
    {"Bnode", "node_bn"},
    {"Bnodes", "nodelist_bn"},
    {"icase", "setting_bn"},
    {"Caseset", "caseset_cs"},
    {"LearnControl", "learner_bn"},
    {"NetTest", "tester_bn"},
    {"Sensv", "sensv_bn"},
    {"DBmgr", "dbmgr_bn"},
    {"ErrCondEN", "errcond_hv"},
    {"ErrSeverityEN", "errseverity_hv"},
    {"APICheckingLevelEN", "checking_hv"},
    {"VarDiscreteEN", "nodetype_bn"},
    {"NodeKindEN", "nodekind_bn"},
    {"undef_state_int", "UNDEF_STATE"},
    {"every_state_int", "EVERY_STATE"},
    {"imposs_cond_int", "IMPOSS_STATE"},
    {"nature_node_int", "NATURE_NODE"},
    {"constant_node_int", "CONSTANT_NODE"},
    {"decision_node_int", "DECISION_NODE"},
    {"utility_node_int", "UTILITY_NODE"},
    {"disconnected_node_int", "DISCONNECTED_NODE"},
    {"Nodeset", "Nodeset"},
};

struct Table { const WordPair* pairs; int n; };

template <int N>
constexpr Table T(const WordPair (&a)[N]) { return Table{a, N}; }

// Indexed by client kind.
const Table Tables[6] = {T(GUI_table), T(C_table), T(CPP_table), T(JAVA_table), T(PYTHON_table), T(COM_table)};

constexpr int MAX_WORD = 30;

inline bool IsWordChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Reads the word after a ">-" marker at `p`: skips what is no word character,
// keeps the first MAX_WORD characters of the word in `word` and returns the
// position after the whole word.
const char* ReadMarkedWord(const char* p, char (&word)[MAX_WORD + 1]) {
    while (*p && !IsWordChar((unsigned char)*p)) ++p;
    int n = 0;
    while (IsWordChar((unsigned char)*p)) {
        if (n < MAX_WORD) word[n++] = *p;
        ++p;
    }
    word[n] = 0;
    return p;
}

// An unknown client kind reads the library's own wording.
int KnownKind(int kind) { return kind < 0 || kind > 5 ? GUI_CLIENT : kind; }

// The rewording of one marked word for client kind `kind`.
const char* Reword(const char* w, int kind) {
    if (std::strcmp(w, "Jovira") == 0 || std::strcmp(w, "Halvek") == 0) return w;
    const char* t = LookupWord(w, kind);
    if (kind == CPP_CLIENT && (!t || !*t)) t = LookupWord(w, JAVA_CLIENT);
    if (t && *t) return t;
    t = LookupWord(w, GUI_CLIENT);
    if (t && *t) return t;
    return w;
}

// Appends `text` to the output while room lasts (one byte kept for the NUL).
inline void Put(char* dest, size_t size, size_t& o, const char* text, size_t n) {
    if (o + 1 >= size) return;
    size_t room = size - 1 - o;
    if (n > room) n = room;
    std::memcpy(dest + o, text, n);
    o += n;
}

}  // namespace

const char* LookupWord(const char* word, int kind) {
    if (!word || kind < 0 || kind > 5) return nullptr;
    const Table& t = Tables[kind];
    for (int i = 0; i < t.n; ++i) {
        const char* k = t.pairs[i].word;
        if (k[0] == word[0] && std::strcmp(k, word) == 0) return t.pairs[i].trans;
    }
    return nullptr;
}

size_t ModifyMesgForClient_hv(char* dest, size_t size, const char* src, int kind) {
    ASSERT_hv(dest && src);
    if (size == 0) return 0;
    kind = KnownKind(kind);
    size_t o = 0;
    const char* p = src;
    while (*p) {
        if (p[0] == '>' && p[1] == '-') {
            char word[MAX_WORD + 1];
            p = ReadMarkedWord(p + 2, word);
            const char* t = Reword(word, kind);
            Put(dest, size, o, t, std::strlen(t));
            if (*p == '-') ++p;
            continue;
        }
        Put(dest, size, o, p, 1);
        ++p;
    }
    dest[o] = 0;
    return o;
}

void ModifyMesgForClient_hv(char* dest, const char* src, int kind) {
    ASSERT_hv(dest && src);
    // Room as the callers give it: twice the text plus 100 characters.
    ModifyMesgForClient_hv(dest, 2 * std::strlen(src) + 101, src, kind);
}

char* TransMesg(const char* mesg, char* buf, int kind) {
    ASSERT_hv(mesg && buf);
    ModifyMesgForClient_hv(buf, mesg, kind);
    return buf;
}

const char* TransWord_hv(const char* text, int kind) {
    if (!text || text[0] != '>' || text[1] != '-') return text;
    static thread_local char word[MAX_WORD + 1];
    ReadMarkedWord(text + 2, word);
    return Reword(word, KnownKind(kind));
}
