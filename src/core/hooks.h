// The start-up and close hooks of the base (runtime core, foundation, text
// I/O), in the order the staged start-up calls them.  Each takes a flag: true
// builds the module's global tables, false frees them.  Their results are
// used only where shown.  The hooks of the subsystems above the base are
// declared by their owners; the table of every hook, base and above, is in
// the library's composition root (startup.cpp).
#pragma once

struct Enviro_hv;

// Stage 10.
void InitTyped_hv();                                    // core/typed.cpp
int  InitGlobals_hv(bool start, int phase);             // foundation/numparse.cpp
int  InitFace_fc_hv(bool start, int phase, Enviro_hv* env, char* mesg);  // core/fonts.cpp; < 0 stops start-up
// Stage 20.
void InitFunctions_hv(bool start);                      // foundation/mathfns.cpp
// Stage 25.
int  InitError_hv(bool start, int phase, Enviro_hv* env);  // core/errors.cpp
// Stage 27.
int  InitUtils_hv(bool start, Enviro_hv* env);          // foundation/utils.cpp
void InitFile_hv(bool start, Enviro_hv* env);           // textio/fileutil.cpp
void InitStream_hv(bool start, int mode, Enviro_hv* env);  // textio/stream.cpp
void InitScripter(bool start, Enviro_hv* env);          // core/envfuncs.cpp
// Stage 30.
int  InitPrint(bool start, int phase, Enviro_hv* env);  // textio/print.cpp
void InitParser_hv(bool start);                         // textio/parsecontrol.cpp
int  InitRandom_hv(bool start, Enviro_hv* env);         // foundation/random.cpp
int  InitMeasureUnits_hv(bool start);                   // foundation/utils.cpp
void ReadProgramSettings_hv();                          // core/settings.cpp
void FreeProgramSettings_hv();                          // core/settings.cpp
void FillTypeRegistry_hv();                             // core/typed.cpp
int  InitProbUtils_hv(bool start);                      // foundation/probutils.cpp
// Creation and the last stage of close.
void InitAPIChecking(bool start, Enviro_hv* env);       // core/apicheck.cpp
