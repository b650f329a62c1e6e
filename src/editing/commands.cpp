// Command codes and their labels.
#include "editing/commands.h"

// The table of command codes comes with the editing operations; nothing
// needs it before then.
void InitCommand_hv() {}
