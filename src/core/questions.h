// Questions put to the user on the console: yes or no, a choice, a line of
// text, a number, a name, whether to save.  A question is put only when the
// environment allows user input (its userInputMode is 1); otherwise it takes
// its default answer at once and prints nothing.  End of input counts as
// cancelling.
#pragma once
#include <cstdio>

class strin_hv;

// A three-valued flag: 1 yes, 0 no, -1 undecided.
typedef signed char bool3;

// Where questions read their answers: standard input unless a stream has been
// set (null restores standard input).  Lets a host or a test feed answers.
void SetQuestionInput_hv(FILE* in);

// True when questions may be put: the current environment's userInputMode is 1.
bool QuestionsAllowed_hv();

// The answer labels shown after a yes-or-no question, by default.
const char* YesNoLabel_hv(bool3 dflt);

// Yes-or-no questions.  `q` and `n` are accepted and not used.  The forms
// with a reference default store the answer in it.  `cancelled` (when given)
// becomes true only when the input ended before an answer came.
bool AskYesOrNo_hv(int q, int n, bool3& dflt, bool* cancelled, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
bool AskYesOrNoC_hv(int q, int n, bool3 dflt, bool* cancelled, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
bool AskYesOrNoCancelThrows(int q, int n, bool3& dflt, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
bool AskYesOrNoCancelThrowsC(int q, int n, bool3 dflt, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
bool CantUndo_hv(int q);

// A choice among the comma-separated `choices`, picked by its digit; Enter,
// a digit past the last choice, or end of input gives `dflt`.  Returns a new
// string that the caller deletes.
strin_hv* AskChoice_hv(int q, int n, const char* choices, const char* dflt, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
strin_hv* AskChoice_fc_hv(int q, int n, const char* text1, const char* text2, const char* text3);

// Reads typed characters into `buf` (room for maxlen + 1) until one of
// `terminators` comes; returns that character, or Escape (27) when the input
// ended first (then `buf` is left as it was).  Modes: 0 plain, 1 prints ": "
// first, 2 and 3 show `buf` as the default, kept when nothing is typed.
int InputString_hv(char* buf, const char* terminators, int maxlen, int mode);
// A line of at most `maxlen` characters; false when cancelled (Escape or end
// of input).
bool InputLine_hv(char* buf, int maxlen, int mode);

// Asks for a text in `text` (room for maxlen + 1).  `width` and `kind` are
// accepted and not used.
void AskString_fc_hv(char* text, int maxlen, int width, bool* cancelled, int kind, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
// As AskString_fc_hv; cancelling throws the shared user-abort report.
void AskStringCancelThrows_fc(char* text, int maxlen, int width, int kind, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Asks for a legal identifier in `name` (room for 31 characters); true when
// cancelled, or when there is no user input and `name` is not acceptable.
bool AskIDName_hv(char* name, bool allowempty, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Asks for a number in [min, max]; true when cancelled.  `ndigits` (when
// given) holds the significant digits shown and receives those typed.
bool AskNumber_hv(double& value, int* ndigits, double min, double max, bool allowundef, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
// Asks for an integer in [min, max]; true when cancelled.  With `allowempty`
// an empty answer sets *empty.
bool AskInteger_hv(int& value, bool* empty, int min, int max, bool allowempty, const char* format, ...)
    __attribute__((format(printf, 6, 7)));

// Whether to save a document before closing or quitting: 0 when answered
// (`save` set), 1 otherwise.
int AskSaveChanges_fc_hv(const char* name, const char* directory, bool quitting, bool* save);
