// The transform proper. The radix-2 butterflies use one sine pair per stage
// and the rotation recurrence for the twiddles; the twiddles of a stage are
// built once into a table and the butterflies are run block by block (all
// small stages inside one cache-sized block, then the large stages across
// the array). Every butterfly computes exactly what the plain stage-by-stage
// loop computes, only in a cache-friendlier order.
#include "Utilities/FFT/FFT.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <qtk/allocator.h>

#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {

constexpr double kPi = 3.14159265358979323846264338327950288;

bool isPowerOfTwo(std::uint64_t n) { return n != 0 && (n & (n - 1)) == 0; }

// Twiddles w_k, k < half, of the stage with butterfly distance `half`, by the
// rotation recurrence from w_0 = 1.
template <class T>
void stageTwiddles(std::uint64_t half, int direction, T* wr, T* wi) {
  const double step = 2.0 * static_cast<double>(half);
  const double theta = static_cast<double>(-direction) * 2.0 * kPi / step;
  const double s = std::sin(0.5 * theta);
  const T wpr = static_cast<T>(-2.0 * s * s);
  const T wpi = static_cast<T>(std::sin(theta));
  T cr = 1, ci = 0;
  for (std::uint64_t k = 0; k < half; ++k) {
    wr[k] = cr;
    wi[k] = ci;
    const T nr = cr * wpr - ci * wpi + cr;
    const T ni = ci * wpr + cr * wpi + ci;
    cr = nr;
    ci = ni;
  }
}

// One stage's butterflies over [first, last) with distance `half`.
template <class T>
inline void butterflies(T* __restrict re, T* __restrict im, std::uint64_t first, std::uint64_t last, std::uint64_t half,
                        const T* __restrict wr, const T* __restrict wi) {
  const std::uint64_t step = 2 * half;
  for (std::uint64_t i0 = first; i0 < last; i0 += step) {
    T* __restrict ar = re + i0;
    T* __restrict ai = im + i0;
    T* __restrict br = re + i0 + half;
    T* __restrict bi = im + i0 + half;
    for (std::uint64_t k = 0; k < half; ++k) {
      const T tr = wr[k] * br[k] - wi[k] * bi[k];
      const T ti = wr[k] * bi[k] + wi[k] * br[k];
      br[k] = ar[k] - tr;
      bi[k] = ai[k] - ti;
      ar[k] = ar[k] + tr;
      ai[k] = ai[k] + ti;
    }
  }
}

// Complex values of one block stay in cache while the small stages run.
constexpr std::uint64_t kBlock = 4096;

}  // namespace

template <class T>
FFT<T>::FFT(const T* realInput, const T* imagInput, std::uint64_t n)
    : m_inRe(realInput), m_inIm(imagInput), m_n(n), m_allocator(getGlobalKIBAllocator()) {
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
  for (T** a : {&m_workRe, &m_workIm, &m_chirpRe, &m_chirpIm}) {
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
  if (m_n == 0) return;
  if (isPowerOfTwo(m_n)) {
    m_m = m_n;
  } else {
    m_m = std::uint64_t(1) << static_cast<unsigned>(std::floor(std::log2(static_cast<double>(m_n))));
    while (m_m < 2 * m_n - 1) m_m *= 2;
  }
  m_workRe = qtk::construct_array<T>(m_allocator, m_m);
  m_workIm = qtk::construct_array<T>(m_allocator, m_m);
  if (m_m != m_n) {
    m_chirpRe = qtk::construct_array<T>(m_allocator, m_m);
    m_chirpIm = qtk::construct_array<T>(m_allocator, m_m);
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
}

template <class T>
bool FFT<T>::solve(int direction) {
  if ((m_inRe == nullptr && m_inIm == nullptr) || m_n == 0) return false;
  fft(direction);
  return true;
}

template <class T>
void FFT<T>::fft(int direction) {
  const std::uint64_t n = m_n, m = m_m;
  const auto load = [n, m](const T* in, T* work) {
    if (in != nullptr) {
      std::copy(in, in + n, work);
      std::fill(work + n, work + m, T(0));
    } else {
      std::fill(work, work + m, T(0));
    }
  };
  load(m_inRe, m_workRe);
  load(m_inIm, m_workIm);

  if (m == n) {
    if (m_realInput) {
      rfft(m_workRe, m_workIm, n, direction);
    } else if (m_imagInput) {
      rfft(m_workIm, m_workRe, n, direction);
      for (std::uint64_t i = 0; i < n; ++i) m_workRe[i] = -m_workRe[i];
    } else {
      cfft(m_workRe, m_workIm, n, direction);
    }
    return;
  }

  // Bluestein: x_j e^{i theta_j} convolved with the chirp e^{-i theta_j},
  // theta_j = -direction * pi * j^2 / n. j^2 is reduced modulo 2n in
  // integers first (the phase has that period), which keeps the angles
  // small and exact for long sequences.
  std::fill(m_chirpRe, m_chirpRe + m, T(0));
  std::fill(m_chirpIm, m_chirpIm + m, T(0));
  m_chirpRe[0] = 1;
  std::vector<T> phaseRe(n), phaseIm(n);
  phaseRe[0] = 1;
  phaseIm[0] = 0;
  const std::uint64_t period = 2 * n;
  const double scale = static_cast<double>(-direction) * kPi / static_cast<double>(n);
  std::uint64_t sq = 0;  // j^2 mod 2n
  for (std::uint64_t j = 1; j < n; ++j) {
    // (j)^2 = (j-1)^2 + 2j - 1
    sq += 2 * j - 1;
    sq %= period;
    const double theta = scale * static_cast<double>(sq);
    const T c = static_cast<T>(std::cos(theta));
    const T s = static_cast<T>(std::sin(theta));
    phaseRe[j] = c;
    phaseIm[j] = s;
    const T xr = m_workRe[j], xi = m_workIm[j];
    m_workRe[j] = xr * c - xi * s;
    m_workIm[j] = xr * s + xi * c;
    m_chirpRe[j] = m_chirpRe[m - j] = c;
    m_chirpIm[j] = m_chirpIm[m - j] = -s;
  }
  cfft(m_workRe, m_workIm, m, 1);
  cfft(m_chirpRe, m_chirpIm, m, 1);
  for (std::uint64_t j = 0; j < m; ++j) {
    const T ar = m_workRe[j], ai = m_workIm[j];
    const T br = m_chirpRe[j], bi = m_chirpIm[j];
    m_workRe[j] = ar * br - ai * bi;
    m_workIm[j] = ar * bi + ai * br;
  }
  cfft(m_workRe, m_workIm, m, -1);
  for (std::uint64_t j = 0; j < n; ++j) {
    const T ar = m_workRe[j], ai = m_workIm[j];
    m_workRe[j] = ar * phaseRe[j] - ai * phaseIm[j];
    m_workIm[j] = ar * phaseIm[j] + ai * phaseRe[j];
  }
  if (direction == -1) {
    const T inv = T(1) / static_cast<T>(n);
    for (std::uint64_t j = 0; j < n; ++j) {
      m_workRe[j] *= inv;
      m_workIm[j] *= inv;
    }
  }
}

template <class T>
void FFT<T>::cfft(T* re, T* im, std::uint64_t len, int direction) {
  if (len <= 1) return;
  // Bit-reversal reordering.
  std::uint64_t j = 0;
  for (std::uint64_t i = 1; i < len; ++i) {
    std::uint64_t h = len / 2;
    while (h >= 1 && j >= h) {
      j -= h;
      h /= 2;
    }
    j += h;
    if (j > i) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }

  const std::uint64_t block = std::min(len, kBlock);
  // Twiddle tables of the small stages: stage `half` at offset half.
  std::vector<T> small(2 * block);
  T* swr = small.data();
  T* swi = small.data() + block;
  for (std::uint64_t half = 1; half < block; half *= 2) stageTwiddles(half, direction, swr + half, swi + half);
  for (std::uint64_t first = 0; first < len; first += block)
    for (std::uint64_t half = 1; half < block; half *= 2)
      butterflies(re, im, first, first + block, half, swr + half, swi + half);

  if (block < len) {
    std::vector<T> large(len);
    T* lwr = large.data();
    T* lwi = large.data() + len / 2;
    for (std::uint64_t half = block; half < len; half *= 2) {
      stageTwiddles(half, direction, lwr, lwi);
      butterflies(re, im, 0, len, half, lwr, lwi);
    }
  }

  if (direction == -1) {
    const T inv = T(1) / static_cast<T>(len);
    for (std::uint64_t i = 0; i < len; ++i) {
      re[i] *= inv;
      im[i] *= inv;
    }
  }
}

template <class T>
void FFT<T>::rfft(T* re, T* im, std::uint64_t len, int direction) {
  if (len <= 1) return;
  const std::uint64_t h = len / 2;
  // z_k = x_{2k} + i x_{2k+1} into the upper halves.
  for (std::uint64_t k = 0; k < h; ++k) {
    im[k] = re[2 * k];
    im[h + k] = re[2 * k + 1];
  }
  std::copy(im, im + h, re + h);
  cfft(re + h, im + h, h, direction);

  const T z0r = re[h], z0i = im[h];
  re[0] = z0r + z0i;
  im[0] = 0;
  // Z_k and Z_{h-k} are read from the upper halves, the spectrum written to
  // the lower: pairs k and h - k are done together, before either input of
  // the pair is overwritten by the conjugate-symmetric fill below.
  for (std::uint64_t k = 1; k < h; ++k) {
    const double theta = static_cast<double>(k) * kPi * static_cast<double>(direction) / static_cast<double>(h);
    const T a = static_cast<T>((1.0 - std::sin(theta)) / 2.0);
    const T b = static_cast<T>(-std::cos(theta) / 2.0);
    const T Ar = re[h + k], Ai = im[h + k];
    const T Br = re[2 * h - k], Bi = im[2 * h - k];
    re[k] = a * Ar - b * Ai + (1 - a) * Br - b * Bi;
    im[k] = a * Ai + b * Ar - (1 - a) * Bi - b * Br;
  }
  re[h] = z0r - z0i;
  im[h] = 0;
  for (std::uint64_t k = 1; k < h; ++k) {
    re[len - k] = re[k];
    im[len - k] = -im[k];
  }
  if (direction == -1) {
    for (std::uint64_t i = 0; i < len; ++i) {
      re[i] *= T(0.5);
      im[i] *= T(0.5);
    }
  }
}

template class FFT<double>;

}  // namespace ZFN_KIB
