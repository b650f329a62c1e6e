// The start-up and close hooks of every module, in the order the staged
// start-up calls them.  Each takes a flag: true builds the module's global
// tables, false frees them.  Their results are used only where shown.
#pragma once

struct Enviro_hv;

// Stage 10.
void InitTyped_hv();                                    // core/typed.cpp
int  InitGlobals_hv(bool start, int phase);             // foundation/numparse.cpp
void InitCommand_hv();                                  // editing/commands.cpp
int  InitFace_fc_hv(bool start, int phase, Enviro_hv* env, char* mesg);  // core/fonts.cpp; < 0 stops start-up
// Stage 20.
void InitFunctions_hv(bool start);                      // equations/functions.cpp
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
void InitVariable_bn(bool start);                       // tables/variable.cpp
void InitEquation_hv(bool start);                       // equations/functions.cpp
void ReadProgramSettings_hv();                          // core/settings.cpp
void FreeProgramSettings_hv();                          // core/settings.cpp
void FillTypeRegistry_hv();                             // core/typed.cpp
void InitVNUtils_hv(bool start);                        // visual/vnhooks.cpp
void InitVNPrint_hv();                                  // visual/vnhooks.cpp
void InitVNParse_hv(bool start);                        // visual/vnhooks.cpp
int  InitProbUtils_hv(bool start);                      // foundation/probutils.cpp
void InitBNode_bn(bool start);                          // model/bnet.cpp
void InitBNUtils_bn(bool start);                        // model/bnet.cpp
void InitBNFields_hv(bool start);                       // model/bnet.cpp
void InitPrintBN_hv();                                  // formats/formathooks.cpp
void InitBNParse_hv(bool start);                        // formats/formathooks.cpp
void InitBNOps2_hv(bool start);                         // editing/checks.cpp
void InitNodesets(bool start, Enviro_hv* env);          // visual/vnsets.cpp
void InitVnBnFace_hv(bool start);                       // visual/vnhooks.cpp
void InitBnDraw();                                      // visual/vnhooks.cpp
// Close only.
void InitNetTestBreaks_hv(bool start);                  // testing/nettest.cpp
void InitClique(bool start);                            // inference/clique.cpp
void InitAPIChecking(bool start, Enviro_hv* env);       // core/apicheck.cpp
