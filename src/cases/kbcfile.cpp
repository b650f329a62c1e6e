// Reading knowledge-base case files: the object loop of a file and the
// case blocks, with the policies for what the net lacks.
#include "cases/kbcfile.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "foundation/stredit.h"
#include "model/caserecord.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/questions.h"
#include "editing/newnodes.h"
#include "editing/nodedelete.h"
#include "editing/statelists.h"
#include "editing/undo.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "foundation/unicode.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "textio/Parser.h"
#include "textio/Print.h"
#include "textio/inchannel.h"
#include "textio/parsecontrol.h"

namespace {

constexpr int TOKEN_LEN = 30;

// Notices are made while the thread holds fewer than half its report limit.
bool MayNotice() {
    const Enviro_hv* env = CurEnv_hv;
    return !env || Num_repts_TLS < env->floodLimit / 2;
}

bool IsErr(rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

// The defaults of the questions of policy 3, kept from one to the next.
bool3 AddDefault = 1, RangeDefault = 1;

bool Ask(bool3& dflt, int q, const char* format, const char* a, const char* b, const char* c) {
    return AskYesOrNo_hv(q, 0, dflt, nullptr, format, a, b, c);
}

void AdvancePlace(double* place) {
    place[1] += Added_nodes_spacing_offset_pref[1];
    if (place[1] > 700) {
        place[1] = Added_nodes_posn_of_first_pref[1];
        place[0] += Added_nodes_spacing_offset_pref[0];
    }
}

// After an error of a value: a halting thread ends the reading.
void AfterValueError() {
    if (rex_hv == -4) ThrowRept(Abort_rept_hv);
}

// Adds a state for a label the node lacks; the new state, or -1.
int AddStateForLabel(Bnode_bn& nd, const char* T, Parser_hv& parser) {
    Varbl_bn& var = nd.var;
    UndoGroupScope group(nd.net ? &nd.net->undoer : nullptr, nd.net, 630);
    if (T[0] == '#') {
        const char* stop = nullptr;
        const long long k = ParseInteger<long long>(T + 1, nullptr, &stop);
        // Digits only: "#-" or "#+" is no index (read as 0 it would cut the
        // node down to one state).  Never fewer states than the node has,
        // nor more than the memory limit leaves room for.
        const bool digits = T[1] >= '0' && T[1] <= '9';
        const bool grows = var.discrete == CONTINUOUS_VAR || k >= var.numstates;
        if (!(digits && grows && stop && *stop == 0 && k >= 0 && k < INT_MAX &&
              (double)k + 1 <= MostStatesFromData(nd))) {
            parser.makeError(-2798, "unknown value '%.80s' for '%s'", T, nd.getName());
            return -1;
        }
        // States made by number have no levels: on a discrete node with
        // levels they would take the node's levels (and names) away, after
        // which its numbers would read as labels.  Refused; the node stays.
        if (var.discrete != CONTINUOUS_VAR && var.levels && var.numstates > 0) {
            parser.makeError(-2798, "unknown value '%.80s' for '%s'", T, nd.getName());
            return -1;
        }
        if (var.discrete == CONTINUOUS_VAR && IsErr(nd.setDiscrete(DISCRETE_VAR, false, REGULAR_CHECK))) return -1;
        if (IsErr(nd.setStates((int)k + 1, nullptr, nullptr, nullptr, nullptr, false, REGULAR_CHECK))) return -1;
        return var.numstates == (int)k + 1 ? (int)k : -1;
    }
    if (var.discrete == CONTINUOUS_VAR) {
        if (IsErr(nd.setDiscrete(DISCRETE_VAR, false, REGULAR_CHECK))) return -1;
        rept_hv* r = var.numstates > 0 ? SetStateLabel(nd, 0, T, false)
                                       : InsertNodeStateLabelled(nd, -1, T, UndefDbl_hv, 1.0f, REGULAR_CHECK);
        if (IsErr(r)) return -1;
        return 0;
    }
    if (IsErr(InsertNodeStateLabelled(nd, -1, T, UndefDbl_hv, 1.0f, REGULAR_CHECK))) return -1;
    return var.numstates - 1;
}

// The state of a number for a node with states; both ends of the range are
// in it (a number equal to the top threshold is in the top state), so that a
// range widened to a number holds it.  Negative when out of bounds.
int StateOfNumber(Varbl_bn& var, double x) {
    const int st = var.toStateFromRealModify(x, OUTBOUNDS_QUIET);
    if (st >= 0 || !var.levels || var.numstates <= 0) return st;
    if (var.isDiscrete()) {
        // A state added by name to a node with levels has none of its own,
        // and the levels are then out of order: a level is still found where
        // it is, so that a number read before is not added again.
        for (int i = 0; i < var.numstates; ++i)
            if (var.levels[i] == x) return i;
        return st;
    }
    const int n = var.numstates;
    if (x == var.levels[0]) return 0;
    if (x == var.levels[n]) return n - 1;
    return st;
}

// Whether the n levels rise, or fall, strictly from first to last.
bool StrictlyMonotone(const double* levels, int n) {
    if (!levels) return false;
    bool up = true, down = true;
    for (int i = 1; i < n; ++i) {
        up = up && levels[i - 1] < levels[i];
        down = down && levels[i - 1] > levels[i];
    }
    return up || down;
}

// Resolves the value text of an entry for the node.  False when the case
// is to be skipped.
bool SetValue(KbcCase& cs, int i, Bnode_bn& nd, const char* T, AddCaseNewEN policy, Parser_hv& parser) {
    Varbl_bn& var = nd.var;
    const int n = (int)std::strlen(T);
    // '?' or '*' alone, and an empty value, leave the variable undefined.
    if (n == 0 || (n == 1 && (T[0] == '?' || T[0] == '*'))) return true;
    const bool label = std::isalpha((unsigned char)T[0]) || T[0] == '#' ||
                       (var.discrete != CONTINUOUS_VAR && !var.levels && var.numstates > 0);
    if (label) {
        const int st = FindStateLabeled_Other(T, var);
        if (st >= 0 && st < var.numstates) {
            cs.states[(size_t)i] = st;
            return true;
        }
        bool add = policy == PRINT_AND_ADD_NEW || policy == QUIETLY_ADD_NEW;
        if (policy == QUERY_ADD_NEW)
            add = Ask(AddDefault, -9040, "Add state '%s' to node '%s' from case file '%s'?", T, nd.getName(),
                      parser.getFileName());
        if (policy == REPORT_NEW) {
            parser.makeError(-2798, "unknown value '%s' for '%s'", T, nd.getName());
            AfterValueError();
            return true;
        }
        if (!add) {
            if (MayNotice()) parser.makeNotice(-2799, "unknown value '%s' for '%s', so skipping case", T, nd.getName());
            return false;
        }
        // A label marked as 16-bit text would name a state that no lookup
        // finds, so that each reading would add it again.
        if (IsMarkedUtf16_hv(T)) {
            parser.makeError(-5992, "no state added to '%s' for the value starting with bytes FF FE (16-bit text)",
                             nd.getName());
            AfterValueError();
            return true;
        }
        const int made = AddStateForLabel(nd, T, parser);
        if (made < 0) return true;
        if (policy != QUIETLY_ADD_NEW && MayNotice())
            parser.makeNotice(-2797, "state '%s' added to '%s'", T, nd.getName());
        cs.states[(size_t)i] = made;
        return true;
    }
    double x = UndefDbl_hv;
    rept_hv* r = str_to_double_hv(&x, T);
    if (IsErr(r)) {
        if (!r->isGeneric()) r->clear();
        parser.makeError(-2800, "illegal number '%s' for '%s'", T, nd.getName());
        AfterValueError();
        return true;
    }
    // A number word that means no number leaves the value undefined.
    if (x == UndefDbl_hv || std::isnan(x)) return true;
    int st = -1;
    bool inBounds;
    if (var.numstates > 0) {
        st = StateOfNumber(var, x);
        inBounds = st >= 0;
    } else if (x == UndefDbl_hv) {
        inBounds = true;
    } else {
        double lo = 0, hi = 0;
        var.findMinMaxValue(lo, hi);
        inBounds = x >= lo && x <= hi;
    }
    if (inBounds) {
        cs.states[(size_t)i] = st >= 0 ? st : UNDEF_STATE;
        cs.reals[(size_t)i] = x;
        return true;
    }
    bool widen = policy == PRINT_AND_ADD_NEW || policy == QUIETLY_ADD_NEW;
    if (policy == QUERY_ADD_NEW) {
        char num[40], line[20];
        Snprintf8_hv(num, sizeof num, "%g", x);
        Snprintf8_hv(line, sizeof line, "%d", parser.getLineNum(-1, nullptr));
        widen = Ask(RangeDefault, -9041, "Should the range of node '%s' be expanded to include %s, so line %s can be read?",
                    nd.getName(), num, line);
    }
    if (policy == REPORT_NEW) {
        parser.makeError(-2803, "value %g for '%s' is out of bounds", x, nd.getName());
        AfterValueError();
        return true;
    }
    if (!widen) {
        if (MayNotice()) parser.makeNotice(-2804, "value %g for '%s' is out of bounds, so skipping case", x, nd.getName());
        return false;
    }
    UndoGroupScope group(nd.net ? &nd.net->undoer : nullptr, nd.net, 630);
    if (var.discrete == CONTINUOUS_VAR) {
        if (var.numstates <= 0 && var.levels) {
            // A range without states: its nearer end moves out to the number.
            const bool rising = var.levels[0] <= var.levels[1];
            const bool below = x < (rising ? var.levels[0] : var.levels[1]);
            (void)nd.setLevel(below == rising ? 0 : 1, x, NO_CHECK);
        } else {
            var.expandRangeToInclude(x, false);
        }
        if (policy != QUIETLY_ADD_NEW && MayNotice())
            parser.makeNotice(-2801, "range of '%s' expanded to include %g", nd.getName(), x);
        st = var.numstates > 0 ? StateOfNumber(var, x) : -1;
        cs.states[(size_t)i] = st >= 0 ? st : UNDEF_STATE;
        cs.reals[(size_t)i] = x;
        return true;
    }
    // Levels out of order (a state added by name has none) give no place
    // for a new one: refused, the value undefined.
    const int at = StrictlyMonotone(var.levels, var.numstates) ? var.newStateForLevel(x) : -1;
    if (at < 0 || at > var.numstates) {
        parser.makeError(-2803, "value %g for '%s' is out of bounds", x, nd.getName());
        AfterValueError();
        return true;
    }
    if (IsErr(InsertNodeState(nd, at, nullptr, x, 1.0f, REGULAR_CHECK))) return true;
    if (policy != QUIETLY_ADD_NEW && MayNotice())
        parser.makeNotice(-2802, "added state %d to '%s', with level %g", at, nd.getName(), x);
    cs.states[(size_t)i] = at;
    cs.reals[(size_t)i] = x;
    return true;
}

// Skips the rest of an entry through its ';'; a '}' met first stays.
void SkipEntry(Parser_hv& parser) {
    strin_hv junk;
    for (;;) {
        const char c = parser.readPunc();
        if (c == ';') return;
        if (c == '}') {
            parser.returnChar('}');
            return;
        }
        if (c == '"') {
            parser.returnChar('"');
            parser.readString(junk);
            continue;
        }
        if (c) continue;
        if (parser.isAtEnd()) return;
        parser.readString(junk);
        if (junk.empty()) parser.removeChar();
    }
}

}  // namespace

bool ReadCaseFromKnowBase(KbcCase& cs, Bnet_bn* net, Parser_hv& parser, AddCaseNewEN policy, double* position) {
    if (!net && (policy == QUIETLY_ADD_NEW || policy == PRINT_AND_ADD_NEW || policy == QUERY_ADD_NEW))
        FailAssert_hv("IF (!bn, addstuff != QUIETLY_ADD_NEW && addstuff != PRINT_AND_ADD_NEW && addstuff != QUERY_ADD_NEW)",
                      __FILE__, __LINE__);
    double ownPlace[2] = {Added_nodes_posn_of_first_pref[0], Added_nodes_posn_of_first_pref[1]};
    double* place = position ? position : ownPlace;
    char tok[TOKEN_LEN + 1];
    parser.readToken(tok, TOKEN_LEN);
    if (std::strcmp(tok, "case") == 0) parser.readToken(tok, TOKEN_LEN);
    const char open = parser.readPunc();
    if (open == '(') ThrowRept(parser.makeError(-2791, "this version of >-Jovira doesn't handle case inheritance"));
    if (open != '{') {
        if (parser.isAtEnd()) ThrowRept(parser.makeError(-2805, "unexpected end-of-input"));
        const int c = open ? (unsigned char)open : parser.peekChar();
        ThrowRept(parser.makeError(-2806, "unexpected character '%s'", CharName_hv((unsigned char)c)));
    }
    bool keep = true;
    strin_hv var, value;
    for (;;) {
        if (parser.isAtEnd()) break;
        const char c = parser.readPunc();
        if (c == '}') break;
        if (c == '"') parser.returnChar('"');
        else if (c) ThrowRept(parser.makeError(-2792, "unexpected character '%s'", CharName_hv((unsigned char)c)));
        parser.readString(var);
        if (var.empty() && !parser.isAtEnd() && c != '"')
            ThrowRept(parser.makeError(-2792, "unexpected character '%s'", CharName_hv((unsigned char)parser.peekChar())));
        if (parser.readPunc() != '=') {
            parser.makeError(-2793, "missing '='");
            SkipEntry(parser);
            continue;
        }
        parser.readString(value);
        const char semi = parser.readPunc();
        if (semi != ';') {
            if (semi) parser.returnChar(semi);
            parser.makeError(-2794, "missing ';'");
            continue;
        }
        const char* name = var.getCStr();
        Bnode_bn* nd = net && name[0] ? net->findNodeLabeled(name) : nullptr;
        if (nd) {
            bool twice = false;
            for (Bnode_bn* o : cs.nodes) twice = twice || o == nd;
            if (twice) {
                parser.makeWarning(-2795, "variable '%s' appears more than once in a case", nd->getName());
                continue;
            }
        } else {
            bool add = policy == PRINT_AND_ADD_NEW || policy == QUIETLY_ADD_NEW;
            if (policy == QUERY_ADD_NEW) add = Ask(AddDefault, -9039, "Add node '%s' from case file?", name, "", "");
            if (!add || !net || !name[0]) continue;
            if (!SpareReserveExists_hv()) {
                parser.makeError(-2796, "not enough memory to add all the >-node-s");
                break;
            }
            {
                UndoGroupScope group(&net->undoer, net, 630);
                nd = AddNewNode(net, BnodeModelAddFromCases_bn, name, place);
                if (nd && std::strcmp(nd->getName(), name) != 0) (void)nd->setTitle(NewStrCopy_hv(name));
                // A name that the node's name and title cannot match again
                // (control characters, 16-bit text) would add a node at every
                // reading: the node goes again, in the same undoable step.
                if (nd && net->findNodeLabeled(name) != nd) {
                    DeleteNode_ibn(nd);
                    nd = nullptr;
                    parser.makeError(-5991, "no >-node added for variable '%.60s', since no >-node name or title would match it again",
                                     name);
                }
            }
            AdvancePlace(place);
            if (!SpareReserveExists_hv()) {
                parser.makeError(-2796, "not enough memory to add all the >-node-s");
                break;
            }
            if (!nd) continue;
        }
        cs.nodes.push_back(nd);
        cs.states.push_back(UNDEF_STATE);
        cs.reals.push_back(UndefDbl_hv);
        if (!SetValue(cs, (int)cs.nodes.size() - 1, *nd, value.getCStr(), policy, parser)) keep = false;
    }
    return keep;
}

void ReadKnowBaseCases(InChannel_hv& chan, Bnet_bn* net, AddCaseNewEN policy, std::vector<KbcCase>& cases) {
    std::unique_ptr<Parser_hv> parser(chan.newParser(*KBCParseControl));
    double place[2] = {Added_nodes_posn_of_first_pref[0], Added_nodes_posn_of_first_pref[1]};
    char word[TOKEN_LEN + 1];
    for (;;) {
        if (parser->isAtEnd()) return;
        const int64_t at = parser->getCurPosn();
        parser->readToken(word, TOKEN_LEN);
        if (std::strcmp(word, "define") == 0) parser->readToken(word, TOKEN_LEN);
        if (!word[0]) {
            if (parser->isAtEnd()) ThrowRept(parser->makeError(-2788, "unexpected end-of-input"));
            const int c = parser->peekChar();
            ThrowRept(parser->makeError(-2789, "unexpected character '%s'", CharName_hv((unsigned char)c)));
        }
        if (std::strcmp(word, "case") == 0) {
            KbcCase cs;
            if (ReadCaseFromKnowBase(cs, net, *parser, policy, place)) cases.push_back(std::move(cs));
        } else {
            parser->makeWarning(-2790, "unknown object type '%s'", word);
            // The text up to its '{' and the whole braced structure.
            if (parser->skipToString("{") == 0) return;
            parser->skipStructure('{', '}', true);
        }
        if (parser->getCurPosn() == at) return;   // no progress: nothing more can be read
    }
}
