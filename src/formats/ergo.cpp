// Ergo net files, the first simple format: whitespace-separated numbers and
// words in fixed sections (variable count, state counts, parents, tables,
// node names, state names, positions), with no keywords.  The newer format
// (.ent) is not read.
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/console.h"
#include "core/errors.h"
#include "core/mutex.h"
#include "editing/linkedits.h"
#include "editing/newnodes.h"
#include "model/nodeops.h"
#include "formats/foreign.h"
#include "formats/numcheck.h"
#include "foundation/ProbUtils.h"
#include "foundation/names.h"
#include "foundation/numparse.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/naming.h"
#include "tables/bnmultiarray.h"
#include "textio/Parser.h"
#include "textio/inchannel.h"
#include "textio/parsecontrol.h"
#include "visual/vnet.h"

namespace {

constexpr int WORD_MAX = 256;

// A new[] copy ended by four zero bytes: a word that begins with the bytes
// FF FE is taken by the setters for UTF-16 and read in pairs up to a zero
// pair, which must lie inside the copy.
bool BeginsFEFF(const char* s) { return (unsigned char)s[0] == 0xFE && (unsigned char)s[1] == 0xFF; }

char* SafeCopy(const char* s) {
    const size_t n = std::strlen(s);
    char* t = new char[n + 4]();
    std::memcpy(t, s, n);
    return t;
}

// Reads numbers straight from the channel under the parser, so that the
// reader learns whether one was there; a failure becomes a parse error with
// the channel's own message.
class ErgoReader {
public:
    ErgoReader(Parser_hv& ps, Bnet_bn& net) : ps(ps), net(net) {}
    rept_hv* read();

private:
    Parser_hv& ps;
    Bnet_bn& net;
    std::vector<Bnode_bn*> nodes;
    char word[WORD_MAX + 1];
    bool endReported = false;

    template <class T>
    bool readValue(T& out);
    // The bytes of input left after white space and comments.
    int64_t remaining() {
        ps.skipSpaces();
        if (ps.isAtEndNoSkip()) return 0;
        if (auto* cs = dynamic_cast<Parser_CString_hv*>(&ps))
            return (int64_t)std::strlen(cs->ch.current);
        return INT64_MAX / 4;
    }
    // A count read from the file that the rest of the text could not hold,
    // `per` bytes at least for each item, ends the reading before anything
    // is sized by it.
    rept_hv* implausible(int64_t count, int per, const char* what);
    rept_hv* readTables();
    void readNames();
    void readStateNames();
    void readPositions();
};

template <class T>
bool ErgoReader::readValue(T& out) {
    ps.skipSpaces();
    if (ps.isAtEndNoSkip()) {
        // Posted once: every later read fails the same way.
        if (!endReported) ps.makeError(-4108, "unexpected end-of-input");
        endReported = true;
        return false;
    }
    rept_hv* r = nullptr;
    if (auto* cs = dynamic_cast<Parser_CString_hv*>(&ps)) {
        if constexpr (std::is_same_v<T, int>) r = cs->ch.readInt(&out);
        else r = cs->ch.readNumber(&out);
    } else if (auto* fs = dynamic_cast<Parser_File_hv*>(&ps)) {
        if constexpr (std::is_same_v<T, int>) r = fs->ch.readInt(&out);
        else r = fs->ch.readNumber(&out);
    }
    if (r && r->severity >= ERROR_ERR) {
        ps.makeError(*r, "%s", r->mesg ? r->mesg : "");
        ps.readToken(word, WORD_MAX);   // pass over what could not be read
        return false;
    }
    return true;
}

rept_hv* ErgoReader::implausible(int64_t count, int per, const char* what) {
    if (count >= 0 && (count == 0 || count * per <= remaining() + per)) return nullptr;
    return ps.makeError(-5737, "the file declares %lld %s, more than the rest of the file can hold",
                        (long long)count, what);
}

rept_hv* ErgoReader::read() {
    int n = 0;
    if (!readValue(n) || n < 0)
        return ps.makeError(-3469, "File does not start in the original simple Ergo format; perhaps it is in the "
                                   "newer Ergo format (.ent)");
    if (rept_hv* r = implausible(n, 2, "variables")) return r;

    // States: one node per variable.
    for (int i = 0; i < n; ++i) {
        int s = 0;
        if (!readValue(s)) s = 0;
        if (rept_hv* r = implausible(s < 0 ? -1 : s, 2, "states")) return r;
        Bnode_bn* node = NewNode_ibn(nullptr, s, &net, nullptr);
        if (!node) return Fail_rept_hv;
        SetNodeVisPosition_ibn(*node, coord_hv(0, 0), nullptr);
        nodes.push_back(node);
    }

    // Parents, in the order of their numbers.
    for (int i = 0; i < n; ++i) {
        int k = 0;
        if (!readValue(k)) continue;
        if (rept_hv* r = implausible(k < 0 ? -1 : k, 2, "parents")) return r;
        for (int j = 0; j < k; ++j) {
            int p = 0;
            if (!readValue(p)) p = 0;
            if (p < 1 || p > n)
                return ps.makeError(-2316,
                                    "when adding links to >-node %s, parent is declared as %d, but that is "
                                    "out-of-bounds",
                                    nodes[(size_t)i]->getName(), p);
            rept_hv* r = AddLink_ibn(nodes[(size_t)p - 1], nodes[(size_t)i]);
            if (r && r->severity >= ERROR_ERR) return ps.makeError(*r, "%s", r->mesg ? r->mesg : "");
        }
    }

    rept_hv* result = readTables();
    if (result && result->severity >= ERROR_ERR) return result;
    readNames();
    readStateNames();
    readPositions();
    return result;
}

rept_hv* ErgoReader::readTables() {
    rept_hv* result = nullptr;
    for (size_t i = 0; i < nodes.size(); ++i) {
        Bnode_bn& node = *nodes[i];
        int m = 0;
        if (!readValue(m)) m = 0;
        const int states = node.getNumStates();
        const double expected = (double)NumProduct(node.preds) * states;
        if ((double)m != expected)
            return ps.makeError(-2317, "%d probabilities for >-node %d, but expected %.0f", m, (int)i, expected);
        if (rept_hv* r = implausible(m, 1, "probabilities")) return r;
        std::unique_ptr<float[]> table(new (std::nothrow) float[m ? (size_t)m : 1]);
        if (!table) return newerr_mem_hv(-2318, (double)m * sizeof(float), "for >-CPTable of >-node %d", (int)i);
        std::vector<bool> unreadRow(states ? (size_t)(m / states) : 0, false);
        for (int j = 0; j < m; ++j) {
            double x = 0;
            const bool read = readValue(x);
            // A number no probability table can hold is refused.
            if (read && x != WildDbl_hv)
                if (const char* why = UnfitFloatEntry(x, true))
                    return ps.makeError(UnfitEntryError, UNFIT_ENTRY_FORMAT, x, node.getName(), why);
            // Special words of the number reader (undefined, impossible,
            // wildcard, infinities) are no probabilities: left undefined.
            if (read && std::isfinite(x) && x != UndefDbl_hv && x != ImpossDbl_hv && x != WildDbl_hv &&
                !IsInfinity_hv(x)) {
                table[j] = (float)x;
            } else {
                // An unreadable number is left undefined, and its row as read.
                table[j] = UndefFloat_hv;
                if (states) unreadRow[(size_t)(j / states)] = true;
                if (ps.isAtEnd()) {
                    for (++j; j < m; ++j) {
                        table[j] = UndefFloat_hv;
                        unreadRow[(size_t)(j / states)] = true;
                    }
                }
            }
        }
        if (states > 0)
            for (size_t r = 0; r < unreadRow.size(); ++r)
                if (!unreadRow[r]) NormalizeBelvecTable(table.get() + r * (size_t)states, states, 1);
        if (m == 0) continue;   // a continuous node or one without cells: nothing to set
        rept_hv* r = node.setProbsTable(table.get(), true, REGULAR_CHECK);
        if (!r || r->severity < ERROR_ERR) table.release();
        result = r;
    }
    return result;
}

void ErgoReader::readNames() {
    for (Bnode_bn* node : nodes) {
        ps.readToken(word, WORD_MAX);
        bool titled;
        if ((unsigned char)word[0] == 0xFF && (unsigned char)word[1] == 0xFE) {
            // A word that begins as UTF-16 text does: never a name, and its
            // title copy ends in zero pairs the setters can find.
            char model[NAME_MAX_bn + 2] = {0};
            std::memcpy(model, word, strnlen(word, NAME_MAX_bn));   // cut to a name's length
            ToLegalName1_hv(model, 'N');
            std::unique_ptr<char[]> name(NewBnodeName(model, &net, NAME_SAME_OR_NEXT));
            node->setName(name.get(), REGULAR_CHECK);
            node->setTitle(SafeCopy(word));
            titled = true;
        } else if (BeginsFEFF(word)) {
            // A net file's reader would turn a title that begins FE FF into
            // FF FE order, so the net would not read back as it was read:
            // the node takes a name made from the word and no title.
            ps.makeWarning(-5951, "a text may not begin with the bytes FE FF, so it is left empty");
            char model[NAME_MAX_bn + 2] = {0};
            std::memcpy(model, word, strnlen(word, NAME_MAX_bn));   // cut to a name's length
            ToLegalName1_hv(model, 'N');
            std::unique_ptr<char[]> name(NewBnodeName(model, &net, NAME_SAME_OR_NEXT));
            node->setName(name.get(), REGULAR_CHECK);
            titled = false;
        } else {
            titled = ForeignNodeLabel(*node, word);
        }
        if (titled)
            Printf_hv("Node renamed:  %.200s  ->  %s   (but it is titled with the old name)\n", node->docn.title,
                      node->getName());
    }
}

void ErgoReader::readStateNames() {
    for (Bnode_bn* node : nodes) {
        const int s = node->getNumStates();
        if (s <= 0) continue;
        std::vector<char*> names((size_t)s, nullptr);
        UniqueNames_hv made;
        for (int j = 0; j < s; ++j) {
            ps.readToken(word, WORD_MAX);
            char* name = new char[NAME_MAX_bn + 2]();
            std::memcpy(name, word, strnlen(word, NAME_MAX_bn));   // cut to a name's length
            made.toLegalUnique(name, 's');
            names[(size_t)j] = name;
            if (std::strcmp(name, word) != 0 && BeginsFEFF(word)) {
                // Such a title would not read back from a net file (see readNames).
                ps.makeWarning(-5951, "a text may not begin with the bytes FE FF, so it is left empty");
            } else if (std::strcmp(name, word) != 0) {
                node->setStateTitle(j, SafeCopy(word), REGULAR_CHECK);
                Printf_hv("State of node %s renamed:  %.200s  ->  %s   (but it is titled with the old name)\n",
                          node->getName(), word, name);
            }
        }
        char** arr = new char*[(size_t)s];
        for (int j = 0; j < s; ++j) arr[j] = names[(size_t)j];
        rept_hv* r = node->setStateNames(arr, REGULAR_CHECK);
        if (r && r->severity >= ERROR_ERR) {
            for (int j = 0; j < s; ++j) delete[] arr[j];
            delete[] arr;
        }
    }
}

void ErgoReader::readPositions() {
    for (Bnode_bn* node : nodes) {
        int x = 0, y = 0;
        if (!readValue(x)) x = 0;
        if (!readValue(y)) y = 0;
        if (Vnode_hv* vn = GetVnode(node, nullptr)) vn->moveBy(coord_hv(x - vn->centre.x, y - vn->centre.y), 0);
    }
}

}  // namespace

rept_hv* ParseErgoFile(InChannel_hv& in, Bnet_bn& net) {
    MutexLock_hv lock(ReadForeignFileMutex());
    std::unique_ptr<CharProps_hv[]> classes(MakeStdCharProps_hv());
    AddCharProp_hv(classes.get(), "\"", PUNC_CHAR_PROP);
    AddCharProp_hv(classes.get(), "/", COMMENT_CHAR_PROP);
    ParseControl control;
    control.classes = classes.get();
    control.listStrictness = 2;
    control.boolLeniency = 1;
    rept_hv* result = nullptr;
    try {
        std::unique_ptr<Parser_hv> ps(in.newParser(control));
        ErgoReader reader(*ps, net);
        result = reader.read();
    } catch (rept_hv* r) {
        result = r;
    }
    return result;
}
