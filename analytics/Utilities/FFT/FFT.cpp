// The transform proper: the cached tables and passes of FFTPlan.h. Only
// forward passes exist; an inverse transform is the forward transform of the
// sequence with real and imaginary parts swapped, swapped back and scaled.
#include "Utilities/FFT/FFT.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

#include <qtk/allocator.h>

#include "Utilities/FFT/FFTPlan.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {

bool isPowerOfTwo(std::uint64_t n) { return n != 0 && (n & (n - 1)) == 0; }

// The spectrum of the real sequence x (n >= 2 a power of two) through one
// complex transform of half the length: the pairs x_2k + i x_2k+1 go into the
// upper halves of re / im, the spectrum comes out over the whole of both. x
// must not overlap re or im.
void realForward(const fftplan::RealPlan& rp, const double* x, double* re, double* im, std::uint64_t n) {
  const std::uint64_t h = n / 2;
  double* zr = re + h;
  double* zi = im + h;
  fftplan::gatherPairsBitReversed(*rp.half, x, zr, zi);
  fftplan::ditForward(*rp.half, zr, zi);
  const double first = zr[0] + zi[0], middle = zr[0] - zi[0];
  // X_k = E + w^k O and X_{h-k} = conj(E - w^k O), w = e^{-i pi / h}, from
  // Z_k and Z_{h-k} (read from the upper halves, written to the lower).
  for (std::uint64_t k = 1; k <= h / 2; ++k) {
    const double ar = zr[k], ai = zi[k], br = zr[h - k], bi = zi[h - k];
    const double er = 0.5 * (ar + br), ei = 0.5 * (ai - bi);
    const double or_ = 0.5 * (ai + bi), oi = -0.5 * (ar - br);
    const double c = rp.c[k], s = rp.s[k];
    const double wr = c * or_ + s * oi, wi = c * oi - s * or_;
    re[k] = er + wr;
    im[k] = ei + wi;
    re[h - k] = er - wr;
    im[h - k] = wi - ei;
  }
  re[0] = first;
  im[0] = 0;
  re[h] = middle;
  im[h] = 0;
  for (std::uint64_t k = 1; k < h; ++k) {
    re[n - k] = re[k];
    im[n - k] = -im[k];
  }
}

void scaleBy(double* a, std::uint64_t n, double f) {
  for (std::uint64_t i = 0; i < n; ++i) a[i] *= f;
}

}  // namespace

template <class T>
FFT<T>::FFT(const T* realInput, const T* imagInput, std::uint64_t n)
    : m_inRe(realInput), m_inIm(imagInput), m_n(n), m_allocator(getGlobalKIBAllocator()) {
  m_realInput = imagInput == nullptr;
  m_imagInput = realInput == nullptr;
  init();
}

template <class T>
FFT<T>::FFT(qtk::allocator& allocator, const T* realInput, const T* imagInput, std::uint64_t n)
    : m_inRe(realInput), m_inIm(imagInput), m_n(n), m_allocator(allocator), m_ownTables(true) {
  m_realInput = imagInput == nullptr;
  m_imagInput = realInput == nullptr;
  init();
}

template <class T>
FFT<T>::~FFT() {
  freeArrays(nullptr, nullptr);
}

template <class T>
void FFT<T>::freeArrays(const T* keep1, const T* keep2) {
  for (T** a : {&m_workRe, &m_workIm}) {
    if (*a != nullptr && *a != keep1 && *a != keep2) qtk::destroy_array(*a);
    *a = nullptr;
  }
}

template <class T>
void FFT<T>::reset(const T* realInput, const T* imagInput, std::uint64_t n) {
  freeArrays(realInput, imagInput);
  m_inRe = realInput;
  m_inIm = imagInput;
  m_n = n;
  m_m = 0;
  m_realInput = imagInput == nullptr;
  m_imagInput = realInput == nullptr;
  init();
}

template <class T>
void FFT<T>::init() {
  static_assert(std::is_same_v<T, double>, "the passes work on doubles");
  m_plan.reset();
  m_realPlan.reset();
  m_chirpPlan.reset();
  if (m_n == 0) return;
  m_m = isPowerOfTwo(m_n) ? m_n : fftplan::chirpLength(m_n);
  m_workRe = qtk::construct_array<T>(m_allocator, m_m);
  m_workIm = qtk::construct_array<T>(m_allocator, m_m);
  if (m_m != m_n) {
    m_chirpPlan = m_ownTables ? fftplan::chirpPlan(m_n, m_allocator) : fftplan::chirpPlan(m_n);
    return;
  }
  // A part that is exactly zero everywhere is dropped (the half-length
  // transform then serves). Only exact zeros qualify, so the result never
  // depends on whether the length is a power of two.
  if (m_inRe != nullptr && m_inIm != nullptr) {
    const auto allZero = [this](const T* v) {
      for (std::uint64_t i = 0; i < m_n; ++i)
        if (v[i] != T(0)) return false;
      return true;
    };
    if (allZero(m_inIm))
      m_realInput = true;
    else if (allZero(m_inRe))
      m_imagInput = true;
  }
  if (m_n == 1) return;
  if (m_realInput || m_imagInput)
    m_realPlan = m_ownTables ? fftplan::realPlan(m_n, m_allocator) : fftplan::realPlan(m_n);
  else
    m_plan = m_ownTables ? fftplan::complexPlan(m_n, m_allocator) : fftplan::complexPlan(m_n);
}

template <class T>
bool FFT<T>::solve(int direction) {
  if ((m_inRe == nullptr && m_inIm == nullptr) || m_n == 0) return false;
  fft(direction);
  return true;
}

template <class T>
void FFT<T>::fft(int direction) {
  // A part known to be zero is passed as null.
  const T* re = m_imagInput ? nullptr : m_inRe;
  const T* im = m_realInput ? nullptr : m_inIm;
  if (direction == -1) {
    // conj-free inverse: swap(forward(swap(x))) / n
    std::swap(re, im);
    if (m_m == m_n)
      powerOfTwo(re, im, m_workIm, m_workRe);
    else
      chirp(re, im, m_workIm, m_workRe);
    const T inv = T(1) / static_cast<T>(m_n);
    scaleBy(m_workRe, m_n, inv);
    scaleBy(m_workIm, m_n, inv);
    return;
  }
  if (m_m == m_n)
    powerOfTwo(re, im, m_workRe, m_workIm);
  else
    chirp(re, im, m_workRe, m_workIm);
}

template <class T>
void FFT<T>::powerOfTwo(const T* inRe, const T* inIm, T* outRe, T* outIm) const {
  const std::uint64_t n = m_n;
  if (n == 1) {
    outRe[0] = inRe ? inRe[0] : T(0);
    outIm[0] = inIm ? inIm[0] : T(0);
    return;
  }
  if (inIm == nullptr) {
    realForward(*m_realPlan, inRe, outRe, outIm, n);
  } else if (inRe == nullptr) {
    // i y transforms to i Y
    realForward(*m_realPlan, inIm, outIm, outRe, n);
    for (std::uint64_t i = 0; i < n; ++i) outRe[i] = -outRe[i];
  } else {
    fftplan::gatherBitReversed(*m_plan, inRe, outRe);
    fftplan::gatherBitReversed(*m_plan, inIm, outIm);
    fftplan::ditForward(*m_plan, outRe, outIm);
  }
}

// Bluestein: X_k = c_k sum_j (x_j c_j) conj(c_{k-j}), c_j = e^{-i pi j^2 / n};
// the convolution as a product of transforms of length m (the chirp's
// transform from the cache, in the passes' digit-reversed order).
template <class T>
void FFT<T>::chirp(const T* inRe, const T* inIm, T* outRe, T* outIm) const {
  const fftplan::ChirpPlan& cp = *m_chirpPlan;
  const fftplan::ComplexPlan& plan = *cp.plan;
  const std::uint64_t n = m_n, m = plan.length;
  const double* cr = cp.chirpRe.data();
  const double* ci = cp.chirpIm.data();
  for (std::uint64_t j = 0; j < n; ++j) {
    const T xr = inRe ? inRe[j] : T(0), xi = inIm ? inIm[j] : T(0);
    outRe[j] = xr * cr[j] - xi * ci[j];
    outIm[j] = xr * ci[j] + xi * cr[j];
  }
  std::fill(outRe + n, outRe + m, T(0));
  std::fill(outIm + n, outIm + m, T(0));
  fftplan::difForward(plan, outRe, outIm);
  const double* sr = cp.spectrumRe.data();
  const double* si = cp.spectrumIm.data();
  for (std::uint64_t j = 0; j < m; ++j) {
    const T ar = outRe[j], ai = outIm[j];
    outRe[j] = ar * sr[j] - ai * si[j];
    outIm[j] = ar * si[j] + ai * sr[j];
  }
  fftplan::ditForward(plan, outIm, outRe);  // swapped: the unscaled inverse (1 / m is in the spectrum)
  for (std::uint64_t k = 0; k < n; ++k) {
    const T ar = outRe[k], ai = outIm[k];
    outRe[k] = ar * cr[k] - ai * ci[k];
    outIm[k] = ar * ci[k] + ai * cr[k];
  }
}

template <class T>
void FFT<T>::cfft(T* re, T* im, std::uint64_t len, int direction) {
  if (len <= 1) return;
  const auto plan = fftplan::complexPlan(len);
  std::vector<T> r(re, re + len), i(im, im + len);
  fftplan::gatherBitReversed(*plan, r.data(), re);
  fftplan::gatherBitReversed(*plan, i.data(), im);
  if (direction == -1) {
    fftplan::ditForward(*plan, im, re);
    scaleBy(re, len, T(1) / static_cast<T>(len));
    scaleBy(im, len, T(1) / static_cast<T>(len));
  } else {
    fftplan::ditForward(*plan, re, im);
  }
}

template <class T>
void FFT<T>::rfft(T* re, T* im, std::uint64_t len, int direction) {
  if (len <= 1) return;
  const std::vector<T> x(re, re + len);
  realForward(*fftplan::realPlan(len), x.data(), re, im, len);
  if (direction == -1) {
    // the inverse of a real sequence is the conjugate forward transform over n
    scaleBy(re, len, T(1) / static_cast<T>(len));
    scaleBy(im, len, -T(1) / static_cast<T>(len));
  }
}

template class FFT<double>;

}  // namespace ZFN_KIB
