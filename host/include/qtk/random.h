// Random numbers of the host library. The streams are bit-exact: results of
// the plug-ins that take a seed depend on them.
//
//  - rng_mt: MT19937 (624 words, standard twist and tempering) with the old
//    69069 seeding: sRand(s) folds the sign-extended 64-bit seed to
//    ((s >> 32) ^ s) | 1 (low 32 bits); default seed 4357.
//  - rng_48 (used as impl::RandomNumber<rng_48>): 48-bit multiplicative
//    generator, state 4711 after construction, dRand() in [0, 1).
//  - mersenne_twister_engine: the standard engine template (standard seeding
//    with 1812433253); mt19937 equals std::mt19937.
//  - generate_canonical, uniform_int_distribution, random_shuffle,
//    normal_distribution: exact formulas below. The gamma sampler is
//    Marsaglia and Tsang's over a normal ziggurat; binomial and Poisson
//    samplers are the standard library's (only their distribution matters).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <type_traits>
#include <utility>

namespace qtk {

class rng_mt {
public:
  static constexpr int N = 624;
  static constexpr int M = 397;
  static constexpr std::uint32_t default_seed = 4357;

  rng_mt() noexcept { sRand(default_seed); }
  explicit rng_mt(long long seed) noexcept { sRand(seed); }

  // Seeds the state; the next draw regenerates all 624 words.
  void sRand(long long seed) noexcept {
    const std::uint64_t s = static_cast<std::uint64_t>(seed);
    std::uint32_t x = static_cast<std::uint32_t>((s >> 32) ^ s) | 1u;
    m_state[0] = x;
    for (int k = 1; k < N; ++k) m_state[k] = m_state[k - 1] * 69069u;
    m_index = N;
  }

  // Next tempered 32-bit output.
  std::uint32_t uRand0() noexcept {
    if (m_index >= N) twist();
    std::uint32_t y = m_state[m_index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
  }

  using result_type = std::uint32_t;
  static constexpr result_type min() noexcept { return 0; }
  static constexpr result_type max() noexcept { return 0xffffffffu; }
  result_type operator()() noexcept { return uRand0(); }

private:
  void twist() noexcept {
    constexpr std::uint32_t upper = 0x80000000u, lower = 0x7fffffffu, matrix = 0x9908b0dfu;
    int k = 0;
    for (; k < N - M; ++k) {
      const std::uint32_t y = (m_state[k] & upper) | (m_state[k + 1] & lower);
      m_state[k] = m_state[k + M] ^ (y >> 1) ^ ((y & 1u) ? matrix : 0u);
    }
    for (; k < N - 1; ++k) {
      const std::uint32_t y = (m_state[k] & upper) | (m_state[k + 1] & lower);
      m_state[k] = m_state[k + (M - N)] ^ (y >> 1) ^ ((y & 1u) ? matrix : 0u);
    }
    const std::uint32_t y = (m_state[N - 1] & upper) | (m_state[0] & lower);
    m_state[N - 1] = m_state[M - 1] ^ (y >> 1) ^ ((y & 1u) ? matrix : 0u);
    m_index = 0;
  }

  std::uint32_t m_state[N];
  int m_index = N;
};

// 48-bit generator: state = state * 44485709377909 mod 2^48; a zero state
// becomes 325960686088564 and that draw is 1512995607 / 2^31; otherwise the
// draw is bits 4..34 of the state divided by 2^31.
class rng_48 {
public:
  rng_48() noexcept = default;
  explicit rng_48(std::uint64_t seed) noexcept : m_state(seed) {}
  void sRand(std::uint64_t seed) noexcept { m_state = seed; }
  double dRand() noexcept {
    constexpr std::uint64_t mask = (std::uint64_t(1) << 48) - 1;
    m_state = (m_state * 44485709377909ULL) & mask;
    if (m_state == 0) {
      m_state = 325960686088564ULL;
      return 1512995607.0 / 2147483648.0;
    }
    return static_cast<double>((m_state >> 4) & 0x7fffffffu) / 2147483648.0;
  }
  std::uint64_t state() const noexcept { return m_state; }

private:
  std::uint64_t m_state = 4711;
};

namespace impl {
// Random-number object over a generator policy (rng_48, rng_mt).
template <class G>
class RandomNumber : public G {
public:
  using G::G;
  RandomNumber() = default;
};
}  // namespace impl

// The standard Mersenne-Twister engine template (same parameters and
// meaning as std::mersenne_twister_engine).
template <class UIntType, std::size_t w, std::size_t n, std::size_t m, std::size_t r, UIntType a, std::size_t u,
          UIntType d, std::size_t s, UIntType b, std::size_t t, UIntType c, std::size_t l, UIntType f>
class mersenne_twister_engine {
public:
  using result_type = UIntType;
  static constexpr std::size_t word_size = w;
  static constexpr std::size_t state_size = n;
  static constexpr result_type default_seed = 5489u;

  mersenne_twister_engine() { seed(default_seed); }
  explicit mersenne_twister_engine(result_type value) { seed(value); }

  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return wmask(); }

  void seed(result_type value) {
    m_x[0] = value & wmask();
    for (std::size_t i = 1; i < n; ++i) {
      UIntType x = m_x[i - 1];
      x ^= x >> (w - 2);
      x *= f;
      x += static_cast<UIntType>(i);
      m_x[i] = x & wmask();
    }
    m_p = n;
  }

  result_type operator()() {
    if (m_p >= n) generate();
    return m_out[m_p++];
  }
  void discard(unsigned long long z) {
    for (; z != 0; --z) (*this)();
  }

private:
  static constexpr UIntType wmask() {
    return w == std::numeric_limits<UIntType>::digits ? std::numeric_limits<UIntType>::max()
                                                      : static_cast<UIntType>((UIntType(1) << w) - 1);
  }
  static constexpr UIntType temper(UIntType z) {
    z ^= (z >> u) & d;
    z ^= (z << s) & b;
    z ^= (z << t) & c;
    z ^= z >> l;
    return z & wmask();
  }
  static constexpr UIntType kUpper = static_cast<UIntType>((~UIntType(0)) << r) & wmask();
  static constexpr UIntType kLower = static_cast<UIntType>(~kUpper) & wmask();
  // The new word k from words k, k + 1 and k + m (indices mod n).
  static constexpr UIntType twist(UIntType k, UIntType k1, UIntType km) {
    const UIntType y = (k & kUpper) | (k1 & kLower);
    return static_cast<UIntType>(km ^ (y >> 1) ^ (static_cast<UIntType>(UIntType(0) - (y & 1)) & a));
  }
  // The next n words of the state and their tempered outputs. The words in
  // order, each from its successor and the word m ahead (both read after their
  // own update where they wrap): three loops without index wrapping, the
  // twist's constant chosen by a mask.
  void generate() {
    if constexpr (kLanes > 1) {
      generateLanes();
    } else {
      std::size_t k = 0;
      for (; k < n - m; ++k) m_x[k] = twist(m_x[k], m_x[k + 1], m_x[k + m]);
      for (; k + 1 < n; ++k) m_x[k] = twist(m_x[k], m_x[k + 1], m_x[k - (n - m)]);
      m_x[n - 1] = twist(m_x[n - 1], m_x[0], m_x[m - 1]);
      for (std::size_t j = 0; j < n; ++j) m_out[j] = temper(m_x[j]);
    }
    m_p = 0;
  }
  // The 32-bit engine four words a step, the same words: in the first loop a
  // word depends on none of the three after it, in the second on words at
  // least n - m > 4 before it.
  static constexpr std::size_t kLanes = std::is_same_v<UIntType, std::uint32_t> && w == 32 && n > m + 4 ? 4 : 1;
  typedef std::uint32_t Lanes __attribute__((vector_size(16)));
  static Lanes load(const std::uint32_t* p) noexcept {
    Lanes v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
  }
  static void store(std::uint32_t* p, Lanes v) noexcept { __builtin_memcpy(p, &v, sizeof v); }
  static Lanes twistLanes(Lanes k, Lanes k1, Lanes km) noexcept {
    const Lanes y = (k & kUpper) | (k1 & kLower);
    return km ^ (y >> 1) ^ ((Lanes{} - (y & 1u)) & a);
  }
  void generateLanes() noexcept {
    // [0, head) and [n - m, tail) four words a step, the rest one by one
    constexpr std::size_t head = (n - m) / 4 * 4, tail = n - m + (m - 1) / 4 * 4;
    for (std::size_t k = 0; k < head; k += 4)
      store(m_x + k, twistLanes(load(m_x + k), load(m_x + k + 1), load(m_x + k + m)));
    for (std::size_t k = head; k < n - m; ++k) m_x[k] = twist(m_x[k], m_x[k + 1], m_x[k + m]);
    for (std::size_t k = n - m; k < tail; k += 4)
      store(m_x + k, twistLanes(load(m_x + k), load(m_x + k + 1), load(m_x + k - (n - m))));
    for (std::size_t k = tail; k + 1 < n; ++k) m_x[k] = twist(m_x[k], m_x[k + 1], m_x[k - (n - m)]);
    m_x[n - 1] = twist(m_x[n - 1], m_x[0], m_x[m - 1]);
    std::size_t j = 0;
    for (; j + 4 <= n; j += 4) {
      Lanes z = load(m_x + j);
      z ^= (z >> u) & d;
      z ^= (z << s) & b;
      z ^= (z << t) & c;
      z ^= z >> l;
      store(m_out + j, z);
    }
    for (; j < n; ++j) m_out[j] = temper(m_x[j]);
  }

  UIntType m_x[n];
  UIntType m_out[n];  // the tempered outputs of m_x
  std::size_t m_p = n;
};

using mt19937 = mersenne_twister_engine<std::uint32_t, 32, 624, 397, 31, 0x9908b0dfu, 11, 0xffffffffu, 7, 0x9d2c5680u,
                                        15, 0xefc60000u, 18, 1812433253u>;

// Uniform double in [0, 1) from two 32-bit outputs g1, g2:
// (g1 + g2 * 2^32) / 2^64 (a result that rounds to 1 becomes the largest
// double below 1).
template <class Real = double, std::size_t Bits = 53, class G>
Real generate_canonical(G& g) {
  const long double g1 = static_cast<long double>(g() - G::min());
  const long double g2 = static_cast<long double>(g() - G::min());
  const Real v = static_cast<Real>((g1 + g2 * 4294967296.0L) / 18446744073709551616.0L);
  return v < Real(1) ? v : std::nextafter(Real(1), Real(0));
}

// Uniform integer in [lo, hi] from a 32-bit engine: r = hi - lo + 1,
// scaling = floor((2^32 - 1) / r), draw x until x < r * scaling, result
// lo + x / scaling.
template <class IntType = int>
class uniform_int_distribution {
public:
  explicit uniform_int_distribution(IntType lo = 0, IntType hi = std::numeric_limits<IntType>::max()) noexcept
      : m_lo(lo), m_hi(hi) {}
  template <class G>
  IntType operator()(G& g) const {
    const std::uint64_t range = static_cast<std::uint64_t>(m_hi) - static_cast<std::uint64_t>(m_lo);
    constexpr std::uint64_t grange = 0xffffffffULL;
    if (range >= grange) return static_cast<IntType>(static_cast<std::uint64_t>(m_lo) + (g() - G::min()));
    const std::uint64_t r = range + 1;
    const std::uint64_t scaling = grange / r;
    const std::uint64_t past = r * scaling;
    std::uint64_t x;
    do {
      x = static_cast<std::uint64_t>(g() - G::min());
    } while (x >= past);
    return static_cast<IntType>(static_cast<std::uint64_t>(m_lo) + x / scaling);
  }
  IntType a() const noexcept { return m_lo; }
  IntType b() const noexcept { return m_hi; }

private:
  IntType m_lo, m_hi;
};

// For i = 1 .. n-1: swap a[i] with a[draw(i + 1)] (draw(k) in [0, k)).
template <class It, class Draw>
void random_shuffle(It first, It last, Draw&& draw) {
  const auto n = last - first;
  for (decltype(last - first) i = 1; i < n; ++i) {
    const auto j = static_cast<decltype(last - first)>(draw(i + 1));
    using std::swap;
    swap(first[i], first[j]);
  }
}

// Normal samples by the polar method: u1, u2 from generate_canonical,
// x = 2u1 - 1, y = 2u2 - 1, r = x^2 + y^2 (again while r > 1 or r = 0),
// f = sqrt(-2 ln r / r); returns mean + y f sigma and keeps x f for the next call.
template <class Real = double>
class normal_distribution {
public:
  explicit normal_distribution(Real mean = 0, Real stddev = 1) noexcept : m_mean(mean), m_sigma(stddev) {}
  template <class G>
  Real operator()(G& g) {
    Real ret;
    if (m_saved) {
      m_saved = false;
      ret = m_savedValue;
    } else {
      Real x, y, r2;
      do {
        x = Real(2) * generate_canonical<Real>(g) - Real(1);
        y = Real(2) * generate_canonical<Real>(g) - Real(1);
        r2 = x * x + y * y;
      } while (r2 > Real(1) || r2 == Real(0));
      const Real mult = std::sqrt(-2 * std::log(r2) / r2);
      m_savedValue = x * mult;
      m_saved = true;
      ret = y * mult;
    }
    return ret * m_sigma + m_mean;
  }
  void reset() noexcept { m_saved = false; }
  Real mean() const noexcept { return m_mean; }
  Real stddev() const noexcept { return m_sigma; }

private:
  Real m_mean, m_sigma;
  Real m_savedValue = 0;
  bool m_saved = false;
};

namespace impl {

// 64 random bits: one draw of a 64-bit engine, or two of a 32-bit one (the
// first the low word).
template <class G>
std::uint64_t bits64(G& g) {
  if constexpr (G::max() - G::min() >= 0xffffffffffffffffULL) {
    return static_cast<std::uint64_t>(g() - G::min());
  } else {
    const std::uint64_t low = static_cast<std::uint64_t>(g() - G::min()) & 0xffffffffu;
    return low | (static_cast<std::uint64_t>(g() - G::min()) << 32);
  }
}

// A uniform double in [0, 1): the value generate_canonical gives for a 32-bit
// engine ((g1 + g2 2^32) / 2^64, rounded once; 1 becomes the largest double
// below 1), computed in double arithmetic.
inline double canonicalOf(std::uint64_t bits) noexcept {
  const double v =
      (static_cast<double>(static_cast<std::uint32_t>(bits)) + static_cast<double>(bits >> 32) * 4294967296.0) *
      0x1p-64;
  return v < 1.0 ? v : 0x1.fffffffffffffp-1;
}

// The 256 layers of the normal ziggurat (Marsaglia and Tsang 2000; 52-bit
// mantissas): for layer i, the bound k[i] of the fast test, the width w[i]
// and the density f[i] at its edge.
struct NormalZiggurat {
  static constexpr double r = 3.6541528853610088;
  double k[256], w[256], f[256];
  NormalZiggurat() {
    const double m = 4503599627370496.0;  // 2^52
    const double v = 0.00492867323399;
    double dn = r, tn = r;
    const double q = v / std::exp(-0.5 * dn * dn);
    k[0] = dn / q * m;
    k[1] = 0;
    w[0] = q / m;
    w[255] = dn / m;
    f[0] = 1.0;
    f[255] = std::exp(-0.5 * dn * dn);
    for (int i = 254; i >= 1; --i) {
      dn = std::sqrt(-2.0 * std::log(v / dn + std::exp(-0.5 * dn * dn)));
      k[i + 1] = dn / tn * m;
      tn = dn;
      f[i] = std::exp(-0.5 * dn * dn);
      w[i] = dn / m;
    }
  }
  static const NormalZiggurat& get() {
    static const NormalZiggurat tables;
    return tables;
  }
  // One standard normal value.
  template <class G>
  double draw(G& g) const {
    for (;;) {
      const std::uint64_t bits = bits64(g);
      const int i = static_cast<int>(bits & 0xff);
      const std::uint64_t rest = bits >> 8;
      const std::uint64_t mantissa = (rest >> 1) & 0x000fffffffffffffULL;
      const double x = static_cast<double>(mantissa) * w[i] * ((rest & 1) ? -1.0 : 1.0);
      if (static_cast<double>(mantissa) < k[i]) return x;  // inside the layer's rectangle
      if (i == 0) {
        // the tail beyond r
        for (;;) {
          const double xx = -std::log1p(-canonicalOf(bits64(g))) / r;
          const double yy = -std::log1p(-canonicalOf(bits64(g)));
          if (yy + yy > xx * xx) return (rest & 1) ? -(r + xx) : r + xx;
        }
      }
      if ((f[i - 1] - f[i]) * canonicalOf(bits64(g)) + f[i] < std::exp(-0.5 * x * x)) return x;
    }
  }
};

}  // namespace impl

// Gamma samples (shape a, scale s) by Marsaglia and Tsang's method over
// normals of the ziggurat; for a < 1 a draw of shape a + 1 times u^(1/a).
template <class Real = double>
class gamma_distribution {
public:
  explicit gamma_distribution(Real shape = 1, Real scale = 1) noexcept
      : m_shape(shape),
        m_scale(scale),
        m_small(shape < 1),
        m_d((m_small ? static_cast<double>(shape) + 1.0 : static_cast<double>(shape)) - 1.0 / 3.0),
        m_c(1.0 / std::sqrt(9.0 * m_d)) {}
  template <class G>
  Real operator()(G& g) {
    const bool small = m_small;
    const double d = m_d, c = m_c;
    const impl::NormalZiggurat& z = *m_ziggurat;
    double value;
    for (;;) {
      double x, v;
      do {
        x = z.draw(g);
        v = 1.0 + c * x;
      } while (v <= 0.0);
      v = v * v * v;
      const double u = acceptance(g);
      const double x2 = x * x;
      if (u < 1.0 - 0.0331 * x2 * x2 || std::log(u) < 0.5 * x2 + d * (1.0 - v + std::log(v))) {
        value = d * v;
        break;
      }
    }
    if (small) value *= std::pow(impl::canonicalOf(impl::bits64(g)), 1.0 / static_cast<double>(m_shape));
    return static_cast<Real>(value * static_cast<double>(m_scale));
  }
  Real alpha() const noexcept { return m_shape; }
  Real beta() const noexcept { return m_scale; }

private:
  // The uniform of the acceptance test: from one output of a 32-bit engine
  // ((k + 1/2) / 2^32, inside (0, 1)), else as canonicalOf.
  template <class G>
  static double acceptance(G& g) {
    if constexpr (G::max() - G::min() == 0xffffffffULL)
      return (static_cast<double>(static_cast<std::uint32_t>(g() - G::min())) + 0.5) * 0x1p-32;
    else
      return impl::canonicalOf(impl::bits64(g));
  }
  Real m_shape, m_scale;
  // The method's constants of the shape, made once.
  bool m_small;
  double m_d, m_c;
  const impl::NormalZiggurat* m_ziggurat = &impl::NormalZiggurat::get();
};

template <class IntType = int>
using binomial_distribution = std::binomial_distribution<IntType>;
// Poisson sampler: product method below mean 12, rejection from 12.
template <class IntType = int>
using poisson_distribution = std::poisson_distribution<IntType>;

}  // namespace qtk
