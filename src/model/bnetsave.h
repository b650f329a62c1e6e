// Putting a net in order before it is written to a file.
#pragma once

struct Bnet_bn;

// The net consistency check with fixing run last by Bnet_bn::prepareForSaving;
// 0 when the net passes.
int CheckNetForSaving(Bnet_bn& net);
