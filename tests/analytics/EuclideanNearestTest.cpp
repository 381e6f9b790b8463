// The k-means Euclidean assignment by candidates equals the plain loop over
// all centres (first strictly smallest distance), also with equal centres,
// rows on a centre, large offsets and non-finite values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "ClusterAnalysis/Kmeans/EuclideanNearest.h"
#include "Utilities/Distance/Distance.h"

namespace euclidean_nearest_test {

void expectPlain(const std::vector<double>& x, const std::vector<double>& c, std::uint32_t d, std::uint32_t K) {
  const std::uint64_t n = x.size() / d;
  std::vector<std::uint32_t> cluster(n);
  std::vector<double> dist(n);
  ZFN_KIB::EuclideanNearest(c.data(), K, d, d).assign(x.data(), 0, n, cluster.data(), dist.data());
  for (std::uint64_t r = 0; r < n; ++r) {
    std::uint32_t best = 0;
    double bestD = ZFN_KIB::Distance<ZFN_KIB::EUCLIDEAN>::distance(x.data() + r * d, c.data(), d);
    for (std::uint32_t j = 1; j < K; ++j) {
      const double v = ZFN_KIB::Distance<ZFN_KIB::EUCLIDEAN>::distance(x.data() + r * d, c.data() + j * d, d);
      if (v < bestD) {
        bestD = v;
        best = j;
      }
    }
    EXPECT_EQ(cluster[r], best) << "row " << r;
    if (std::isnan(bestD))
      EXPECT_TRUE(std::isnan(dist[r]));
    else
      EXPECT_EQ(dist[r], bestD) << "row " << r;
  }
}

TEST(EuclideanNearest, EqualsThePlainLoop) {
  std::mt19937_64 g(28);
  std::normal_distribution<double> z;
  // Centre counts below, at and past the blocks of eight the candidates'
  // dot products are summed in and past the 64 centres of one candidate
  // mask, row counts not a multiple of their four rows.
  for (auto [d, K] : {std::pair<std::uint32_t, std::uint32_t>{7, 13}, {20, 50}, {3, 8}, {5, 6}, {4, 70}})
    for (double offset : {0.0, 1e6, 1e12}) {
      std::vector<double> c(K * d), x;
      for (double& v : c) v = offset + z(g);
      for (std::uint32_t k = 0; k < d; ++k) c[5 * d + k] = c[2 * d + k];  // equal centres: the lower wins
      for (int r = 0; r < 400; ++r)
        for (std::uint32_t k = 0; k < d; ++k) x.push_back(offset + z(g));
      for (std::uint32_t k = 0; k < d; ++k) x.push_back(c[5 * d + k]);             // on a centre
      for (std::uint32_t k = 0; k < d; ++k) x.push_back(0.5 * (c[k] + c[d + k]));  // halfway between two
      expectPlain(x, c, d, K);
    }
  std::vector<double> c{0.0, 0.0, 1.0, 1.0, 3.0, 3.0};
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  expectPlain({inf, 0.0, nan, 1.0, 0.9, 0.9, 1e300, -1e300}, c, 2, 3);
}

}  // namespace euclidean_nearest_test
