// DXPress diagnostic network files: a `kb` block of network properties, a
// `nodes` block of node definitions (title, description, position, states,
// fault states, cost, observability) and a `network` block of relations,
// each a full probability table (`standard`) or noisy-max parameters (`ci`).
// Nodes are placed exactly where the file puts them.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "core/mutex.h"
#include "core/questions.h"
#include "editing/newnodes.h"
#include "foundation/stredit.h"
#include "model/nodeops.h"
#include "equations/noisymax.h"
#include "formats/foreign.h"
#include "formats/numcheck.h"
#include "foundation/names.h"
#include "foundation/strin.h"
#include "foundation/strsearch.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "tables/bnmultiarray.h"
#include "tables/variable.h"
#include "textio/Parser.h"
#include "textio/inchannel.h"
#include "textio/listread.h"
#include "textio/parsecontrol.h"
#include "visual/vnet.h"

namespace {

// Field lists passed over without a message (a name is looked for in them).
const char* const KbSkipFields =
    "userDefDataFields,notes,version,displaySize,precision,statenametype,nodetype,firststatename,secondstatename,"
    "exepath,addNode,askState,showDebugInfo,includeNAStates,nodeDataType,stateDataType,nodeFontSpec";
// Also lists "name" and "definition", which readStates handles itself. Its own branches must
// therefore stay ahead of the list test, or those two fields would be skipped.
const char* const StateSkipFields = "userDefData,name,appName,longName,abbreviation,group,definition,category,shortName";
// "prob" is listed although readStandard reads it; the list is consulted only after that word has
// been ruled out.
const char* const RelnSkipFields = "prob,partitions,naSpec";
// Matched as whole names by InNodeSkipList. Several entries, such as "position" and "cost", have
// their own branches in readNode, which must come before the test against this list.
const char* const NodeSkipFields[] = {
    "userDefData", "name",        "class",    "classtype",      "type",          "position",
    "category",    "size",        "font",     "fontSize",       "question",      "finishedFlag",
    "definition",  "observable",  "mandatory", "mandatoryValue", "hypothesis",   "cost",
    "enteredName", "order",       "entryType", "shortName",     "longName",      "recommendable",
    "includeDebugInfo"};

// The usual limit for a keyword, and the length to which a state's name is cut. The full text of a
// state name survives as its title.
constexpr int WORD_MAX = 30;
// The longest token the reader's word buffer can hold, not counting its closing zero.
constexpr int NAME_TEXT_MAX = 1023;

// Whether to condense noisy-max tables: -1 until asked, then the answer for
// the rest of the process.  Touched only under the foreign-file mutex.
bool3 CondenseNoisyMax = -1;

bool Same(const char* a, const char* b) { return strcasecmp_hv(a, b) == 0; }

// Whether `word` appears in the comma-separated list, without regard to case.
bool InList(const char* word, const char* list) {
    const size_t n = std::strlen(word);
    // Without this test an empty word would match at the first position, because nothing would be
    // left to compare.
    if (!n) return false;
    for (const char* p = list; *p; ++p) {
        size_t i = 0;
        while (i < n && p[i] && std::tolower((unsigned char)p[i]) == std::tolower((unsigned char)word[i])) ++i;
        if (i == n) return true;
    }
    return false;
}

bool InNodeSkipList(const char* word) {
    for (const char* f : NodeSkipFields)
        if (Same(word, f)) return true;
    return false;
}

// Gives a mark as text for a message. The result may point into buf, which needs room for two
// characters and is overwritten by the next call that uses it. Zero stands for the absence of
// punctuation and gets a fixed text.
const char* PuncText(char c, char* buf) {
    if (!c) return "end of file";
    buf[0] = c;
    buf[1] = 0;
    return buf;
}

// A new[] copy ended by four zero bytes: a text from the file that begins
// with the bytes FF FE is taken by the setters for UTF-16 and read in pairs
// up to a zero pair, which must lie inside the copy.
char* Copy(const strin_hv& s) {
    const int n = s.num();
    // The parentheses set the whole array to zero, so the four bytes after the text are its
    // terminator: a text of 3 bytes gets an array of 7. The caller owns the array.
    char* t = new char[(size_t)n + 4]();
    if (n) std::memcpy(t, s.start, (size_t)n);
    return t;
}

// Null means success, and notices and warnings do not count as failure.
bool Failed(const rept_hv* r) { return r && r->severity >= ERROR_ERR; }

// Reads one file through the parser it is given. read() passes the blocks on by kind: readNodes
// makes the nodes with their states, and readRelations later finds them by name, links the parents
// and fills the tables. The order in the file therefore matters. The methods share one word buffer
// and one record of the last punctuation, so text needed for longer has to be copied before the
// next word is read.
class DXPressReader {
public:
    DXPressReader(Parser_hv& ps, Bnet_bn& net, Vnet_hv& vnet) : ps(ps), net(net), vnet(vnet) {}
    void read();

private:
    Parser_hv& ps;
    Bnet_bn& net;
    Vnet_hv& vnet;
    // How many characters the last readPuncEQ used up, which is what unreadPunc gives back. Zero
    // means there is nothing to return.
    int lastPuncLen = 0;
    bool endReported = false;
    // Overwritten by each readWord. The size leaves room for NAME_TEXT_MAX characters and the
    // closing zero, so no larger limit may be passed.
    char word[NAME_TEXT_MAX + 1];
    char pbuf[2];

    // Punctuation with encoded equals signs: "=3D" is '=', "=2A" is none.
    char readPuncEQ();
    // Clearing the length makes a second call harmless: the same characters cannot be returned
    // twice.
    void unreadPunc() {
        if (lastPuncLen) ps.returnChars(lastPuncLen);
        lastPuncLen = 0;
    }
    // True at the end of the text, reporting -4108 once.
    bool atEnd();
    // ':' or '=' after a field name; the warning `number` otherwise.
    void expectColon(int number);
    void expectSemicolon(int number);
    // A word (at most `size` characters) or quoted text.
    const char* readWord(int size = WORD_MAX);
    void readText(strin_hv& text) { ps.readString(text); }
    // A copy of a text read for the net to keep (a title, comment or state
    // title).  A text that begins with the bytes FE FF (one written bare; a
    // quoted one is turned into FF FE order as it is read) is kept empty,
    // with a warning: a net file's reader would turn it around, so the net
    // would not read back as it was read.
    char* keptText(const strin_hv& text) {
        if (BeginsFEFF(text)) {
            ps.makeWarning(-5951, "a text may not begin with the bytes FE FF, so it is left empty");
            return Copy(strin_hv(""));
        }
        return Copy(text);
    }
    static bool BeginsFEFF(const strin_hv& text) {
        // The length is tested before the bytes are touched, and the casts are needed because a
        // plain char may be signed and would then not equal 0xFE.
        return text.num() >= 2 && (unsigned char)text.start[0] == 0xFE && (unsigned char)text.start[1] == 0xFF;
    }
    void skipToBraceStructure() {
        if (ps.skipToString("{")) ps.skipStructure('{', '}', true);
    }
    // Reads a number; an unreadable one is passed over.  False when none.
    bool readNumber(double& x);

    void readKb();
    void readNodes();
    void readNode();
    void readStates(Bnode_bn& node, strin_hv& descriptions);
    void readRelations();
    void readRelation();
    bool readParents(Bnode_bn& node);
    // Rows of numbers up to '}': every number counted, the first `limit` kept.
    int64_t readRows(std::vector<double>& out, double limit, int rowStartWarn, int numberWarn);
    void readStandard(Bnode_bn& node);
    void readNoisyMax(Bnode_bn& node);
};

// Reads one mark and notes its length in the text. For "=3D" three characters are used and '=' is
// returned. For "=2A" three are used as well, but the result is 0 with nothing to give back. A
// bare '=' counts as one character.
char DXPressReader::readPuncEQ() {
    char c = ps.readPunc();
    lastPuncLen = c ? 1 : 0;
    if (c != '=') return c;
    // Only looked at, not read: if the two characters after '=' form neither code, they belong to
    // the value and must stay in the text.
    const int a = ps.peekChar(), b = ps.peekAheadChar(1);
    if (a == '3' && (b == 'D' || b == 'd')) {
        ps.removeChars(2);
        lastPuncLen = 3;
        return '=';
    }
    if (a == '2' && (b == 'A' || b == 'a')) {
        ps.removeChars(2);
        lastPuncLen = 0;
        return 0;
    }
    return '=';
}

// The nested loops each test for the end as they unwind, and the flag keeps a single cut-off file
// from reporting the same error at each level.
bool DXPressReader::atEnd() {
    if (!ps.isAtEnd()) return false;
    if (!endReported) ps.makeError(-4108, "unexpected end-of-input");
    endReported = true;
    return true;
}

// A missing mark is not fatal. Whatever was read instead goes back into the text, a warning is
// made, and the caller goes on with the value.
void DXPressReader::expectColon(int number) {
    char c = readPuncEQ();
    if (c == ':' || c == '=') return;
    unreadPunc();
    ps.makeWarning(number, "expected ':'");
}

void DXPressReader::expectSemicolon(int number) {
    char c = readPuncEQ();
    if (c == ';') return;
    // Giving the mark back matters most for '}': the enclosing loop has to see it to end its block
    // when the last semicolon is left out.
    unreadPunc();
    ps.makeWarning(number, "expected ';'");
}

const char* DXPressReader::readWord(int size) {
    ps.cut = false;
    ps.readToken(word, size);
    return word;
}

// The number reader sits on the channel of the concrete parser, so both parser kinds are tried.
// Whenever false is returned, the offending text has been passed and an error recorded, which lets
// callers simply go on with their loops.
bool DXPressReader::readNumber(double& x) {
    ps.skipSpaces();
    rept_hv* r = nullptr;
    if (auto* cs = dynamic_cast<Parser_CString_hv*>(&ps)) r = cs->ch.readNumber(&x);
    else if (auto* fs = dynamic_cast<Parser_File_hv*>(&ps)) r = fs->ch.readNumber(&x);
    if (!Failed(r)) {
        // What no float table can hold is refused here, where it was read.
        if (const char* why = UnfitFloatEntry(x, false)) {
            ps.makeError(UnfitNumberError, UNFIT_NUMBER_FORMAT, x, why);
            return false;
        }
        return true;
    }
    ps.makeError(*r, "%s", r->mesg ? r->mesg : "");
    readWord(NAME_TEXT_MAX);   // pass over what could not be read
    return false;
}

// ---- Blocks ---------------------------------------------------------------------------

void DXPressReader::read() {
    // The two opening words are checked but not required; without them a warning is made and
    // reading goes on.
    if (!Same(readWord(), "diagnostic")) newwarn_hv(-4086, "expecting word 'diagnostic'");
    if (!Same(readWord(), "network")) newwarn_hv(-4087, "expecting word 'network'");
    strin_hv netName;
    readText(netName);   // the network's name is not used
    bool first = true;
    for (;;) {
        // An end straight after the header is an error, because no block was read. An end after a
        // block is the normal way out, taken at the bottom of the loop without a message.
        if (first && ps.isAtEnd()) {
            atEnd();
            return;
        }
        first = false;
        try {
            strin_hv kind;
            readText(kind);
            // The comparisons need a text closed by a zero, which the copy supplies; the
            // unique_ptr frees it, also when a block throws.
            char* k = Copy(kind);
            std::unique_ptr<char[]> keep(k);
            if (Same(k, "kb")) readKb();
            else if (Same(k, "nodes")) readNodes();
            else if (Same(k, "network")) readRelations();
            else {
                if (!Same(k, "faulthierarchy") && !Same(k, "nodehierarchy"))
                    ps.makeWarningUnknown(kind, -4088, "unknown object type '%s'", k);
                skipToBraceStructure();
            }
        } catch (rept_hv* r) {
            ps.setError(r);
            // A report thrown in one block does not keep the next from being read, except when the
            // user has asked to stop.
            if (r && r->didUserAbort()) return;
        }
        if (char c = readPuncEQ()) ps.makeWarning(-4089, "unexpected punctuation %s", PuncText(c, pbuf));
        if (ps.isAtEnd()) return;
    }
}

// Of the network's properties only "notes" is kept, as the net's comment. Known fields are skipped
// silently and unknown ones with a warning, and the branches meet at the semicolon check.
void DXPressReader::readKb() {
    if (readPuncEQ() != '{') {
        unreadPunc();
        ps.makeWarning(-4045, "expected '{'");
    }
    for (;;) {
        if (atEnd()) return;
        if (char c = readPuncEQ()) {
            if (c == '}') return;
            ps.makeWarning(-4046, "unexpected punctuation %s", PuncText(c, pbuf));
            continue;
        }
        readWord(NAME_TEXT_MAX);
        // This name is in the skip list as well, so it has to be tested first.
        if (Same(word, "notes")) {
            expectColon(-4040);
            strin_hv text;
            readText(text);
            net.setComment(keptText(text));
        } else if (InList(word, KbSkipFields)) {
            ps.skipStatement();
        } else {
            ps.makeWarning(-4047, "unknown field '%s'", word);
            ps.skipStatement();
        }
        expectSemicolon(-4048);
    }
}

void DXPressReader::readNodes() {
    const char* oldKind = ps.kind;
    ps.kind = "nodes";
    if (char c = readPuncEQ(); c != '{') {
        unreadPunc();
        ps.makeWarning(-4068, "expected '{', but got %s", PuncText(c, pbuf));
    }
    for (;;) {
        if (atEnd()) break;
        if (char c = readPuncEQ()) {
            if (c == '}') break;
            // Semicolons between node definitions are accepted without a message.
            if (c != ';') ps.makeWarning(-4069, "unexpected punctuation %s", PuncText(c, pbuf));
            continue;
        }
        readWord(NAME_TEXT_MAX);
        if (Same(word, "standard")) {
            readNode();
        } else {
            ps.makeWarning(-4070, "unknown >-node type '%s'", word);
            ps.skipStatement();
        }
    }
    ps.kind = oldKind;
}

// Makes the node as soon as its name is known and then applies the fields as they come. The node
// thus stays in the net even if a later field is bad or the text ends early.
void DXPressReader::readNode() {
    const char* oldKind = ps.kind;
    const char* oldName = ps.name;
    strin_hv nameText;
    readText(nameText);
    std::string name(nameText.start ? nameText.start : "", (size_t)nameText.num());
    ps.kind = "node";
    ps.name = name.c_str();
    // Puts the parser's context back on each way out, exceptions included. It is declared after
    // the string that ps.name points to, so it runs before that string is destroyed.
    struct Restore {
        Parser_hv& ps;
        const char* kind;
        const char* name;
        ~Restore() {
            ps.kind = kind;
            ps.name = name;
        }
    } restore{ps, oldKind, oldName};

    // Remembered for the case that the node cannot be made: the body is skipped to its closing
    // brace only if the opening one was really read.
    const bool braced = readPuncEQ() == '{';
    if (!braced) {
        unreadPunc();
        ps.makeWarning(-4055, "expected '{'");
    }
    strin_hv legal;
    legal.add(name.data(), (int)name.size());   // a name read from the file: 8-bit bytes
    ToLegalName_hv(legal);
    std::string legalName(legal.start ? legal.start : "", (size_t)legal.num());
    const double origin[2] = {0, 0};
    // Two states are a starting value; the "type" field sets the real number.
    Bnode_bn* node = NewNode_ibn(legalName.c_str(), 2, &net, origin);
    if (!node) {
        ps.checkError();
        if (braced) ps.skipStructure('{', '}', true);
        return;
    }
    // Holds until a "position" field replaces it.
    SetNodeVisPosition_ibn(*node, coord_hv(0, 0), &vnet);
    strin_hv descriptions;
    for (;;) {
        if (atEnd()) break;
        if (char c = readPuncEQ()) {
            if (c == '}') break;
            ps.makeWarning(-4056, "unexpected punctuation %s", PuncText(c, pbuf));
            continue;
        }
        readWord(NAME_TEXT_MAX);
        // The branches below read further words into the shared buffer, so the field name is
        // copied to stay valid for the whole step.
        std::string field = word;
        const char* f = field.c_str();
        // These three texts go to different places: "name" becomes the title, "definition" the
        // comment, and "category" a user field called "group".
        if (Same(f, "name") || Same(f, "definition") || Same(f, "category")) {
            expectColon(-4040);
            strin_hv text;
            readText(text);
            if (Same(f, "name")) node->setTitle(keptText(text));
            else if (Same(f, "definition")) node->setComment(keptText(text));
            else if (BeginsFEFF(text))
                // A net file's reader would take such a value for UTF-16 in
                // that order and turn it around, so it is left out.
                ps.makeWarning(-5950, "user field value may not begin with the bytes FE FF, so the field is ignored");
            else node->setUserField("group", text.start ? text.start : "", text.num());
        } else if (Same(f, "position")) {
            expectColon(-4041);
            coord_hv p;
            ReadCoord(ps, p);
            SetNodeVisPosition_ibn(*node, p, &vnet);
        } else if (Same(f, "class")) {
            expectColon(-4057);
            readWord();
            // The class is checked but not stored. What decides between a full table and noisy-max
            // is the kind word of the relation, read later.
            if (!Same(word, "probability") && !Same(word, "ci"))
                ps.makeWarning(-4058, "unknown >-node class '%s'", word);
        } else if (Same(f, "classtype")) {
            expectColon(-4059);
            readWord();
            // Recorded as an error, yet reading continues and the relation is still handled as
            // noisy-max.
            if (!Same(word, "max"))
                ps.makeError(-4060,
                             "'%s' is a ci >-node is of unknown classtype %s, but will be treated as 'max' (i.e. "
                             "noisy-max)",
                             node->getName(), word);
        } else if (Same(f, "type")) {
            expectColon(-4061);
            readStates(*node, descriptions);
        } else if (Same(f, "cost")) {
            expectColon(-4042);
            double x = 0;
            if (readNumber(x)) {
                char buf[40];
                // The cost is kept as text with the six significant digits of %g, so 1234567 is
                // stored as 1.23457e+06. If no number could be read, the field is not set.
                int n = Snprintf8_hv(buf, sizeof buf, "%g", x);
                node->setUserField("cost", buf, n);
            }
        } else if (Same(f, "observable") || Same(f, "mandatory") || Same(f, "recommendable")) {
            expectColon(-4043);
            readWord();
            // A word that is not a boolean gives an error, and the field is then stored as false.
            bool value = false;
            if (Same(word, "1") || Same(word, "true")) value = true;
            else if (!Same(word, "0") && !Same(word, "false"))
                ps.makeError(-4044, "expected boolean quantitity, but read '%s'", word);
            node->setUserField(f, value ? "true" : "false", value ? 4 : 5);
        } else if (InNodeSkipList(f)) {
            ps.skipStatement();
        } else {
            ps.makeWarning(-4066, "unknown >-node field '%s'", f);
            ps.skipStatement();
        }
        expectSemicolon(-4067);
    }
    // The state descriptions wait until all fields are read, because a "definition" after the
    // "type" field would replace a comment set earlier. They are added behind the node's own
    // comment, if it has one.
    if (descriptions.num() > 0) {
        strin_hv comment;
        if (node->docn.comment) comment.add(node->docn.comment);
        comment.add(descriptions.start, descriptions.num());
        node->setComment(keptText(comment));
    }
}

// Reads the declared number of states, sizes the node with it, and then reads the state
// definitions one by one into their slots. State definitions are added to descriptions, which
// readNode puts into the comment at the end.
void DXPressReader::readStates(Bnode_bn& node, strin_hv& descriptions) {
    readWord();
    if (!Same(word, "discrete")) {
        ps.makeError(-4062, "can only parse 'discrete' >-node-s, but >-node '%s' is of type '%s'", node.getName(),
                     word);
        ps.skipStatement();
        return;
    }
    if (readPuncEQ() != '[') {
        unreadPunc();
        ps.makeWarning(-4063, "expected '['");
    }
    // Kept as a double until it has been checked, since converting an oversized or undefined value
    // to int has no defined result. When the text is in memory, the limit is the characters left
    // plus one: with 40 left, 41 passes and 42 is refused, as is a fraction such as 2.5.
    double count = 0;
    readNumber(count);
    // States beyond what the rest of the text could describe are refused
    // before anything is sized by them.
    int64_t left = 0;
    if (auto* cs = dynamic_cast<Parser_CString_hv*>(&ps)) left = (int64_t)std::strlen(cs->ch.current);
    else left = INT64_MAX / 4;
    // (Compared before any conversion: the reader gives special values such
    // as the undefined number for some words.)
    if (!(count >= -1e9 && count <= (double)left + 1) || count != std::floor(count)) {
        ps.makeError(-5737, "the file declares %.0f %s, more than the rest of the file can hold", count, "states");
        ps.skipStatement();
        return;
    }
    const int n = (int)count;
    // The states have to exist before the loop names them; afterwards j < n is what makes an index
    // valid.
    rept_hv* r = node.setStates(n, nullptr, nullptr, nullptr, nullptr, false, REGULAR_CHECK);
    if (Failed(r)) {
        ps.makeError(*r, "%s", r->mesg ? r->mesg : "");
        ps.skipStatement();
        return;
    }
    if (readPuncEQ() != ']') {
        unreadPunc();
        ps.makeWarning(-4064, "expected ']'");
    }
    if (readPuncEQ() != '=') {
        unreadPunc();
        ps.makeWarning(-4065, "expected '='");
    }
    if (readPuncEQ() != '{') {
        unreadPunc();
        ps.makeWarning(-4049, "expected '{'");
    }
    const char* oldKind = ps.kind;
    ps.kind = "states";
    std::string faults;
    // Index of the state being read. The loop raises it on each pass, so a pass that finds only
    // punctuation lowers it first. After state 0, a ';' takes it from 1 to 0, and the next state
    // correctly gets 1.
    int j = 0;
    for (;; ++j) {
        if (atEnd()) break;
        if (char c = readPuncEQ()) {
            --j;
            if (c == '}') break;
            if (c != ';') ps.makeWarning(-4050, "unexpected punctuation %s", PuncText(c, pbuf));
            continue;
        }
        // The list's opening brace is already behind, so the surplus definitions are skipped up to
        // its end.
        if (j >= n) {
            ps.makeError(-4107, "too many state definitions (%d)", j + 1);
            ps.skipStructure('{', '}', true);
            break;
        }
        readWord();
        const bool fault = Same(word, "fault");
        if (!fault && !Same(word, "standard")) {
            ps.makeError(-4054, "unknown >-node state type '%s'", word);
            // The definition is skipped but still uses up its index, so the states after it keep
            // the positions they have in the file.
            skipToBraceStructure();
            continue;
        }
        ps.skipToString("{");
        for (;;) {
            if (atEnd()) break;
            if (char c = readPuncEQ()) {
                if (c == '}') break;
                ps.makeWarning(-4051, "unexpected punctuation %s", PuncText(c, pbuf));
                continue;
            }
            readWord(NAME_TEXT_MAX);
            if (Same(word, "name")) {
                expectColon(-4040);
                strin_hv text;
                readText(text);
                // Zeroed and longer than the part copied in, so the name stays terminated after
                // being cut to 30 bytes. The node takes the array when the call succeeds; on
                // failure it is freed here.
                char* stateName = new char[WORD_MAX + 2]();
                std::memcpy(stateName, text.start ? text.start : "", (size_t)std::min(text.num(), WORD_MAX));
                ToLegalName1_hv(stateName, 's');
                if (Failed(node.setStateName(j, stateName, 0, NO_CHECK))) delete[] stateName;
                // The title keeps the text as written, while the name above may have been cut or
                // altered to be legal.
                node.setStateTitle(j, keptText(text), NO_CHECK);
                // Fault states are collected by index, counted from 0; when the first and third
                // are faults, the list reads "0, 2".
                if (fault) {
                    if (!faults.empty()) faults += ", ";
                    faults += std::to_string(j);
                }
            } else if (Same(word, "definition")) {
                expectColon(-4040);
                strin_hv text;
                readText(text);
                if (text.num() > 0) {
                    char label[NAME_TEXT_MAX + 1];
                    descriptions.add("\nState ");
                    descriptions.add(statetostr1(j, &node.var, label));
                    descriptions.add(": ");
                    descriptions.add(text.start, text.num());
                    descriptions.add("\n");
                }
            } else if (InList(word, StateSkipFields)) {
                ps.skipStatement();
            } else {
                ps.makeWarning(-4052, "unknown >-node state field '%s'", word);
                ps.skipStatement();
            }
            expectSemicolon(-4053);
        }
    }
    ps.kind = oldKind;
    // Titles that only repeat the names are dropped.
    bool same = true;
    // A list marked undefined is treated like one that is missing, so that the marker is not
    // followed as a pointer.
    char** names = (void*)node.var.statenames == UNDEF_PTR ? nullptr : node.var.statenames;
    char** titles = (void*)node.var.statetitles == UNDEF_PTR ? nullptr : node.var.statetitles;
    for (int s = 0; s < node.getNumStates() && same; ++s) {
        const char* a = names ? names[s] : nullptr;
        const char* b = titles ? titles[s] : nullptr;
        // Two missing texts count as equal, and one missing text counts as a difference. A single
        // state whose title differs from its name keeps the whole list of titles.
        if (!(a && b ? std::strcmp(a, b) == 0 : a == b)) same = false;
    }
    if (same && titles) node.setStateTitles(nullptr);
    if (!faults.empty()) node.setUserField("fault_states", faults.c_str(), (int)faults.size() + 1);
}

// Reads relations up to the closing brace, letting semicolons between them pass without a message.
void DXPressReader::readRelations() {
    const char* oldKind = ps.kind;
    ps.kind = ">-net connectivity";
    if (readPuncEQ() != '{') {
        unreadPunc();
        ps.makeWarning(-4080, "expected '{'");
    }
    for (;;) {
        if (atEnd()) break;
        if (char c = readPuncEQ()) {
            if (c == '}') break;
            if (c != ';') ps.makeWarning(-4081, "unexpected punctuation %s", PuncText(c, pbuf));
            continue;
        }
        readRelation();
    }
    ps.kind = oldKind;
}

// A relation is a kind word, the node's name, its parents in parentheses and a body in braces. The
// parents are set before the body is read because the expected number of values depends on them.
void DXPressReader::readRelation() {
    strin_hv kindText;
    readText(kindText);
    std::string kind(kindText.start ? kindText.start : "", (size_t)kindText.num());
    strin_hv nameText;
    readText(nameText);
    std::string name(nameText.start ? nameText.start : "", (size_t)nameText.num());
    Bnode_bn* node = net.findNodeLabeled(name.c_str());
    if (!node) {
        ps.makeError(-4082, "unknown >-node named '%s'", name.c_str());
        skipToBraceStructure();
        return;
    }
    // On failure readParents has already dealt with the rest of the relation, so nothing more may
    // be skipped here; that would swallow part of the next one.
    if (!readParents(*node)) return;
    const char* oldKind = ps.kind;
    const char* oldName = ps.name;
    ps.name = node->getName();
    if (Same(kind.c_str(), "standard")) {
        ps.kind = "node standard relation";
        readStandard(*node);
    } else if (Same(kind.c_str(), "ci")) {
        ps.kind = "node ci relation";
        readNoisyMax(*node);
    } else {
        ps.makeWarningUnknown(kindText, -4085, "unknown >-node type '%s'", kind.c_str());
        // The opening brace has not been read yet, unlike in the calls that pass true.
        ps.skipStructure('{', '}', false);
    }
    ps.kind = oldKind;
    ps.name = oldName;
}

bool DXPressReader::readParents(Bnode_bn& node) {
    // Collects all the parents first and changes the node's links once at the end. An unknown name
    // therefore leaves the links as they were.
    ps.skipToString("(");
    BndList_bn parents;
    for (;;) {
        if (atEnd()) return false;
        ps.skipSpaces();
        const int c = ps.peekChar();
        strin_hv name;
        if (c == ')') {
            ps.removeChar();
            break;
        }
        if (c == ',') {
            ps.removeChar();
            continue;
        }
        if (c == '"') {
            // The opening quote is removed by hand because readQuotedText starts with the text
            // inside the quotes.
            ps.removeChar();
            ps.readQuotedText(name);
        } else {
            if (char p = readPuncEQ()) {
                ps.makeWarning(-4083, "unexpected punctuation %s", PuncText(p, pbuf));
                ps.skipSpaces();
                // The loop goes round again so that the closing parenthesis is taken at the top,
                // instead of being read as part of a name.
                if (ps.peekChar() == ')') continue;
            }
            ps.readString(name);
        }
        std::string text(name.start ? name.start : "", (size_t)name.num());
        Bnode_bn* parent = net.findNodeLabeled(text.c_str());
        if (!parent) {
            // The relation is passed over: the rest of its parents and its body.
            ps.makeError(-4084, "unknown parent named '%s'", text.c_str());
            ps.skipToString(")");
            skipToBraceStructure();
            return false;
        }
        parents.add(parent);
    }
    rept_hv* r = node.changePreds(parents, nullptr, true, 2, 2, false);
    if (Failed(r)) {
        ps.makeError(*r, "%s", r->mesg ? r->mesg : "");
        // The list has been read to its end by now, so only the body is left to pass over.
        skipToBraceStructure();
        return false;
    }
    return true;
}

int64_t DXPressReader::readRows(std::vector<double>& out, double limit, int rowStartWarn, int numberWarn) {
    // The outer loop finds the start of a row and the inner one reads its numbers up to ';'. The
    // closing '}' is used up in either loop. Callers compare the returned count with what they
    // expect, so it includes values beyond the limit.
    int64_t count = 0;
    for (;;) {
        if (atEnd()) return count;
        char c = readPuncEQ();
        if (c == '}') return count;
        if (c == ')' || c == ';') continue;   // the end of the row before
        if (c == '(') {
            // A row may begin with a parenthesized label, which is passed over; rows are taken to
            // be in table order. Without a label the numbers start at once.
            ps.skipToString(";");   // the row's label
        } else if (c) {
            ps.makeWarning(rowStartWarn, "unexpected punctuation %s", PuncText(c, pbuf));
            continue;
        }
        for (;;) {
            if (atEnd()) return count;
            ps.skipSpaces();
            const int next = ps.peekChar();
            if (next == ';') {
                ps.removeChar();
                break;
            }
            if (next == ',' || next == '}' || next == ')' || (next && ps.control->classes[next & 0xFF] & PUNC_CHAR_PROP)) {
                char p = readPuncEQ();
                if (p == ',') continue;
                // Commas just separate numbers. Other marks are warned about, and a '}' among them
                // ends the rows although the last semicolon was missing.
                ps.makeWarning(numberWarn, "unexpected punctuation %s", PuncText(p, pbuf));
                if (p == '}') return count;
                continue;
            }
            double x = 0;
            // An unreadable entry is not counted, so the total falls short and the caller refuses
            // the table rather than shift the later values.
            if (!readNumber(x)) continue;
            // Extra values are counted but not stored, so a file with far too many does not use
            // memory for them.
            if ((double)out.size() < limit) out.push_back(x);
            ++count;
        }
    }
}

// Goes through the fields of the body and reads "prob" as the node's full table. The other fields
// are skipped with their braces, silently when they are listed in RelnSkipFields.
void DXPressReader::readStandard(Bnode_bn& node) {
    if (readPuncEQ() != '{') {
        unreadPunc();
        ps.makeWarning(-4071, "expected '{'");
    }
    for (;;) {
        if (atEnd()) return;
        if (char c = readPuncEQ()) {
            if (c == '}') return;
            if (c != ';') ps.makeWarning(-4072, "unexpected punctuation %s", PuncText(c, pbuf));
            continue;
        }
        readWord(NAME_TEXT_MAX);
        if (!Same(word, "prob")) {
            if (!InList(word, RelnSkipFields)) ps.makeWarning(-4079, "unknown >-node relation field '%s'", word);
            skipToBraceStructure();
            continue;
        }
        if (char c = readPuncEQ(); c != ':') {
            unreadPunc();
            ps.makeWarning(-4073, "expected ':', but got %s", PuncText(c, pbuf));
        }
        if (char c = readPuncEQ(); c != '{') {
            unreadPunc();
            ps.makeWarning(-4074, "expected '{', but got %s", PuncText(c, pbuf));
        }
        // One value for each state of the node under each combination of parent states. With
        // parents of 2 and 3 states and a node of 4, that makes 2 * 3 * 4 = 24.
        const double expected = (double)NumProduct(node.preds) * node.getNumStates();
        std::vector<double> values;
        const int64_t count = readRows(values, expected, -4075, -4076);
        // A table of the wrong size is not set at all, and reading goes on with the next field.
        if ((double)count != expected) {
            ps.makeError(-4078, "expected to read %.0f conditional probabilities, but read %lld", expected,
                         (long long)count);
            continue;
        }
        // At least one element is allocated, even when no values are expected. The node takes the
        // array if setting it succeeds, and it is freed here if not.
        float* table = new float[values.size() ? values.size() : 1];
        for (size_t i = 0; i < values.size(); ++i) table[i] = (float)values[i];
        rept_hv* r = node.setProbsTable(table, false, REGULAR_CHECK);
        if (Failed(r)) {
            delete[] table;
            ps.makeError(*r, "%s reading conditional probabilites", r->mesg ? r->mesg : "");
        } else {
            // Done after the table is set, since the deterministic form is derived from its
            // probabilities.
            node.rel.makeDeterminFromProbs(false);
        }
    }
}

// Reads the parameters as one run of rows and lets the node build its noisy-max form from them.
// The number expected follows from the node's parents, which readRelation has set by now.
void DXPressReader::readNoisyMax(Bnode_bn& node) {
    if (readPuncEQ() != '{') {
        unreadPunc();
        ps.makeWarning(-4102, "expected '{'");
    }
    const double expected = (double)NumCIParams(node);
    // What comes before the first closing parenthesis is passed over; the rows are read from
    // there.
    ps.skipToString(")");
    std::vector<double> values;
    const int64_t count = readRows(values, expected, -4103, -4104);
    if ((double)count == expected) {
        // Asked when the first usable noisy-max table is met, so a file without one does not raise
        // the question. The answer is remembered and used for later nodes and files.
        if (CondenseNoisyMax < 0)
            CondenseNoisyMax = AskYesOrNoC_hv(-9034, 0, -1, nullptr, "Condense Noisy-Max Tables?") ? 1 : 0;
        rept_hv* r = node.makeIntoNoisyMax(values.data(), CondenseNoisyMax == 1);
        if (Failed(r)) ps.makeError(*r, "%s creating noisy-max node", r->mesg ? r->mesg : "");
    } else {
        ps.makeError(-4105, "expected to read %.0f noisy-max probabilities, but read %lld", expected,
                     (long long)count);
    }
    // readRows has used up the brace that closes the rows. This passes over the remainder up to
    // the brace that closes the relation.
    if (!ps.isAtEnd()) ps.skipStructure('{', '}', true);
}

}  // namespace

// Whether noisy-max tables are condensed: -1 before the question was put.
int DXPressCondenseAnswer() {
    // Takes the same mutex as the readers, so the call waits for a running read instead of seeing
    // the answer change.
    MutexLock_hv lock(ReadForeignFileMutex());
    return CondenseNoisyMax;
}

// Sets up the parser, runs the reader under the shared mutex and returns the report kept, or null.
// What was built before an error stays in net and vnet.
rept_hv* ParseDXPressFile(InChannel_hv& in, Bnet_bn& net, Vnet_hv& vnet) {
    MutexLock_hv lock(ReadForeignFileMutex());
    std::unique_ptr<CharProps_hv[]> classes(MakeStdCharProps_hv());
    // The quote has to be punctuation for quoted names to be recognized; '=' has to be as well, or
    // readPuncEQ would not see its codes.
    AddCharProp_hv(classes.get(), "(){}[]=,;:|\"", PUNC_CHAR_PROP);
    ParseControl control;
    control.classes = classes.get();
    control.listStrictness = 1;
    control.boolLeniency = 1;
    vnet.dispForm = BELIEF_BARS_DISPLAY;
    rept_hv* result = nullptr;
    try {
        std::unique_ptr<Parser_hv> ps(in.newParser(control));
        DXPressReader reader(*ps, net, vnet);
        // The reader places the nodes it adds itself.
        const bool placing = vnet.readerPlaces;
        // The flag belongs to the visual net, which outlives this read, so its former value is put
        // back both after a normal end and before an exception is passed on.
        vnet.readerPlaces = true;
        try {
            reader.read();
        } catch (...) {
            vnet.readerPlaces = placing;
            throw;
        }
        vnet.readerPlaces = placing;
        // Fetched while the parser still exists; it is destroyed at the end of this block.
        result = ps->kept;
    } catch (rept_hv* r) {
        // A report that escapes the reader becomes the result, in place of one the parser may have
        // kept.
        result = r;
    }
    return result;
}
