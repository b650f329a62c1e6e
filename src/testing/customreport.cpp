// The template interpreter of custom reports: text outside tags is copied,
// tags are read with the in-memory tokenizer, loops keep a stack of their
// node lists and jump back to the start of their bodies, and items are
// written by the net and node report writers.
#include "testing/customreport.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/process.h"
#include "jovira.h"
#include "core/settings.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/bnodes.h"
#include "model/nodesets.h"
#include "model/modelkinds.h"
#include "testing/beliefreport.h"
#include "testing/findingsreport.h"
#include "testing/netreport.h"
#include "testing/structreport.h"
#include "textio/FileStr.h"
#include "textio/Parser.h"
#include "textio/config.h"
#include "textio/fileutil.h"
#include "textio/inchannel.h"
#include "textio/parsecontrol.h"

namespace {

// The character classes of template tags: the punctuation of the tag
// language, both quotes, and '//' line comments.
const ParseControl& TemplateControl() {
    // Built once under call_once, so reports made on several threads share one table; the returned
    // reference stays valid because both objects are static.
    static CharProps_hv* classes = nullptr;
    static ParseControl control;
    static std::once_flag once;
    std::call_once(once, [] {
        classes = MakeStdCharProps_hv();
        SetCharProp_hv(classes, "\"'<>&()[]?!/=#.,", PUNC_CHAR_PROP);
        SetCharProp_hv(classes, "\"'", QUOTE_CHAR_PROP);
        control = SlashCommentControl(classes, 0);
    });
    return control;
}

// A missing argument arrives as null and counts as false, and so does any word other than "true",
// such as "yes" or "1". Letter case does not matter.
bool IsTrue(const char* v) { return v && strcasecmp(v, "true") == 0; }

// A token made of an optional sign and decimal digits, at most 2^31 - 1 in
// magnitude.
bool ParseIntToken(const char* s, int* value) {
    // Null, an empty token and a sign with no digits are refused, and *value is written only on
    // success. "-12" gives v = 12 and then -12, while "12a" fails at the letter.
    if (!s || !*s) return false;
    const char* p = s;
    bool neg = false;
    if (*p == '+' || *p == '-') neg = *p++ == '-';
    if (!*p) return false;
    int64_t v = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        // Tested after each digit, so v stays far inside 64 bits however long the token is:
        // "2147483648" is refused at its last digit. The sign is applied later, so -2147483648 is
        // refused too.
        if (v > 2147483647) return false;
    }
    *value = (int)(neg ? -v : v);
    return true;
}

// The codes are 0 for no or an unknown choice, 1 for names and 2 for titles; netItem hands them to
// the HTML table writers.
int LabelingArg(const char* v) {
    if (!v) return 0;
    if (strcasecmp(v, "ByName") == 0) return 1;
    if (strcasecmp(v, "ByTitle") == 0) return 2;
    return 0;
}

// The line-end form of the first line end: 1 LF, 2 CR, 3 CR LF; 0 none.
int LineEndForm(const char* t) {
    // Only the first line end decides, even when the template mixes forms. For "a\r\nb" the CR is
    // met first, the LF after it is seen, and the result is 3.
    for (const char* p = t; *p; ++p) {
        if (*p == '\n') return 1;
        if (*p == '\r') return p[1] == '\n' ? 3 : 2;
    }
    return 0;
}

// Form 1 drops the CR of each CR LF pair and form 3 puts a CR before each LF that lacks one, so
// "a\nb\r\nc" becomes "a\r\nb\r\nc" under form 3. A lone CR stays as it is, and form 2 returns the
// text unchanged.
void ConvertLineEnds(strin_hv& text, int form) {
    if (form == 2) return;
    std::string s;
    const char* d = text.data();
    const int n = text.num();
    s.reserve((size_t)n + 16);
    for (int i = 0; i < n; ++i) {
        const char c = d[i];
        if (form == 1 && c == '\r' && i + 1 < n && d[i + 1] == '\n') continue;
        // The byte before is looked up in the source text and not in s, so an existing CR LF pair
        // does not get a second CR.
        if (form == 3 && c == '\n' && (i == 0 || d[i - 1] != '\r')) s += '\r';
        s += c;
    }
    // The text is cleared only now, after the loop, because d points to its own data.
    text.clear();
    text.add(s.data(), (int)s.size());
}

// One open 'foreach'. While it is on the stack, index is below nodes.num(), so nodes[index] is the
// node of the current pass; closeLoop takes the loop off when the index would reach the end.
struct Loop {
    std::string var;
    BndList_bn nodes;      // a copy: items that reorder the net's list do not disturb it
    int index = 0;
    int64_t bodyStart = 0;
    int64_t tagStart = 0;   // where its opening tag begins
};

// Thrown inside the interpreter when the report passes a cap; carries the
// report made for it.
struct CapPassed {
    // Thrown by checkSize and caught in MakeCustomReport, which returns this report as its own
    // result.
    rept_hv* rept;
};

// Runs one template once. The parser, output and net are held by reference and must outlive it;
// sel_ and vnet_ may be null. Methods that return a rept_hv* give null to go on, and a report
// stops run() at once.
class Interpreter {
public:
    Interpreter(Parser_CString_hv& ps, FileStr& out, Bnet_bn& net, const BndList_bn* sel, const Vnet_hv* vnet)
        : ps_(ps), out_(out), net_(net), sel_(sel), vnet_(vnet),
          maxBytes_(CustomReportMaxBytes()), maxRuns_(CustomReportMaxLoopRuns()) {}

    rept_hv* run();

private:
    Parser_CString_hv& ps_;
    FileStr& out_;
    Bnet_bn& net_;
    const BndList_bn* sel_;
    const Vnet_hv* vnet_;
    std::vector<Loop> loops_;
    // runs_ counts body passes over all loops together, not per loop. A loop over 100 nodes inside
    // another over 100 nodes counts 100 + 100 * 100 = 10100 passes.
    int64_t maxBytes_, maxRuns_, runs_ = 0;
    // Fixed when the interpreter is made, from the mode the caller gave the report. It reads out_,
    // so it must stay declared after it: members are initialised in the order of declaration.
    const bool docHtml_ = out_.mode == 2 || out_.mode == 3;

    // A reference to the parser's own read pointer, so scanning by character here and reading by
    // token there always continue from the same place.
    const char*& cur() { return ps_.ch.current; }
    int64_t pos() { return ps_.getCurPosn(); }
    bool skipPast(const char* close);
    rept_hv* unclosedTag(const char* close);
    void skipLineEnd();
    void checkSize();
    std::string token();
    rept_hv* openLoop(int64_t tagStart);
    rept_hv* closeLoop();
    bool skipBody();
    rept_hv* unclosedLoop();
    rept_hv* object(const std::string& word);
    rept_hv* netItem(const std::string& item, SymbolTable_hv& args);
    rept_hv* nodeItem(Bnode_bn& node);
    rept_hv* readArgs(SymbolTable_hv& args);
    rept_hv* closeTag();
    Bnode_bn* nodeIdentified(const std::string& x);
};

// Moves to just after the next `close`; false (and at the end of the
// template) when there is none.
bool Interpreter::skipPast(const char* close) {
    const char* at = std::strstr(cur(), close);
    cur() = at ? at + std::strlen(close) : cur() + std::strlen(cur());
    return at != nullptr;
}

// A tag the template ends inside, before its closing `close`: refused, as
// an unknown item is (the report would otherwise pass over the tag's text
// unseen).
rept_hv* Interpreter::unclosedTag(const char* close) {
    return ps_.makeError(-3525, "the last tag of the template is not closed with '%s'", close);
}

void Interpreter::skipLineEnd() {
    if (*cur() == '\r' || *cur() == '\n') ++cur();
}

void Interpreter::checkSize() {
    // Tested after text has been added, so the report may exceed the cap by the last piece before
    // the throw. A report of exactly maxBytes_ bytes passes. Throwing spares the callers a result
    // to hand on.
    if (out_.num() > maxBytes_)
        throw CapPassed{ps_.makeError(-5966,
                                      "the report has grown past %lld bytes, the most that the setting "
                                      "'Custom_report_max_bytes' allows",
                                      (long long)maxBytes_)};
}

std::string Interpreter::token() {
    // The token is copied into a string, so callers can keep it while they read further. A token
    // without text comes back empty, which object() reports as a missing object type.
    TextSpan_hv t = ps_.reedToken();
    return std::string(t.text ? t.text : "", (size_t)t.length);
}

// The argument names some item reads; any other is a mistake of the
// template (a misspelt name would otherwise be passed over unseen).
bool KnownArgument(const char* name) {
    // The comparison is exact, including letter case. An argument that an item newly looks up must
    // be added here as well, or readArgs refuses each template that uses it.
    static const char* const known[] = {
        "HtmlFormat", "TextFormat", "DataOnly", "VerticalFormat", "MSWordCompatible", "StyleHtml", "Separator",
        "NodeLabeling", "StateLabeling", "Absent", "Empty", "State", "Parent", "Field", "Compiled", "WithFindings",
        "Equals", "Generation", "StartGeneration", "EndGeneration", "Experience", "AndIQR", "Percentile", "Level",
        "Node", "Fraction", "IndicatesUnknown", "Columns", "ShowZeros", "SVGFormat"};
    for (const char* k : known)
        if (name && std::strcmp(name, k) == 0) return true;
    return false;
}

rept_hv* Interpreter::readArgs(SymbolTable_hv& args) {
    ps_.skipSpaces();
    // Arguments are optional: without a '(' the table stays empty and each lookup finds nothing.
    if (*cur() != '(') return nullptr;
    rept_hv* r = ReadArgs(ps_, args, true);
    // NoReq_rept_hv is ruled out by address before the severity is read. A report milder than an
    // error does not stop the tag.
    if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) return r;
    // Walks the slots of the hash table itself; a slot without a key gives null and is passed
    // over.
    for (int slot = 0; slot < args.getHashLimit_(); ++slot) {
        const char* name = static_cast<const char*>(args.getKey(slot));
        if (name && !KnownArgument(name))
            return ps_.makeError(-3525, "Unknown argument '%.128s' (see the list of the arguments a template may use)",
                                 name);
    }
    return nullptr;
}

// The end of a tag after its item: only blanks may stand before the "]]".
// Text there (a second item, a stray word) and a tag the template leaves
// unclosed are refused, as an unknown item is.
rept_hv* Interpreter::closeTag() {
    ps_.skipSpaces();
    if (cur()[0] == ']' && cur()[1] == ']') {
        cur() += 2;
        return nullptr;
    }
    if (!*cur()) return ps_.makeError(-3525, "the last tag of the template is not closed with ']]'");
    const char* end = std::strstr(cur(), "]]");
    // The message quotes the text up to the next "]]", or up to the end of the template if there
    // is none, cut to 60 bytes.
    const int len = end ? (int)(end - cur()) : (int)std::strlen(cur());
    return ps_.makeError(-3525, "unexpected text '%.*s' after the item of a tag (expected ']]')",
                         len < 60 ? len : 60, cur());
}

rept_hv* Interpreter::run() {
    // Where the previous tag ended. A later tag that ends no further on has made no progress, and
    // the loop would never finish; -1 lets the first tag pass even at position 0.
    int64_t prevEnd = -1;
    for (;;) {
        // Plain text up to the next '['.
        const char* start = cur();
        const char* br = std::strchr(start, '[');
        if (!br) {
            out_.add(start, (int)std::strlen(start));
            cur() = start + std::strlen(start);
            checkSize();
            return unclosedLoop();
        }
        out_.add(start, (int)(br - start));
        cur() = br + 1;
        // A single '[' is plain text and is copied together with the character after it, so "a[1]"
        // comes through unchanged. The search for the next '[' starts after that character.
        if (*cur() != '[') {
            if (*cur()) {
                out_.addch('[');
                out_.addch(*cur());
                ++cur();
            }
            checkSize();
            continue;
        }
        ++cur();
        checkSize();
        // Both brackets have been read by now, so the tag starts two characters back. openLoop
        // keeps this position to report a loop that is never closed.
        const int64_t tagStart = pos() - 2;
        // This kind of comment ends at the first "]]", so it cannot hold a whole tag.
        if (*cur() == '#') {
            if (!skipPast("]]")) return unclosedTag("]]");
            continue;
        }
        // This kind ends only at "*]]", so it can enclose tags: "[[* [[Net.Name]] *]]" is passed
        // over as a whole.
        if (*cur() == '*') {
            if (!skipPast("*]]")) return unclosedTag("*]]");
            continue;
        }
        // The escape for a literal "[[". Nothing closes it, and the text after the '^' is read as
        // usual: "[[^x" writes "[[x".
        if (*cur() == '^') {
            out_.add("[[");
            ++cur();
            continue;
        }
        ps_.skipSpaces();
        if (!*cur()) return unclosedTag("]]");
        bool closing = false;
        if (*cur() == '/') {
            closing = true;
            ++cur();
            ps_.skipSpaces();
        }
        const std::string word = token();
        bool jumped = false;
        rept_hv* r = nullptr;
        if (word == "foreach") {
            if (closing) {
                const size_t depth = loops_.size();
                r = closeLoop();
                // An unchanged depth without an error means that closeLoop went back for another
                // pass. That backward move is wanted, so the progress test below must not apply to
                // it; leaving the loop lowers the depth by one.
                jumped = loops_.size() == depth && !r;
            } else {
                r = openLoop(tagStart);
            }
        } else {
            r = object(word);
        }
        if (r) return r;
        if (!jumped && pos() <= prevEnd)
            ThrowRept(ps_.makeError(-3526, "Parser stuck (started on line %d).  Please contact Halvek.",
                                    ps_.getLineNum(prevEnd, nullptr)));
        // After a jump this is the start of the body, so the tags of the new pass are measured
        // from there.
        prevEnd = pos();
    }
}

// Reads the rest of "[[foreach VAR of LIST]]", with the word 'foreach' already taken, and either
// pushes a loop standing at its first node or, for an empty list, passes over the whole body.
rept_hv* Interpreter::openLoop(int64_t tagStart) {
    const std::string var = token();
    char why[200] = "";
    // A name read from the template may begin with the UTF-16 marker, which
    // the name check reads on to a zero unit: give it one.
    std::string padded = var;
    padded.append(4, '\0');
    if (!IsLegalName_hv(padded.c_str(), false, why, sizeof why))
        return ps_.makeError(-3667, "illegal iterator name '%.50s' in 'foreach' tag, because %s", var.c_str(), why);
    if (token() != "of") return ps_.makeError(-3668, "missing 'of' in 'foreach' tag");
    const std::string list = token();
    BndList_bn nodes;
    if (list == "Nodes") {
        nodes = net_.nodes;
    } else if (list == "Nodeset") {
        if (ps_.readPunc() != '(') return ps_.makeError(-3669, "missing open parenthesis '(' after 'Nodeset'");
        const std::string name = token();
        ps_.skipSpaces();
        if (*cur() == ')')
            ++cur();
        else
            ps_.makeWarning(-3670, "missing close parenthesis ')' after >-nodeset name");
        // An unknown nodeset only warns and leaves the list empty, so the body is skipped and the
        // rest of the report is still made.
        nodeset_bn* set = net_.findNodesetNamed(name.c_str());
        // Looked at after HtmlFormat and so wins when both are given: with both set to true the
        // item is written as text. TextFormat set to false asks for HTML even in a text report.
        if (set)
            nodes = set->members;
        else
            ps_.makeWarning(-3671, "this bayes net has no >-nodeset called '%s'", name.c_str());
    } else {
        return ps_.makeError(-3672, "after the 'of' in a 'foreach' tag should be 'Nodes' or 'Nodeset', but it is %s",
                             list.c_str());
    }
    if (!skipPast("]]")) return unclosedTag("]]");
    skipLineEnd();
    // Handled before anything is pushed, so an empty loop counts neither towards the depth nor
    // towards the runs. skipBody also takes the closing tag, which closeLoop therefore never sees.
    if (nodes.num() <= 0) {
        if (!skipBody()) return ps_.makeErrorAt(tagStart, -3675, "there is a 'foreach' tag without a closing '/foreach'");
        return nullptr;
    }
    if (loops_.size() >= (size_t)CUSTOM_REPORT_MAX_DEPTH)
        return ps_.makeError(-5967, "'foreach' loops are nested more than %d deep", CUSTOM_REPORT_MAX_DEPTH);
    // A repeated name only warns and the loop still runs. nodeIdentified searches from the
    // outermost loop inwards, so inside the inner loop the name keeps meaning the node of the
    // outer one.
    for (const Loop& l : loops_)
        if (l.var == var) {
            ps_.makeWarning(-3673, "attempt to create a variable '%s' (for iteration) with the same name as an existing one",
                            var.c_str());
            break;
        }
    Loop l;
    l.var = var;
    l.nodes = nodes;
    // Taken after the "]]" and the line end are passed, so each pass starts at the same character
    // and repeats neither the tag nor its line end.
    l.bodyStart = pos();
    l.tagStart = tagStart;
    loops_.push_back(std::move(l));
    // Counts the first pass; closeLoop counts the later ones. A loop over 5 nodes adds 1 here and
    // 4 there.
    if (++runs_ > maxRuns_)
        return ps_.makeError(-5968, "the 'foreach' loops have run their bodies more than %lld times, the most that "
                                    "the setting 'Custom_report_max_loop_runs' allows",
                             (long long)maxRuns_);
    return nullptr;
}

rept_hv* Interpreter::closeLoop() {
    if (loops_.empty())
        return ps_.makeError(-3674, "there is a closing '/foreach' tag without a previous starting 'foreach'");
    // The reference is good only until pop_back below and must not be used after it.
    Loop& l = loops_.back();
    // With 3 nodes the closing tag is reached three times: the index becomes 1 and 2 and jumps
    // back, then becomes 3 and ends the loop. The "]]" of the closing tag is read only on that
    // last visit, since a jump leaves the tag behind.
    if (++l.index < l.nodes.num()) {
        if (++runs_ > maxRuns_)
            return ps_.makeError(-5968, "the 'foreach' loops have run their bodies more than %lld times, the most "
                                        "that the setting 'Custom_report_max_loop_runs' allows",
                                 (long long)maxRuns_);
        ps_.gotoPosn(l.bodyStart);
        return nullptr;
    }
    loops_.pop_back();
    if (!skipPast("]]")) return unclosedTag("]]");
    skipLineEnd();
    return nullptr;
}

// Passes over the body of a loop with no nodes, to just after its closing
// tag; false when the template ends first.
bool Interpreter::skipBody() {
    // Starts at 1 for the opening tag already read. A nested loop in the body takes it to 2 and
    // back to 1, and the closing tag of the skipped loop brings it to 0.
    int depth = 1;
    for (;;) {
        const char* at = std::strstr(cur(), "[[");
        if (!at) {
            cur() += std::strlen(cur());
            return false;
        }
        cur() = at + 2;
        // Such a comment may contain tags, and a 'foreach' inside it must not change the depth.
        if (*cur() == '*') {
            skipPast("*]]");
            continue;
        }
        ps_.skipSpaces();
        bool closing = false;
        if (*cur() == '/') {
            closing = true;
            ++cur();
            ps_.skipSpaces();
        }
        const std::string word = token();
        if (word == "foreach") depth += closing ? -1 : 1;
        // Done before the depth is tested, so that the cursor stands after the final closing tag
        // on return.
        skipPast("]]");
        if (depth == 0) return true;
    }
}

// At the end of the template: a loop still open is an error, reported at
// its opening tag.
rept_hv* Interpreter::unclosedLoop() {
    // With several loops open, the innermost one is reported.
    if (loops_.empty()) return nullptr;
    return ps_.makeErrorAt(loops_.back().tagStart, -3675, "there is a 'foreach' tag without a closing '/foreach'");
}

// The node X of "Node(X)": an index, a name or title, else a loop variable.
Bnode_bn* Interpreter::nodeIdentified(const std::string& x) {
    int i;
    if (ParseIntToken(x.c_str(), &i)) {
        int k = 0;
        for (Bnode_bn* n : net_.nodes) {
            // Disconnected nodes take no index: in a list of A, a disconnected node and B,
            // "Node(1)" is B. A number that matches no node gives null and is not tried as a name.
            if (n->kind == DISCONNECTED_NODE) continue;
            if (k++ == i) return n;
        }
        return nullptr;
    }
    // A label found in the net comes before a loop variable spelled the same.
    if (Bnode_bn* n = net_.findNodeLabeled(x.c_str())) return n;
    for (const Loop& l : loops_)
        if (l.var == x) return l.nodes[l.index];
    return nullptr;
}

// Carries out one tag from its object type to its closing "]]". Each successful path ends in
// closeTag, either here or through netItem and nodeItem.
rept_hv* Interpreter::object(const std::string& word) {
    if (word.empty()) return ps_.makeError(-3527, "Missing object type (should contain 'Net', 'Node' or 'SelNode')");
    if (word == "Vers") {
        char code[9];
        CustomReportVersionCode(code);
        out_.add(code);
        return closeTag();
    }
    if (word == "Net") {
        if (ps_.readPunc() != '.') return ps_.makeError(-3515, "expected '.' following 'Net'");
        const std::string item = token();
        SymbolTable_hv args;
        if (rept_hv* r = readArgs(args)) return r;
        return netItem(item, args);
    }
    Bnode_bn* node = nullptr;
    if (word == "Node") {
        // "Node.Item" means the first selected node, while "Node(X).Item" names its node and goes
        // on to the shared ending below.
        const char p = ps_.readPunc();
        if (p == '.') {
            if (!sel_ || sel_->num() <= 0) {
                // Text already written is dropped, so this refusal leaves an empty report; most
                // other errors leave the part made so far.
                out_.clear();
                return ps_.makeError(-3545, "%s",
                                     Running_As_Appl_hv ? "you must select or right-click a node to make this type of report"
                                                        : "argument 'sel_nodes' must be passed a list with at least one "
                                                          "node when the template passed refers to 'Node'");
            }
            if (!(*sel_)[0]) {
                out_.clear();
                return ps_.makeError(-3590, "argument 'sel_nodes' contains a >-NULL entry at postion 0, but it must "
                                            "not since 'Node' appears in the template passed");
            }
            return nodeItem(*(*sel_)[0]);
        }
        if (p != '(') return ps_.makeError(-3524, "expected '.' following node identifier");
        const std::string x = token();
        node = nodeIdentified(x);
        if (!node) return ps_.makeError(-3522, "no node named %s", x.c_str());
    } else if (word == "SelNode" || word == "TargetNode") {
        if (ps_.readPunc() != '(') return ps_.makeError(-3516, "expected '(' following '%s'", word.c_str());
        const bool selNode = word == "SelNode";
        // SelNode and TargetNode differ in the list they index and in the wording of their
        // messages; the checks that follow are shared.
        const BndList_bn* list = sel_;
        if (!selNode) {
            nodeset_bn* set = net_.findNodesetNamed("target");
            if (!set) return ps_.makeError(-3532, "this bayes net has no 'target' nodeset");
            if (set->members.num() <= 0) return ps_.makeError(-3533, "the 'target' nodeset of this bayes net is empty");
            list = &set->members;
        } else if (!list || list->num() <= 0) {
            return ps_.makeError(-3517, "you must select some nodes before making this type of report");
        }
        const std::string x = token();
        int i;
        if (!ParseIntToken(x.c_str(), &i))
            return selNode ? ps_.makeError(-3518, "selected nodes (i.e. 'SelNode') must refer to nodes by index "
                                                  "number, but instead file has '%s'", x.c_str())
                           : ps_.makeError(-3534, "'TargetNode' must refer to nodes by index number, but instead "
                                                  "file has '%s'", x.c_str());
        if (i < 0)
            return selNode ? ps_.makeError(-3519, "selected nodes (i.e. 'SelNode')  is being provided with a negative "
                                                  "index")
                           : ps_.makeError(-3535, "'TargetNode'  is being provided with a negative index");
        // Indexes start at 0, so index 2 needs a list of at least 3 nodes, which is the number the
        // message gives.
        if (i >= list->num())
            return selNode ? ps_.makeError(-3520, "you must select at least %d nodes before making this type of "
                                                  "report\n", i + 1)
                           : ps_.makeError(-3536, "there are only %d target nodes, but node index provided to "
                                                  "'TargetNode' (%d) requires there be at least %d target nodes",
                                           list->num(), i, i + 1);
        node = (*list)[i];
        if (!node)
            return ps_.makeError(-3591, "argument 'sel_nodes' contains a >-NULL entry at postion %d, which is "
                                        "referred to by the template passed", i);
    } else {
        return ps_.makeError(-3525, "Unknown object type '%s' (should be 'Net', 'Node' or 'SelNode')", word.c_str());
    }
    // Node(X), SelNode(i) and TargetNode(i) all arrive here with the closing parenthesis still
    // unread and node not null.
    if (ps_.readPunc() != ')') return ps_.makeError(-3523, "expected ')' following node identifier");
    if (ps_.readPunc() != '.') return ps_.makeError(-3524, "expected '.' following node identifier");
    return nodeItem(*node);
}

rept_hv* Interpreter::nodeItem(Bnode_bn& node) {
    const std::string item = token();
    SymbolTable_hv args;
    if (rept_hv* r = readArgs(args)) return r;
    rept_hv* r = NodeCommand(item.c_str(), args, out_, node, sel_, vnet_);
    // Comes before the item's own result is looked at, so a passed cap takes precedence over an
    // error from NodeCommand.
    checkSize();
    if (r && r->severity >= WARNING_ERR) {
        // An error is returned as it came and ends the report. A warning is posted again through
        // the parser, and the tag then closes normally.
        rept_hv* posted = r->severity >= ERROR_ERR ? r : ps_.makeWarning(*r, "%s", r->mesg ? r->mesg : "");
        if (r->severity >= ERROR_ERR) return posted;
    }
    return closeTag();
}

rept_hv* Interpreter::netItem(const std::string& item, SymbolTable_hv& args) {
    bool html = docHtml_;
    if (const char* v = args.lookup("HtmlFormat")) html = IsTrue(v);
    if (const char* v = args.lookup("TextFormat")) html = !IsTrue(v);
    // Only the HTML tables write markup; every other item writes text, which
    // the sink escapes in an HTML report.
    const bool markup = html && (item == "OverallTable" || item == "NodesetTable" || item == "FindingsTable" ||
                                 item == "BeliefsTable" || item == "UtilitiesTable");
    // The item is written into a separate piece and not straight into the report, so that finish()
    // can tell whether anything was written and can escape plain text when the report is HTML.
    ReportItemText piece(out_, markup, maxBytes_);
    FileStr& out = piece.text();
    const bool dataOnly = IsTrue(args.lookup("DataOnly"));
    const bool vertical = IsTrue(args.lookup("VerticalFormat"));
    const bool word = IsTrue(args.lookup("MSWordCompatible"));
    const char* style = args.lookup("StyleHtml");
    const char* sep = args.lookup("Separator");
    const int nodeLab = LabelingArg(args.lookup("NodeLabeling"));
    const int stateLab = LabelingArg(args.lookup("StateLabeling"));
    const char* absent = args.lookup("Absent");
    const char* empty = args.lookup("Empty");
    // A vnet given by the caller comes first, then the first one of the net; with neither,
    // "Graphic" writes nothing.
    const Vnet_hv* vnet = vnet_ ? vnet_ : (net_.vnets.num() > 0 ? net_.vnets[0] : nullptr);
    BndList_bn nodes(net_.nodes);
    // The writers called below hand back no result here, so the latest error is noted before them
    // and compared afterwards. Both calls must ask with the same arguments for the comparison to
    // hold.
    rept_hv* before = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, 4, -1);

    if (item == "Name") {
        out.add(net_.name);
    } else if (item == "Title") {
        if (net_.docn.title) out < net_.docn.title;
    } else if (item == "Label") {
        // An empty title counts as none, so the name is used for it too.
        out < (net_.docn.title && *net_.docn.title ? net_.docn.title : net_.name);
    } else if (item == "Comment") {
        if (net_.docn.comment) out < net_.docn.comment;
    } else if (item == "FileName") {
        if (net_.filename) out.add(net_.filename);
    } else if (item == "User") {
        const char* field = args.lookup("Field");
        if (const UserValue_bn* v = field ? net_.userFields.lookup(field) : nullptr) {
            // The value is a counted array; the copy adds the closing zero that a C string needs.
            // With a count of 0 its first element is not touched.
            std::string s(v->num() > 0 ? &(*v)[0] : "", (size_t)(v->num() > 0 ? v->num() : 0));
            out.addText8(s.c_str());
        }
    } else if (item == "ModifyDate") {
        // A change time of 0 means that none is recorded. The "?" counts as text, so the 'Absent'
        // argument does not replace it.
        if (net_.docn.whenchanged) {
            const time_t t = (time_t)net_.docn.whenchanged;
            struct tm lt;
            char buf[40];
            if (localtime_r(&t, &lt) && std::strftime(buf, sizeof buf, "%y/%m/%d %H:%M", &lt)) out.add(buf);
            else out.add("?");
        } else {
            out.add("?");
        }
    } else if (item == "OverallTable") {
        if (markup) ReportOverallNetHTML(out, net_, style, false);
        else ReportOverallNet(out, net_, false);
    } else if (item == "NodesetTable") {
        if (markup) ReportNodesetsHTML(out, net_, nullptr, style, true, word);
        else ReportNodesets(out, net_, nullptr, true, sep ? sep : ", ");
    } else if (item == "Graphic") {
        if (vnet) ReportNetGraphic(out, net_, IsTrue(args.lookup("SVGFormat")), vnet, style);
    } else if (item == "Equations") {
        ReportEquations(out, nodes, IsTrue(args.lookup("Compiled")), empty);
    } else if (item == "EliminationOrderList") {
        ReportElimOrder(out, net_, !vertical, false, sep);
    } else if (item == "JunctionTreeTable") {
        ReportJuncTree(out, net_, IsTrue(args.lookup("WithFindings")));
    } else if (item == "FindingsList") {
        ReportFindingsList(out, nodes, !dataOnly, empty, sep, args.lookup("Equals"), vnet);
    } else if (item == "FindingsTable") {
        if (markup) ReportFindingsHTML(out, nodes, style, !dataOnly, !vertical, empty, nodeLab, stateLab, vnet);
        else ReportFindings(out, nodes, !dataOnly, !vertical, empty, false, absent, vnet);
    } else if (item == "CaseID") {
        ReportCaseID(out, net_);
    } else if (item == "CaseProbability") {
        ReportCaseProbability(out, net_);
    } else if (item == "CaseExpectedUtility") {
        ReportCaseExpectedUtility(out, net_);
    } else if (item == "BeliefsTable" || item == "UtilitiesTable") {
        const bool utils = item == "UtilitiesTable";
        if (markup) ReportBeliefsTableHTML(out, nodes, utils, nodeLab, stateLab, vnet, style);
        else ReportBeliefsTable(out, nodes, utils, !dataOnly, !vertical, false, false, vnet);
    } else if (item == "BenefitTable" || item == "ConflictTable") {
        // Not written by this version.
    } else {
        return ps_.makeError(-3525, "Unknown item '%s' of 'Net' (see the list of the items a template may use)",
                             item.c_str());
    }
    // docHtml_ is included so that an item asked for as text is still escaped in an HTML report.
    // Must come before checkSize, because until now the report does not hold the item.
    piece.finish(html || docHtml_, absent);
    checkSize();
    rept_hv* after = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, 4, -1);
    // A different pointer means that a writer posted an error of its own. One that stood before
    // this item is ignored.
    if (after && after != before) return after;
    return closeTag();
}

}  // namespace

bool Running_As_Appl_hv = false;

// room_ is what remains of the cap when the item begins. The indent and its step are taken from
// the report, so the lines of the piece line up with the text around it.
ReportItemText::ReportItemText(FileStr& report, bool markup, int64_t maxBytes)
    : report_(report), piece_(markup ? HTML_FILESTR_MODE : 0, 0, report.indent), markup_(markup),
      room_(maxBytes - report.num()) {
    piece_.indentStep = report.indentStep;
}

// An item that wrote nothing is replaced by the 'Absent' text, if one was given. Markup, and text
// that needs no escaping, is added as it stands; other text goes through addText8 in HTML mode.
void ReportItemText::finish(bool escape, const char* absent) {
    const int32_t mode = report_.mode;
    if (piece_.num() == 0) {
        if (!absent) return;
        report_.mode = escape ? HTML_FILESTR_MODE : 0;
        report_.addText8(absent);
    } else if (markup_ || !escape) {
        report_.add(piece_);
    } else {
        report_.mode = HTML_FILESTR_MODE;
        report_.addText8(piece_.getCStr());
    }
    // The mode was changed for this item alone and is put back, since the text of the template
    // after it relies on the report's own mode.
    report_.mode = mode;
}

int64_t CustomReportMaxBytes() {
    const double v = ProgSettingNum_hv("Custom_report_max_bytes", 64.0 * 1024 * 1024);
    // Values below 1, from 2e9 up, or not a number fall back to 64 MiB, so a setting of 0 does not
    // lift the cap. The upper bound keeps sizes within a 32-bit int.
    return v >= 1 && v < 2e9 ? (int64_t)v : 64LL * 1024 * 1024;
}

int64_t CustomReportMaxLoopRuns() {
    const double v = ProgSettingNum_hv("Custom_report_max_loop_runs", 1e7);
    // The upper bound lies below 2^63, about 9.22e18, so the conversion to a 64-bit integer cannot
    // overflow.
    return v >= 1 && v < 9e18 ? (int64_t)v : 10000000;
}

void CustomReportVersionCode(char code[9]) {
    strin_hv text;
    const char* v = ProgSettingStr_hv("Report_version_code", "JVR06100", text);
    size_t n = 0;
    // At most 8 characters are taken and a shorter code is filled up with '0': "JV7" becomes
    // "JV700000". The result always fills the 9 bytes, closing zero included.
    for (; n < 8 && v && v[n]; ++n) code[n] = v[n];
    for (; n < 8; ++n) code[n] = '0';
    code[8] = 0;
}

rept_hv* MakeCustomReport(const char* templat, FileStr& out, Bnet_bn& net, const BndList_bn* selected,
                          const Vnet_hv* vnet, const char* sourceName) {
    ASSERT_hv(templat);
    std::unique_ptr<char[]> collapsed;
    // FF FE marks a template in UTF-16 with the low byte first. The second byte is read only if
    // the first matches, so an empty template is not read past its end.
    if ((unsigned char)templat[0] == 0xFF && (unsigned char)templat[1] == 0xFE) {
        const size_t n = Utf16UnitBytes_hv(templat + 2, SIZE_MAX) & ~(size_t)1;
        // Room for the 2 bytes of the marker, n bytes of text and a closing zero unit of 2 bytes.
        // For "Hi", n is 4, the buffer has 8 bytes and the zeros go to 6 and 7.
        collapsed.reset(new char[n + 4]);
        std::memcpy(collapsed.get(), templat, n + 2);
        collapsed[n + 2] = collapsed[n + 3] = 0;
        if (CollapseUnicode(collapsed.get()) >= 0) {
            std::u16string units;
            // The units for the message come from the caller's text, not from the copy that
            // CollapseUnicode worked on. Bytes 41 00 give the unit 0x0041.
            for (size_t i = 0; i + 1 < n; i += 2)
                units += (char16_t)((unsigned char)templat[2 + i] | ((unsigned char)templat[3 + i] << 8));
            rept_hv* r = MakeUnicodeErrorV_hv(-3531, units.c_str(), "in template file ");
            return r ? r : newerr_hv(-3531, "in template file %s, a character is not ASCII", sourceName);
        }
        // The parser reads from this buffer from now on; collapsed owns it until the function
        // returns.
        templat = collapsed.get();
    }
    // The first valid choice wins: the preference setting, the form found in the template, the
    // default setting, and at last LF. With no preference set, a template whose first line end is
    // CR LF gives form 3.
    int form = ProgSettingNum_hv("Report_line_ends_char_pref", 0);
    if (form < 1 || form > 3) form = LineEndForm(templat);
    if (form == 0) form = ProgSettingNum_hv("Report_line_ends_char_default_pref", 0);
    if (form < 1 || form > 3) form = 1;

    InChannel_CString_hv ch(templat, sourceName);
    Parser_CString_hv ps(TemplateControl(), ch);
    Interpreter in(ps, out, net, selected, vnet);
    rept_hv* r = nullptr;
    try {
        r = in.run();
    } catch (CapPassed& c) {
        // The text written before the cap was passed stays in out, without its line ends
        // converted, as after the other errors.
        return c.rept;
    }
    if (r) return r;
    ConvertLineEnds(out, form);
    return nullptr;
}

// The selection passed on is empty, so a template that uses 'Node.' or 'SelNode' is refused here,
// while 'Node(X)' and 'TargetNode' work. Nothing is written to outputPath if the report ends in an
// error.
rept_hv* MakeCustomReportFile(const char* outputPath, const char* templatePath, Bnet_bn& net) {
    const Vnet_hv* vnet = net.vnets.num() > 0 ? net.vnets[0] : nullptr;
    // Frees the template text on every way out, including an exception.
    struct Freed {
        char* p;
        ~Freed() { xfree_hv(p); }
    } templat{FileToStringThrows_hv(templatePath, nullptr, 0, 0, true)};
    BndList_bn selected;
    FileStr text;
    const char* dot = std::strrchr(outputPath, '.');
    const char* slash = std::strrchr(outputPath, '/');
    // The dot must stand after the last slash, so "a.html/report" is written as text and
    // "a/report.HTM" as HTML.
    if (dot && (!slash || dot > slash) && (strcasecmp(dot + 1, "htm") == 0 || strcasecmp(dot + 1, "html") == 0))
        text.mode = HTML_FILESTR_MODE;
    rept_hv* r = MakeCustomReport(templat.p, text, net, &selected, vnet, templatePath);
    if (r && r->severity >= ERROR_ERR) return r;
    if (StringToFile_hv(outputPath, text.getCStr(), false, text.num()) != 0)
        return newerr_hv(-3816, "when generating report, couldn't write to file '%s'", outputPath);
    return nullptr;
}

// ---- Exported --------------------------------------------------------------------------------------

JOVIRA_API const char* CreateCustomReport_bn(net_bn* net, const nodelist_bn* nodes, const char* templat,
                                             const char* options) {
    return APIFrame_hv<const char*>("CreateCustomReport_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, "error",
                                    [&]() -> const char* {
        APIText_hv opts(options, -5182, "in argument 'options', ");
        const char* opt = opts.get() ? opts.get() : "";
        // The prefix must open the options, whereas "HtmlFile" below may stand anywhere in them.
        const bool developer = std::strncmp(opt, "Developer:", 10) == 0;
        if (developer && !ProgSettingBool_hv("Allow_developer_reports", false))
            APIArgError_hv(-5965,
                           "argument 'options' asks for a developer report, but those are not allowed unless the "
                           "setting 'Allow_developer_reports' is on");
        const int level = APICheckLevel_hv();
        if (level >= 2) {
            APICheckNet_hv(net, level);
            if (nodes) APICheckNodeList_hv(nodes, level, false, true);
            // The selected nodes are read under the lock of this net alone.
            if (nodes) APICheckNodesInNet(nodes->nodes, *net, ">-net passed");
        }
        // Comes before the test for a NULL template, which a developer report does not use. This
        // path leaves net->reportText as it was.
        if (developer) return MakeDeveloperReport(opt);
        if (!templat) APIArgError_hv(-5964, "argument 'templat' is NULL");
        APIText_hv text(templat, -5182, "in argument 'templat', ");
        FileStr out;
        out.mode = std::strstr(opt, "HtmlFile") ? HTML_FILESTR_MODE : 0;
        const Vnet_hv* vnet = net->vnets.num() > 0 ? net->vnets[0] : nullptr;
        rept_hv* r = MakeCustomReport(text.get(), out, *net, nodes ? &nodes->nodes : nullptr, vnet, "template file");
        // The net owns the text it returned last, so a pointer from an earlier call on the same
        // net ends here. Freeing it after the new report is made keeps the old text in place if
        // the making throws.
        delete[] net->reportText;
        net->reportText = out.giveCStr();
        // The net keeps the partial text even then, but the caller gets the word "error" in its
        // place.
        if (r && r->severity >= ERROR_ERR) return "error";
        return net->reportText;
    });
}
