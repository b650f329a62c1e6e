// The error members of the tokenizer: making reports at a position in the
// text, keeping the most severe report of a parse step, and building the one
// message layout of every reader.
#include "textio/parseerr.h"

#include <cstdio>
#include <cstring>

#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/wording.h"
#include "foundation/strin.h"
#include "textio/Parser.h"
#include "foundation/stredit.h"

namespace {

// Reports that belong to this thread and may be changed: not a shared
// stand-in (flood limits, permanent reports) nor the emergency report.
bool IsOwnRept(const rept_hv* r) { return r && !r->isGeneric() && !IsEmergencyRept_hv(r); }

void ReplaceMesg(rept_hv& r, const char* text, int n) {
    char* fresh = NewStrCopy_hv(text, n);
    delete[] r.mesg;
    r.mesg = fresh;
}

}  // namespace

// The context texts are 8-bit (often taken from the text being read), so
// they are appended byte for byte.
static void AddBytes(strin_hv& out, const char* text) { out.add(text, (int)std::strlen(text)); }

void AppendReadingContext_hv(strin_hv& out, const char* kind, const char* name, const char* field) {
    if (!kind) return;
    if (name) {
        if (field) {
            out.add(", while reading field `");
            AddBytes(out, field);
            out.add("` of ");
        } else {
            out.add(", while reading ");
        }
        AddBytes(out, kind);
        out.add(" '");
        AddBytes(out, name);
        out.add("'");
    } else {
        out.add(", while reading a ");
        AddBytes(out, kind);
    }
}

void AppendKeepingTail_hv(strin_hv& text, const strin_hv& tail) {
    int room = PARSE_MESG_MAX - tail.num();
    if (room < 0) room = 0;
    if (text.num() > room) {
        int n = room;
        // Back up over UTF-8 continuation bytes so no character is split.
        while (n > 0 && ((unsigned char)text.start[n] & 0xC0) == 0x80) --n;
        text.setLength(n);
    }
    text.add(tail);
}

// ---- Making reports ------------------------------------------------------------

rept_hv* Parser_hv::vmake(int64_t posn, int severity, int number, const char* format, va_list args) {
    rept_hv* r = vnewerror_hv(false, NOTDISP_ERR, severity, ASK_HALT, CurEnv_hv, number, format, args);
    if (!r) return r;
    if (IsOwnRept(r)) r->posn = posn;
    handleError(*r);
    return r;
}

rept_hv* Parser_hv::makeError(int number, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    rept_hv* r = vmake(getCurPosn(), ERROR_ERR, number, format, ap);
    va_end(ap);
    return r;
}

rept_hv* Parser_hv::makeErrorAt(int64_t posn, int number, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    rept_hv* r = vmake(posn, ERROR_ERR, number, format, ap);
    va_end(ap);
    return r;
}

rept_hv* Parser_hv::makeWarning(int number, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    rept_hv* r = vmake(getCurPosn(), WARNING_ERR, number, format, ap);
    va_end(ap);
    return r;
}

rept_hv* Parser_hv::makeNotice(int number, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    rept_hv* r = vmake(getCurPosn(), NOTICE_ERR, number, format, ap);
    va_end(ap);
    return r;
}

rept_hv* Parser_hv::vreword(rept_hv& rept, const char* format, va_list args) {
    if (IsOwnRept(&rept)) {
        // Formatted first: the arguments may be the report's own text.
        char buf[PARSE_MESG_MAX + 1];
        int n = Vsnprintf8_hv(buf, sizeof buf, format ? format : "", args);
        if (n < 0) n = 0;
        // Cut to the buffer, it ends on a whole character, perhaps short of
        // the buffer's end.
        if (n > PARSE_MESG_MAX) n = (int)std::strlen(buf);
        ReplaceMesg(rept, buf, n);
        rept.posn = getCurPosn();
        // The message is new: it gets its context and position again.
        delete[] rept.filename;
        rept.filename = nullptr;
    }
    handleError(rept);
    return &rept;
}

rept_hv* Parser_hv::makeError(rept_hv& rept, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    rept_hv* r = vreword(rept, format, ap);
    va_end(ap);
    return r;
}

rept_hv* Parser_hv::makeWarning(rept_hv& rept, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    rept_hv* r = vreword(rept, format, ap);
    va_end(ap);
    return r;
}

rept_hv* Parser_hv::vmakeWarningUnknown(const char* word, int wordLen, int number, const char* format,
                                        va_list args) {
    Enviro_hv* env = CurEnv_hv;
    int seen = 0;
    for (rept_hv* r = GetNextError(NOTICE_ERR, env, nullptr, 0, 4, number); r;
         r = GetNextError(NOTICE_ERR, env, r, 0, 4, number)) {
        if (r->subject && (int)std::strlen(r->subject) == wordLen &&
            std::memcmp(r->subject, word, (size_t)wordLen) == 0)
            ++seen;
    }
    if (seen >= 5) return nullptr;
    char buf[PARSE_MESG_MAX + 1];
    Vsnprintf8_hv(buf, sizeof buf, format ? format : "", args);
    rept_hv* r = seen == 4 ? NewError_ihv_hv(false, NOTDISP_ERR, WARNING_ERR, env, number,
                                             "More warnings of the form: %s", buf)
                           : NewError_ihv_hv(false, NOTDISP_ERR, WARNING_ERR, env, number, "%s", buf);
    if (!r) return r;
    if (IsOwnRept(r)) {
        r->posn = getCurPosn();
        delete[] r->subject;
        r->subject = NewStrCopy_hv(word, wordLen);
    }
    handleError(*r);
    return r;
}

rept_hv* Parser_hv::makeWarningUnknown(const char* word, int number, const char* format, ...) {
    const char* w = word ? word : "";
    va_list ap;
    va_start(ap, format);
    rept_hv* r = vmakeWarningUnknown(w, (int)std::strlen(w), number, format, ap);
    va_end(ap);
    return r;
}

rept_hv* Parser_hv::makeWarningUnknown(const strin_hv& word, int number, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    rept_hv* r = vmakeWarningUnknown(word.start ? word.start : "", word.num(), number, format, ap);
    va_end(ap);
    return r;
}

// ---- Keeping, building and showing -------------------------------------------------

void Parser_hv::handleError(rept_hv& rept) {
    if (!kept || kept->severity < rept.severity) kept = &rept;
    if (!IsOwnRept(&rept)) return;

    Enviro_hv* env = CurEnv_hv;
    if (CurrentAPIFuncName && env && env->clientType == JAVA_CLIENT && rept.severity == ERROR_ERR)
        rept.severity = WARNING_ERR;

    // The message gets its context and position once; the report's file name
    // records that it has them.
    if (rept.disp != NOTDISP_ERR || rept.filename) return;
    strin_hv text;
    text.add(rept.mesg ? rept.mesg : "");
    AppendReadingContext_hv(text, kind, name, field);
    printPosn(rept.posn, text);
    ReplaceMesg(rept, text.start ? text.start : "", text.num());
    const char* file = getFileName();
    rept.filename = NewStrCopy_hv(file ? file : "", file ? (int)std::strlen(file) : 0);
    int level = rept.severity >= ERROR_ERR ? DIALOG_ERR : rept.severity == WARNING_ERR ? BEEP_ERR : PRINT_ERR;
    rept.display(level, ASK_HALT_THROW, false);
}

void Parser_hv::printPosn(int64_t posn, strin_hv& text) {
    strin_hv where;
    if (posn != -1) {
        int col = 0, line = 0;
        try {
            line = getLineNum(posn, &col);
        } catch (rept_hv*) {
            line = 0;   // a failing read of the file: the position is left out
        }
        if (line > 0) where.printf(", on line %d char %d", line, col);
    }
    const char* file = getFileName();
    if (file && *file) {
        where.add(where.num() > 0 ? " of file '" : ", in file '");
        AddBytes(where, file);
        where.add("'");
    }
    AppendKeepingTail_hv(text, where);
}

void Parser_hv::setError(rept_hv* rept) {
    if (kept && rept && kept->severity >= rept->severity) return;
    if (kept && !rept) return;
    kept = rept;
    if (IsOwnRept(rept) && rept->posn == -1) rept->posn = getCurPosn();
}

void Parser_hv::checkError() {
    if (rex_hv == -4) {
        rept_hv* r = makeError(-3605, "user halted reading");
        if (r) r->addCategory(USER_HALTED_COND);
        return;
    }
    rept_hv* r = GetNextError(ERROR_ERR, CurEnv_hv, nullptr, 0, 4, -1);
    if (r && r->severity > NOTICE_ERR) handleError(*r);
}

void Parser_hv::displayError() {
    rept_hv* r = kept;
    kept = nullptr;
    if (!r || r->severity <= NOTICE_ERR) return;
    if (r->disp < DIALOG_ERR) r->display(DIALOG_ERR, ASK_HALT, false);
    if (r->isInCategory(USER_HALTED_COND)) ThrowRept(r);
}
