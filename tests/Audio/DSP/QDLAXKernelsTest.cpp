/*
 * Checks the elementwise kernels against reference formulas: a table pairs each kernel's
 * descriptor with its input count, whether it also reads the output, and a lambda that computes
 * the expected sample from a snapshot of the operands. Each test fills buffers with random values
 * (special values among them), builds a schedule with scheduleFor, calls the descriptor's fn and
 * compares sample by sample with same(). The cases cover every count from 1 to 20 at both 8-byte
 * alignments, guard cells beside the output, aliasing of the output with each input, zero and
 * negative counts, and a few hand-worked values.
 */
#include "Audio/DSP/QDLAXKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace ziq;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Operands as a kernel sees them, before it runs.
struct Ops {
    // Points at a copy of the output taken before the kernel runs, so expectations for kernels
    // that read the output use its old values.
    const double* out;
    const double* in[4];
    double c;
};

// Returns y whenever x > y is false, so ties and a NaN in either operand give the second argument;
// max2 of (1, NaN) and (1, 2) is therefore (1, 2).
double mx(double x, double y)
{
    return x > y ? x : y;
}
// Same rule as mx: ties and NaNs give y, so mn(-0, +0) is +0.
double mn(double x, double y)
{
    return x < y ? x : y;
}

struct KernelCase {
    const CQDLAXFunction* function;
    int inputs;    // in1..inN read at index k
    bool readsOut; // out is also the first term
    // Computes sample k from the snapshot; the order of operations in each lambda fixes the
    // rounding the kernel must match.
    double (*expected)(const Ops& o, int k);
};

// One-based: IN(1) is in1[k]. It relies on the lambda parameters being named o and k.
#define IN(i) o.in[(i)-1][k]
// mix2 reads its two gains from in3[0] and in3[1] though it lists two inputs; addcid and filld
// take in1[0] as a constant instead of in1[k].
const KernelCase kernels[] = {
    {&QDLAXFunc_copy, 1, false, [](const Ops& o, int k) { return IN(1); }},
    {&QDLAXFunc_addc, 1, false, [](const Ops& o, int k) { return IN(1) + o.c; }},
    {&QDLAXFunc_addcid, 1, true, [](const Ops& o, int k) { return o.out[k] + o.in[0][0]; }},
    {&QDLAXFunc_add2, 2, false, [](const Ops& o, int k) { return IN(1) + IN(2); }},
    {&QDLAXFunc_add2i, 1, true, [](const Ops& o, int k) { return o.out[k] + IN(1); }},
    {&QDLAXFunc_add3, 3, false, [](const Ops& o, int k) { return (IN(1) + IN(2)) + IN(3); }},
    {&QDLAXFunc_add4, 4, false, [](const Ops& o, int k) { return ((IN(1) + IN(2)) + IN(3)) + IN(4); }},
    {&QDLAXFunc_add2mul1c, 2, false, [](const Ops& o, int k) { return IN(1) * o.c + IN(2); }},
    {&QDLAXFunc_add2mul1ci, 1, true, [](const Ops& o, int k) { return IN(1) * o.c + o.out[k]; }},
    {&QDLAXFunc_sub2, 2, false, [](const Ops& o, int k) { return IN(1) - IN(2); }},
    {&QDLAXFunc_max2, 2, false, [](const Ops& o, int k) { return mx(IN(1), IN(2)); }},
    {&QDLAXFunc_max2i, 1, true, [](const Ops& o, int k) { return mx(IN(1), o.out[k]); }},
    {&QDLAXFunc_max3, 3, false, [](const Ops& o, int k) { return mx(mx(IN(1), IN(2)), IN(3)); }},
    {&QDLAXFunc_max4, 4, false, [](const Ops& o, int k) { return mx(mx(IN(1), IN(2)), mx(IN(3), IN(4))); }},
    {&QDLAXFunc_min2, 2, false, [](const Ops& o, int k) { return mn(IN(1), IN(2)); }},
    {&QDLAXFunc_min3, 3, false, [](const Ops& o, int k) { return mn(mn(IN(1), IN(2)), IN(3)); }},
    {&QDLAXFunc_min4, 4, false, [](const Ops& o, int k) { return mn(mn(IN(1), IN(2)), mn(IN(3), IN(4))); }},
    {&QDLAXFunc_mix, 2, false, [](const Ops& o, int k) { return (IN(1) - IN(2)) * o.c + IN(2); }},
    {&QDLAXFunc_mix2, 2, false, [](const Ops& o, int k) { return IN(1) * o.in[2][0] + IN(2) * o.in[2][1]; }},
    {&QDLAXFunc_mixb, 3, false, [](const Ops& o, int k) { return (IN(1) - IN(2)) * IN(3) + IN(2); }},
    {&QDLAXFunc_mixbc, 3, false, [](const Ops& o, int k) { return ((IN(1) - IN(2)) * IN(3) + IN(2)) * o.c; }},
    {&QDLAXFunc_add2mul, 2, false, [](const Ops& o, int k) { return (IN(1) + IN(2)) * o.c; }},
    {&QDLAXFunc_add3mul, 3, false, [](const Ops& o, int k) { return ((IN(1) + IN(2)) + IN(3)) * o.c; }},
    {&QDLAXFunc_mulc, 1, false, [](const Ops& o, int k) { return IN(1) * o.c; }},
    {&QDLAXFunc_mulci, 0, true, [](const Ops& o, int k) { return o.out[k] * o.c; }},
    {&QDLAXFunc_mul2, 2, false, [](const Ops& o, int k) { return IN(1) * IN(2); }},
    {&QDLAXFunc_mul2i, 1, true, [](const Ops& o, int k) { return o.out[k] * IN(1); }},
    {&QDLAXFunc_mul2addi, 2, true, [](const Ops& o, int k) { return IN(1) * IN(2) + o.out[k]; }},
    {&QDLAXFunc_div2, 2, false, [](const Ops& o, int k) { return IN(1) / IN(2); }},
    {&QDLAXFunc_abs, 1, false, [](const Ops& o, int k) { return std::fabs(IN(1)); }},
    {&QDLAXFunc_sqrt, 1, false, [](const Ops& o, int k) { return std::sqrt(IN(1)); }},
    {&QDLAXFunc_fill0, 0, false, [](const Ops&, int) { return 0.0; }},
    {&QDLAXFunc_fillc, 0, false, [](const Ops& o, int) { return o.c; }},
    {&QDLAXFunc_filld, 1, false, [](const Ops& o, int) { return o.in[0][0]; }},
    {&QDLAXFunc_clip, 1, false, [](const Ops& o, int k) { return IN(1) > o.c ? o.c : (-o.c > IN(1) ? -o.c : IN(1)); }},
};
#undef IN

// Same bits, or both NaN (a NaN's payload depends on operand order).
bool same(double a, double b)
{
    if (std::isnan(a) && std::isnan(b))
        return true;
    // Comparing bytes tells -0 from +0, which the min2 and abs cases depend on.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Enough for the largest case: an offset of 2 plus 20 samples plus the guard after them reaches
// index 22.
constexpr int Room = 40; // samples per operand buffer
constexpr double Guard = -12345.0;

struct Buffers {
    // Each row is 40 doubles (320 bytes), so every row starts 16-byte aligned and a shift of one
    // sample gives the unaligned case.
    alignas(16) double data[5][Room];
};

void fillRandom(std::mt19937& rng, double* p, int n)
{
    // About one sample in six comes from this list, so NaN, infinities, signed zeros and exact
    // values reach every kernel.
    static const double specials[] = {NaN, Inf, -Inf, 0.0, -0.0, 1.0, -1.0, 0.5};
    std::uniform_real_distribution<double> value(-4.0, 4.0);
    for (int i = 0; i < n; ++i)
        p[i] = rng() % 6 == 0 ? specials[rng() % 8] : value(rng);
}

// All four input pointers are copied whatever the kernel's arity; the ones a kernel does not read
// may be null.
CQDLAXSchedule scheduleFor(int count, double c, double* out, double* const in[4])
{
    CQDLAXSchedule s;
    s.count = count;
    s.scalar = c;
    s.out = out;
    s.in1 = in[0];
    s.in2 = in[1];
    s.in3 = in[2];
    s.in4 = in[3];
    return s;
}

} // namespace

// Counts 1 to 20 and every 8-byte alignment of the output and the inputs: the
// paired paths give exactly what a plain loop of the formula gives, and
// nothing outside the count is written.
TEST(QDLAXKernels, MatchPlainFormulaAtEveryCountAndAlignment)
{
    std::mt19937 rng(7);
    for (const KernelCase& kc : kernels) {
        SCOPED_TRACE(kc.function->name);
        // operandCount counts the output plus the inputs; mix2 adds one more for the gain block in
        // in3.
        EXPECT_EQ(kc.function->operandCount, 1 + kc.inputs + (kc.function == &QDLAXFunc_mix2 ? 1 : 0));
        for (int count = 1; count <= 20; ++count) {
            for (int outShift = 0; outShift < 2; ++outShift) {
                for (int inShift = 0; inShift < 2; ++inShift) {
                    Buffers b;
                    for (auto& row : b.data)
                        fillRandom(rng, row, Room);
                    // Starting at index 1 or 2 leaves room for out[-1] as a guard.
                    double* out = b.data[0] + 1 + outShift;
                    out[-1] = Guard;
                    out[count] = Guard;
                    double* in[4];
                    for (int i = 0; i < 4; ++i)
                        in[i] = b.data[i + 1] + ((inShift + i) & 1);
                    // A zero constant one time in four exercises products and sums with zero.
                    double c = rng() % 4 == 0 ? 0.0 : std::uniform_real_distribution<double>(-2, 2)(rng);
                    if (kc.function == &QDLAXFunc_clip)
                        c = std::fabs(c);
                    std::vector<double> before(out, out + count);
                    Ops ops{before.data(), {in[0], in[1], in[2], in[3]}, c};

                    CQDLAXSchedule s = scheduleFor(count, c, out, in);
                    kc.function->fn(s);
                    for (int k = 0; k < count; ++k) {
                        double want = kc.expected(ops, k);
                        EXPECT_TRUE(same(out[k], want)) << "count " << count << " shifts " << outShift << inShift
                                                        << " k " << k << ": " << out[k] << " want " << want;
                    }
                    EXPECT_EQ(out[-1], Guard);
                    EXPECT_EQ(out[count], Guard);
                }
            }
        }
    }
}

// The output block given again as an input: every sample depends only on the
// inputs at its own index, so the result is that of separate blocks.
TEST(QDLAXKernels, InPlaceEqualsSeparateBlocks)
{
    std::mt19937 rng(11);
    for (const KernelCase& kc : kernels) {
        // Kernels with no inputs have nothing the output could alias.
        if (kc.inputs == 0)
            continue;
        SCOPED_TRACE(kc.function->name);
        for (int count : {3, 8, 9, 17, 20}) {
            for (int alias = 0; alias < kc.inputs; ++alias) {
                Buffers b;
                for (auto& row : b.data)
                    fillRandom(rng, row, Room);
                double* in[4] = {b.data[1], b.data[2], b.data[3], b.data[4]};
                // The output is the same block as input number alias+1, so the kernel writes over
                // what it reads.
                double* out = in[alias];
                std::vector<double> before(out, out + Room);
                // The expectations read this copy in place of the aliased input and read before
                // for the old output, so want is what separate blocks would give.
                std::vector<double> copy(in[alias], in[alias] + Room);
                double* separate[4] = {in[0], in[1], in[2], in[3]};
                separate[alias] = copy.data();
                Ops ops{before.data(), {separate[0], separate[1], separate[2], separate[3]}, 0.75};
                std::vector<double> want(count);
                for (int k = 0; k < count; ++k)
                    want[k] = kc.expected(ops, k);

                CQDLAXSchedule s = scheduleFor(count, 0.75, out, in);
                kc.function->fn(s);
                for (int k = 0; k < count; ++k)
                    EXPECT_TRUE(same(out[k], want[k])) << "count " << count << " alias in" << alias + 1 << " k " << k;
            }
        }
    }
}

TEST(QDLAXKernels, NonPositiveCountTouchesNothing)
{
    for (const KernelCase& kc : kernels) {
        SCOPED_TRACE(kc.function->name);
        // A negative count must be treated like zero, not cast to a large unsigned length.
        for (int count : {0, -5}) {
            Buffers b;
            // Every cell, guards included, starts at 3.0 so any store made by the kernel shows up
            // in the check below.
            for (auto& row : b.data)
                for (double& v : row)
                    v = 3.0;
            double* in[4] = {b.data[1], b.data[2], b.data[3], b.data[4]};
            CQDLAXSchedule s = scheduleFor(count, 9.0, b.data[0], in);
            kc.function->fn(s);
            for (auto& row : b.data)
                for (double v : row)
                    EXPECT_EQ(v, 3.0);
        }
    }
}

TEST(QDLAXKernels, WorkedValues)
{
    struct Case {
        std::string name;
        const CQDLAXFunction* function;
        double c;
        std::vector<double> in1, in2;
        std::vector<double> want;
    };
    const Case cases[] = {
        {"max2 NaN and ties give the second", &QDLAXFunc_max2, 0, {1, NaN}, {1, 2}, {1, 2}},
        {"min2 of -0 and +0 is +0", &QDLAXFunc_min2, 0, {-0.0}, {0.0}, {0.0}},
        {"clip", &QDLAXFunc_clip, 1, {2, -2, 0.5, NaN}, {}, {1, -1, 0.5, NaN}},
        {"mix quarter", &QDLAXFunc_mix, 0.25, {4}, {0}, {1}},
        {"mix whole", &QDLAXFunc_mix, 1, {0.1}, {3}, {(0.1 - 3) + 3}},
        {"div2 by +0", &QDLAXFunc_div2, 0, {1, 0}, {0.0, 0.0}, {Inf, NaN}},
        {"abs clears the sign", &QDLAXFunc_abs, 0, {-0.0, -2}, {}, {0.0, 2}},
        {"sqrt of negative", &QDLAXFunc_sqrt, 0, {-1, 4}, {}, {NaN, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 99 marks any sample the kernel fails to write.
        std::vector<double> out(c.want.size(), 99.0);
        std::vector<double> in1 = c.in1, in2 = c.in2;
        // Cases with no in2 get zeros of in1's length, so two-input kernels never read past the
        // vector.
        in2.resize(in1.size());
        double* in[4] = {in1.data(), in2.data(), nullptr, nullptr};
        CQDLAXSchedule s = scheduleFor(int(out.size()), c.c, out.data(), in);
        c.function->fn(s);
        for (size_t k = 0; k < out.size(); ++k)
            EXPECT_TRUE(same(out[k], c.want[k])) << k << ": " << out[k];
    }
    // The constant of the "d" kernels is read before the block it comes from
    // is written.
    double block[3] = {1, 2, 3};
    // block is both in1 and out: addcid adds block[0] = 1 to every sample, giving {2, 3, 4}; had
    // it re-read block[0] after writing it, the later samples would get 2 added instead.
    double* in[4] = {block, nullptr, nullptr, nullptr};
    CQDLAXSchedule s = scheduleFor(3, 0, block, in);
    QDLAX_addcid(s);
    EXPECT_EQ(std::vector<double>(block, block + 3), (std::vector<double>{2, 3, 4}));
    // After addcid, block[0] is 2, so filld gives {2, 2, 2}.
    QDLAX_filld(s);
    EXPECT_EQ(std::vector<double>(block, block + 3), (std::vector<double>{2, 2, 2}));
    // mix2's gains live in in3 and may be the output block.
    double gains[10] = {0.5, 2, 7, 7, 7, 7, 7, 7, 7, 7};
    double a[10] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    double b[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    double* mixIn[4] = {a, b, gains, nullptr};
    // gains is both in3 and the output; every sample is 2*0.5 + 1*2 = 3, which needs gains[0] and
    // gains[1] to be read before sample 0 is stored. The 7s are never used as gains.
    CQDLAXSchedule m = scheduleFor(10, 0, gains, mixIn);
    QDLAX_mix2(m);
    for (double v : gains)
        EXPECT_EQ(v, 3.0);
}
