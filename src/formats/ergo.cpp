// Ergo net files.  Least form until the reader is built.
#include "core/errors.h"
#include "formats/foreign.h"

rept_hv* ParseErgoFile(InChannel_hv&, Bnet_bn&) { return nullptr; }
