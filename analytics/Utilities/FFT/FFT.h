// FFT<T>: discrete Fourier transform of one complex sequence of any length.
// Power-of-two lengths use an iterative radix-4 transform (a purely real or
// purely imaginary sequence costs one complex transform of half the length);
// every other length uses Bluestein's chirp transform over a length
// m = 2^a 3^b 5^c >= 2n - 1 (mixed radix 2, 3, 4, 5). Twiddles, chirps and
// the chirp's transform are computed once per length and kept (FFTPlan.h);
// an object given its own allocator makes them there for itself instead.
//
//   FFT<double> f(re, im, n);        // re or im may be null (that part is 0)
//   f.solve(1);                      // 1 forward, -1 inverse (scaled by 1/n)
//   f.resultReal()[k], f.resultImag()[k]   for k < n
//
// The inputs are read, never written, and must stay alive until solve returns.
// Instantiated for double (FFT.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qtk {
class allocator;
}

namespace ZFN_KIB {

namespace fftplan {
struct ComplexPlan;
struct RealPlan;
struct ChirpPlan;
}  // namespace fftplan

template <class T>
class FFT {
public:
  FFT(const T* realInput, const T* imagInput, std::uint64_t n);
  // The same with the work arrays and the tables in `allocator` (a call's
  // own node): nothing is taken from or kept in the shared tables.
  FFT(qtk::allocator& allocator, const T* realInput, const T* imagInput, std::uint64_t n);
  ~FFT();
  FFT(const FFT&) = delete;
  FFT& operator=(const FFT&) = delete;

  // Points the object at new inputs. A work array passed back in as an
  // input is not freed: it belongs to the caller from then on.
  void reset(const T* realInput, const T* imagInput, std::uint64_t n);

  // Runs the transform (direction 1 forward, -1 inverse); false, with the
  // work arrays untouched, when there is no input or n is 0.
  bool solve(int direction);

  // The result: the first n entries.
  const T* resultReal() const { return m_workRe; }
  const T* resultImag() const { return m_workIm; }
  T* resultReal() { return m_workRe; }
  T* resultImag() { return m_workIm; }

  std::uint64_t size() const { return m_n; }
  std::uint64_t transformLength() const { return m_m; }
  bool realInput() const { return m_realInput; }
  bool imagInput() const { return m_imagInput; }

  // In-place complex transform of len values (len a power of two);
  // direction -1 divides by len.
  static void cfft(T* re, T* im, std::uint64_t len, int direction);
  // Transform of the real sequence in re (len a power of two) through one
  // complex transform of half the length; writes the full spectrum into re
  // and im (im is overwritten).
  static void rfft(T* re, T* im, std::uint64_t len, int direction);

private:
  void init();
  void fft(int direction);
  void freeArrays(const T* keep1, const T* keep2);
  // Forward transforms of the input (null parts are 0) into out.
  void powerOfTwo(const T* inRe, const T* inIm, T* outRe, T* outIm) const;
  void chirp(const T* inRe, const T* inIm, T* outRe, T* outIm) const;

  const T* m_inRe;
  const T* m_inIm;
  std::uint64_t m_n;
  qtk::allocator& m_allocator;
  T* m_workRe = nullptr;
  T* m_workIm = nullptr;
  std::shared_ptr<const fftplan::ComplexPlan> m_plan;
  std::shared_ptr<const fftplan::RealPlan> m_realPlan;
  std::shared_ptr<const fftplan::ChirpPlan> m_chirpPlan;
  std::uint64_t m_m = 0;
  bool m_ownTables = false;
  bool m_realInput = false;
  bool m_imagInput = false;
};

extern template class FFT<double>;

}  // namespace ZFN_KIB
