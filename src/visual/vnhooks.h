// Start-up hooks and shared texts of the visual nets.
#pragma once

struct Enviro_hv;

// Texts of the display forms, node labelings and link joins, as written in
// the visual section of net files.
extern const char* VnDisplayFormTexts_hv[10];
extern const char* VnLabelingTexts_hv[5];
extern const char* VnLinkJoinTexts_hv[3];

// Percent of the confidence interval shown when hovering on a node (-1 none).
extern int Confidence_interval_percent_shown_when_hover_pref;
extern int Confidence_interval_percent_shown_when_hover_2_pref;

void InitVNUtils_hv(bool start);
void InitVNParse_hv(bool start);
void InitVnBnFace_hv(bool start);
void InitVNPrint_hv();
void InitBnDraw();
// Builds or frees the built-in nodeset styles.
void InitNodesets(bool start, Enviro_hv* env);
// Fills in the services the model and the edits ask of the drawing
// (VisualHooks, model/visualhooks.h).
void RegisterVisualHooks_hv();
