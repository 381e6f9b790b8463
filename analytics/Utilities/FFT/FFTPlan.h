// Tables of the FFT kernels, computed once per length and kept in a
// process-wide cache (FFTPlan.cpp) or made for one transform in its caller's
// allocator, and the forward transform passes over split real / imaginary
// arrays. Used by FFT<double> only.
//
// A transform of length m = 2^a 3^b 5^c runs as stages of radix 2, 3, 4 or
// 5. `ditForward` takes its input in the stages' digit-reversed order and
// leaves the spectrum in natural order; `difForward` takes natural input and
// leaves the spectrum digit-reversed. For a power of two whose stages are
// all radix 2 and 4 the order is plain bit reversal (radix 4 is two radix-2
// steps fused). A convolution needs no reordering: difForward, a pointwise
// product, ditForward with the arrays swapped (the swap turns a forward
// transform into an unscaled inverse one).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <qtk/allocator.h>

namespace ZFN_KIB {
namespace fftplan {

// The tables' arrays, in the allocator the tables are made in.
template <class T>
using PlanVector = std::vector<T, qtk::stl_allocator<T>>;

// Twiddles and stage radices of one complex length.
struct ComplexPlan {
  explicit ComplexPlan(qtk::allocator& a) : radices(a), stageStart(a), wRe(a), wIm(a), reverseLow(a) {}
  std::uint64_t length = 0;
  PlanVector<int> radices;               // stage radices, smallest block first
  PlanVector<std::uint64_t> stageStart;  // stage s's twiddles at [stageStart[s], stageStart[s + 1])
  PlanVector<double> wRe, wIm;           // per stage: w^k, k < block / radix, w = e^{-2 pi i / block}
  PlanVector<std::uint32_t> reverseLow;  // bit reversal of the low index bits (powers of two)
  unsigned bits = 0;                     // log2 length for powers of two, else 0
  std::uint64_t bytes() const;
};

// The real-input post-processing of a power-of-two length 2h:
// cos and sin of pi k / h for k <= h / 2, and the plan of length h.
struct RealPlan {
  explicit RealPlan(qtk::allocator& a) : c(a), s(a) {}
  std::shared_ptr<const ComplexPlan> half;
  PlanVector<double> c, s;
  std::uint64_t bytes() const;
};

// Bluestein's chirp transform of a length n: the chirp e^{-i pi j^2 / n}
// (j < n) and the transform of its conjugate, padded to `plan->length` and
// scaled by 1 / length, in the plan's digit-reversed order.
struct ChirpPlan {
  explicit ChirpPlan(qtk::allocator& a) : chirpRe(a), chirpIm(a), spectrumRe(a), spectrumIm(a) {}
  std::uint64_t n = 0;
  std::shared_ptr<const ComplexPlan> plan;
  PlanVector<double> chirpRe, chirpIm;
  PlanVector<double> spectrumRe, spectrumIm;
  std::uint64_t bytes() const;
};

// The cached tables (made on first use; thread-safe; the least recently used
// are dropped past a total of about 256 MB).
std::shared_ptr<const ComplexPlan> complexPlan(std::uint64_t length);
std::shared_ptr<const RealPlan> realPlan(std::uint64_t length);
std::shared_ptr<const ChirpPlan> chirpPlan(std::uint64_t n);
// The same tables made afresh for one transform, everything (the objects
// included) in `own`; nothing of them is cached.
std::shared_ptr<const ComplexPlan> complexPlan(std::uint64_t length, qtk::allocator& own);
std::shared_ptr<const RealPlan> realPlan(std::uint64_t length, qtk::allocator& own);
std::shared_ptr<const ChirpPlan> chirpPlan(std::uint64_t n, qtk::allocator& own);

// The padded length of Bluestein's transform for n: the 2^a 3^b 5^c >= 2n - 1
// of least estimated work.
std::uint64_t chirpLength(std::uint64_t n);

// Forward transforms in place over re / im of plan.length values.
void ditForward(const ComplexPlan& plan, double* re, double* im);
void difForward(const ComplexPlan& plan, double* re, double* im);

// dst[p] = src[bitreverse(p)] for p < plan.length (a power of two, plan.bits
// set); src null gives zeros. src and dst must not overlap.
void gatherBitReversed(const ComplexPlan& plan, const double* src, double* dst);
// The same for the pairs of a real sequence: dstRe[p] = src[2 r], dstIm[p] =
// src[2 r + 1], r = bitreverse(p).
void gatherPairsBitReversed(const ComplexPlan& plan, const double* src, double* dstRe, double* dstIm);

}  // namespace fftplan
}  // namespace ZFN_KIB
