/*
 * Builds each order's twiddle tables, runs the forward transform as three passes over dst, and
 * moves objects between keepers and the pool lists under StateSync. The passes are a bit-reversed
 * reorder, the radix-2 stages reading stageTwiddles in the order the constructor wrote them, and
 * the split pass reading splitTwiddles. Pool lists are singly linked through next, and deleting a
 * list's head frees the whole list. The two magnitude kernels read the packed layout the split
 * pass writes.
 */
#include "Audio/DSP/CDSPRealFFT.h"

#include <cmath>
#include <utility>

#include "Core/App/CStaticInit.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"

namespace ziq {

ZIQ_STATIC_ROW(37) CSyncObject CDSPRealFFTKeeper::StateSync;
ZIQ_STATIC_ROW(37) CDSPRealFFTKeeper::CPool CDSPRealFFTKeeper::FFTObjects;

namespace {

double* allocTwiddles(long complexCount)
{
    // Order 1 gives m = 1, so both tables need zero entries; one complex slot is still taken so
    // allocmem is never asked for zero bytes.
    long const n = complexCount > 0 ? complexCount : 1;
    return static_cast<double*>(CZiqMemAllocator::allocmem(static_cast<unsigned long>(n) * 2 * sizeof(double)));
}

} // namespace

void* CDSPRealFFT::operator new(std::size_t bytes)
{
    return CZiqMemAllocator::allocmem(bytes);
}

void CDSPRealFFT::operator delete(void* p)
{
    CZiqMemAllocator::freemem(p);
}

// Only acquire builds objects, so the order is already within MinOrder .. MaxOrder; invSize is
// exact because size is a power of two, e.g. order 10 gives 1/1024.
CDSPRealFFT::CDSPRealFFT(int fftOrder) : order(fftOrder), size(1 << fftOrder), invSize(1.0 / (1 << fftOrder))
{
    long const m = size / 2;
    double const pi = 3.14159265358979323846;
    // Stages of len 2, 4 .. m hold 1 + 2 + .. + m/2 = m - 1 values; for m = 8 that is 1 + 2 + 4 =
    // 7.
    stageTwiddles = allocTwiddles(m - 1);
    double* w = stageTwiddles;
    for (long len = 2; len <= m; len *= 2)
        for (long j = 0; j < len / 2; ++j, w += 2) {
            // Each value straight from its angle: a recurrence would add up
            // rounding over the long stages.
            double const angle = -2.0 * pi * static_cast<double>(j) / static_cast<double>(len);
            w[0] = std::cos(angle);
            w[1] = std::sin(angle);
        }
    // The split pass only reads k while k < m - k, that is k < m/2 = size/4.
    long const quarter = size / 4;
    splitTwiddles = allocTwiddles(quarter);
    for (long k = 0; k < quarter; ++k) {
        double const angle = -2.0 * pi * static_cast<double>(k) / static_cast<double>(size);
        splitTwiddles[2 * k] = std::cos(angle);
        splitTwiddles[2 * k + 1] = std::sin(angle);
    }
}

CDSPRealFFT::~CDSPRealFFT()
{
    // The rest of the list one after another, not by recursion.
    CDSPRealFFT* rest = next;
    // Clearing next first, and each node's next before its delete, means every destructor in the
    // chain frees only its own tables.
    next = nullptr;
    while (rest) {
        CDSPRealFFT* following = rest->next;
        rest->next = nullptr;
        delete rest;
        rest = following;
    }
    CZiqMemAllocator::freemem(splitTwiddles);
    CZiqMemAllocator::freemem(stageTwiddles);
}

void CDSPRealFFT::forward(double const* src, double* dst) const
{
    // When src and dst are the same array the transform works in place with no copy.
    long const n = size;
    if (src != dst)
        for (long i = 0; i < n; ++i)
            dst[i] = src[i];
    long const m = n / 2;

    // The samples as m complex values z[j] = x[2j] + i x[2j+1], in bit
    // reversed order.
    for (long i = 1, j = 0; i < m; ++i) {
        // j is kept as the bit reversal of i over log2 m bits by adding one from the top bit down:
        // set bits are cleared until a clear one is found and set. For m = 8, i = 1 gives j = 4
        // and i = 3 gives j = 6.
        long bit = m >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swapping only when i < j moves each pair once; a second swap would undo it.
        if (i < j) {
            std::swap(dst[2 * i], dst[2 * j]);
            std::swap(dst[2 * i + 1], dst[2 * j + 1]);
        }
    }

    // Radix-2 butterflies, stage by stage.
    double const* stage = stageTwiddles;
    for (long len = 2; len <= m; len *= 2) {
        long const half = len / 2;
        for (long start = 0; start < m; start += len) {
            double* a = dst + 2 * start;
            double* b = a + 2 * half;
            for (long j = 0; j < half; ++j) {
                double const wr = stage[2 * j], wi = stage[2 * j + 1];
                double const br = b[2 * j], bi = b[2 * j + 1];
                double const tr = br * wr - bi * wi;
                double const ti = br * wi + bi * wr;
                double const ar = a[2 * j], ai = a[2 * j + 1];
                a[2 * j] = ar + tr;
                a[2 * j + 1] = ai + ti;
                b[2 * j] = ar - tr;
                b[2 * j + 1] = ai - ti;
            }
        }
        // Moving on by len/2 complex values lands on the next stage's twiddles in the
        // constructor's layout.
        stage += 2 * half;
    }

    // Split Z into the spectra of the even and odd samples, E and O, and
    // join them: X[k] = E[k] + W^k O[k], X[m-k] = conj(E[k] - W^k O[k]).
    double const z0r = dst[0], z0i = dst[1];
    // Z[0] = E[0] + i O[0] with both parts real, so DC is E[0] + O[0] and Nyquist, where W^m = -1,
    // is E[0] - O[0].
    dst[0] = z0r + z0i;
    dst[1] = z0r - z0i;
    // Bins k and m - k are done together, so the loop stops before the middle: for m = 8 it pairs
    // 1 with 7, 2 with 6 and 3 with 5, leaving 4.
    for (long k = 1; k < m - k; ++k) {
        long const l = m - k;
        double const ar = dst[2 * k], ai = dst[2 * k + 1];
        double const br = dst[2 * l], bi = dst[2 * l + 1];
        // E[k] = (Z[k] + conj(Z[m-k])) / 2.
        double const er = 0.5 * (ar + br), ei = 0.5 * (ai - bi);
        // (Z[k] - conj(Z[m-k])) / 2i
        double const orr = 0.5 * (ai + bi), oi = -0.5 * (ar - br);
        double const wr = splitTwiddles[2 * k], wi = splitTwiddles[2 * k + 1];
        double const tr = orr * wr - oi * wi;
        double const ti = orr * wi + oi * wr;
        dst[2 * k] = er + tr;
        dst[2 * k + 1] = ei + ti;
        dst[2 * l] = er - tr;
        // The imaginary part is negated because X[m-k] is the conjugate of E[k] - W^k O[k].
        dst[2 * l + 1] = -(ei - ti);
    }
    // The middle bin k = m/2 is conj(Z[m/2]).
    if (m >= 2)
        dst[m + 1] = -dst[m + 1];
}

CDSPRealFFTKeeper::CPool::~CPool()
{
    // Deleting a head frees its whole list through the destructor's loop.
    for (int i = CDSPRealFFT::MaxOrder; i >= 0; --i) {
        delete heads[i];
        heads[i] = nullptr;
    }
}

CDSPRealFFT* CDSPRealFFTKeeper::acquire(int order)
{
    // An out-of-range order returns null without taking the lock.
    if (order < CDSPRealFFT::MinOrder || order > CDSPRealFFT::MaxOrder)
        return nullptr;
    {
        CSyncKeeper keeper(StateSync);
        // The list head is the object given back last.
        if (CDSPRealFFT* top = FFTObjects.heads[order]) {
            FFTObjects.heads[order] = top->next;
            top->next = nullptr;
            return top;
        }
    }
    // Tables are built outside the lock: other orders need not wait.
    return new CDSPRealFFT(order);
}

CDSPRealFFTKeeper::~CDSPRealFFTKeeper()
{
    // A keeper that holds nothing, or got null from acquire, gives nothing back.
    if (!fft)
        return;
    CSyncKeeper keeper(StateSync);
    // The object becomes the head of its order's list, so it is the next one handed out for that
    // order.
    fft->next = FFTObjects.heads[fft->order];
    FFTObjects.heads[fft->order] = fft;
    fft = nullptr;
}

void DSP_specadd(double const* perm, double* levels, int count)
{
    // Below two there is no room for both a DC and a Nyquist level.
    if (count < 2)
        return;
    // perm[0] and perm[1] are the real DC and Nyquist bins and go to the first and last levels;
    // for size 8, count 5, levels 1 to 3 take bins 1 to 3.
    levels[0] += std::fabs(perm[0]);
    levels[count - 1] += std::fabs(perm[1]);
    for (int k = 1; k < count - 1; ++k)
        levels[k] += std::sqrt(perm[2 * k] * perm[2 * k] + perm[2 * k + 1] * perm[2 * k + 1]);
}

void DSP_specmax(double const* perm, double* levels, int count)
{
    if (count < 2)
        return;
    // A comparison with a magnitude that is not a number is false, so the level stays.
    auto keepLarger = [](double& level, double magnitude) {
        if (magnitude > level)
            level = magnitude;
    };
    keepLarger(levels[0], std::fabs(perm[0]));
    keepLarger(levels[count - 1], std::fabs(perm[1]));
    for (int k = 1; k < count - 1; ++k)
        keepLarger(levels[k], std::sqrt(perm[2 * k] * perm[2 * k] + perm[2 * k + 1] * perm[2 * k + 1]));
}

} // namespace ziq
