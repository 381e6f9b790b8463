// Bit-exact streams of the host's random generators.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "qtk/random.h"

namespace random_test {

namespace {

struct MtCase {
  long long seed;
  std::uint32_t first[3];
  std::uint32_t at624;  // first value after the second regeneration
  std::uint32_t at699;
};

// expected: tests/host/RandomFixtures.py (python3 implementation of the
// seeding and MT19937 recurrence); seed 4357 also matches the published
// output of the original 1998 mt19937.c (3510405877, 4290933890, ...).
const MtCase kMtCases[] = {
    {4357, {3510405877u, 4290933890u, 2191955339u}, 2222118351u, 1576556523u},
    {1, {3796174982u, 4182529786u, 2180050607u}, 1141860845u, 3487746688u},
    // -1 folds to (0xFFFFFFFF ^ 0xFFFFFFFF) | 1 = 1, not to -1 | 1.
    {-1, {3796174982u, 4182529786u, 2180050607u}, 1141860845u, 3487746688u},
    {-123456789, {2498471029u, 2327538236u, 4084141020u}, 3088344246u, 1678574748u},
    {0x100000002LL, {2618579386u, 2532467499u, 4022061002u}, 3843476585u, 430922755u},
};

TEST(RandomRngMt, SequencesMatchReference) {
  for (const MtCase& c : kMtCases) {
    qtk::rng_mt r;
    r.sRand(c.seed);
    std::vector<std::uint32_t> v(700);
    for (auto& x : v) x = r.uRand0();
    EXPECT_EQ(c.first[0], v[0]) << c.seed;
    EXPECT_EQ(c.first[1], v[1]) << c.seed;
    EXPECT_EQ(c.first[2], v[2]) << c.seed;
    EXPECT_EQ(c.at624, v[624]) << c.seed;
    EXPECT_EQ(c.at699, v[699]) << c.seed;
  }
}

TEST(RandomRngMt, DefaultSeedIs4357AndReseedRestarts) {
  qtk::rng_mt fresh;
  EXPECT_EQ(3510405877u, fresh.uRand0());
  fresh.uRand0();
  fresh.sRand(4357);
  EXPECT_EQ(3510405877u, fresh.uRand0());
  // A 32-bit unsigned seed is zero-extended: 0xFFFFFFFF | 1 stays 0xFFFFFFFF,
  // unlike the signed -1 above.
  qtk::rng_mt a(static_cast<long long>(0xFFFFFFFFu)), b(-1);
  EXPECT_NE(a.uRand0(), b.uRand0());
}

TEST(RandomRng48, SequencesMatchReference) {
  // expected: tests/host/RandomFixtures.py (48-bit recurrence)
  qtk::impl::RandomNumber<qtk::rng_48> r;
  EXPECT_DOUBLE_EQ(0.10434460686519742, r.dRand());
  EXPECT_DOUBLE_EQ(0.4543252857401967, r.dRand());
  EXPECT_DOUBLE_EQ(0.42277638567611575, r.dRand());
  r.sRand(1);
  EXPECT_DOUBLE_EQ(0.7045434820465744, r.dRand());
  EXPECT_DOUBLE_EQ(0.4766406971029937, r.dRand());
  // A zero state gives the fixed replacement draw.
  r.sRand(0);
  EXPECT_DOUBLE_EQ(1512995607.0 / 2147483648.0, r.dRand());
  EXPECT_EQ(325960686088564ULL, r.state());
}

TEST(RandomMersenneTwister, EqualsStdMt19937) {
  for (std::uint32_t seed : {5489u, 0u, 42u, 4294967295u}) {
    qtk::mt19937 ours(seed);
    std::mt19937 ref(seed);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(ref(), ours()) << "seed " << seed << " draw " << i;
  }
  // Many refills of the state (the words are twisted and tempered four at a time).
  for (std::uint32_t seed : {7u, 20261228u}) {
    qtk::mt19937 ours(seed);
    std::mt19937 ref(seed);
    for (int i = 0; i < 200000; ++i) ASSERT_EQ(ref(), ours()) << "seed " << seed << " draw " << i;
    ours.discard(1001);
    ref.discard(1001);
    ASSERT_EQ(ref(), ours());
  }
  qtk::mt19937 d;
  EXPECT_EQ(3499211612u, d());  // expected: numpy MT19937 legacy seeding 5489
  // 64-bit parameters agree as well.
  qtk::mersenne_twister_engine<std::uint64_t, 64, 312, 156, 31, 0xb5026f5aa96619e9ULL, 29, 0x5555555555555555ULL, 17,
                               0x71d67fffeda60000ULL, 37, 0xfff7eee000000000ULL, 43, 6364136223846793005ULL>
      ours64(7);
  std::mt19937_64 ref64(7);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(ref64(), ours64());
}

TEST(RandomSamplers, CanonicalUniformShuffleNormal) {
  qtk::mt19937 e(11);
  std::mt19937 ref(11);
  const double g1 = ref(), g2 = ref();
  EXPECT_EQ((g1 + g2 * 4294967296.0) / 18446744073709551616.0, qtk::generate_canonical<double>(e));
  // The standard library's 53-bit canonical draw over MT19937 agrees.
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ((std::generate_canonical<double, 53>(ref)), qtk::generate_canonical<double>(e));

  // Uniform integer in [0, 9]: scaling = floor((2^32-1)/10), reject x >= 10*scaling.
  qtk::mt19937 e2(3);
  std::mt19937 ref2(3);
  qtk::uniform_int_distribution<int> u(0, 9);
  const std::uint64_t scaling = 4294967295ULL / 10;
  for (int i = 0; i < 200; ++i) {
    std::uint64_t x;
    do x = ref2();
    while (x >= 10 * scaling);
    ASSERT_EQ(static_cast<int>(x / scaling), u(e2));
  }

  // random_shuffle: for i = 1..n-1 swap a[i] with a[draw(i + 1)].
  std::vector<int> a{0, 1, 2, 3};
  std::vector<long> draws;
  qtk::random_shuffle(a.begin(), a.end(), [&](long k) {
    draws.push_back(k);
    return k - 1;  // always the last position in range: a[i] swaps with itself
  });
  EXPECT_EQ((std::vector<long>{2, 3, 4}), draws);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), a);
  qtk::random_shuffle(a.begin(), a.end(), [](long) { return 0L; });
  EXPECT_EQ((std::vector<int>{3, 0, 1, 2}), a);

  // Polar method: the same algorithm as libstdc++'s normal_distribution over
  // the same canonical draws, so both streams agree to the last bit.
  qtk::mt19937 e3(2024);
  std::mt19937 ref3(2024);
  qtk::normal_distribution<double> n(1.5, 2.0);
  std::normal_distribution<double> refn(1.5, 2.0);
  for (int i = 0; i < 100; ++i) ASSERT_DOUBLE_EQ(refn(ref3), n(e3)) << i;
}

TEST(RandomSamplers, PoissonGammaBinomialMoments) {
  qtk::mt19937 e(99);
  for (double mean : {3.0, 30.0}) {  // product method below 12, rejection from 12
    qtk::poisson_distribution<int> p(mean);
    double s = 0, s2 = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
      const double x = p(e);
      s += x;
      s2 += x * x;
    }
    const double m = s / n, var = s2 / n - m * m;
    EXPECT_NEAR(mean, m, 5 * std::sqrt(mean / n));
    EXPECT_NEAR(mean, var, 0.1 * mean);
  }
  qtk::gamma_distribution<double> g(2.0, 3.0);
  double s = 0;
  for (int i = 0; i < 20000; ++i) s += g(e);
  EXPECT_NEAR(6.0, s / 20000, 0.15);
  qtk::binomial_distribution<int> b(10, 0.3);
  s = 0;
  for (int i = 0; i < 20000; ++i) s += b(e);
  EXPECT_NEAR(3.0, s / 20000, 0.05);
}

}  // namespace

}  // namespace random_test
