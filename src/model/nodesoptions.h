// The options text of GetNetNodes2_bn: which of a net's node lists it names.
#pragma once

// The list `options` names: its kind (12 for the default list) and whether
// it is every node; false for a text naming none.
bool NodesOptionsKind(const char* options, int& kind, bool& whole);
