// Command codes: the numbers that label editing operations (for undo and
// reports).
#pragma once

// Start-up hook: fills the table of command codes and their labels.
void InitCommand_hv();
