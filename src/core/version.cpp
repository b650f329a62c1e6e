// Version constants of the library.
#include "jovira.h"
