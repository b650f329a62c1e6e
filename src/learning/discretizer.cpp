// The net-wide default base experience of relations.
#include "learning/discretizer.h"

#include "jovira.h"

extern "C" {
JOVIRA_API double BaseExperience_bn = 1.0;
}
