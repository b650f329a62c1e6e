// The distribution families of variable arity: values against enumeration
// of their causes, and their argument errors with numbers and texts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "equations/distributions.h"
#include "foundation/numparse.h"
#include "support/library_fixture.h"

namespace {

// Two kinds of check share this fixture: exact values, compared with figures or with sums over the
// possible outcomes worked out in the test, and bad argument lists, compared with the bad value
// and the recorded error. The families are called directly as C++ functions on a flat list of
// doubles, with no net, node or equation text involved. The tests read and clear the library's
// error state as well as the return values.
class NoisyDistsTest : public StartedLibraryTest {};

using Family = double (*)(int, const double*);
// The count handed to the family is the vector's own length, so a row with too few or an odd
// number of arguments reaches the family exactly as written. Taking the vector by value lets the
// tests pass a braced list.
double Call(Family f, std::vector<double> a) { return f((int)a.size(), a.data()); }

// Rows are worked by hand from the argument layout. For noisy-or that is the child's value, the
// leak, then pairs of cause and probability: {1, 0.1, 1, 0.5, 0, 0.9} gives 1 - 0.9 * 0.5 = 0.55,
// the second pair dropping out because its cause is 0.
TEST_F(NoisyDistsTest, ValuesOfTheFamilies) {
    struct Case {
        const char* what;
        Family f;
        std::vector<double> args;
        double expect;
    };
    // Multinomial rows run outcome flag, n, then pairs of count and weight: n = 3 with counts 2
    // and 1 at 0.5 gives 3 * 0.125 = 0.375, and n = -1 accepts whatever the counts add up to. A
    // noisy-or-multi clause is a trigger, a state and a probability, so in the last row the
    // trigger 0 keeps the out-of-range 7 and 9 from mattering.
    const Case cases[] = {
        {"noisy-or, second cause off", NoisyOrDist, {1, 0.1, 1, 0.5, 0, 0.9}, 0.55},
        {"noisy-or, child false", NoisyOrDist, {0, 0.1, 1, 0.5, 0, 0.9}, 0.45},
        {"noisy-or, leak only", NoisyOrDist, {1, 0.2}, 0.2},
        {"noisy-or, certain cause", NoisyOrDist, {0, 0, 1, 1, 1, 0.3}, 0},
        {"noisy-and, all causes on", NoisyAndDist, {1, 0.1, 1, 0.5, 1, 0.9}, 0.9},
        {"noisy-and, one off", NoisyAndDist, {1, 0.1, 0, 0.5, 1, 0.9}, 0.45},
        {"noisy-and, child false", NoisyAndDist, {0, 0.1, 0, 0.5, 1, 0.9}, 0.55},
        {"noisy-max table", NoisyMaxTableDist, {1, 2, 0.3, 0.7, 1}, 0.7},
        {"noisy-max table, clause off", NoisyMaxTableDist, {0, 2, 0.3, 0.7, 0}, 1},
        {"noisy-max table, no clauses", NoisyMaxTableDist, {1, 3}, 0},
        {"noisy-max table, states beyond int", NoisyMaxTableDist, {0, 1e12}, 1},
        {"multinomial", MultinomialDist, {1, 3, 2, 0.5, 1, 0.5}, 0.375},
        {"multinomial, complement", MultinomialDist, {0, 3, 2, 0.5, 1, 0.5}, 0.625},
        {"multinomial, counts short of n", MultinomialDist, {1, 4, 2, 0.5, 1, 0.5}, 0},
        {"multinomial, counts beyond n at once", MultinomialDist, {1, 1, 2, 0.5, -1, 0.5}, 0},
        {"multinomial, any total", MultinomialDist, {1, -1, 2, 0.5, 1, 0.5}, 0.375},
        {"multinomial, unnormalised weights", MultinomialDist, {1, 3, 2, 2, 1, 2}, 0.375},
        {"multinomial, weight 0 with a count", MultinomialDist, {1, 3, 2, 1, 1, 0}, 0},
        {"multinomial, weights all 0", MultinomialDist, {0, 0, 0, 0, 0, 0}, 1},
        {"noisy-or-multi, state 1", NoisyOrMultiDist, {1, 3, 0.9, 0.05, 0.05, 1, 1, 0.5, 1, 2, 0.2}, 1 - 0.95 * 0.5},
        {"noisy-or-multi, state 2", NoisyOrMultiDist, {2, 3, 0.9, 0.05, 0.05, 1, 1, 0.5, 1, 2, 0.2}, 1 - 0.95 * 0.8},
        {"noisy-or-multi, normal state", NoisyOrMultiDist, {0, 3, 0.1, 0.05, 0.05, 1, 1, 0.5, 1, 2, 0.2},
         1 - (1 - 0.95 * 0.5) - (1 - 0.95 * 0.8)},
        {"noisy-or-multi, normal leak wins", NoisyOrMultiDist, {0, 3, 0.9, 0.05, 0.05}, 0.9},
        {"noisy-or-multi, one state", NoisyOrMultiDist, {0, 1, 0.3}, 1},
        {"noisy-or-multi, inactive bad clause", NoisyOrMultiDist, {1, 2, 0.9, 0.1, 0, 7, 9}, 0.1},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Call(c.f, c.args), c.expect, 1e-15) << c.what;
        // A correct value must also come without a report. The loop does not clear errors between
        // rows, so an early report can show up under later rows too.
        EXPECT_EQ(LastErrorNumber(), 0) << c.what;
    }
}

// Both halves rebuild the distribution by summing the weights of all outcomes, a different route
// from a closed product, so a shared algebra slip is unlikely to hide.
TEST_F(NoisyDistsTest, NoisyOrAndMaxAgainstEnumeration) {
    // Noisy-or: each active cause fires on its own with its probability, the
    // leak as one more cause; the child is true when any fires.
    const std::vector<double> probs = {0.2, 0.45, 0.7, 0.05};
    const std::vector<double> on = {1, 0, 1, 1};
    const double leak = 0.15;
    double pTrue = 0;
    // Bits 0 to 3 stand for the causes and bit 4 for the leak, giving 32 outcomes.
    for (int mask = 0; mask < 32; ++mask) {
        double w = 1;
        bool fired = false;
        for (int i = 0; i < 5; ++i) {
            // An inactive cause fires with probability 0, so outcomes with its bit set weigh
            // nothing. The sum here comes to 1 - 0.85 * 0.8 * 0.3 * 0.95 = 0.8062.
            double p = i < 4 ? (on[i] ? probs[i] : 0) : leak;
            bool f = mask >> i & 1;
            w *= f ? p : 1 - p;
            fired |= f;
        }
        if (fired) pTrue += w;
    }
    std::vector<double> args = {1, leak};
    for (int i = 0; i < 4; ++i) args.insert(args.end(), {on[i], probs[i]});
    EXPECT_NEAR(Call(NoisyOrDist, args), pTrue, 1e-15);

    // Noisy-max table: each active clause draws a state, the child takes the
    // largest.
    const int m = 3;
    // The last number of a row is the clause's trigger, after its three state probabilities. The
    // third clause is off, which is why the sum below skips clauses[2]; changing a trigger means
    // changing that loop as well.
    const std::vector<std::vector<double>> clauses = {{0.5, 0.3, 0.2, 1}, {0.1, 0.6, 0.3, 1}, {0.2, 0.2, 0.6, 0},
                                                      {0.7, 0.2, 0.1, 1}};
    std::vector<double> dist(m, 0);
    // For state 0 all three active draws must be 0: 0.5 * 0.1 * 0.7 = 0.035.
    for (int a = 0; a < m; ++a)
        for (int b = 0; b < m; ++b)
            for (int d = 0; d < m; ++d) dist[std::max({a, b, d})] += clauses[0][a] * clauses[1][b] * clauses[3][d];
    double total = 0;
    for (int x = 0; x < m; ++x) {
        std::vector<double> a = {(double)x, (double)m};
        // Clauses go in whole, the inactive one included, so the family itself has to leave it
        // out.
        for (const auto& c : clauses) a.insert(a.end(), c.begin(), c.end());
        double v = Call(NoisyMaxTableDist, a);
        EXPECT_NEAR(v, dist[x], 1e-15) << x;
        total += v;
    }
    // The states are exhaustive, so their probabilities must add up to 1.
    EXPECT_NEAR(total, 1, 1e-15);
}

TEST_F(NoisyDistsTest, MultinomialAgainstExactProducts) {
    // n! / (k1! k2! k3!) p1^k1 p2^k2 p3^k3, by whole-number arithmetic.
    const double p[] = {0.2, 0.5, 0.3};
    for (int k1 = 0; k1 <= 5; ++k1)
        for (int k2 = 0; k1 + k2 <= 5; ++k2) {
            // The third count is what remains of 5, so the counts match n in all combinations
            // tried.
            int k3 = 5 - k1 - k2;
            auto fact = [](int n) { long long f = 1; for (int i = 2; i <= n; ++i) f *= i; return f; };
            // The factorial quotient is a whole number, so the integer division loses nothing.
            // Counts 2, 2, 1 give 120 / 4 = 30, times 0.04 * 0.25 * 0.3, which is 0.09. The
            // tolerance scales with the expected value, so small probabilities are held to the
            // same relative precision.
            double expect = (double)(fact(5) / (fact(k1) * fact(k2) * fact(k3))) * std::pow(p[0], k1) *
                            std::pow(p[1], k2) * std::pow(p[2], k3);
            EXPECT_NEAR(Call(MultinomialDist, {1, 5, (double)k1, p[0], (double)k2, p[1], (double)k3, p[2]}), expect,
                        1e-12 * expect)
                << k1 << "," << k2;
        }
}

// Bad input has two outcomes, both returning the bad value: a numbered report, or silence, as for
// a probability of 1.5 in noisy-or or a state outside the declared range.
TEST_F(NoisyDistsTest, ArgumentErrorsAreReported) {
    struct Case {
        Family f;
        std::vector<double> args;
        int number;
        const char* text;   // empty for no report
    };
    // Positions in the texts count from 1 over the whole list. In the row with "12th argument",
    // two clauses with trigger 0 come first and their state 0 raises no complaint, though state 0
    // in an active clause gives -3347.
    const Case cases[] = {
        {NoisyOrDist, {1}, -2769, "less than 2 arguments to NoisyOrDist"},
        {NoisyOrDist, {1, 0.1, 1}, -2770, "odd number of arguments to NoisyOrDist"},
        {NoisyOrDist, {1, 0.1, 1, 1.5}, 0, ""},
        {NoisyAndDist, {1}, -2771, "less than 2 arguments to NoisyAndDist"},
        {NoisyAndDist, {1, 0.1, 0}, -2772, "odd number of arguments to NoisyAndDist"},
        {NoisyAndDist, {1, 0.1, 0, -0.5}, 0, ""},
        {NoisyMaxTableDist, {1}, -2514, "wrong number of arguments to NoisyMaxTableDist"},
        {NoisyMaxTableDist, {0, 0.5}, -2513,
         "number of states for output >-node in NoisyMaxTableDist is declared 0, but it must be 1 or more"},
        {NoisyMaxTableDist, {0, 2, 0.5, 0.5}, -2514, "wrong number of arguments to NoisyMaxTableDist"},
        {NoisyMaxTableDist, {1, 2, 0.5, 0.4, 1}, -2515, "a probability vector in NoisyMaxDist doesn't sum to 1"},
        {NoisyMaxTableDist, {2, 2, 0.5, 0.5, 1}, 0, ""},
        {NoisyMaxTableDist, {0.5, 2, 0.5, 0.5, 1}, 0, ""},
        {NoisySumTableDist, {1, 2, 3}, -2548,
         "convert this equation to >-CPTable before using, since it contains the NoisySumTableDist function"},
        {NoisyOrMultiDist, {1, 2}, -3350, "less than 3 arguments to NoisyOrMultiDist"},
        {NoisyOrMultiDist, {1, 0, 0.5}, -3351,
         "second argument (num_states) to NoisyOrMultiDist must be at least 1, but it is 0"},
        {NoisyOrMultiDist, {1, 3, 0.5, 0.5}, -3352,
         "there should be 3 leak probabilities (including the normal state \"leak\") since there are 3 states in "
         "NoisyOrMultiDist"},
        {NoisyOrMultiDist, {1, 2, 0.9, 0.1, 1}, -3346, "missing final two arguments of last clause in NoisyOrMultiDist"},
        {NoisyOrMultiDist, {1, 2, 0.9, 0.1, 1, 1}, -3346, "missing final argument of last clause in NoisyOrMultiDist"},
        {NoisyOrMultiDist, {1, 2, 0.9, 0.1, 1, 0, 0.5}, -3347,
         "6th argument (=0) indicates the state that gets triggered, but it should not be state 0, since state 0 is "
         "the \"normal\" state for NoisyOrMultiDist"},
        {NoisyOrMultiDist, {1, 2, 0.9, 0.1, 0, 0, 0, 0, 0, 0, 1, 5, 0.5}, -3348,
         "12th argument is 5, but it should be in [1,num_states] range since it indicates the state triggered by this "
         "clause for NoisyOrMultiDist"},
        {NoisyOrMultiDist, {1, 2, 0.9, 0.1, 1, 1, 1.5}, -3349,
         "7th argument is 1.5, but it should be in [0,1] range since it is a probability for NoisyOrMultiDist"},
        {NoisyOrMultiDist, {2, 2, 0.9, 0.1}, 0, ""},
        {NoisyOrMultiDist, {-1, 2, 0.9, 0.1}, 0, ""},
        {MultinomialDist, {1, 3, 2}, -2764, "MultinomialDist has only 3 arguments, but there must be at least 4"},
        {MultinomialDist, {1, 3, 2, 0.5, 1}, -2765,
         "the number of arguments to MultinomialDist must be even (i.e. same number of k and p args) but it is odd "
         "(=5)"},
        {MultinomialDist, {1, -2, 2, 0.5}, -3878, "argument 'n' of MultinomialDist must not be negative, but it is -2"},
        {MultinomialDist, {1, 2.5, 2, 0.5}, -2766, "argument 'n' of MultinomialDist must be an integer, but it is 2.5"},
        {MultinomialDist, {1, 3, 2, 0.5, -1, 0.5}, -3879,
         "argument k[2] of MultinomialDist must not be negative, but it is -1"},
        {MultinomialDist, {1, 3, 1.5, 0.5}, -2767, "argument k[1] of MultinomialDist must be an integer, but it is 1.5"},
        {MultinomialDist, {1, 3, 2, 0.5, 1, -0.5}, -3880,
         "argument p[2] of MultinomialDist must not be negative, but it is -0.5"},
    };
    for (const Case& c : cases) {
        // Without this, the report of the previous row would still be there when a silent row
        // expects number 0.
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_EQ(Call(c.f, c.args), BadDbl_hv) << c.text;
        EXPECT_EQ(LastErrorNumber(), c.number) << c.text;
        // Silent rows have an empty text that serves just as a label, so the message is compared
        // only where a number is expected.
        if (c.number) {
            EXPECT_EQ(LastErrorMesg(), c.text);
        }
    }
}

}  // namespace
