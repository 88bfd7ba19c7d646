#pragma once
// Forward transforms of real signals whose length is a power of two, kept
// in a process-wide pool: building a transform's tables is costly, so each
// object is made once for its length and reused. A CDSPRealFFTKeeper takes
// an idle object of the wanted order (or builds one) and gives it back when
// it goes out of scope; the last one given back is the next one handed out.
//
// The transform is unscaled and writes the packed layout the magnitude
// kernels read: element 0 the real DC bin, element 1 the real Nyquist bin,
// elements 2k and 2k + 1 the real and imaginary parts of bin k for
// k = 1 .. N/2 - 1. It is an N/2-point complex radix-2 transform of the even
// and odd samples followed by one pass that splits the two spectra.
//
// Threads: taking and giving back lock the pool; an object is used by one
// holder at a time, and the transform and the kernels take no lock.
#include <cstddef>

#include "Core/Threads/CSyncObject.h"

namespace ziq {

class CDSPRealFFT {
public:
    static constexpr int MinOrder = 1;
    static constexpr int MaxOrder = 30;

    ~CDSPRealFFT();
    CDSPRealFFT(CDSPRealFFT const&) = delete;
    CDSPRealFFT& operator=(CDSPRealFFT const&) = delete;

    // The forward transform of `size` samples into the packed layout; src
    // and dst may be the same array.
    void forward(double const* src, double* dst) const;

    int getOrder() const { return order; }
    int getSize() const { return size; }
    double getInvSize() const { return invSize; }

    static void* operator new(std::size_t bytes);
    static void operator delete(void* p);

private:
    friend class CDSPRealFFTKeeper;
    explicit CDSPRealFFT(int order);

    int order;
    int size;
    double invSize;
    CDSPRealFFT* next = nullptr; // the next idle object of this order while pooled; owning
    // Per stage of the complex transform of M = size/2 points, the stage's
    // twiddles e^(-2 pi i j / len) for j < len/2, stages of len 2, 4 .. M
    // one after another (M - 1 complex values, re and im interleaved).
    double* stageTwiddles = nullptr;
    // e^(-2 pi i k / size) for k < size/4, for the splitting pass.
    double* splitTwiddles = nullptr;
};

class CDSPRealFFTKeeper {
public:
    CDSPRealFFTKeeper() = default;
    explicit CDSPRealFFTKeeper(int order) : fft(acquire(order)) {}
    ~CDSPRealFFTKeeper();
    CDSPRealFFTKeeper(CDSPRealFFTKeeper const&) = delete;
    CDSPRealFFTKeeper& operator=(CDSPRealFFTKeeper const&) = delete;

    // An idle object for 2^order points; null for an order outside
    // MinOrder .. MaxOrder (a one-point transform has no Nyquist bin for the
    // kernels to read).
    static CDSPRealFFT* acquire(int order);

    // The held object, or null; the keeper gives it back.
    CDSPRealFFT* fft = nullptr;

    // The idle objects, one list per order; freed at unload.
    struct CPool {
        CDSPRealFFT* heads[CDSPRealFFT::MaxOrder + 1] = {};
        ~CPool();
    };
    static CSyncObject StateSync;
    static CPool FFTObjects;
};

// Fold one packed transform result into `count` = size/2 + 1 levels: add
// each bin's magnitude, or keep the larger of level and magnitude (a
// magnitude that is not a number leaves the level). Nothing for count < 2.
void DSP_specadd(double const* perm, double* levels, int count);
void DSP_specmax(double const* perm, double* levels, int count);

// dst[i * stride] = value for i < count; nothing for count <= 0.
template <class T>
void fillArray(T* dst, int count, T value, int stride)
{
    for (int i = 0; i < count; ++i)
        dst[static_cast<long>(i) * stride] = value;
}

} // namespace ziq
