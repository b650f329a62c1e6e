// The routines behind the equation language's built-in functions and
// operators.  A fixed-arity routine takes the argument values and the
// result; a variable-arity one takes the argument count first.  None throws;
// a domain error gives the bad value BadDbl_hv.  An argument is true when it
// differs from 0 (NaN counts as true), and booleans come out as 1 and 0.
//
// Where one routine serves several functions: power_fcn serves power and
// pow, not_fcn not and _not, ceil_fcn ceil and ceiling, find0_fcn _find0,
// discretize_fcn discretize and _discretize, select0_fcn select0, _select0
// and _levels, increasing_eq_fcn increasing_eq and nondecreasing.
#pragma once

// Operators.
void neg_fcn(const double* a, double& r);
void not_fcn(const double* a, double& r);
void equal_fcn(const double* a, double& r);
void not_equal_fcn(const double* a, double& r);
void less_fcn(const double* a, double& r);
void greater_fcn(const double* a, double& r);
void less_eq_fcn(const double* a, double& r);
void greater_eq_fcn(const double* a, double& r);
void approx_eq_fcn(const double* a, double& r);
void plus_fcn(int n, const double* a, double& r);
void minus_fcn(const double* a, double& r);
void mult_fcn(int n, const double* a, double& r);
void div_fcn(const double* a, double& r);
void mod_fcn(const double* a, double& r);
void rem_fcn(const double* a, double& r);
void power_fcn(const double* a, double& r);
void and_fcn(int n, const double* a, double& r);
void or_fcn(int n, const double* a, double& r);
void if_fcn(const double* a, double& r);

// Functions of one real.
void sqrt_fcn(const double* a, double& r);
void exp_fcn(const double* a, double& r);
void log_fcn(const double* a, double& r);
void log2_fcn(const double* a, double& r);
void log10_fcn(const double* a, double& r);
void sin_fcn(const double* a, double& r);
void cos_fcn(const double* a, double& r);
void tan_fcn(const double* a, double& r);
void asin_fcn(const double* a, double& r);
void acos_fcn(const double* a, double& r);
void atan_fcn(const double* a, double& r);
void atan2_fcn(const double* a, double& r);
void sinh_fcn(const double* a, double& r);
void cosh_fcn(const double* a, double& r);
void tanh_fcn(const double* a, double& r);
void ceil_fcn(const double* a, double& r);
void floor_fcn(const double* a, double& r);
void frac_fcn(const double* a, double& r);
void integer_fcn(const double* a, double& r);

// Positions, selection and lists.
void min_fcn(int n, const double* a, double& r);
void max_fcn(int n, const double* a, double& r);
void argmin0_fcn(int n, const double* a, double& r);
void argmin1_fcn(int n, const double* a, double& r);
void argmax0_fcn(int n, const double* a, double& r);
void argmax1_fcn(int n, const double* a, double& r);
void nearest0_fcn(int n, const double* a, double& r);
void nearest1_fcn(int n, const double* a, double& r);
void find0_fcn(int n, const double* a, double& r);
void member_fcn(int n, const double* a, double& r);
void discretize_fcn(int n, const double* a, double& r);
void select0_fcn(int n, const double* a, double& r);
void select1_fcn(int n, const double* a, double& r);
void avg_fcn(int n, const double* a, double& r);
void mag_fcn(int n, const double* a, double& r);
void clip_fcn(const double* a, double& r);
void rect_fcn(const double* a, double& r);
// Reports -2580 and gives the bad value: the call belongs only at the top of
// a function equation, where the parser removes it.
void AsState_fcn(const double* a, double& r);
void increasing_fcn(int n, const double* a, double& r);
void increasing_eq_fcn(int n, const double* a, double& r);
void eqnear_fcn(const double* a, double& r);
void roundto_fcn(const double* a, double& r);
void round_fcn(const double* a, double& r);
void sign_fcn(const double* a, double& r);
void abs_fcn(const double* a, double& r);
void xor_fcn(int n, const double* a, double& r);

// Counting and special functions.
void factorial_fcn(const double* a, double& r);
void logfactorial_fcn(const double* a, double& r);
void gamma_fcn(const double* a, double& r);
void loggamma_fcn(const double* a, double& r);
void beta_fcn(const double* a, double& r);
void erf_fcn(const double* a, double& r);
void erfc_fcn(const double* a, double& r);
void logit_fcn(const double* a, double& r);
void logistic_fcn(const double* a, double& r);
void binomial_fcn(const double* a, double& r);
void multinomial_fcn(int n, const double* a, double& r);
void ExactlyOneTrue_fcn(int n, const double* a, double& r);
void NumberTrue_fcn(int n, const double* a, double& r);
void AllUnique_fcn(int n, const double* a, double& r);
