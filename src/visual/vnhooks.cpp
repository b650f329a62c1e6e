// Start-up hooks and shared texts of the visual nets.
#include "visual/vnhooks.h"

#include "core/settings.h"

// Holds text tables and hover preferences that stay null or -1 until start-up fills them.
// InitVNPrint_hv must run before the tables are read, and InitBnDraw before the preferences count.
const char* VnDisplayFormTexts_hv[10] = {};
const char* VnLabelingTexts_hv[5] = {};
const char* VnLinkJoinTexts_hv[3] = {};
int Confidence_interval_percent_shown_when_hover_pref = -1;
int Confidence_interval_percent_shown_when_hover_2_pref = -1;

// The visual utilities and the visual-section parser keep no tables yet.
void InitVNUtils_hv(bool) {}
void InitVNParse_hv(bool) {}

// A text's position is its only tie to the value it stands for, so inserting one in the middle
// would shift the meaning of those after it. The tables point at string literals, which need no
// freeing.
void InitVNPrint_hv() {
    static const char* const forms[10] = {"DEFAULT", "ABSENT",    "POINT",      "SHAPE",      "LABEL",
                                          "LABELBOX", "ICON",     "BELIEFBARS", "BELIEFLINE", "BELIEFMETER"};
    static const char* const labelings[5] = {"DEFAULT", "NAME", "TITLE", "NAMETITLE", "TITLENAME"};
    static const char* const joins[3] = {"NONE", "BALL", "MERGE"};
    for (int i = 0; i < 10; ++i) VnDisplayFormTexts_hv[i] = forms[i];
    for (int i = 0; i < 5; ++i) VnLabelingTexts_hv[i] = labelings[i];
    for (int i = 0; i < 3; ++i) VnLinkJoinTexts_hv[i] = joins[i];
}

void InitBnDraw() {
    Confidence_interval_percent_shown_when_hover_pref =
        ProgSettingNum_hv("Confidence_interval_percent_shown_when_hover_on_node", -1);
    Confidence_interval_percent_shown_when_hover_2_pref =
        ProgSettingNum_hv("Confidence_interval_percent_shown_when_hover_on_node_2", -1);
}
