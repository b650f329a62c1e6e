// The control file of case processing, the processing itself and its
// console command.
#include "cases/processcases.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "cases/casefile.h"
#include "foundation/stredit.h"
#include "model/caserecord.h"
#include "cases/caseset.h"
#include "core/console.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/questions.h"
#include "editing/autoupdate.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "inference/beliefs.h"
#include "inference/findings.h"
#include "inference/junctree.h"
#include "inference/queries.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "tables/value.h"
#include "tables/variable.h"
#include "textio/Parser.h"
#include "textio/Print.h"
#include "textio/fileutil.h"
#include "textio/inchannel.h"
#include "textio/parsecontrol.h"
#include "textio/stream.h"

// Runs the cases of a case file through a net and writes one line of tab-separated results per
// case, the columns being chosen by a control file of items such as "bel(A, yes)". ParsePCControl
// turns that text into PCField items, resolving node and state names once so that the case loop
// works with pointers and state numbers. ProcessCases compiles the net, then for one case after
// another enters the findings, updates the beliefs and has CaseLine format the items;
// ProcessCasesAsk gets the files from the user first. The items point at nodes of the net they
// were parsed with, so a control must be used with that net while those nodes exist. The three
// tables below are parallel, indexed by item type.
const char* const PCFieldNames[NUM_PC_FIELD_TYPES] = {
    "unknown", "IDnum",  "freq",   "caseprob", "bel",    "belrange",   "belvec",        "mostprob", "util",
    "utilrange", "utilvec", "best", "expval",   "stddev", "percentile", "conf_interval", "finding"};
// Second spellings, at the index of the type they stand for: "mean" sits at the index of "expval",
// "median" at that of "percentile" and "iqr" at that of "conf_interval". An entry moved in one
// table must move in the other two as well.
const char* const PCFieldNames2[NUM_PC_FIELD_TYPES] = {"", "idnum", "", "", "", "", "", "", "",
                                                       "", "",      "", "mean", "", "median", "iqr", ""};
// In effect the exact number of arguments, not just the most: ParsePCControl rejects fewer with
// -3795 and more with -3794. The spellings "median" and "iqr" take 1 argument although their types
// have 2 here.
const int PCFieldMaxArgs[NUM_PC_FIELD_TYPES] = {0, 0, 0, 0, 2, 3, 1, 1, 2, 3, 1, 1, 1, 1, 2, 2, 1};

namespace {

// Null, NoReq_rept_hv and reports milder than ERROR_ERR, such as warnings, do not count as
// failures.
bool Failed(rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

// Lets a caller return a report even when the function that failed gave back just a null pointer:
// the latest error if there is one, else the fallback.
rept_hv* LastErrorOr(rept_hv* fallback) {
    rept_hv* r = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1);
    return r ? r : fallback;
}

// The tokenizer's rules for control files: the standard classes, the double
// quote, the parentheses and the comma as punctuation, "//" and "/*" comments.
const ParseControl& ControlParseControl() {
    // Built by the lambda on the first call and kept for the rest of the run, so the returned
    // reference and the class table it points to stay valid for every parser made with them.
    static const ParseControl control = [] {
        static CharProps_hv* classes = nullptr;
        classes = MakeStdCharProps_hv();
        AddCharProp_hv(classes, "\"(),", PUNC_CHAR_PROP);
        AddCharProp_hv(classes, "/", COMMENT_CHAR_PROP);
        ParseControl c;
        c.classes = classes;
        c.lineComment[0] = '/';
        c.lineComment[1] = '/';
        c.listStrictness = 2;
        return c;
    }();
    return control;
}

const char* KindName(NodeKindEN k) {
    switch (k) {
    case NATURE_NODE: return "nature";
    case DECISION_NODE: return "decision";
    case UTILITY_NODE: return "utility";
    case CONSTANT_NODE: return "constant";
    case DISCONNECTED_NODE: return "disconnected";
    default: return "unknown-kind";
    }
}

// A text that begins with the UTF-16 mark: name lookups would read it as
// UTF-16 up to a zero unit, past the end of an argument; no node or state
// is named so.
bool Utf16Marked(const std::string& text) { return text.size() >= 2 && text[0] == '\xFF' && text[1] == '\xFE'; }

// The state named `text`, or -1.
int StateNamed(const std::string& text, const Varbl_bn& var) {
    return Utf16Marked(text) ? -1 : FindStateNamed(text.c_str(), var);
}

// These four items are computed from the expected utilities of a decision node's choices;
// CompleteField demands a nature or disconnected node for the other items that name a node.
bool NeedsDecision(int type) {
    return type == PC_UTIL || type == PC_UTILRANGE || type == PC_UTILVEC || type == PC_BEST;
}

// The whole text of the stream (a file read in full; the stream is left as
// it was found).
bool ReadAllText(FileSpec_hv& file, std::string& text) {
    try {
        // A file on disk that nobody has opened is read through a separate handle, so the
        // FileSpec_hv keeps its closed state. An open or in-memory one goes through its own text
        // buffer further down.
        if (!file.inMemory && file.fd < 0 && !file.isOpen()) {
            FILE* f = std::fopen(file.path ? file.path : "", "rb");
            if (!f) {
                newerr_hv(-2419, "trying to read control file, couldn't open file '%s'", file.path ? file.path : "");
                return false;
            }
            char buf[65536];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
            std::fclose(f);
            return true;
        }
        // A stream that is already open must first be brought into memory, as getString below
        // hands out the text held there.
        if (!file.inMemory) file.readIntoString(0, 0, true);
        int64_t n = 0;
        const char* t = file.getString(&n);
        text.assign(t, (size_t)n);
        return true;
    } catch (rept_hv*) {
        // Thrown reports end here and become a plain false, which ParsePCControl turns into a null
        // control.
        return false;
    }
}

// The numeric range of a continuous node mapped to its states and the shares
// of the end states it covers; false after an error.
bool NumericRange(PCField& f, double low, double high, Parser_hv& parser) {
    // RangeSum later adds lowFrac of the first state, the whole of the states between and highFrac
    // of the last. With levels 0, 10, 20, 30 and the range [5,22], the states are 0 and 2, lowFrac
    // is (10-5)/10 = 0.5 and highFrac is (22-20)/10 = 0.2.
    const Varbl_bn& var = f.node->var;
    if (high < low) {
        parser.makeError(-3800, "2nd argument is %g, and 3rd is %g, but the 3rd must be greater than or equal to the 2nd",
                         low, high);
        return false;
    }
    const double mx = var.findMaxValue(), mn = var.findMinValue();
    // Makes PrintPCControl write the two numbers as they were typed; state numbers would lose
    // where in the end states the range begins and stops.
    f.byName = false;
    // A range wholly outside the node's values is no error: with both shares 0 and a single state,
    // RangeSum gives 0 for it.
    if (low > mx || high < mn) {
        f.state = f.upperState = 0;
        f.lowFrac = f.highFrac = 0;
        return true;
    }
    // The part of the range beyond the node's bounds is cut off. This also means that a limit
    // outside the bounds now equals an outer level, the case stateOf has to handle.
    if (low < mn) low = mn;
    if (high > mx) high = mx;
    const int n = var.numstates;
    const double* t = var.levels;
    auto stateOf = [&](double x) {
        int s = var.toStateFromReal(x);
        // There are n + 1 levels for n states, so t[n] closes state n - 1. A number equal to an
        // outer level may be reported as out of bounds, and is then given to the end state beside
        // it.
        if (s < 0 && t && n > 0) {
            // The outer bound itself belongs to the end state it closes.
            if (x == t[n]) s = n - 1;
            else if (x == t[0]) s = 0;
        }
        return s;
    };
    int s = stateOf(low), u = stateOf(high);
    // Must come before the tests below, which index the levels with s and u.
    if (s < 0 || u < 0 || !t) {
        parser.makeError(-5918, "the range [%g,%g] can't be mapped to the states of >-node %s", low, high,
                         f.node->getName());
        return false;
    }
    auto infinite = [](double x) { return IsInfinity_hv(x); };
    auto width = [&](int st) { return std::fabs(t[st + 1] - t[st]); };
    // The shares are quotients by a state's width, and an infinite bound gives no finite width to
    // divide by. Just the two end states are tested, since the states between count in full.
    if (infinite(t[s]) || infinite(t[s + 1])) {
        parser.makeError(-3796, "the range [%g,%g] includes a state with an infinite bound in >-node %s", low, high,
                         f.node->getName());
        return false;
    }
    if (infinite(t[u]) || infinite(t[u + 1])) {
        parser.makeError(-3797, "the range [%g,%g] includes a state with an infinite bound in >-node %s", low, high,
                         f.node->getName());
        return false;
    }
    // Both limits lie in one state, so the share is the part of its width that is covered: [12,15]
    // in a state from 10 to 20 gives 0.3. A state of zero width counts in full rather than
    // dividing by zero.
    if (s == u) {
        const double w = width(s);
        f.lowFrac = w == 0 ? 1 : (high - low) / w;
        f.highFrac = 0;
    } else if (s < u) {
        const double ws = width(s), wu = width(u);
        f.lowFrac = ws == 0 ? 1 : (t[s + 1] - low) / ws;
        f.highFrac = wu == 0 ? 0 : (high - t[u]) / wu;
    } else {
        // Thresholds in falling order: the lower-numbered state holds high.
        const double ws = width(s), wu = width(u);
        // With levels 30, 20, 10, 0 and the range [5,22], s is 2 and u is 0. State 0 gets
        // (22-20)/10 = 0.2 and state 2 gets (10-5)/10 = 0.5. The swap comes last because the
        // formulas use s and u as found; after it state <= upperState holds, as the loop in
        // RangeSum needs.
        f.lowFrac = wu == 0 ? 0 : (high - t[u + 1]) / wu;
        f.highFrac = ws == 0 ? 1 : (t[s] - low) / ws;
        std::swap(s, u);
    }
    f.state = s;
    f.upperState = u;
    return true;
}

// The settings of an item whose keyword and arguments have been read;
// false after an error that drops it.
bool CompleteField(PCField& f, const char* keyword, const std::string* args, int nargs, Bnet_bn* net,
                   Parser_hv& parser) {
    // Items without arguments, such as "freq()", keep a null node; PrintPCControl and PCHeading
    // test for it, and CaseLine does not touch the node for them.
    if (nargs == 0) return true;
    // A null net ends in the same error as an unknown name, with an empty net name in the message.
    f.node = net && !Utf16Marked(args[0]) ? net->findNodeNamed(args[0].c_str()) : nullptr;
    if (!f.node) {
        parser.makeError(-2411, "first argument '%s' is not the name of a >-node in >-net %s", args[0].c_str(),
                         net ? net->name : "");
        return false;
    }
    const NodeKindEN k = f.node->kind;
    // Checked before any state is looked up, so that CaseLine can later ask for beliefs or
    // expected utilities by item type alone, without testing the node's kind again.
    if (NeedsDecision(f.type)) {
        if (k != DECISION_NODE) {
            parser.makeError(-2471, "%s function is given a %s >-node %s, but it requires a >-decision_node", keyword,
                             KindName(k), f.node->getName());
            return false;
        }
    } else if (k != NATURE_NODE && k != DISCONNECTED_NODE) {
        parser.makeError(-2412, "%s function is given a %s >-node %s, but it requires a >-nature_node", keyword,
                         KindName(k), f.node->getName());
        return false;
    }
    switch (f.type) {
    case PC_BEL:
    case PC_UTIL:
        f.state = StateNamed(args[1], f.node->var);
        if (f.state < 0) {
            parser.makeError(-2414, "unknown state '%s' of >-node %s", args[1].c_str(), f.node->getName());
            return false;
        }
        return true;
    case PC_BELRANGE:
    case PC_UTILRANGE: {
        f.arg2 = args[1];
        f.arg3 = args[2];
        // Numbers are taken as limits just on a node that isn't discrete, and just when both
        // arguments are numeric. Otherwise both must name states, so "belrange(A, 1, 3)" on a
        // discrete node looks for states named 1 and 3.
        if (!f.node->var.isDiscrete() && IsNumericString(args[1].c_str()) && IsNumericString(args[2].c_str()))
            return NumericRange(f, std::atof(args[1].c_str()), std::atof(args[2].c_str()), parser);
        f.state = StateNamed(args[1], f.node->var);
        if (f.state < 0) {
            parser.makeError(-2414, "unknown state '%s' of >-node %s", args[1].c_str(), f.node->getName());
            return false;
        }
        f.upperState = StateNamed(args[2], f.node->var);
        if (f.upperState < 0) {
            parser.makeError(-3798, "unknown state '%s' of >-node %s", args[2].c_str(), f.node->getName());
            return false;
        }
        // Named end states count in full. When both names give the same state it is still counted
        // once, because RangeSum leaves highFrac out if the two states are equal.
        f.lowFrac = f.highFrac = 1;
        // Names given in reverse order are accepted. The texts are swapped along with the states
        // so that the heading, which is made from the texts, names the lower state first.
        if (f.upperState < f.state) {
            std::swap(f.state, f.upperState);
            std::swap(f.arg2, f.arg3);
        }
        return true;
    }
    case PC_PERCENTILE:
    case PC_CONF_INTERVAL: {
        // Reached by "median" and "iqr" alone, since a "percentile" or "conf_interval" with one
        // argument has already failed the argument count. A fraction of 0.5 means the 50th
        // percentile for the first and the middle half of the distribution for the second.
        if (nargs < 2) {
            f.fraction = 0.5;   // median, iqr
            return true;
        }
        const bool pct = f.type == PC_PERCENTILE;
        // Stands when the argument is no number or is out of range: the error is reported but the
        // item stays, so the output keeps its column, computed and headed as for 50.
        f.fraction = 0.5;
        if (!IsNumericString(args[1].c_str())) {
            if (pct)
                parser.makeError(-3761, "bad 2nd argument to percentile (it should be a real number): '%s'",
                                 args[1].c_str());
            else
                parser.makeError(-3763, "bad 2nd argument to conf_interval (it should be a real number): '%s'",
                                 args[1].c_str());
            return true;
        }
        const double p = std::atof(args[1].c_str());
        // Written as a negated test so that a NaN, for which both comparisons are false, is
        // refused too.
        if (!(p >= 0 && p <= 100)) {
            if (pct)
                parser.makeError(-3762,
                                 "Bad 2nd argument to percentile; the number must be between 0 and 100, but it is %g", p);
            else
                parser.makeError(-3764,
                                 "Bad 2nd argument to conf_interval; the number must be between 0 and 100, but it is %g",
                                 p);
            return true;
        }
        // The percentage becomes a fraction, 95 giving 0.95, while the typed text is kept so that
        // PrintPCControl can write it back unchanged.
        f.fraction = p / 100;
        f.pctText = args[1];
        return true;
    }
    default: return true;
    }
}

// The number of the keyword (exactly, then among the aliases), or -1.
int KeywordType(const char* word) {
    // The comparison is exact, including upper and lower case. The main names are tried over the
    // whole table before any alias.
    for (int t = 0; t < NUM_PC_FIELD_TYPES; ++t)
        if (std::strcmp(word, PCFieldNames[t]) == 0) return t;
    for (int t = 0; t < NUM_PC_FIELD_TYPES; ++t)
        if (std::strcmp(word, PCFieldNames2[t]) == 0) return t;
    return -1;
}

}  // namespace

// Returns a control that the caller owns, or null when the text can't be read or the thread is
// halting. An error in one item drops that item and reading goes on, so a control that isn't null
// may hold fewer items than the file, or none, with errors reported. The locals are declared in
// the order text, channel, parser, so that each is destroyed before the one it reads from.
PCControl* ParsePCControl(FileSpec_hv& file, Bnet_bn* net) {
    std::string text;
    if (!ReadAllText(file, text)) return nullptr;
    std::unique_ptr<InChannel_hv> chan;
    try {
        chan.reset(new InChannel_CString_hv(text.c_str(), file.path ? file.path : ""));
    } catch (rept_hv*) {
        return nullptr;
    }
    std::unique_ptr<Parser_hv> parser(chan->newParser(ControlParseControl()));
    std::unique_ptr<PCControl> control(new PCControl);
    char word[257];
    char arg[101];
    try {
        while (!parser->isAtEnd()) {
            if (rex_hv == -4) return nullptr;
            // Remembered for the check at the end of the loop that this pass has consumed
            // something.
            const int64_t at = parser->getCurPosn();
            // Until a first item has been accepted, errors about the keyword ask whether this is a
            // control file at all, as someone may have picked the wrong file.
            const char* prefix = control->fields.empty() ? "[Is this a control file?]   " : "";
            word[0] = 0;
            const char punc = parser->readTokenPunc(word, 256);
            const int type = KeywordType(word);
            bool ok = true, closed = false;
            // `opened` counts the parentheses read and not yet matched, and `closed` tells that
            // the item's own ')' has been read. After an error the two decide how much text to
            // skip before the next keyword.
            int opened = punc == '(' ? 1 : 0;
            std::string args[3];
            int nargs = 0;
            PCField f;
            if (type < 0) {
                parser->makeError(-2418, "%sUnknown function '%s'", prefix, word);
                ok = false;
            } else if (punc != '(') {
                parser->makeError(-2409, "%sMissing '(' after '%s'", prefix, word);
                ok = false;
                closed = true;
            }
            if (ok) {
                f.type = type;
                // The word itself is compared here because an alias has the same type number as
                // the main name, and the type alone can't tell "median(A)" from "percentile(A,
                // 50)".
                const int maxArgs =
                    std::strcmp(word, "median") == 0 || std::strcmp(word, "iqr") == 0 ? 1 : PCFieldMaxArgs[type];
                // Looks for punctuation before the first argument: ')' is an empty list, correct
                // for "freq()" and caught by the count check below for the others, while 0 means
                // that an argument follows.
                const char p = parser->readPunc();
                if (p == ')') {
                    closed = true;
                } else if (p != 0) {
                    parser->makeError(-3792, "unexpected punctuation '%c'", p);
                    ok = false;
                    if (p == '(') ++opened;
                } else {
                    for (;;) {
                        arg[0] = 0;
                        const char q = parser->readTokenPunc(arg, 100);
                        // The count goes on even if there is no room to store the text; three
                        // places are enough for the longest list in PCFieldMaxArgs.
                        if (nargs < 3) args[nargs] = arg;
                        ++nargs;
                        // Met by keywords that take no arguments, as in "freq(x)". For the others
                        // an extra argument is noticed earlier, at the comma in front of it.
                        if (nargs > maxArgs) {
                            parser->makeError(-3794, "too many arguments (%s takes only %d)", word, maxArgs);
                            ok = false;
                            if (q == ')') closed = true;
                            else if (q == '(') ++opened;
                            break;
                        }
                        if (q == ')') {
                            closed = true;
                            break;
                        }
                        if (q == ',') {
                            // A comma after the last permitted argument, as the second one in
                            // "bel(A, yes, no)". The ')' hasn't been read yet, so `closed` stays
                            // false and the rest of the list is skipped below.
                            if (nargs >= maxArgs) {
                                parser->makeError(-3794, "too many arguments (%s takes only %d)", word, maxArgs);
                                ok = false;
                                break;
                            }
                            continue;
                        }
                        char ord[BUF_GetOrdinalStr];
                        if (q == 0)
                            parser->makeError(-3799,
                                              "missing punctuation after %s argument '%s' (should be comma or "
                                              "close-parenthesis)",
                                              GetOrdinalStrNumeric_0_Based_hv(nargs, ord), arg);
                        else {
                            parser->makeError(-3793, "unexpected punctuation %s (should be comma or close-parenthesis)",
                                              CharName_hv((unsigned char)q));
                            if (q == '(') ++opened;
                        }
                        ok = false;
                        break;
                    }
                }
                if (ok && nargs < maxArgs) {
                    parser->makeError(-3795, "not enough arguments (%s takes %d, but there are only %d)", word,
                                      maxArgs, nargs);
                    ok = false;
                }
                // By now nargs equals maxArgs, so CompleteField may use the arguments its type
                // needs without checking how many there are.
                if (ok) ok = CompleteField(f, word, args, nargs, net, *parser);
            }
            // An item dropped after its ')' was read leaves nothing to skip. Otherwise one
            // structure is skipped for each parenthesis still open, so that the remaining
            // arguments aren't taken for keywords.
            if (ok) control->fields.push_back(std::move(f));
            else if (!closed)
                for (; opened > 0; --opened) parser->skipStructure('(', ')', true);
            // Something is always consumed, so a stray character can't stall.
            if (parser->getCurPosn() == at && !parser->isAtEnd()) (void)parser->readChar();
        }
    } catch (rept_hv* r) {
        if (r == Abort_rept_hv || rex_hv == -4) return nullptr;
        // A report the tokenizer threw ends the reading; what was read stays.
    }
    return control.release();
}

void DeletePcControl(PCControl* control) { delete control; }

// Writes the items in control-file form, one per line and under their main names: "median(A)"
// comes out as "percentile(A, 50)". States are written by number, as "#2", instead of by name.
std::string PrintPCControl(const PCControl& control) {
    std::string out;
    char buf[64];
    for (const PCField& f : control.fields) {
        out += PCFieldNames[f.type];
        out += '(';
        if (f.node) {
            out += f.node->getName();
            switch (f.type) {
            case PC_BEL:
            case PC_UTIL:
                Snprintf8_hv(buf, sizeof buf, ", #%d", f.state);
                out += buf;
                break;
            case PC_BELRANGE:
            case PC_UTILRANGE:
                if (f.byName) {
                    Snprintf8_hv(buf, sizeof buf, ", #%d, #%d", f.state, f.upperState);
                    out += buf;
                } else {
                    out += ", " + f.arg2 + ", " + f.arg3;
                }
                break;
            case PC_PERCENTILE:
            case PC_CONF_INTERVAL:
                out += ", ";
                out += f.pctText.empty() ? std::string("50") : f.pctText;
                break;
            default: break;
            }
        }
        out += ")\n";
    }
    return out;
}

// The columns must stay in step with CaseLine, which walks the same items in the same order with
// the same tabs. ProcessCases compares this text with the first line of the output when appending,
// so a change of wording here makes it write a second heading into existing files.
std::string PCHeading(const PCControl& control) {
    std::string out;
    char buf[512];
    char cond[128];
    for (size_t i = 0; i < control.fields.size(); ++i) {
        if (i > 0) out += '\t';
        const PCField& f = control.fields[i];
        const char* name = f.node ? f.node->getName() : "";
        buf[0] = 0;
        switch (f.type) {
        case PC_IDNUM: Snprintf8_hv(buf, sizeof buf, " IDnum"); break;
        case PC_FREQ: Snprintf8_hv(buf, sizeof buf, "freq"); break;
        case PC_CASEPROB: Snprintf8_hv(buf, sizeof buf, "P(case)"); break;
        case PC_BEL:
        case PC_UTIL:
            (void)StateToStr1(cond, f.node->var, nullptr, f.state);
            Snprintf8_hv(buf, sizeof buf, "%c(%s)", f.type == PC_BEL ? 'P' : 'U', cond);
            break;
        case PC_BELRANGE:
        case PC_UTILRANGE:
            // Gives for example "P(5<=Age<22)" on a continuous node, and "<=" on both sides on a
            // discrete one, where the upper state is included in full.
            Snprintf8_hv(buf, sizeof buf, "%c(%s<=%s<%s%s)", f.type == PC_BELRANGE ? 'P' : 'U', f.arg2.c_str(), name,
                          f.node->var.isDiscrete() ? "=" : "", f.arg3.c_str());
            break;
        case PC_BELVEC: Snprintf8_hv(buf, sizeof buf, "probabilities of %s", name); break;
        case PC_MOSTPROB: Snprintf8_hv(buf, sizeof buf, "most-prob %s", name); break;
        case PC_UTILVEC: Snprintf8_hv(buf, sizeof buf, "utilities of %s", name); break;
        case PC_BEST: Snprintf8_hv(buf, sizeof buf, "best %s", name); break;
        case PC_EXPVAL: Snprintf8_hv(buf, sizeof buf, "E[%s]", name); break;
        case PC_STDDEV: Snprintf8_hv(buf, sizeof buf, "std-dev %s", name); break;
        case PC_PERCENTILE:
            // Tests the value and not the spelling, so "median(A)" and "percentile(A, 50)" get the
            // same heading.
            if (f.fraction == 0.5) Snprintf8_hv(buf, sizeof buf, "median %s", name);
            else Snprintf8_hv(buf, sizeof buf, "%g percentile %s", f.fraction * 100, name);
            break;
        case PC_CONF_INTERVAL:
            if (f.fraction == 0.5) Snprintf8_hv(buf, sizeof buf, "interquartile range %s", name);
            else Snprintf8_hv(buf, sizeof buf, "%g%% conf interval %s", f.fraction * 100, name);
            break;
        case PC_FINDING: Snprintf8_hv(buf, sizeof buf, "finding %s", name); break;
        default: break;
        }
        out += buf;
    }
    out += '\n';
    return out;
}

namespace {

void AddNum(std::string& out, double x) {
    char buf[64];
    Snprintf8_hv(buf, sizeof buf, "%g", x);
    out += buf;
}

// The values are separated by spaces within parentheses, so that the whole vector stays one column
// of the tab-separated line. Without a vector, n undefined values are written instead.
void AddVec(std::string& out, const float* v, int n) {
    out += '(';
    for (int i = 0; i < n; ++i) {
        if (i > 0) out += ' ';
        AddNum(out, v ? v[i] : UndefDbl_hv);
    }
    out += ')';
}

double RangeSum(const PCField& f, const float* v) {
    if (!v) return UndefDbl_hv;
    double sum = f.lowFrac * v[f.state];
    // Covers just the states strictly between the two ends; the ends are added around it with
    // their shares, the upper one only if it is a different state.
    for (int s = f.state + 1; s < f.upperState; ++s) sum += v[s];
    if (f.upperState != f.state) sum += f.highFrac * v[f.upperState];
    return sum;
}

void AddLabelOfLargest(std::string& out, const Bnode_bn& nd, const float* v) {
    const int n = nd.getNumStates();
    if (!v || n <= 0) return;
    // Starts at state 0 and moves on a strictly larger value, so among equal values the lowest
    // state number wins. With no vector or no states the column is left empty.
    int best = 0;
    for (int s = 1; s < n; ++s)
        if (v[s] > v[best]) best = s;
    char buf[80];
    out += statetostr1(best, &nd.var, buf);
}

// One line of results for the case now entered.
void CaseLine(const PCControl& control, const icase_bn& cs, Bnet_bn* net, std::string& out) {
    // Depends on UpdateBeliefs having run since the case was entered: the probabilities, utilities
    // and values below are read from the net, and just the ID and frequency come from the case
    // itself.
    for (size_t i = 0; i < control.fields.size(); ++i) {
        if (i > 0) out += '\t';
        const PCField& f = control.fields[i];
        Bnode_bn* nd = f.node;
        switch (f.type) {
        case PC_IDNUM:
            if (cs.IDnum >= 0) out += std::to_string(cs.IDnum);
            else out += '?';
            break;
        case PC_FREQ: AddNum(out, cs.freq); break;
        case PC_CASEPROB: AddNum(out, net->probFindings); break;
        case PC_BEL: {
            const float* v = GetNodeBeliefs_ibn<false>(*nd, nullptr);
            AddNum(out, v ? v[f.state] : UndefDbl_hv);
            break;
        }
        case PC_UTIL: {
            const float* v = GetNodeExpectedUtils_ibn(*nd, nullptr);
            AddNum(out, v ? v[f.state] : UndefDbl_hv);
            break;
        }
        case PC_BELRANGE: AddNum(out, RangeSum(f, GetNodeBeliefs_ibn<false>(*nd, nullptr))); break;
        case PC_UTILRANGE: AddNum(out, RangeSum(f, GetNodeExpectedUtils_ibn(*nd, nullptr))); break;
        case PC_BELVEC: AddVec(out, GetNodeBeliefs_ibn<false>(*nd, nullptr), nd->getNumStates()); break;
        case PC_UTILVEC: AddVec(out, GetNodeExpectedUtils_ibn(*nd, nullptr), nd->getNumStates()); break;
        case PC_MOSTPROB: AddLabelOfLargest(out, *nd, GetNodeBeliefs_ibn<false>(*nd, nullptr)); break;
        case PC_BEST: AddLabelOfLargest(out, *nd, GetNodeExpectedUtils_ibn(*nd, nullptr)); break;
        case PC_EXPVAL: AddNum(out, GetNodeExpectedValue_ibn(*nd, nullptr, BELIEFS_UPDATE, nullptr)); break;
        case PC_STDDEV: {
            double sd = UndefDbl_hv;
            (void)GetNodeExpectedValue_ibn(*nd, &sd, BELIEFS_UPDATE, nullptr);
            AddNum(out, sd);
            break;
        }
        case PC_PERCENTILE: {
            // The percentile is taken as one end of a central interval holding the share |1 - 2p|.
            // For p = 0.9 this is 0.8, from the 10th to the 90th percentile, so the answer is low
            // + width; for p = 0.05 it is 0.9 and the answer is the low end. At p = 0.5 the share
            // is 0.
            const double p = f.fraction;
            double width = UndefDbl_hv, low = UndefDbl_hv;
            (void)GetNodeMedianValue_ibn(*nd, &width, &low, std::fabs(1 - 2 * p), BELIEFS_UPDATE, nullptr);
            // The undefined marker is an ordinary double, so it must be tested for before adding,
            // or the sum would look like a result.
            AddNum(out, p <= 0.5 ? low : (low == UndefDbl_hv || width == UndefDbl_hv ? UndefDbl_hv : low + width));
            break;
        }
        case PC_CONF_INTERVAL: {
            // Here the fraction is itself the share held by the interval, without the conversion
            // made for percentiles: 0.5 gives the interquartile range. Just the width is written,
            // not the limits.
            double width = UndefDbl_hv;
            (void)GetNodeMedianValue_ibn(*nd, &width, nullptr, f.fraction, BELIEFS_UPDATE, nullptr);
            AddNum(out, width);
            break;
        }
        case PC_FINDING: {
            strin_hv s;
            nd->finding.toStringHuman(s, nd->var, "*");
            out += s.getCStr();
            break;
        }
        default: break;
        }
    }
    out += '\n';
}

// The first line of the output file when appending to one that exists (at
// most its first 1000 bytes, up to '\n' or '\r'); "" otherwise.
std::string FirstLineOf(FileSpec_hv& out) {
    std::string head;
    if (out.inMemory) {
        int64_t n = 0;
        const char* t = out.getString(&n);
        head.assign(t, (size_t)(n < 1000 ? n : 1000));
    } else if (out.path) {
        FILE* f = std::fopen(out.path, "rb");
        if (!f) return "";
        char buf[1000];
        const size_t n = std::fread(buf, 1, sizeof buf, f);
        std::fclose(f);
        head.assign(buf, n);
    }
    // Cutting at either character makes a heading that ends in "\r\n" compare equal to one that
    // ends in "\n".
    const size_t e = head.find_first_of("\r\n");
    return e == std::string::npos ? head : head.substr(0, e);
}

}  // namespace

// Returns Okay_rept_hv, NoReq_rept_hv when there is no net or no case file, Abort_rept_hv when the
// user cancels or the thread halts, or the report of a failure. `count` may be null; it gets the
// number of cases read, including skipped ones and, after a failure, those read before it.
rept_hv* ProcessCases(const PCControl& control, Caseset& cases, FileSpec_hv& out, Bnet_bn* net, int* count,
                      bool append) {
    int done = 0;
    if (count) *count = 0;
    if (!net) return NoReq_rept_hv;
    AutoUpdateSuspension pause(net);
    // A destructor puts the level back, so it is restored on the early returns inside the try
    // block as well as at the end.
    struct RedrawLevel {
        Bnet_bn* net;
        int saved;
        ~RedrawLevel() { net->displayUpdateLevel = saved; }
    } redraw{net, net->displayUpdateLevel};
    net->displayUpdateLevel = 0;
    FileSpec_hv* file = cases.getFileFavorText(0, nullptr);
    if (!file) return NoReq_rept_hv;
    rept_hv* result = Okay_rept_hv;
    // Declared outside the try block so that it outlives the catch: the findings are put back at
    // one place below, after success and failure alike.
    std::unique_ptr<RestoreFindingsOnExit> keep;
    try {
        rept_hv* r = CompileNetCliq(net, true, true, false, true);
        if (Failed(r)) ThrowRept(r);
        InChannel_hv* chan = OpenCaseFileChan(*file, false);
        ASSERT_hv(chan);
        BndList_bn columns;
        int idCol = -1, freqCol = -1;
        char* unmatched = nullptr;
        ReadCaseFileHeading(*file, net, columns, &idCol, &freqCol, DONT_ADD_NEW, &unmatched, nullptr);
        // Takes ownership of the list of names, which is then freed on the early returns and on a
        // throw too.
        std::unique_ptr<char[]> unmatchedOwned(unmatched);
        if (unmatched && unmatched[0]) {
            RawPrintf_hv("Case file '%s' referred to these nodes not in net '%s':\n", file->path ? file->path : "",
                         net->name);
            RawPrintf_hv("  %s\n", unmatched);
        }
        bool any = false;
        // A column of the file that has no node in the net is a null entry in the list. If all are
        // null, no case could change any belief, so processing ends with a notice before the
        // output file is touched.
        for (Bnode_bn* nd : columns) any = any || nd;
        if (!any) {
            newnotice_hv(-2842, "there is no applicable information in this set of cases for >-net %s", net->name);
            return Okay_rept_hv;
        }
        // Findings override the columns of their nodes; the user may retract
        // them all first (one undoable step), which gives the columns back.
        BndList_bn full = columns;
        Bnode_bn* found = nullptr;
        for (int c = 0; c < columns.num(); ++c) {
            Bnode_bn* nd = columns[c];
            // Nulling the entry keeps the case's value from replacing a finding that is already
            // entered. `found` ends up as the last such node, which the question names as an
            // example.
            if (nd && !nd->finding.isValuU() && (nd->finding.state >= 0 || nd->finding.real != UndefDbl_hv)) {
                found = nd;
                columns[c] = nullptr;
            }
        }
        // The second test catches findings on nodes that are no column of the file: they override
        // nothing, but still influence the beliefs of every case.
        if (found || net->updateHasFinding_()) {
            bool cancelled = false;
            bool yes;
            if (found)
                yes = AskYesOrNoC_hv(-9088, 0, -1, &cancelled,
                                     "There is at least one finding entered (for %s), which will override values in "
                                     "the case file.  >-cr-Do you wish to retract all findings now?",
                                     found->getName());
            else
                yes = AskYesOrNoC_hv(-9029, 0, -1, &cancelled,
                                     "There is a finding entered, which will be used for all updating unless you "
                                     "retract it.  >-cr-Do you wish to retract all findings now?");
            // Cancelling comes before the output file is opened for writing, so an existing file
            // keeps its contents.
            if (cancelled) return Abort_rept_hv;
            if (yes) {
                BndList_bn all = net->theNodes<4>();
                (void)RemoveEvid(all);
                columns = full;
            }
        }
        // Made after the question, so if the user chose to retract the findings they stay
        // retracted when processing ends.
        keep.reset(new RestoreFindingsOnExit(*net));
        bool wasOpen = false;
        // Read before the stream is opened for appending, while the file still holds just its
        // earlier contents.
        std::string existing = append ? FirstLineOf(out) : std::string();
        out.open(append ? "ab" : "wb", &wasOpen);
        const std::string heading = PCHeading(control);
        // When appending, the heading is left out if the file already starts with the same one.
        // FirstLineOf strips the line end, hence the added "\n".
        if (!append || existing + "\n" != heading) out.write(heading.data(), (int64_t)heading.size());
        icase_bn cs(columns, false);
        strin_hv lineBuf;
        AddCaseNewEN statePolicy = ASK_SKIP_NEW, rangePolicy = QUERY_ADD_NEW;
        std::string line;
        for (;;) {
            const int res = ReadCase(cs, *chan, columns, nullptr, idCol, freqCol, nullptr, statePolicy, rangePolicy,
                                     lineBuf);
            if (res == -13) break;
            if (res == -4) ThrowRept(Abort_rept_hv);
            if (res == -3 || res == -2) ThrowLastError();
            // Counted before the test for -1, so a skipped case is included in the total although
            // it gets no line in the output.
            ++done;
            if (res == -1) continue;
            net->displayUpdateLevel = 0;
            // The order matters: findings first, then the update, then the line, which reads the
            // updated beliefs. The result of this step must not be carried over to another case.
            cs.applyToFindings(&columns, 0, true, nullptr, nullptr);
            r = UpdateBeliefs(net, -1, false, false);
            if (Failed(r)) ThrowRept(r);
            line.clear();
            CaseLine(control, cs, net, line);
            out.write(line.data(), (int64_t)line.size());
        }
        // A stream that the caller had already open is left open after a normal run.
        if (!wasOpen) out.close();
    } catch (rept_hv* r) {
        // An error is returned as it is and an abort stays an abort; anything milder, or null,
        // becomes the generic failure, so a throw can't end up looking like success.
        result = r && r->severity >= ERROR_ERR ? r : (r == Abort_rept_hv ? Abort_rept_hv : Fail_rept_hv);
        if (r && !r->isGeneric() && r->severity >= ERROR_ERR) (void)r->displayIfHavent(0, false);
        // The halt has done its work by ending this run; clearing it lets later operations of the
        // thread go on.
        if (rex_hv == -4) rex_hv = 0;
        try {
            if (out.isOpen()) out.close();
        } catch (rept_hv*) {
        }
    }
    if (count) *count = done;
    // Must come before the update below, which would otherwise compute the beliefs for the last
    // case instead of for the user's own findings.
    keep.reset();
    // The beliefs follow the findings put back.
    if (net->junc_step >= JS_TREE) (void)UpdateBeliefs(net, -1, false, false);
    return result;
}

rept_hv* ProcessCasesAsk(const BndList_bn* /*nodes*/, Bnet_bn* net) {
    if (!net) return NoReq_rept_hv;
    std::unique_ptr<FileSpec_hv> ctlFile(AskOpenFile_fc_hv(nullptr, "Control File (to govern output)"));
    if (!ctlFile) {
        if (!QuestionsAllowed_hv())
            return newerr_hv(-5916, "can't ask for the control file of case processing, because user input is not "
                                    "allowed");
        return Abort_rept_hv;
    }
    // Parsed before the other files are asked for, so the user isn't led through two more
    // questions when the control file can't be read.
    std::unique_ptr<PCControl> control(ParsePCControl(*ctlFile, net));
    if (!control) return Abort_rept_hv;
    FileSpec_hv* caseFile = AskOpenFile_fc_hv(nullptr, "Case file to process");
    if (!caseFile) return Abort_rept_hv;
    std::unique_ptr<FileSpec_hv> outFile(AskSaveFile_fc_hv(nullptr, "Output cases to"));
    if (!outFile) {
        // The case file is held by a plain pointer because it is handed to NewCasesetFromFile
        // below; this is the one exit after its selection that comes before the hand-over, and so
        // the one that deletes it.
        delete caseFile;
        return Abort_rept_hv;
    }
    BndList_bn nodes;
    for (Bnode_bn* nd : net->nodes)
        if (!nd->isDocnNode()) nodes.add(nd);
    std::unique_ptr<Caseset> cs(NewCasesetFromFile(caseFile, nodes, 1.0));
    if (!cs) return LastErrorOr(Fail_rept_hv);
    int count = 0;
    rept_hv* r = ProcessCases(*control, *cs, *outFile, net, &count, false);
    if (r == Okay_rept_hv) {
        // Shortens a path to the part after its last '/', and gives an empty text for a null path.
        auto base = [](const char* p) {
            const char* s = p ? std::strrchr(p, '/') : nullptr;
            return s ? s + 1 : (p ? p : "");
        };
        RawPrintf_hv("All %d cases from file '%s' were processed, and output sent to file '%s'.\n", count,
                     base(cs->getFileName(0)), base(outFile->path));
    }
    return r;
}
