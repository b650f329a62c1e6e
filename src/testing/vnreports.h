// The text reports of the command layer that the visual nets ask for.
#pragma once

// Fills the visual nets' report hooks (visual/reporthooks.h).
void RegisterVnReports_hv();
