// The one library environment of the process, and its staged start-up and close.
#pragma once
#include <atomic>
#include <cstdint>
#include "core/mutex.h"

struct FileSpec_hv;
struct RandGen_hv;

enum EnvStageEN {
    ENV_CLOSED = 0, ENV_CREATED = 1, ENV_STAGE_10 = 10, ENV_STAGE_20 = 20,
    ENV_STAGE_25 = 25, ENV_STAGE_27 = 27, ENV_STAGE_30 = 30, ENV_READY = 40
};

inline constexpr uint16_t ENVIRON_TAG_hv = 38047;

struct Enviro_hv {
    uint16_t tag = 38275;        // 38047 once filled
    int stage = 0;
    char* userName = nullptr;    // owned
    int userInputMode = -1;      // -1 undecided, 0 no, 1 yes
    int consoleOutputMode = -1;
    int messageOutputMode = -1;
    int HasGUI = 0;
    char versionText[81] = {0};
    bool unicodeResults = true;
    // ClientTypeEN; set by SetLanguage_hv while other threads may be
    // building messages, so read and written as one atomic word.
    std::atomic<int> clientType{1};
    char languageName[100] = {0};
    char priorLanguage[100] = {0};
    void* userData = nullptr;
    int floodLimit = 100;
    char failureText[600] = {0};
    // Set when NewJoviraEnviron_hv failed (its fault is in failureText), and
    // cleared when the environment is made: start-up refuses only then.
    // Other refusals before start-up write failureText too, but do not
    // block start-up.
    bool creationFailed = false;
    // Table of open streams (open addressing, keyed by address) and its mutex.
    Mutex_hv* streamMutex = nullptr;
    FileSpec_hv** streams = nullptr;
    int streamsSize = 0;
    int streamsCount = 0;
    int streamsLimit = 0;
    double streamsMaxFill = 0.35;
    double streamsGrowth = 3.0;
    // Default random generator and its mutex.
    Mutex_hv* randMutex = nullptr;
    RandGen_hv* randGen = nullptr;
    char curDirUser[260] = {0};

    Enviro_hv() = default;
    ~Enviro_hv();
    Enviro_hv(const Enviro_hv&) = delete;
    Enviro_hv& operator=(const Enviro_hv&) = delete;
};

inline constexpr int MESG_LEN_hv = 600;
inline constexpr int MAX_NUM_ENVIROS = 100;
inline constexpr int JOVIRA_VERSION_NUMBER_hv = 607;
inline constexpr const char* JOVIRA_PRODUCT_NAME_hv = "Jovira";
inline constexpr const char* JOVIRA_VERSION_TEXT_hv = "6.07";
inline constexpr const char* JOVIRA_PLATFORM_hv = "Linux";
inline constexpr const char* JOVIRA_BUILD_CODE_hv = "AFCl64";

extern Enviro_hv MainEnv;
extern Enviro_hv* CurEnv_hv;
extern Enviro_hv* AllEnvs_hv[MAX_NUM_ENVIROS];
extern int NumEnvs_hv;
extern "C" unsigned char Started_By_COM_hv;
extern "C" unsigned char QuittingProgram_hv;

Enviro_hv* NewJoviraEnviron_ihv(const char* text, bool verbose);
int InitJovira_ibn(Enviro_hv* env, char* mesg);
int CloseJovira_ibn(Enviro_hv* env, char* mesg, int level, const char* name);
// The close frame for a partial close (level 40): nets and streams only.
int CloseJoviraPartial_bn(Enviro_hv* env, char* mesg, int level);
int SetLanguageFromStr(Enviro_hv* env);
// The start-up step that records the user's name (true), and the close step
// that frees it (false).  Returns 0.
int SetEnvUserName_hv(bool start, Enviro_hv* env);
// True when `env` is the environment of the process (MainEnv) and carries
// the environment tag; no other address is read.
bool IsValidEnviron_hv(const Enviro_hv* env);
// Prints the banner line to the console.
void PrintVersionJovira_hv(int flag);
// Writes the banner line ("Jovira 6.07 Linux (AFCl64), " and the maker
// notice, with a line end) into `buf`; returns the characters written.
int WriteBannerLine_hv(char* buf, int size);

// When set, start-up and close call it with the name of each hook just
// before calling the hook; used to observe the order of the stages.
extern void (*EnvHookObserver_hv)(const char* hookName);
