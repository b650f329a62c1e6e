// Belief and likelihood vectors over a variable's states.
#pragma once

// Fills a caller's array, one float per state of a variable, from a span of states, a value
// interval or a normal curve; the Set forms overwrite entries, the Incr forms only raise lower
// ones.
class Varbl_bn;

void SetRectStatesLikevec(float* vec, int lo, int hi, const Varbl_bn& var);
void SetRectStatesBelvec(float* vec, int lo, int hi, const Varbl_bn& var);
void SetRectLikevec(float* vec, double lo, double hi, const Varbl_bn& var);
void IncrRectLikevec(float* vec, double weight, double lo, double hi, const Varbl_bn& var);
void SetRectBelvec_hv(float* vec, double lo, double hi, const Varbl_bn& var);
void SetGaussLikevec(float* vec, double mean, double sd, const Varbl_bn& var);
void IncrGaussLikevec(float* vec, double weight, double mean, double sd, const Varbl_bn& var);
void SetGaussBelvec_hv(float* vec, double mean, double sd, const Varbl_bn& var);
