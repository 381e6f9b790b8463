// The k-means Euclidean assignment by candidates equals the plain loop over
// all centres (first strictly smallest distance), also with equal centres,
// rows on a centre, large offsets and non-finite values; so do the nearest
// and second nearest centre of scattered rows among a range of the centres.
#include <gtest/gtest.h>

#include <algorithm>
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
  const ZFN_KIB::EuclideanNearest nearest(c.data(), K, d, d);
  nearest.assign(x.data(), 0, n, cluster.data(), dist.data());
  // The same rows in pieces of 1, 2, 3, ... rows (the blocks of four and their
  // candidates' exact distances, four at a time, start at every offset).
  std::vector<std::uint32_t> pieceCluster(n);
  std::vector<double> pieceDist(n);
  for (std::uint64_t b = 0, len = 1; b < n; b += len, len = len % 9 + 1)
    nearest.assign(x.data(), b, std::min(n, b + len), pieceCluster.data(), pieceDist.data());
  for (std::uint64_t r = 0; r < n; ++r) {
    EXPECT_EQ(pieceCluster[r], cluster[r]) << "row " << r;
    EXPECT_TRUE(pieceDist[r] == dist[r] || (std::isnan(pieceDist[r]) && std::isnan(dist[r]))) << "row " << r;
  }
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

// The nearest and second nearest of rows x[rows[i]] among the centres
// [from_i, to_i), against the plain loop that replaces the best or the second
// only on a strictly smaller distance.
void expectPlainTwo(const std::vector<double>& x, const std::vector<double>& c, std::uint32_t d, std::uint32_t K,
                    const std::vector<ZFN_KIB::EuclideanNearest::RowRange>& rows) {
  std::vector<ZFN_KIB::EuclideanNearest::NearestTwo> got(rows.size());
  ZFN_KIB::EuclideanNearest(c.data(), K, d, d).nearestTwo(x.data(), rows.data(), rows.size(), got.data());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double none = std::numeric_limits<double>::max();
    std::uint32_t b = K, s = K;
    double bd = none, sd = none;
    for (std::uint32_t j = rows[i].from; j < rows[i].to; ++j) {
      const double v = ZFN_KIB::Distance<ZFN_KIB::EUCLIDEAN>::distance(x.data() + rows[i].row * d, c.data() + j * d, d);
      if (v < bd) {
        s = b;
        sd = bd;
        b = j;
        bd = v;
      } else if (v < sd) {
        s = j;
        sd = v;
      }
    }
    EXPECT_EQ(got[i].best, b) << "entry " << i;
    EXPECT_EQ(got[i].second, s) << "entry " << i;
    EXPECT_EQ(got[i].bestDistance, bd) << "entry " << i;
    EXPECT_EQ(got[i].secondDistance, sd) << "entry " << i;
  }
}

TEST(EuclideanNearest, NearestTwoEqualsThePlainLoop) {
  std::mt19937_64 g(29);
  std::normal_distribution<double> z;
  for (auto [d, K] : {std::pair<std::uint32_t, std::uint32_t>{7, 13}, {20, 50}, {3, 8}, {5, 6}, {4, 70}, {2, 2}})
    for (double offset : {0.0, 1e6, 1e12}) {
      std::vector<double> c(K * d), x;
      for (double& v : c) v = offset + z(g);
      if (K > 5) {
        for (std::uint32_t k = 0; k < d; ++k) c[5 * d + k] = c[2 * d + k];  // equal centres: the lower first
        for (std::uint32_t k = 0; k < d; ++k) c[4 * d + k] = c[2 * d + k];  // and a third one equal
      }
      const std::uint32_t n = 300;
      for (std::uint32_t r = 0; r < n; ++r)
        for (std::uint32_t k = 0; k < d; ++k) x.push_back(offset + z(g));
      for (std::uint32_t k = 0; k < d; ++k) x.push_back(c[(K - 1) * d + k]);       // on a centre
      for (std::uint32_t k = 0; k < d; ++k) x.push_back(0.5 * (c[k] + c[d + k]));  // halfway between two
      // Rows out of order and repeated; ranges of every centre, of one, of none, and others.
      std::vector<ZFN_KIB::EuclideanNearest::RowRange> rows;
      std::uniform_int_distribution<std::uint32_t> pick(0, n + 1), cut(0, K);
      for (std::uint32_t i = 0; i < 403; ++i) {
        std::uint32_t a = cut(g), b = cut(g);
        if (a > b) std::swap(a, b);
        if (i % 5 == 0) a = 0, b = K;
        if (i % 7 == 0) b = std::min(a + 1, K);
        if (i % 11 == 0) b = a;
        rows.push_back({i < 2 ? n + i : pick(g), a, b});
      }
      expectPlainTwo(x, c, d, K, rows);
    }
  std::vector<double> c{0.0, 0.0, 1.0, 1.0, 3.0, 3.0};
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> x{inf, 0.0, nan, 1.0, 0.9, 0.9, 1e300, -1e300, 2.0, 2.0};
  std::vector<ZFN_KIB::EuclideanNearest::RowRange> rows;
  for (std::uint64_t r = 0; r < 5; ++r)
    for (std::uint32_t a = 0; a < 3; ++a) rows.push_back({r, a, 3});
  expectPlainTwo(x, c, 2, 3, rows);
}

}  // namespace euclidean_nearest_test
