// The drawing's services to the model and the edits, filled in at start-up.
#include "model/visualhooks.h"

VisualHooks_bn VisualHooks;
