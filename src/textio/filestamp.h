// The creation line that heads the files the library writes (net files,
// case files, project files): who made the file, with which version, and
// when.
#pragma once
#include <ctime>

class strin_hv;
struct Enviro_hv;

// The clock of the creation line: the current time, or -1 when there is
// none (then the line carries no date).  Settable for tests.
extern time_t (*StampClock_bn)();

// Appends the creation comment: "// " when `asComment`, the message,
// " by <user> using Jovira 6.07", " on <time> UTC" when the clock gives a
// time, ".", and two line ends when `asComment`.
void StampFile(strin_hv& text, const Enviro_hv* env, bool asComment, const char* message);
