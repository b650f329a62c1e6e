// DXPress net files.  Least form until the reader is built: every read fails.
#include "core/errors.h"
#include "formats/foreign.h"

rept_hv* ParseDXPressFile(InChannel_hv&, Bnet_bn&, Vnet_hv&) { return nullptr; }
