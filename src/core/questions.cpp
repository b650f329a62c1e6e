// Console questions.  Every question first checks that the environment allows
// user input; without it the default answer is taken at once and nothing is
// printed.  Prompts are printed through the console output routine and their
// ">-" marked words use the library's own wording.  Answers are read one
// character at a time; the console is line-buffered, so whatever follows the
// key that ends a question on its line is passed over with it.
#include "core/questions.h"

#include <stdio_ext.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>

#include "core/console.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/platform.h"
#include "core/varargs.h"
#include "core/wording.h"
#include "foundation/names.h"
#include "foundation/numparse.h"
#include "foundation/strarray.h"
#include "foundation/strin.h"
#include "foundation/vect.h"
#include "textio/Print.h"
#include "foundation/stredit.h"

static FILE* QuestionInput_hv = nullptr;   // null: standard input

void SetQuestionInput_hv(FILE* in) { QuestionInput_hv = in; }

bool QuestionsAllowed_hv() {
    Enviro_hv* env = CurEnv_hv;
    return env && env->userInputMode == 1;
}

const char* YesNoLabel_hv(bool3 dflt) {
    return dflt == 1 ? "YES/no" : dflt == 0 ? "yes/NO" : "yes/no";
}

static int ReadKey() {
    if (QuestionInput_hv) return std::getc(QuestionInput_hv);
    return getchar__fc_hv();
}

// Drops input typed before the question was put.  Only a terminal has such
// input; a pipe or file holds the answers that are still to come.
static void DiscardPendingInput() {
    FILE* in = QuestionInput_hv ? QuestionInput_hv : stdin;
    int fd = fileno(in);
    if (fd >= 0 && isatty(fd)) {
        tcflush(fd, TCIFLUSH);
        __fpurge(in);
    }
}

// Passes over the rest of the current input line.
static void SkipRestOfLine() {
    int c;
    do c = ReadKey();
    while (c != '\n' && c != EOF);
}

// Formats a question text, cut to `maxlen` characters.
static void FormatText(char* buf, int maxlen, const char* format, va_list args) {
    Vsnprintf8_hv(buf, (size_t)maxlen + 1, format ? format : "", args);
}

// Rewords the ">-" marked words of `text` with the library's own wording,
// into room for twice the text plus 100 characters (the text is cut beyond).
static std::unique_ptr<char[]> Reword(const char* text) {
    size_t size = 2 * std::strlen(text) + 101;
    std::unique_ptr<char[]> out(new char[size]);
    ModifyMesgForClient_hv(out.get(), size, text, GUI_CLIENT);
    return out;
}

static void PrintPrompt(const char* text) {
    RawPrintf_hv("%s", text);
}

int InputString_hv(char* buf, const char* terminators, int maxlen, int mode) {
    if (!terminators) terminators = "";
    if (!QuestionsAllowed_hv()) return (unsigned char)terminators[0];
    if (maxlen < 0) maxlen = 0;
    switch (mode) {
    case 1:
        RawPrintf_hv(": ");
        mode = 0;
        break;
    case 0:
        break;
    case 2:
    case 3:
        if (buf) {
            // A default too long to show is cut before a character it would split.
            if ((int)std::strlen(buf) > maxlen) buf[Utf8WholeLen_hv(buf, maxlen)] = 0;
            RawPrintf_hv(" (%s): ", buf);
        }
        break;
    default:
        return 0;
    }
    std::fflush(stdout);
    DiscardPendingInput();

    std::unique_ptr<char[]> typed(new char[(size_t)maxlen + 1]);
    int n = 0;
    bool typedAny = false;
    int c;
    for (;;) {
        c = ReadKey();
        if (c == EOF) return 27;   // end of input cancels; buf keeps its text
        if (c != 0 && std::strchr(terminators, c)) break;
        if (c == 8) {
            // An erase takes back a whole UTF-8 character.
            if (n > 0) {
                while (n > 1 && ((unsigned char)typed[n - 1] & 0xC0) == 0x80) --n;
                --n;
            } else {
                Beep_fc_hv();
            }
        } else if (n < maxlen) {
            typed[n++] = (char)c;
            typedAny = true;
        } else {
            Beep_fc_hv();
        }
    }
    // Keys refused for want of room may have cut the last character.
    n = Utf8WholeLen_hv(typed.get(), n);
    if (buf && (typedAny || mode == 0)) {
        std::memcpy(buf, typed.get(), (size_t)n);
        buf[n] = 0;
    }
    if (c != '\n') SkipRestOfLine();
    return c;
}

bool InputLine_hv(char* buf, int maxlen, int mode) {
    if (!QuestionsAllowed_hv()) return true;     // nothing asked, nothing printed
    int c = InputString_hv(buf, "\r\n\033", maxlen, mode);
    RawPrintf_hv("\n");
    return c != 27;
}

// ---- Yes or no -------------------------------------------------------------

static bool VAskYesOrNo(bool3& dflt, bool* cancelled, const char* format, va_list args) {
    if (cancelled) *cancelled = false;
    bool dfltAnswer = dflt != 0;
    if (!QuestionsAllowed_hv()) return dfltAnswer;
    char question[1001];
    FormatText(question, 1000, format, args);
    RawPrintf_hv("%s (%s) ", Reword(question).get(), YesNoLabel_hv(dflt));
    Enviro_hv* env = CurEnv_hv;
    if (env->userInputMode == 1 && env->consoleOutputMode == 1 && env->HasGUI == 1) return dfltAnswer;
    char key[1];
    int c = InputString_hv(key, dflt == -1 ? "yYtT1nNfF0" : "yYtT1nNfF0\r\n", 0, 0);
    if (c == 27) {   // the input ended: the question is cancelled
        if (cancelled) *cancelled = true;
        return dfltAnswer;
    }
    bool answer = dflt == 1 ? !std::strchr("nNfF0", c) : std::strchr("yYtT1", c) != nullptr;
    dflt = answer ? 1 : 0;
    return answer;
}

bool AskYesOrNo_hv(int, int, bool3& dflt, bool* cancelled, const char* format, ...) {
    RETURN_WITH_VA_LIST(format, args, VAskYesOrNo(dflt, cancelled, format, args));
}

bool AskYesOrNoC_hv(int, int, bool3 dflt, bool* cancelled, const char* format, ...) {
    RETURN_WITH_VA_LIST(format, args, VAskYesOrNo(dflt, cancelled, format, args));
}

bool AskYesOrNoCancelThrows(int, int, bool3& dflt, const char* format, ...) {
    RETURN_WITH_VA_LIST(format, args, VAskYesOrNo(dflt, nullptr, format, args));
}

bool AskYesOrNoCancelThrowsC(int, int, bool3 dflt, const char* format, ...) {
    RETURN_WITH_VA_LIST(format, args, VAskYesOrNo(dflt, nullptr, format, args));
}

bool CantUndo_hv(int q) {
    return AskYesOrNoC_hv(q, 0, 1, nullptr, "Can't undo this operation.  Proceed?");
}

// ---- Choices -----------------------------------------------------------------

strin_hv* AskChoice_hv(int, int, const char* choices, const char* dflt, const char* format, ...) {
    if (!QuestionsAllowed_hv()) return new strin_hv(dflt ? dflt : "");
    char prompt[1001];
    va_list args;
    va_start(args, format);
    FormatText(prompt, 1000, format, args);
    va_end(args);
    std::unique_ptr<char[]> text = Reword(prompt);
    text[0] = (char)std::toupper((unsigned char)text[0]);
    PrintPrompt(text.get());

    std::unique_ptr<char[]> copy(new char[std::strlen(choices ? choices : "") + 1]);
    std::strcpy(copy.get(), choices ? choices : "");
    vec_hv<char*> items;
    StringToArrStringsInPlace_hv(copy.get(), ',', items);
    char key[1];
    int c = InputString_hv(key, "123456789\r\n", 0, 0);
    if (c >= '1' && c <= '9' && c - '0' <= items.num()) return new strin_hv(items[c - '1']);
    return new strin_hv(dflt ? dflt : "");
}

strin_hv* AskChoice_fc_hv(int, int, const char* text1, const char*, const char*) {
    return new strin_hv(text1 ? text1 : "");
}

// ---- Texts and names -----------------------------------------------------------

static void VAskString(char* text, int maxlen, bool* cancelled, const char* format, va_list args) {
    if (!text) FailAssert_hv("str", __FILE__, __LINE__);
    if (cancelled) *cancelled = false;
    if (!QuestionsAllowed_hv()) return;
    char prompt[1001];
    FormatText(prompt, 1000, format, args);
    PrintPrompt(prompt);
    bool ok = InputLine_hv(text, maxlen, text[0] ? 2 : 0);
    if (!ok && cancelled) *cancelled = true;
}

void AskString_fc_hv(char* text, int maxlen, int, bool* cancelled, int, const char* format, ...) {
    va_list args;
    va_start(args, format);
    VAskString(text, maxlen, cancelled, format, args);
    va_end(args);
}

void AskStringCancelThrows_fc(char* text, int maxlen, int, int, const char* format, ...) {
    bool cancelled = false;
    va_list args;
    va_start(args, format);
    VAskString(text, maxlen, &cancelled, format, args);
    va_end(args);
    if (cancelled) ThrowRept(Abort_rept_hv);
}

bool AskIDName_hv(char* name, bool allowempty, const char* format, ...) {
    if (!name) FailAssert_hv("name", __FILE__, __LINE__);
    char prompt[513];
    va_list args;
    va_start(args, format);
    FormatText(prompt, 512, format, args);
    va_end(args);
    for (;;) {
        bool cancelled = false;
        AskString_fc_hv(name, 30, 0, &cancelled, 0, "%s", prompt);
        if (cancelled) return true;
        if (allowempty && name[0] == 0) return false;
        char reason[120] = {0};
        // Typed text is 8-bit and ends at one zero byte, even when it begins
        // with the bytes FF FE: checked by its length, never as a 16-bit text
        // that would run on past the buffer (it is refused as one).
        if (CheckLegalName_hv(strin_hv(name), -1, reason) == 0) return false;
        // Without user input the name cannot change, so asking again would
        // never end: the question counts as cancelled.
        if (!QuestionsAllowed_hv()) return true;
        rept_hv* r = newerr_hv(-2498, "that is not allowed as an ID name, because %s", reason);
        // Halting at the error message cancels the question.
        if (r && r->didUserAbort()) return true;
    }
}

// ---- Numbers -----------------------------------------------------------------

bool AskNumber_hv(double& value, int* ndigits, double min, double max, bool allowundef, const char* format, ...) {
    if (min == UndefDbl_hv) FailAssert_hv("min != UNDEF_DBL", __FILE__, __LINE__);
    if (max == UndefDbl_hv) FailAssert_hv("max != UNDEF_DBL", __FILE__, __LINE__);
    if (!(max >= min)) FailAssert_hv("max >= min", __FILE__, __LINE__);
    if (value != UndefDbl_hv) {
        if (value < min) value = min;
        else if (value > max) value = max;
    }
    if (!QuestionsAllowed_hv()) return false;

    char prompt[513];
    va_list args;
    va_start(args, format);
    FormatText(prompt, 512, format, args);
    va_end(args);

    NumFormat_hv fmt{};
    fmt.sigDigits = ndigits ? (*ndigits < 1 ? 1 : *ndigits) : 5;
    fmt.notation = 2;
    for (;;) {
        char answer[64];
        PrintNumber_hv(answer, value, fmt);
        bool cancelled = false;
        AskString_fc_hv(answer, 30, 0, &cancelled, 0, "%s", prompt);
        if (cancelled) return true;

        double x = UndefDbl_hv;
        int sig = 0;
        int res;
        if (strtonum_hv(&x, answer, &sig, nullptr) != 0) {
            res = ErrPrintf_hv(-2005, 5, 3, 1, "'%s' is not a proper number", answer);
        } else if (x == UndefDbl_hv) {
            if (allowundef) {
                value = x;
                if (ndigits) *ndigits = sig;
                return false;
            }
            res = ErrPrintf_hv(-2397, 5, 3, 1, "A number must be entered (or press cancel)");
        } else if (x >= min && x <= max) {
            value = x;
            if (ndigits) *ndigits = sig;
            return false;
        } else {
            char minText[64], maxText[64];
            PrintNumber_hv(minText, min, fmt);
            PrintNumber_hv(maxText, max, fmt);
            res = ErrPrintf_hv(-2140, 5, 3, 1, "The number must be between %s and %s", minText, maxText);
        }
        if (res == -4) return true;
    }
}

bool AskInteger_hv(int& value, bool* empty, int min, int max, bool allowempty, const char* format, ...) {
    if (empty == nullptr && allowempty) FailAssert_hv("!(empty == NULL && allow_empty)", __FILE__, __LINE__);
    char prompt[513];
    va_list args;
    va_start(args, format);
    FormatText(prompt, 512, format, args);
    va_end(args);
    double start = (empty && *empty) ? UndefDbl_hv : (double)value;
    for (;;) {
        if (AskNumber_hv(start, nullptr, min, max, allowempty, "%s", prompt)) return true;
        if (start == UndefDbl_hv) {
            if (empty) *empty = true;
            return false;
        }
        if (start != std::floor(start)) {
            int res = ErrPrintf_hv(-2268, 5, 3, 1, "The number must be an integer (no digits after the decimal point)");
            if (res == -4) return true;
            continue;
        }
        value = (int)start;
        if (empty) *empty = false;
        return false;
    }
}

// ---- Saving ------------------------------------------------------------------

int AskSaveChanges_fc_hv(const char* name, const char* directory, bool quitting, bool* save) {
    if (!QuestionsAllowed_hv()) return 1;
    const char* when = quitting ? "quitting" : "closing";
    if (directory)
        RawPrintf_hv("Save changes to %s document '%s' in directory %s before %s (y/n)? ", "Jovira",
                     name ? name : "", directory, when);
    else
        RawPrintf_hv("Save changes to %s document '%s' before %s (y/n)? ", "Jovira", name ? name : "", when);
    char key[1];
    int c = InputString_hv(key, "nNfF0dDyYoOtT1sSdDcC\033\r\n", 0, 0);
    if (c != 27 && std::strchr("nNfF0dD", c)) {
        if (save) *save = false;
        return 0;
    }
    if (c != 27 && std::strchr("yYoOtT1sS", c)) {
        if (save) *save = true;
        return 0;
    }
    return 1;
}
