/*
 * Builds the tables of each transform length and runs the staged passes that use them. The table
 * functions without an allocator go through cached(), which looks a length up under a mutex and
 * builds it on a miss; those given an allocator call the makers directly. The real and chirp
 * makers ask for a complex plan in turn, so one cached request can nest another. For a transform,
 * ditForward and difForward order the stages, runStage picks the kernel by radix, and smallDft and
 * twiddle do the arithmetic. The gather functions put power-of-two input into the order ditForward
 * expects. Passes only read a plan, so several transforms can share one.
 */
#include "Utilities/FFT/FFTPlan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

namespace ZFN_KIB {
namespace fftplan {

namespace {

constexpr double kPi = 3.14159265358979323846264338327950288;

bool isPowerOfTwo(std::uint64_t n) { return n != 0 && (n & (n - 1)) == 0; }

// Rounds up when n is not a power of two, so the result is the exact logarithm only for powers of
// two.
unsigned log2Of(std::uint64_t n) {
  unsigned b = 0;
  while ((std::uint64_t(1) << b) < n) ++b;
  return b;
}

// Reverses the low `bits` bits and drops the rest: 6 (110) over 3 bits gives 3 (011). With bits =
// 0 the result is 0.
std::uint64_t reverseBits(std::uint64_t x, unsigned bits) {
  std::uint64_t r = 0;
  for (unsigned b = 0; b < bits; ++b) {
    r = (r << 1) | (x & 1);
    x >>= 1;
  }
  return r;
}

// ---- the small transforms, natural order in and out -------------------------

// Sub-block s of a radix-4 stage holds the digit sigma(s) (0, 2, 1, 3): the
// order of two radix-2 steps, so that powers of two keep plain bit reversal.
template <int R>
constexpr int sigma(int s) {
  if constexpr (R == 4)
    return s == 1 ? 2 : (s == 2 ? 1 : s);
  else
    return s;
}

// Forward transform (kernel e^{-2 pi i / R}) of R values in place. Inputs still needed after their
// slot is overwritten are copied or combined into locals first, so the order of the assignments
// matters.
template <int R>
inline void smallDft(double* xr, double* xi) {
  if constexpr (R == 2) {
    const double ar = xr[0], ai = xi[0];
    xr[0] = ar + xr[1];
    xi[0] = ai + xi[1];
    xr[1] = ar - xr[1];
    xi[1] = ai - xi[1];
  } else if constexpr (R == 3) {
    constexpr double h = 0.86602540378443864676;  // sin(2 pi / 3)
    const double sr = xr[1] + xr[2], si = xi[1] + xi[2];
    const double dr = xr[1] - xr[2], di = xi[1] - xi[2];
    // Must be taken before x0 is overwritten with the sum below. Both outputs share this part
    // because cos(2 pi / 3) = cos(4 pi / 3) = -0.5.
    const double mr = xr[0] - 0.5 * sr, mi = xi[0] - 0.5 * si;
    xr[0] += sr;
    xi[0] += si;
    // -i h d and +i h d
    xr[1] = mr + h * di;
    xi[1] = mi - h * dr;
    xr[2] = mr - h * di;
    xi[2] = mi + h * dr;
  } else if constexpr (R == 4) {
    const double t0r = xr[0] + xr[2], t0i = xi[0] + xi[2];
    const double t1r = xr[0] - xr[2], t1i = xi[0] - xi[2];
    const double t2r = xr[1] + xr[3], t2i = xi[1] + xi[3];
    const double t3r = xi[1] - xi[3], t3i = xr[3] - xr[1];  // -i (x1 - x3)
    xr[0] = t0r + t2r;
    xi[0] = t0i + t2i;
    xr[1] = t1r + t3r;
    xi[1] = t1i + t3i;
    xr[2] = t0r - t2r;
    xi[2] = t0i - t2i;
    xr[3] = t1r - t3r;
    xi[3] = t1i - t3i;
  } else {
    static_assert(R == 5);
    constexpr double c1 = 0.30901699437494742410;   // cos(2 pi / 5)
    constexpr double c2 = -0.80901699437494742410;  // cos(4 pi / 5)
    constexpr double s1 = 0.95105651629515357212;   // sin(2 pi / 5)
    constexpr double s2 = 0.58778525229247312917;   // sin(4 pi / 5)
    // Inputs 1 and 4, and 2 and 3, have conjugate roots, so their sums take only the cosines and
    // their differences only the sines. Each pair of outputs then costs one shared p or q and one
    // u or v.
    const double s1r = xr[1] + xr[4], s1i = xi[1] + xi[4];
    const double d1r = xr[1] - xr[4], d1i = xi[1] - xi[4];
    const double s2r = xr[2] + xr[3], s2i = xi[2] + xi[3];
    const double d2r = xr[2] - xr[3], d2i = xi[2] - xi[3];
    const double ar = xr[0], ai = xi[0];
    const double pr = ar + c1 * s1r + c2 * s2r, pi = ai + c1 * s1i + c2 * s2i;
    const double qr = ar + c2 * s1r + c1 * s2r, qi = ai + c2 * s1i + c1 * s2i;
    const double ur = s1 * d1r + s2 * d2r, ui = s1 * d1i + s2 * d2i;  // X1 = p - i u, X4 = p + i u
    const double vr = s2 * d1r - s1 * d2r, vi = s2 * d1i - s1 * d2i;  // X2 = q - i v, X3 = q + i v
    xr[0] = ar + s1r + s2r;
    xi[0] = ai + s1i + s2i;
    xr[1] = pr + ui;
    xi[1] = pi - ur;
    xr[4] = pr - ui;
    xi[4] = pi + ur;
    xr[2] = qr + vi;
    xi[2] = qi - vr;
    xr[3] = qr - vi;
    xi[3] = qi + vr;
  }
}

// Multiplies values 1..R-1 by w^1 .. w^(R-1).
template <int R>
inline void twiddle(double* xr, double* xi, double wr, double wi) {
  // The powers of w are built by repeated multiplication, so a stage stores only w^k for each k
  // and not its R - 1 powers. Value 0 needs no factor, since w^0 = 1.
  double pr = wr, pi = wi;
  for (int j = 1; j < R; ++j) {
    const double a = xr[j], b = xi[j];
    xr[j] = a * pr - b * pi;
    xi[j] = a * pi + b * pr;
    // The last power has been used by now, so the step to the next one is skipped.
    if (j + 1 < R) {
      const double nr = pr * wr - pi * wi;
      pi = pr * wi + pi * wr;
      pr = nr;
    }
  }
}

// One decimation-in-time stage over the blocks of length R q in [first, last):
// sub-block s holds the transform of digit sigma(s); the block's transform
// comes out in natural order.
template <int R>
void ditStage(double* re, double* im, std::uint64_t first, std::uint64_t last, std::uint64_t q, const double* wr,
              const double* wi) {
  for (std::uint64_t base = first; base < last; base += R * q) {
    double* __restrict r = re + base;
    double* __restrict i = im + base;
#pragma GCC ivdep
    for (std::uint64_t k = 0; k < q; ++k) {
      double xr[R], xi[R];
      for (int s = 0; s < R; ++s) {
        xr[sigma<R>(s)] = r[s * q + k];
        xi[sigma<R>(s)] = i[s * q + k];
      }
      // Twiddles go on before the small transform here and after it in difStage. xr is indexed by
      // digit by now, not by sub-block: in a radix-4 stage sub-block 1 holds digit 2 and so gets
      // w^(2k).
      twiddle<R>(xr, xi, wr[k], wi[k]);
      smallDft<R>(xr, xi);
      for (int t = 0; t < R; ++t) {
        r[t * q + k] = xr[t];
        i[t * q + k] = xi[t];
      }
    }
  }
}

// The mirror image: natural order in, digit j of the block's transform into
// sub-block sigma(j) (sigma is its own inverse).
template <int R>
void difStage(double* re, double* im, std::uint64_t first, std::uint64_t last, std::uint64_t q, const double* wr,
              const double* wi) {
  for (std::uint64_t base = first; base < last; base += R * q) {
    double* __restrict r = re + base;
    double* __restrict i = im + base;
#pragma GCC ivdep
    for (std::uint64_t k = 0; k < q; ++k) {
      double xr[R], xi[R];
      for (int l = 0; l < R; ++l) {
        xr[l] = r[l * q + k];
        xi[l] = i[l * q + k];
      }
      smallDft<R>(xr, xi);
      twiddle<R>(xr, xi, wr[k], wi[k]);
      for (int j = 0; j < R; ++j) {
        r[sigma<R>(j) * q + k] = xr[j];
        i[sigma<R>(j) * q + k] = xi[j];
      }
    }
  }
}

// The first stage of a transform (sub-blocks of one value: no twiddles).
template <int R>
void ditFirst(double* re, double* im, std::uint64_t first, std::uint64_t last) {
  for (std::uint64_t base = first; base < last; base += R) {
    double xr[R], xi[R];
    for (int s = 0; s < R; ++s) {
      xr[sigma<R>(s)] = re[base + s];
      xi[sigma<R>(s)] = im[base + s];
    }
    smallDft<R>(xr, xi);
    for (int t = 0; t < R; ++t) {
      re[base + t] = xr[t];
      im[base + t] = xi[t];
    }
  }
}

// Counterpart of ditFirst: the final stage of the natural-order-in transform. With q = 1 the only
// twiddle is w^0 = 1, so the multiplication is left out.
template <int R>
void difLast(double* re, double* im, std::uint64_t first, std::uint64_t last) {
  for (std::uint64_t base = first; base < last; base += R) {
    double xr[R], xi[R];
    for (int l = 0; l < R; ++l) {
      xr[l] = re[base + l];
      xi[l] = im[base + l];
    }
    smallDft<R>(xr, xi);
    for (int j = 0; j < R; ++j) {
      re[base + sigma<R>(j)] = xr[j];
      im[base + sigma<R>(j)] = xi[j];
    }
  }
}

// Runs stage s over [first, last), which must start and end on a block boundary of that stage. The
// plan's radices are 2, 3, 4 or 5, so the default cases stand for radix 5.
void runStage(const ComplexPlan& p, std::size_t s, bool dit, double* re, double* im, std::uint64_t first,
              std::uint64_t last) {
  const int r = p.radices[s];
  // A stage has one twiddle per value of a sub-block, so its twiddle count is also the sub-block
  // length. The closing entry of stageStart makes s + 1 valid for the last stage.
  const std::uint64_t q = p.stageStart[s + 1] - p.stageStart[s];
  const double* wr = p.wRe.data() + p.stageStart[s];
  const double* wi = p.wIm.data() + p.stageStart[s];
  if (q == 1) {
    switch (r) {
      case 2:
        return dit ? ditFirst<2>(re, im, first, last) : difLast<2>(re, im, first, last);
      case 3:
        return dit ? ditFirst<3>(re, im, first, last) : difLast<3>(re, im, first, last);
      case 4:
        return dit ? ditFirst<4>(re, im, first, last) : difLast<4>(re, im, first, last);
      default:
        return dit ? ditFirst<5>(re, im, first, last) : difLast<5>(re, im, first, last);
    }
  }
  switch (r) {
    case 2:
      return dit ? ditStage<2>(re, im, first, last, q, wr, wi) : difStage<2>(re, im, first, last, q, wr, wi);
    case 3:
      return dit ? ditStage<3>(re, im, first, last, q, wr, wi) : difStage<3>(re, im, first, last, q, wr, wi);
    case 4:
      return dit ? ditStage<4>(re, im, first, last, q, wr, wi) : difStage<4>(re, im, first, last, q, wr, wi);
    default:
      return dit ? ditStage<5>(re, im, first, last, q, wr, wi) : difStage<5>(re, im, first, last, q, wr, wi);
  }
}

// Complex values of one block stay in cache while the small stages run.
constexpr std::uint64_t kBlock = 8192;

// Stages [0, s) work within blocks of `block` values.
std::size_t blockedStages(const ComplexPlan& p, std::uint64_t& block) {
  // On return `block` is the product of the first s radices and therefore divides the length. For
  // 2^16 (eight radix-4 stages) six stages fit, giving blocks of 4096, as a seventh would need
  // 16384. For 2^15 the leading radix 2 brings the block to exactly 8192 after seven stages.
  block = 1;
  std::size_t s = 0;
  while (s < p.radices.size() && block * static_cast<std::uint64_t>(p.radices[s]) <= kBlock)
    block *= static_cast<std::uint64_t>(p.radices[s++]);
  return s;
}

// The tables' objects and arrays in `a`.
template <class Plan>
std::shared_ptr<Plan> newPlan(qtk::allocator& a) {
  // The allocator is passed twice: once for the object with its reference count, and once to the
  // constructor for the arrays inside.
  return std::allocate_shared<Plan>(qtk::stl_allocator<Plan>(a), a);
}

// Factors m into stage radices and fills each stage's twiddles; null if a prime factor other than
// 2, 3 or 5 remains. m must be at least 1, because the first loop divides by 2 until an odd value
// is left. Length 1 gives a plan with no stages.
std::shared_ptr<ComplexPlan> makeComplexPlan(std::uint64_t m, qtk::allocator& a) {
  auto p = newPlan<ComplexPlan>(a);
  p->length = m;
  std::uint64_t rest = m;
  unsigned twos = 0;
  while (rest % 2 == 0) {
    rest /= 2;
    ++twos;
  }
  // An odd count of twos leaves one radix-2 stage, put first, where it needs no twiddles. For m =
  // 120 = 8 * 3 * 5 the radices are 2, 4, 3, 5.
  if (twos % 2 == 1) p->radices.push_back(2);
  for (unsigned k = 0; k < twos / 2; ++k) p->radices.push_back(4);
  while (rest % 3 == 0) {
    rest /= 3;
    p->radices.push_back(3);
  }
  while (rest % 5 == 0) {
    rest /= 5;
    p->radices.push_back(5);
  }
  if (rest != 1) return nullptr;
  // Stage twiddles lie one after another, each stage taking as many as the block length reached
  // before it. For m = 120 these are 1, 2, 8 and 24, so stageStart becomes 0, 1, 3, 11, 35.
  std::uint64_t block = 1, total = 0;
  p->stageStart.reserve(p->radices.size() + 1);
  for (int r : p->radices) {
    p->stageStart.push_back(total);
    total += block;
    block *= static_cast<std::uint64_t>(r);
  }
  p->stageStart.push_back(total);
  p->wRe.resize(total);
  p->wIm.resize(total);
  block = 1;
  for (std::size_t stage = 0; stage < p->radices.size(); ++stage) {
    const std::uint64_t q = block;
    block *= static_cast<std::uint64_t>(p->radices[stage]);
    double* wr = p->wRe.data() + p->stageStart[stage];
    double* wi = p->wIm.data() + p->stageStart[stage];
    for (std::uint64_t k = 0; k < q; ++k) {
      // Each angle is computed directly and not by recurrence, so rounding errors do not build up
      // along the table. The minus sign on the sine below makes this the forward transform.
      const double a = 2.0 * kPi * static_cast<double>(k) / static_cast<double>(block);
      wr[k] = std::cos(a);
      wi[k] = -std::sin(a);
    }
  }
  if (isPowerOfTwo(m)) {
    p->bits = log2Of(m);
    // From 10 bits up t is 5, the tile width of bitReversedTiles, which reads this table only for
    // such lengths.
    const unsigned t = std::min(5u, p->bits / 2);
    p->reverseLow.resize(std::size_t(1) << t);
    for (std::uint64_t x = 0; x < p->reverseLow.size(); ++x)
      p->reverseLow[x] = static_cast<std::uint32_t>(reverseBits(x, t));
  }
  return p;
}

// ---- the cache ---------------------------------------------------------------

constexpr std::uint64_t kCacheBytes = std::uint64_t(256) << 20;

// The pointer is type-erased so that one map holds all kinds of tables; the kind in the key tells
// cached() what to cast back to. Evicting an entry drops only the cache's reference, so tables
// still held by a transform stay alive.
struct CacheEntry {
  std::shared_ptr<const void> tables;
  std::uint64_t bytes = 0;
  std::uint64_t lastUse = 0;
};

// `bytes` is the sum over the entries, and `clock` is a counter raised on each use that gives the
// recency order. Both, like the map, may be touched only with the mutex held.
struct Cache {
  std::mutex mutex;
  std::map<std::pair<int, std::uint64_t>, CacheEntry> entries;
  std::uint64_t bytes = 0, clock = 0;
};

Cache& cache() {
  static Cache* c = new Cache;  // never destroyed: kept models may transform at exit
  return *c;
}

// The tables of (kind, length), made by `make` when not cached.
template <class T, class Make>
std::shared_ptr<const T> cached(int kind, std::uint64_t length, Make&& make) {
  Cache& c = cache();
  const auto key = std::make_pair(kind, length);
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.entries.find(key);
    if (it != c.entries.end()) {
      it->second.lastUse = ++c.clock;
      return std::static_pointer_cast<const T>(it->second.tables);
    }
  }
  // Releasing the lock is also required for correctness: the real and chirp makers call
  // complexPlan, which comes back here and locks the same non-recursive mutex.
  std::shared_ptr<const T> made = make();  // outside the lock: other lengths go on meanwhile
  // A length that cannot be planned is passed on as null and never cached.
  if (!made) return made;
  std::lock_guard<std::mutex> lock(c.mutex);
  // Another thread may have built the same tables meanwhile. The first one inserted wins and this
  // thread's copy is dropped, so callers share one set. A new entry is filled under the same lock,
  // so no thread finds it empty.
  auto [it, inserted] = c.entries.try_emplace(key);
  if (!inserted) {
    it->second.lastUse = ++c.clock;
    return std::static_pointer_cast<const T>(it->second.tables);
  }
  it->second.tables = made;
  it->second.bytes = made->bytes();
  it->second.lastUse = ++c.clock;
  c.bytes += it->second.bytes;
  // The entry just added is never evicted, so a single set of tables larger than the limit stays,
  // alone, until another insertion pushes it out.
  while (c.bytes > kCacheBytes && c.entries.size() > 1) {
    auto oldest = c.entries.end();
    for (auto e = c.entries.begin(); e != c.entries.end(); ++e)
      if (e->first != key && (oldest == c.entries.end() || e->second.lastUse < oldest->second.lastUse)) oldest = e;
    if (oldest == c.entries.end()) break;
    c.bytes -= oldest->second.bytes;
    c.entries.erase(oldest);
  }
  return made;
}

// First half of the cache key: it keeps the complex and the real tables of one length apart.
enum Kind : int { kComplex = 0, kReal = 1, kChirp = 2 };

}  // namespace

std::uint64_t ComplexPlan::bytes() const {
  // The factor 16 covers wRe and wIm together, which have equal size.
  return sizeof(*this) + 4 * reverseLow.size() + 8 * stageStart.size() + 16 * wRe.size();
}

// The half-length plan is not counted, because in the cache it has an entry of its own; the same
// holds for the plan inside ChirpPlan.
std::uint64_t RealPlan::bytes() const { return sizeof(*this) + 8 * (c.size() + s.size()); }

std::uint64_t ChirpPlan::bytes() const {
  return sizeof(*this) + 8 * (chirpRe.size() + chirpIm.size() + spectrumRe.size() + spectrumIm.size());
}

std::shared_ptr<const ComplexPlan> complexPlan(std::uint64_t length) {
  return cached<ComplexPlan>(kComplex, length,
                             [length] { return makeComplexPlan(length, qtk::allocator::adaptor_allocator()); });
}

// The objects live in `own`, so the returned pointer and its copies must be released while that
// allocator still exists.
std::shared_ptr<const ComplexPlan> complexPlan(std::uint64_t length, qtk::allocator& own) {
  return makeComplexPlan(length, own);
}

namespace {

// The real-input tables of `length` over the half-length plan `half`.
template <class Half>
std::shared_ptr<const RealPlan> makeRealPlan(std::uint64_t length, qtk::allocator& a, Half&& half) {
  // Length 1 is refused as well, since it has no half-length transform.
  if (length < 2 || !isPowerOfTwo(length)) return nullptr;
  auto p = newPlan<RealPlan>(a);
  const std::uint64_t h = length / 2;
  p->half = half(h);
  // Angles run from 0 to pi / 2 inclusive, hence the extra entry: length 16 has h = 8 and 5
  // entries. The rest of the half circle follows by symmetry, the cosine changing sign and the
  // sine staying the same.
  p->c.resize(h / 2 + 1);
  p->s.resize(h / 2 + 1);
  for (std::uint64_t k = 0; k <= h / 2; ++k) {
    const double angle = kPi * static_cast<double>(k) / static_cast<double>(h);
    p->c[k] = std::cos(angle);
    p->s[k] = std::sin(angle);
  }
  return p;
}

}  // namespace

// The half-length plan also comes from the cache, so it is shared with complex transforms of that
// length.
std::shared_ptr<const RealPlan> realPlan(std::uint64_t length) {
  return cached<RealPlan>(kReal, length, [length] {
    return makeRealPlan(length, qtk::allocator::adaptor_allocator(), [](std::uint64_t h) { return complexPlan(h); });
  });
}

std::shared_ptr<const RealPlan> realPlan(std::uint64_t length, qtk::allocator& own) {
  return makeRealPlan(length, own, [&own](std::uint64_t h) { return complexPlan(h, own); });
}

std::uint64_t chirpLength(std::uint64_t n) {
  // n must be at least 1, as 0 would wrap around.
  const std::uint64_t target = 2 * n - 1;
  // Estimated work per value and stage (butterflies, twiddles, one pass over memory).
  const auto work = [](std::uint64_t m) {
    double w = 0.0;
    unsigned twos = 0;
    while (m % 2 == 0) {
      m /= 2;
      ++twos;
    }
    // Twos are paired into radix-4 stages with at most one radix 2, just as makeComplexPlan splits
    // them, so the estimate prices the stages that will really run.
    w += 19.5 * (twos / 2) + 13.0 * (twos % 2);
    while (m % 3 == 0) {
      m /= 3;
      w += 19.3;
    }
    while (m % 5 == 0) {
      m /= 5;
      w += 26.4;
    }
    return w;
  };
  std::uint64_t pow2 = 1;
  while (pow2 < target) pow2 *= 2;
  std::uint64_t best = pow2;
  double bestCost = static_cast<double>(pow2) * work(pow2);
  // For each product of threes and fives below the power of two, the smallest doubling that
  // reaches the target is priced. For n = 100 the target is 199: 256 costs 256 * 78 = 19968, while
  // 200 = 8 * 25 costs 200 * 85.3 = 17060 and is chosen. On a tie the earlier candidate stays.
  for (std::uint64_t f5 = 1; f5 < pow2; f5 *= 5)
    for (std::uint64_t f3 = f5; f3 < pow2; f3 *= 3) {
      std::uint64_t m = f3;
      while (m < target) m *= 2;
      const double cost = static_cast<double>(m) * work(m);
      if (cost < bestCost) {
        best = m;
        bestCost = cost;
      }
    }
  return best;
}

namespace {

// Bluestein's tables of n over the length-m plan `plan`.
template <class Plan>
std::shared_ptr<const ChirpPlan> makeChirpPlan(std::uint64_t n, qtk::allocator& a, Plan&& plan) {
  auto p = newPlan<ChirpPlan>(a);
  p->n = n;
  // Since jk = (j^2 + k^2 - (k - j)^2) / 2, the transform becomes a convolution with the conjugate
  // chirp. Its index k - j takes 2n - 1 values, and with m at least that large the cyclic
  // convolution does not wrap onto wanted results.
  const std::uint64_t m = chirpLength(n);
  p->plan = plan(m);
  p->chirpRe.resize(n);
  p->chirpIm.resize(n);
  // e^{-i pi j^2 / n}; j^2 reduced modulo 2n in integers (the phase's
  // period), which keeps the angles small and exact for long sequences.
  const std::uint64_t period = 2 * n;
  const double scale = -kPi / static_cast<double>(n);
  std::uint64_t sq = 0;
  for (std::uint64_t j = 0; j < n; ++j) {
    // j^2 itself is never formed, so it cannot overflow; the sum stays below 4n. For n = 5, j = 4
    // the previous value 9 gives (9 + 7) % 10 = 6, which is 16 % 10.
    if (j > 0) sq = (sq + 2 * j - 1) % period;  // j^2 = (j - 1)^2 + 2 j - 1
    const double theta = scale * static_cast<double>(sq);
    p->chirpRe[j] = std::cos(theta);
    p->chirpIm[j] = std::sin(theta);
  }
  // The conjugate chirp at j and m - j, transformed and scaled by 1 / m.
  p->spectrumRe.assign(m, 0.0);
  p->spectrumIm.assign(m, 0.0);
  const double inv = 1.0 / static_cast<double>(m);
  for (std::uint64_t j = 0; j < n; ++j) {
    p->spectrumRe[j] = p->chirpRe[j] * inv;
    p->spectrumIm[j] = -p->chirpIm[j] * inv;
    // j = 0 has no mirror, as index m would lie past the end. The other mirrors start at m - (n -
    // 1) >= n and never overwrite the first half: n = 5 gives m = 9, with 0 to 4 direct and 5 to 8
    // mirrored.
    if (j > 0) {
      p->spectrumRe[m - j] = p->spectrumRe[j];
      p->spectrumIm[m - j] = p->spectrumIm[j];
    }
  }
  // The spectrum stays digit-reversed on purpose: data sent through difForward with the same plan
  // comes out in that order too, so the two can be multiplied element by element.
  difForward(*p->plan, p->spectrumRe.data(), p->spectrumIm.data());
  return std::shared_ptr<const ChirpPlan>(std::move(p));
}

}  // namespace

// Lengths n that pad to the same m share one cached complex plan.
std::shared_ptr<const ChirpPlan> chirpPlan(std::uint64_t n) {
  return cached<ChirpPlan>(kChirp, n, [n] {
    return makeChirpPlan(n, qtk::allocator::adaptor_allocator(), [](std::uint64_t m) { return complexPlan(m); });
  });
}

std::shared_ptr<const ChirpPlan> chirpPlan(std::uint64_t n, qtk::allocator& own) {
  return makeChirpPlan(n, own, [&own](std::uint64_t m) { return complexPlan(m, own); });
}

void ditForward(const ComplexPlan& p, double* re, double* im) {
  const std::size_t S = p.radices.size();
  std::uint64_t block = 1;
  // The inner stages never reach outside their block, so all of them can finish on one block
  // before the next is started, with the same result as running stage by stage. The larger stages
  // then go over the whole array. For length 1 nothing runs.
  const std::size_t inner = blockedStages(p, block);
  if (inner > 0)
    for (std::uint64_t first = 0; first < p.length; first += block)
      for (std::size_t s = 0; s < inner; ++s) runStage(p, s, true, re, im, first, first + block);
  for (std::size_t s = inner; s < S; ++s) runStage(p, s, true, re, im, 0, p.length);
}

void difForward(const ComplexPlan& p, double* re, double* im) {
  const std::size_t S = p.radices.size();
  std::uint64_t block = 1;
  const std::size_t inner = blockedStages(p, block);
  // The stages run in the opposite order to ditForward, largest block first, so the blocked part
  // comes last. The test happens before the decrement, which lets the unsigned index count down to
  // `inner`, even when that is 0.
  for (std::size_t s = S; s-- > inner;) runStage(p, s, false, re, im, 0, p.length);
  if (inner > 0)
    for (std::uint64_t first = 0; first < p.length; first += block)
      for (std::size_t s = inner; s-- > 0;) runStage(p, s, false, re, im, first, first + block);
}

namespace {

// dst[p] = value(bitreverse(p)) through tiles of T x T values: the tile's
// source rows are read whole into a buffer, its destination rows written
// whole (rows of one tile lie a power of two apart, which a direct transpose
// would keep evicting from the cache).
template <class Load, class Store>
void bitReversedTiles(const ComplexPlan& p, Load&& load, Store&& store) {
  const unsigned L = p.bits;
  const std::uint64_t n = p.length;
  // The tiling splits an index into 5 high, L - 10 middle and 5 low bits, so it needs at least 10.
  // The third argument of store tells the cases apart: 1 means a source index, 0 a column of the
  // loaded tile.
  if (L < 10) {
    for (std::uint64_t x = 0; x < n; ++x) store(x, reverseBits(x, L), 1);
    return;
  }
  constexpr unsigned t = 5;
  constexpr std::uint64_t T = std::uint64_t(1) << t;
  const unsigned mid = L - 2 * t;
  const std::uint32_t* rev = p.reverseLow.data();
  for (std::uint64_t b = 0; b < (std::uint64_t(1) << mid); ++b) {
    const std::uint64_t rb = reverseBits(b, mid);
    // Reversal swaps the high and low fields, so destination (a, b, c) reads source (rev c, rev b,
    // rev a). With L = 12 and a = 1, b = 1, c = 2, position 162 takes source 8 * 128 + 2 * 32 + 16
    // = 1104, found in row 2, column rev[1] = 16 of the buffer.
    for (std::uint64_t c = 0; c < T; ++c) load(c, (std::uint64_t(rev[c]) << (L - t)) + (rb << t));
    for (std::uint64_t a = 0; a < T; ++a) store((a << (L - t)) + (b << t), rev[a], 0);
  }
}

}  // namespace

void gatherBitReversed(const ComplexPlan& p, const double* src, double* dst) {
  if (src == nullptr) {
    std::fill(dst, dst + p.length, 0.0);
    return;
  }
  // One tile, 8 KB on the stack. The 32 here and in the callbacks must equal T in
  // bitReversedTiles.
  double buf[32][32];
  bitReversedTiles(
      p, [&](std::uint64_t c, std::uint64_t from) { std::copy(src + from, src + from + 32, buf[c]); },
      [&](std::uint64_t to, std::uint64_t from, int direct) {
        if (direct) {
          dst[to] = src[from];
          return;
        }
        for (std::uint64_t c = 0; c < 32; ++c) dst[to + c] = buf[c][from];
      });
}

// `p` is the plan of half the sequence's length, so src holds 2 * p.length values. Unlike in
// gatherBitReversed, src must not be null. A buffer row holds 64 doubles, that is 32 pairs, with
// even positions going to the real part and odd ones to the imaginary part.
void gatherPairsBitReversed(const ComplexPlan& p, const double* src, double* dstRe, double* dstIm) {
  double buf[32][64];
  bitReversedTiles(
      p, [&](std::uint64_t c, std::uint64_t from) { std::copy(src + 2 * from, src + 2 * from + 64, buf[c]); },
      [&](std::uint64_t to, std::uint64_t from, int direct) {
        if (direct) {
          dstRe[to] = src[2 * from];
          dstIm[to] = src[2 * from + 1];
          return;
        }
        for (std::uint64_t c = 0; c < 32; ++c) {
          dstRe[to + c] = buf[c][2 * from];
          dstIm[to + c] = buf[c][2 * from + 1];
        }
      });
}

}  // namespace fftplan
}  // namespace ZFN_KIB
