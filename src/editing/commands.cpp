// Command codes and their labels.
#include "editing/commands.h"

#include <cstring>

#include "core/errors.h"
#include "foundation/arrays.h"
#include "foundation/stredit.h"
#include "foundation/strin.h"

namespace {

// Command codes are turned into readable text here through one table sorted by code. A lookup
// bisects a separate array of the codes and uses the index it finds to read the label from the
// table, so both must keep the same order. Codes outside the table get a text built from their
// number in a buffer the caller supplies. Explanations try a short list of special wordings first
// and fall back to the label. A small list of pairs gives the opposite of a command.
struct CommandEntry {
    // May be negative; the table begins at -3.
    int code;
    // Points to a string literal, so it stays valid for the whole run and must not be written to.
    const char* label;
};

// Codes in strictly ascending order; three codes have an empty label.
constexpr CommandEntry Commands[] = {
    {-3, "non-existant command"},
    {-2, "not implemented"},
    {-1, "OS command"},
    {0, "no command"},
    {4, "periodic check"},
    {9, "initialize window"},
    {10, "update window"},
    {11, "activate window"},
    {12, "de-activate window"},
    {13, "resize window"},
    {15, "close window"},
    {18, "halt"},
    {30, "move to beginning"},
    {31, "move to end"},
    {32, "move up 1 page"},
    {33, "move down 1 page"},
    {34, "move left 1 page"},
    {35, "move right 1 page"},
    {36, "move up 1 line"},
    {37, "move down 1 line"},
    {38, "move left 1 line"},
    {39, "move right 1 line"},
    {40, "move up a few lines"},
    {41, "move down a few lines"},
    {42, "move left a few lines"},
    {43, "move right a few lines"},
    {44, "scroll horizontal"},
    {45, "scroll vertical"},
    {48, "pause"},
    {50, "set font"},
    {52, "set link font"},
    {54, "set font size"},
    {60, "give focus"},
    {64, "selection in dialog list box"},
    {65, "double-click in dialog listbox"},
    {66, "order change in dialog listbox"},
    {100, "mouse button pressed"},
    {102, "mouse button released"},
    {115, "mouse movement paused"},
    {130, "key pressed"},
    {140, "key repeat pressed"},
    {150, "key released"},
    {170, "tool button pressed"},
    {180, "tool button released"},
    {190, "mouse wheel moved up"},
    {191, "mouse wheel moved down"},
    {201, "new Bayes net"},
    {204, "make GIS (geographic) project"},
    {206, "new text document"},
    {207, "new unicode text document"},
    {210, "open"},
    {220, "open as text"},
    {230, "close"},
    {240, "save"},
    {250, "save as"},
    {260, "get case"},
    {261, "get next case"},
    {262, "get previous case"},
    {272, "save case"},
    {274, "save case as"},
    {280, "printer setup"},
    {282, "print"},
    {285, "make visual graphic of net"},
    {287, "set password for encryption"},
    {290, "execute script file"},
    {291, "run process"},
    {292, "run process at full resolution"},
    {293, "log Messages window to a file"},
    {294, "change preferences"},
    {295, "quit"},
    {300, "undo"},
    {302, "redo"},
    {310, "cut"},
    {320, "copy"},
    {330, "paste"},
    {340, "delete"},
    {350, "duplicate"},
    {360, "go back"},
    {380, "find"},
    {382, "find next"},
    {384, "find all"},
    {386, "replace"},
    {400, "autogrid"},
    {402, "snap to grid"},
    {404, "grid spacing"},
    {410, "arrange"},
    {420, "align row"},
    {422, "align column"},
    {424, "align by centers"},
    {425, "align by left/top edge"},
    {426, "align by right/bottom edge"},
    {430, "equispace horizontally"},
    {432, "equispace vertically"},
    {434, "equispace by gaps"},
    {435, "equispace by centers"},
    {436, "equispace by left edge"},
    {437, "equispace using grid"},
    {440, "spread out or compact nodes"},
    {450, "auto-arrange node positions"},
    {460, "straighten link"},
    {470, "drawing size"},
    {475, "show page breaks"},
    {600, "automatic updating"},
    {610, "update beliefs"},
    {612, "update beliefs by sampling"},
    {615, "most probable explanation"},
    {620, "remove findings"},
    {625, "change case index"},
    {630, "add nodes from case file"},
    {640, "add no-forgetting links"},
    {650, "compile net"},
    {652, "compile net optimally"},
    {655, "optimize decisions"},
    {660, "expand delay net"},
    {661, "add-on another net"},
    {662, "test net with cases"},
    {664, "process cases"},
    {666, "show sensitivity"},
    {667, "make random case"},
    {668, "make random cases into file"},
    {670, "simulate"},
    {680, "decompose relation"},
    {685, "delete barren nodes"},
    {690, "build website"},
    {743, "choose font size"},
    {758, ""},
    {800, "hide links"},
    {802, "show link strengths"},
    {805, "display normal dag"},
    {810, "display as markov net"},
    {815, "display triangulated"},
    {830, "default display"},
    {835, "display as labeled box"},
    {840, "hide nodes"},
    {845, "display as circles"},
    {850, "display as belief bars"},
    {852, "display belief line graphs"},
    {855, "display as belief meters"},
    {860, "display as icon"},
    {862, "max number states to display"},
    {865, "display name"},
    {870, "display title"},
    {875, "display name:title"},
    {880, "display title (name)"},
    {900, "close all windows"},
    {910, "tile windows"},
    {912, "cascade windows"},
    {914, "arrange window icons"},
    {930, "show Jovira messages"},
    {932, "show description window"},
    {934, "duplicate net into new window"},
    {936, "show node palette window"},
    {940, "customize toolbar"},
    {950, "zoom out"},
    {952, "zoom in"},
    {954, "zoom to normal"},
    {956, "zoom to fit"},
    {958, "zoom global"},
    {960, "zoom to"},
    {962, "zoom back to last"},
    {1000, "about Jovira"},
    {1005, "visit Halvek website"},
    {1010, "online web help for Jovira"},
    {1012, "visit Jovira tutorial website"},
    {1013, "visit net library website"},
    {1020, "send email to Halvek"},
    {1025, "help"},
    {1027, "context sensitive help"},
    {1032, "select m-connected nodes"},
    {1034, "select downstream nodes"},
    {1036, "select lonely links"},
    {1051, "select utility nodes"},
    {1052, "select decision nodes"},
    {1054, "select query nodes"},
    {1058, "select barren nodes"},
    {1101, "randomize net"},
    {1105, "add random findings"},
    {1152, "select weak links"},
    {1200, "select all"},
    {1205, "invert selection"},
    {1210, "select nodes listed in clipbrd"},
    {1215, "select nodes matching string"},
    {1219, "select nodes incomplete table"},
    {1220, "select nodes with equations"},
    {1225, "select nodes with findings"},
    {1227, "select likelihood findings"},
    {1230, "select parent nodes"},
    {1233, "select ancestor nodes"},
    {1235, "select child nodes"},
    {1237, "select descendent nodes"},
    {1240, "select nodes connected to"},
    {1242, "select nodes dependent on"},
    {1243, "select markov boundary"},
    {1245, "add to existing selection"},
    {1247, "only search selected nodes"},
    {1250, "select all links"},
    {1255, "select disconnected links"},
    {1260, "select ineffectual links"},
    {1265, "select links entering"},
    {1267, "select links exiting"},
    {1270, "select links interconnecting"},
    {1272, "select cycle with sel link"},
    {1275, "select active paths"},
    {1300, "stop adding"},
    {1310, "add nature node"},
    {1320, "add decision node"},
    {1330, "add utility node"},
    {1340, "add constant node"},
    {1400, ""},
    {1420, "add link"},
    {1430, "disconnect link(s)"},
    {1432, "reconnect link(s)"},
    {1450, "reverse link(s)"},
    {1455, "reverse link"},
    {1460, "set link delay"},
    {1470, "add description"},
    {1480, "get info"},
    {1600, "absorb node(s)"},
    {1610, "absorb node"},
    {1700, ""},
    {1720, "decompose equation"},
    {1750, "discretize node(s)"},
    {1760, "obfuscate net"},
    {1800, "tabify text"},
    {1901, "test 1"},
    {1902, "test 2"},
    {1903, "test 3"},
    {1904, "test 4"},
    {2100, "report on net"},
    {2105, "make custom report"},
    {2110, "report on node equations"},
    {2120, "report on relation"},
    {2130, "report on findings"},
    {2140, "report on beliefs"},
    {2150, "make belief links for Excel"},
    {2155, "report on entropy of beliefs"},
    {2160, "list selected objects"},
    {2170, "report on elimination order"},
    {2172, "report on junction tree"},
    {2180, "report comparing two nets"},
    {2182, "report critiquing a net"},
    {2184, "report explaining net beliefs"},
    {2200, "report to Messages window"},
    {2210, "report to Clipboard"},
    {2220, "report to file"},
    {2230, "report includes names"},
    {2240, "report horizontal format"},
    {2250, "report uses tabs"},
    {2260, "report appends to file"},
    {3100, "remove node tables"},
    {3110, "change relation"},
    {3120, "equation to table"},
    {3125, "fade CPTs"},
    {3130, "soften CPTs"},
    {3135, "harden CPTs"},
    {3137, "enter experience for nodes"},
    {3140, "make CPTs uniform"},
    {3150, "randomize CPTs"},
    {3170, "fill CPTs with impossible"},
    {3200, "fill missing probabilities"},
    {3210, "normalize CPT probabilities"},
    {3220, "check CPT probabilities"},
    {3230, "check impossible conditions"},
    {3240, "build CPT using another net"},
    {3300, "learn and test bayes net"},
    {3302, "run script to learn & test net"},
    {3305, "learn CPTs from case file"},
    {3310, "adjust CPTs using case file"},
    {3315, "adjust CPTs using current case"},
    {3320, "EM learn CPTs from case file"},
    {3330, "gradient learn CPTs from cases"},
    {3340, "learn link structure by cases"},
    {3350, "add links by learning cases"},
    {3360, "remove links by learning cases"},
    {3370, "learn model from cases"},
    {3380, "smooth CPTs"},
    {3500, "open recent file"},
    {4000, "set to zero"},
    {4050, "change shape"},
    {4100, "change node name"},
    {4105, "change node kind"},
    {4108, "change node discrete"},
    {4110, "change node measure"},
    {4112, "change node num states"},
    {4115, "add state(s)"},
    {4120, "remove state"},
    {4123, "re-order states"},
    {4125, "change state names"},
    {4127, "change state name"},
    {4130, "change state titles"},
    {4132, "change state title"},
    {4133, "change state comments"},
    {4134, "change state comment"},
    {4135, "change state level"},
    {4140, "change state levels"},
    {4145, "change units"},
    {4150, "change link name"},
    {4155, "change link names"},
    {4210, "change a CPT probability"},
    {4212, "change an experience"},
    {4214, "change a func table entry"},
    {4216, "change a real table entry"},
    {4217, "adjust a CPT probability"},
    {4220, "change CPT probabilities"},
    {4222, "revise CPT probabilities"},
    {4223, "revise CPT probabilities"},
    {4230, "change node table(s)"},
    {4232, "change node experience"},
    {4234, "change node function table"},
    {4235, "change node real table"},
    {4240, "change equation"},
    {4250, "change node persistence"},
    {4260, "change node delays"},
    {4300, "change node title"},
    {4310, "change node description"},
    {4320, "change node author"},
    {4360, "change node user field data"},
    {4361, "change node user field data"},
    {4365, "change node user pointer"},
    {4400, "change node action"},
    {4401, "change node action value"},
    {4402, "change node action calibration"},
    {4410, "change node finding"},
    {4415, "change node value"},
    {4417, "change node likelihood"},
    {4430, "change node equation"},
    {4440, "change node visuals"},
    {4450, "change node definers"},
    {4700, "change net name"},
    {4710, "change net auto-update"},
    {4715, "change net MPE"},
    {4720, "change net elimination order"},
    {4730, "change net num dimns"},
    {4800, "change net title"},
    {4810, "change net description"},
    {4820, "change net author"},
    {4830, "change net password"},
    {4860, "change net user field data"},
    {4865, "change net user field"},
    {5000, "add node(s)"},
    {5010, "remove node(s)"},
    {5020, "remove node(s)"},
    {5310, "split state"},
    {5320, "merge states"},
    {5600, "change link(s)"},
    {5610, "link groups"},
    {5620, "unlink groups"},
    {5630, "remove link"},
    {5635, "remove link(s)"},
    {5640, "remove duplicate parents"},
    {5700, "switch parent(s)"},
    {5710, "disconnect link(s)"},
    {5712, "disconnect node(s)"},
    {5720, "reconnect link(s)"},
    {5722, "reconnect node(s)"},
    {5730, "split node(s) to fewer states"},
    {5800, "switch case"},
    {6000, "move node(s)"},
    {6010, "reshape link"},
    {8000, "remove null links"},
    {9000, "create a new node-set"},
    {9010, "report on all node-sets"},
    {9020, "set properties for nodesets"},
    {9022, "change name of nodeset"},
    {9100, "node(s) define node-set"},
    {9200, "add node(s) to node-set"},
    {9300, "remove node(s) from node-set"},
    {9400, "select nodes in node-set"},
    {9500, "report on node-set"},
    {9600, "delete node-set"},
    {9700, "add/remove nodes from node-set"},
    {10020, "set properties for linksets"},
    {15010, "new project"},
    {15020, "open project"},
    {15030, "save project"},
    {15120, "add net to project"},
};

// NumCommands also sizes the code array and bounds the loops and index checks, so adding or
// removing an entry without changing it stops the build here.
static_assert(sizeof(Commands) / sizeof(Commands[0]) == NumCommands);

// Compares each entry with the one before it, hence the start at 1. Equal codes fail as well as
// descending ones, so a code entered twice is caught, which matters because a search could then
// return either entry.
constexpr bool AscendingCodes() {
    for (int i = 1; i < NumCommands; ++i)
        if (Commands[i - 1].code >= Commands[i].code) return false;
    return true;
}
// A new entry must go at its sorted place, not at the end: bisection on unsorted codes would miss
// some that are present.
static_assert(AscendingCodes(), "command codes must ascend");

// The codes alone, for the bisection search.
struct CodeArray {
    // Position i here belongs to position i of Commands; an index found in this array is used
    // directly on the table.
    int codes[NumCommands];
    // The empty initializer for `codes` is needed because, before C++20, a constexpr constructor
    // must initialize every member before its body runs.
    constexpr CodeArray() : codes() {
        for (int i = 0; i < NumCommands; ++i) codes[i] = Commands[i].code;
    }
};
// Being constexpr, the array is filled at compile time, so lookups work even from code that runs
// during static initialization.
constexpr CodeArray CommandNumbers;

// Index of `code` in the table, or -1.
int FindCommand(int code) {
    // The search result is only a candidate: it counts when it is not negative and the code stored
    // there is equal.
    int i = FindByBisection_hv<int>(code, CommandNumbers.codes, NumCommands);
    // Without the comparison a missing code could pass for a neighbour. Code 16, for example, lies
    // between the entries 15 and 18; whichever position the search gives, the stored code differs
    // and the result is -1.
    return i >= 0 && CommandNumbers.codes[i] == code ? i : -1;
}

// Codes whose explanation says more than their label.
constexpr CommandEntry Explanations[] = {
    {201, "new net"},
    {260, "get case from file"},
    {272, "save case (findings)"},
    {340, "delete selection"},
    {620, "remove case (findings)"},
    {1025, "help topics"},
    {1300, "select"},
    {1310, "add nature node (double-click for multiple)"},
    {3110, "view / edit table"},
    {3315, "relation learns from case"},
};

// Pairs of opposite operations.
constexpr int Inverses[][2] = {{300, 302}, {5000, 5020}, {9000, 9600}};

}  // namespace

// Asserts at run time, on the copied codes that FindCommand searches, the order that the
// compile-time test proves for the table. It changes nothing, so lookups do not depend on its
// having been called.
void InitCommand_hv() {
    for (int i = 1; i < NumCommands; ++i) ASSERT_hv(CommandNumbers.codes[i - 1] < CommandNumbers.codes[i]);
}

// `i` is a position in the table, not a code: 0 gives -3 and 5 gives 9. Running i from 0 to
// NumCommands - 1 visits the codes in ascending order.
int CommandNumberAt_hv(int i) {
    ASSERT_hv(i >= 0 && i < NumCommands);
    return Commands[i].code;
}

// Takes the same position as CommandNumberAt_hv, so one index yields a matching code and label.
// The label can be empty, as for codes 758, 1400 and 1700, but is not null.
const char* CommandLabelAt_hv(int i) {
    ASSERT_hv(i >= 0 && i < NumCommands);
    return Commands[i].label;
}

// `buf` must hold COMMAND_LABEL_LEN characters. It is written only when the code is not in the
// table, so callers must use the returned pointer and not `buf`. That pointer is either a table
// literal or `buf` itself, and in the second case lasts only as long as the buffer's contents.
const char* GetCommandLabel_hv(int code, char* buf) {
    int i = FindCommand(code);
    // An entry with an empty label is returned as it is; the numbered text is for codes without an
    // entry.
    if (i >= 0) return Commands[i].label;
    // Code 3500 has its own entry and never gets here, so the numbering goes on from 2: 3501 gives
    // "open recent file #2" and 3550 gives "#51". Code 3551 is past the range and becomes "command
    // #3551".
    if (code > 3500 && code <= 3550) SPrintf(buf, COMMAND_LABEL_LEN, "open recent file #%d", code - 3499);
    else SPrintf(buf, COMMAND_LABEL_LEN, "command #%d", code);
    return buf;
}

// The name is built from the number alone, without a table lookup, so known and unknown codes look
// alike: 300 gives "UNNAMED_300_CMND". `buf` needs room for COMMAND_LABEL_LEN characters and is
// also the result.
char* GetCommandName_hv(int code, char* buf) {
    SPrintf(buf, COMMAND_LABEL_LEN, "UNNAMED_%d_CMND", code);
    return buf;
}

// Builds the full name in `buf` and then cuts the ending off in place: "UNNAMED_300_CMND" has 16
// characters, and a terminator written at index 11 leaves "UNNAMED_300".
char* GetCommandNameBrief_hv(int code, char* buf) {
    GetCommandName_hv(code, buf);
    size_t len = strlen(buf);
    // sizeof counts the literal's closing null, so one is taken off to get the 5 visible
    // characters.
    constexpr size_t suffix = sizeof("_CMND") - 1;
    // The length test must come first: both sizes are unsigned, and for a shorter text the
    // subtraction would wrap to a huge offset. A text without the ending is left whole.
    if (len >= suffix && strcmp(buf + len - suffix, "_CMND") == 0) buf[len - suffix] = 0;
    return buf;
}

// Unlike GetCommandLabel_hv, this puts the text in the caller's buffer in every case, so the
// result may be changed freely. `dst` must hold COMMAND_LABEL_LEN characters; a null `dst` gives
// null and no work is done.
char* GetCommandExplanation_hv(int code, char* dst, bool capitalize) {
    if (!dst) return nullptr;
    const char* text = nullptr;
    // A plain scan, so Explanations need not be sorted. It does not stop at a match; if a code
    // were listed twice, the later wording would win.
    for (const CommandEntry& e : Explanations)
        if (e.code == code) text = e.label;
    // Declared at function level because `text` may point into it until the copy below is done.
    char buf[COMMAND_LABEL_LEN];
    // Reached for codes without a special wording: 340 already has "delete selection" and skips
    // this, while 330 takes its label "paste".
    if (!text) text = GetCommandLabel_hv(code, buf);
    // The text goes through "%s" so that a percent sign in a label would not be read as a format.
    SPrintf(dst, COMMAND_LABEL_LEN, "%s", text);
    // Done on the copy, since the table's literals must not be modified.
    if (capitalize) CapitalizeStr_hv(dst);
    return dst;
}

// Works in both directions: 300 gives 302 and 302 gives 300. No code stands in two pairs, so
// applying it twice returns the starting code. A new pair must keep to that, because the first
// match decides.
int GetInverseCommand(int code) {
    for (const auto& pair : Inverses) {
        if (code == pair[0]) return pair[1];
        if (code == pair[1]) return pair[0];
    }
    // A code without a partner comes back unchanged, so a result equal to the argument means that
    // no opposite is listed. This holds for 5010 too: it shares the label "remove node(s)" with
    // 5020, but only 5020 is paired with 5000.
    return code;
}
