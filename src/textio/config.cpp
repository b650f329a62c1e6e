// Configuration texts, argument lists and XML tags.
#include "textio/config.h"

#include <cstring>
#include <memory>
#include <string>

#include "core/errors.h"
#include "core/memory.h"
#include "foundation/names.h"
#include "foundation/strin.h"
#include "textio/Parser.h"
#include "textio/Print.h"
#include "textio/filenames.h"
#include "textio/fileutil.h"
#include "textio/inchannel.h"
#include "textio/parsecontrol.h"

namespace {

// Checks asked of property names (any length) and argument names.
constexpr int PROPERTY_NAME_CHECKS =
    NAME_MISSING | NAME_UNDEFINED | NAME_EMPTY | NAME_ILLEGAL_CHAR | NAME_NONALPHA_START | NAME_STAR_END;
constexpr int ARGUMENT_NAME_CHECKS = PROPERTY_NAME_CHECKS | NAME_TOO_LONG;

// Checks a name read from the text by its length, so that bytes that happen
// to begin like a UTF-16 text are never read past their end.
int CheckLegalName(const std::string& name, int flags, char* mesg) {
    strin_hv text;
    text.add(name.data(), (int)name.size());
    return CheckLegalName_hv(text, flags, mesg);
}

// The next token (a quoted one without its quotes) as a string.
std::string ReadTokenText(Parser_CString_hv& ps) {
    // The span points into the input or into quotedText, which the next quoted token overwrites,
    // so the bytes are copied out at once. An empty span may have a null pointer, which
    // std::string must not be given.
    TextSpan_hv token = ps.reedToken();
    return std::string(token.text ? token.text : "", (size_t)token.length);
}

constexpr const char* STUCK_FORMAT = "Parser stuck (started on line %d).  Please contact Halvek.";

}  // namespace

// ---- Symbol tables ------------------------------------------------------------------

SymbolTable_hv::SymbolTable_hv(int length) {
    init_("symbols", length, true, 0.6, 2.0, HashString_hv, EqualStrings_hv, PrintStringKey_hv, true, true);
}

// A null key is answered before it reaches the hash. A null result means the key is absent; a
// property entered without a value is present with an empty text.
const char* SymbolTable_hv::lookup(const char* key) const {
    if (!key) return nullptr;
    int slot = retrieveIndex(key);
    return slot >= 0 ? static_cast<const char*>(getValue(slot)) : nullptr;
}

// The result tells whether the key was there before the call, whether its value was then replaced
// or kept; both readers turn it into their duplicate warning.
bool SymbolTable_hv::enterCopies(const char* key, int keyLen, const char* value, int valueLen, bool replace) {
    std::unique_ptr<char[]> k(NewStrCopy_hv(key, keyLen));
    bool present = retrieveIndex(k.get()) >= 0;
    if (present && !replace) return true;
    std::unique_ptr<char[]> v(NewStrCopy_hv(value, valueLen));
    // The two releases come after enter, so a throw from it still frees both copies; once it has
    // returned, the table holds the pointers.
    enter(k.get(), v.get(), REPLACE_DUP_HASH);
    k.release();
    v.release();
    return present;
}

// ---- Configuration texts --------------------------------------------------------------

rept_hv* ReadConfig(SymbolTable_hv& table, Parser_CString_hv& ps) {
    // Positions start at 0, so -1 lets the first entry pass the progress test at the end of the
    // loop.
    int64_t prevAfter = -1;
    for (;;) {
        // The end of the text is the normal way out, also for an empty text. Entries stored before
        // a later error stay in the table.
        if (ps.isAtEnd()) return Okay_rept_hv;
        const std::string name = ReadTokenText(ps);
        char p = ps.readPunc();
        if (name.empty()) {
            // An entry "= 5" gives an empty token and '=', hence -3538; the second ';' of "a=1;;"
            // comes here as punctuation without a name, hence -3539.
            if (p == 0 || p == '"' || p == '=') return ps.makeError(-3538, "missing property name");
            return ps.makeError(-3539, "punctuation '%s' where there should be a property name",
                                CharName_hv((unsigned char)p));
        }
        char mesg[LEGAL_NAME_MESG_LEN] = "";
        if (CheckLegalName(name, PROPERTY_NAME_CHECKS, mesg))
            return ps.makeError(-3540, "illegal property name: %s", mesg);
        std::string value;
        // Only '=' is followed by a value. "debug;" stores the name with an empty text, unlike
        // ReadArgs, which gives a bare name "true".
        if (p == '=') {
            value = ReadTokenText(ps);
        } else if (p != ';' && p != 0) {
            return ps.makeError(-3541, "incorrect punctuation '%s' should be equals '='", CharName_hv((unsigned char)p));
        }
        // The last value wins: "a=1; a=2" leaves 2, posts the warning and reads on.
        if (table.enterCopies(name.data(), (int)name.size(), value.data(), (int)value.size(), true))
            ps.makeWarning(-3542, "duplicated property '%.128s'", name.c_str());
        // For a bare name p was already its separator, so another is looked for only after a
        // value.
        if (p == '=') {
            char q = ps.readPunc();
            if (q != 0 && q != ';')
                return ps.makeError(-3543, "incorrect punctuation '%s' - Should be semi-colon ';' or line end",
                                    CharName_hv((unsigned char)q));
        }
        // Each entry must move the position forward; this test is what guarantees that the loop
        // ends even if the tokenizer takes nothing.
        int64_t after = ps.getCurPosn();
        if (after <= prevAfter) return ps.makeError(-3526, STUCK_FORMAT, ps.getLineNum(prevAfter, nullptr));
        prevAfter = after;
    }
}

rept_hv* ReadConfigStr(SymbolTable_hv& table, const char* text, const char* name) {
    InChannel_CString_hv channel(text, name);
    std::unique_ptr<CharProps_hv[]> classes(MakeStdCharProps_hv());
    // The classes belong to this call alone, so making '=', ';' and line ends punctuation does not
    // affect other parsers.
    AddCharProp_hv(classes.get(), "=;\n\r", PUNC_CHAR_PROP);
    AddCharProp_hv(classes.get(), "/*", COMMENT_CHAR_PROP);
    // The parser keeps a pointer to the control, so classes and control are declared before it and
    // thus destroyed after it.
    const ParseControl control = SlashCommentControl(classes.get(), 2);
    Parser_CString_hv parser(control, channel);
    return ReadConfig(table, parser);
}

rept_hv* ReadConfigFile(SymbolTable_hv& table, const strin_hv& path) {
    std::string file(path.start ? path.start : "", (size_t)path.num());
    // A missing file is not an error: the table stays as it was, and NoReq_rept_hv lets the caller
    // tell this from a file that was read.
    if (!DoesFileExist_hv(file.c_str())) return NoReq_rept_hv;
    int64_t size = 0;
    char* contents = FileToStringThrows_hv(file.c_str(), &size, 0, 0);
    if (!contents) return newerrwait_hv(-3813, "can't read settings file '%s'", file.c_str());
    // The holder frees the text on return and also when the reader throws. The table has its own
    // copies from enterCopies, so nothing in it points into this block.
    struct Holder {
        char* block;
        ~Holder() { xfree_hv(block); }
    } holder{contents};
    return ReadConfigStr(table, contents, file.c_str());
}

// ---- Argument lists ---------------------------------------------------------------------

rept_hv* ReadArgs(Parser_CString_hv& ps, SymbolTable_hv& table, bool required) {
    char p = ps.readPunc();
    if (p != '(') {
        if (required) return ps.makeError(-3508, "expected '(' to start list of arguments");
        // An optional list that is absent leaves the character for whatever the caller reads next.
        if (p) ps.returnChar((unsigned char)p);
        return NoReq_rept_hv;
    }
    const int64_t opened = ps.getCurPosn();
    // One less than the position after '(' lets the first pass through the progress test: with '('
    // at 0, opened is 1, prev is 0 and start is at least 1.
    int64_t prev = opened - 1;
    for (;;) {
        if (ps.isAtEnd()) return ps.makeErrorAt(opened, -3513, "missing close parenthesis ')' for argument list");
        char c = ps.readPunc();
        // Testing for ')' before a name accepts the empty list "()" and also a trailing comma, as
        // in "(a,)".
        if (c == ')') return Okay_rept_hv;
        if (c) ps.returnChar((unsigned char)c);
        const int64_t start = ps.getCurPosn();
        if (start <= prev) ThrowRept(ps.makeError(-3526, STUCK_FORMAT, ps.getLineNum(prev, nullptr)));
        prev = start;

        const std::string name = ReadTokenText(ps);
        p = ps.readPunc();
        if (name.empty()) {
            if (p == 0 || p == ')' || p == ',') return ps.makeError(-3509, "missing argument name");
            return ps.makeError(-3510, "punctuation '%s' where there should be an argument name",
                                CharName_hv((unsigned char)p));
        }
        char mesg[LEGAL_NAME_MESG_LEN] = "";
        if (CheckLegalName(name, ARGUMENT_NAME_CHECKS, mesg))
            return ps.makeError(-3514, "illegal argument name: '%s'", mesg);
        std::string value;
        if (p == '=') {
            value = ReadTokenText(ps);
        } else if (p == ',' || p == ')' || p == 0) {
            // A bare name is a switch: "(verbose, n=3)" stores "true" for verbose and "3" for n.
            value = "true";
        } else {
            return ps.makeError(-3511, "incorrect punctuation '%s' should be equals '=' or comma ',' or parenthesis ')'",
                                CharName_hv((unsigned char)p));
        }
        // Here the first value wins, the reverse of ReadConfig: "(n=1, n=2)" keeps 1 and posts the
        // warning.
        if (table.enterCopies(name.data(), (int)name.size(), value.data(), (int)value.size(), false))
            ps.makeWarning(-3512, "duplicated argument '%.128s'", name.c_str());
        if (p == '=') {
            char q = ps.readPunc();
            if (q == ')') return Okay_rept_hv;
            // A 0 means that no punctuation follows, and it is let through: "(a=1 b=2)" reads as
            // two arguments. If the text has ended instead, the next pass reports the missing ')'.
            if (q != 0 && q != ',')
                return ps.makeError(-3495, "incorrect punctuation '%s' should be comma ',' or parenthesis ')'",
                                    CharName_hv((unsigned char)q));
        } else if (p == ')') {
            return Okay_rept_hv;
        }
    }
}

// ---- XML ----------------------------------------------------------------------------------

void ReadXMLVersion(Parser_CString_hv& ps) {
    int c = ps.NextNonWhite();
    if (c != '<') ThrowRept(newerrwait_hv(-3462, "expecting '<', but instead there is '%c'", (char)c));
    // A text without a declaration returns here with its '<' already taken; ReadElementTag accepts
    // a tag that begins at its name.
    if (ps.readPunc() != '?') return;
    char token[100 + 1];
    while (!ps.isAtEnd()) {
        const int64_t before = ps.getCurPosn();
        ps.readToken(token, 100);
        char q = ps.readPunc();
        if (q == 0) {
            // Neither a token nor punctuation was taken, so another pass would repeat this one for
            // ever. In "<?xml version=" the token xml also gives 0, but the position has moved and
            // reading goes on.
            if (ps.getCurPosn() == before) return;   // nothing more that a declaration could hold
            continue;
        }
        if (q == '=') {
            // The value, in double quotes or (as XML allows) in apostrophes,
            // without escapes; it is dropped.
            char quote = ps.readPunc();
            if (quote != '"' && quote != '\'') ThrowRept(ps.makeError(-3451, "missing open quote"));
            const int64_t at = ps.getCurPosn();
            // Only the quote that opened the value ends it, so an apostrophe inside double quotes
            // is part of the text.
            const char stop[2] = {quote, 0};
            strin_hv dropped;
            if (ps.readToChar(stop, dropped) != quote)
                ps.makeErrorAt(at, -3452, "opening quote (\") with no closing quote (\")");
            continue;
        }
        // The '?' closes the declaration only when no token stands before it; after a value, as in
        // version="1.0"?>, the token is empty.
        if (q == '?' && token[0] == 0) {
            char r = ps.readPunc();
            if (r != '>') ThrowRept(newerrwait_hv(-3463, "expecting '>' following '?', but instead there is '%c'", r));
            return;
        }
        ps.makeWarning(-3464, "expecting punctuation '=', but instead there is '%c'", q);
    }
}

bool ReadElementTag(Parser_CString_hv& ps, strin_hv& name, strin_hv& attrName, strin_hv& attrValue) {
    // An empty attrName is the sign that the tag had no attribute; attrValue is not cleared here
    // and may still hold an earlier value.
    attrName.clear();
    if (ps.hasPendingClose) {
        // The close of a self-closing tag read before.
        ps.hasPendingClose = false;
        // The field may point into name, which is rewritten next, so it is dropped first.
        ps.field = nullptr;
        name.clear();
        name.add(ps.pendingClose);
        ps.field = nullptr;
        return true;
    }
    bool closing = false;
    // The '<' may have been read before the call. Then 0 means that the name comes next, and '/'
    // that this is a closing tag.
    char p = ps.readPunc();
    if (p == '<') {
        char q = ps.readPunc();
        if (q == '/') closing = true;
        else if (q != 0) ThrowRept(newerrwait_hv(-3453, "unexpected punctuation '%c'", q));
    } else if (p == '/') {
        closing = true;
    } else if (p != 0) {
        ThrowRept(newerrwait_hv(-3453, "unexpected punctuation '%c'", p));
    }
    TextSpan_hv nameSpan = ps.reedToken();
    // The field context may be this very string (the current element's
    // name): it is about to change, so it must not be left pointing into it.
    if (ps.field && ps.field == name.start) ps.field = nullptr;
    name.clear();
    name.add(nameSpan.text, nameSpan.length);
    if (name.num() == 0) ThrowRept(newerrwait_hv(-3454, "missing element name"));
    for (;;) {
        char q = ps.readPunc();
        if (q == '>') {
            // After an opening tag the field points into the caller's name, which must therefore
            // outlive that use and stay unchanged. After a close it is null, not the parent's
            // name.
            ps.field = closing ? nullptr : name.getCStr();
            return closing;
        }
        if (q == '/' && !closing) {
            if (ps.readPunc() != '>') ThrowRept(newerrwait_hv(-3455, "unexpected punctuation '%c'", q));
            // A self-closing tag: read as its opening tag, its close given next.
            ps.field = name.getCStr();
            // "<br/>" returns false with name "br" now; the next call returns true with the same
            // name without reading any input.
            ps.pendingClose.clear();
            ps.pendingClose.add(name);
            ps.hasPendingClose = true;
            return false;
        }
        if (q != 0) ThrowRept(newerrwait_hv(-3455, "unexpected punctuation '%c'", q));
        TextSpan_hv attr = ps.reedToken();
        // Each attribute overwrites the one before: after a tag with a="1" b="2" the caller sees
        // only b and 2.
        attrName.clear();
        attrName.add(attr.text, attr.length);
        char e = ps.readPunc();
        if (e == 0) ThrowRept(newerrwait_hv(-3456, "attribute missing '='"));
        if (e != '=') ThrowRept(newerrwait_hv(-3457, "expected '=', but instead there is '%c'", e));
        char quote = ps.readPunc();
        if (quote == 0) ThrowRept(newerrwait_hv(-3458, "missing quote for attribute value"));
        if (quote != '"' && quote != '\'')
            ThrowRept(newerrwait_hv(-3459, "expected quote character, but instead there is '%c'", quote));
        ps.quotedText.clear();
        ps.readQuotedTextTo(ps.quotedText, quote);
        attrValue.clear();
        attrValue.add(ps.quotedText);
    }
}

void ReadClosingTag(Parser_CString_hv& ps, strin_hv& name) {
    const bool hasCurrent = ps.field != nullptr;
    // A copy is needed because the field may point into name, and ReadElementTag changes both.
    const std::string current = hasCurrent ? ps.field : "";
    strin_hv attrName, attrValue;
    bool closing = ReadElementTag(ps, name, attrName, attrValue);
    // An opening tag, the close of another element, or a call with no current element falls
    // through to the throw. Since a close leaves the field null, the caller must set it to the
    // parent's name before reading the parent's close here.
    if (closing && hasCurrent && (size_t)name.num() == current.size() &&
        std::memcmp(name.start ? name.start : "", current.data(), current.size()) == 0) {
        if (attrName.num() > 0)
            ps.makeWarning(-3461, "unexpected attribute '%s' in closing tag of '%s'", attrName.getCStr(),
                           current.c_str());
        return;
    }
    ThrowRept(newerrwait_hv(-3460, "expecting close of %s element", current.c_str()));
}
