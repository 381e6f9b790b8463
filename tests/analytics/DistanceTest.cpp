// Distance functors.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Utilities/Distance/Distance.h"

namespace distance_test {

using namespace ZFN_KIB;

TEST(Distance, AgainstScipy) {
  // expected: scipy 1.10 spatial.distance cityblock, euclidean, minkowski(p=3), chebyshev, 1 - cosine
  const double a[] = {1.5, -2, 0, 4}, b[] = {0.5, 3, 2, -1};
  // The coordinate gaps are 1, 5, 2 and 5: they sum to 13, their squares to 55, their cubes to
  // 259, and the largest is 5.
  EXPECT_DOUBLE_EQ(Distance<1>::distance(a, b, 4), 13.0);
  EXPECT_NEAR(Distance<2>::distance(a, b, 4), 7.416198487095663, 1e-14);
  EXPECT_NEAR(Distance<3>::distance(a, b, 4, 3.0), 6.374311087929093, 1e-13);
  EXPECT_DOUBLE_EQ(Distance<4>::distance(a, b, 4), 5.0);
  // This functor returns the cosine itself, not one minus it: -9.25 / sqrt(22.25 * 14.25), so
  // opposed vectors go negative.
  EXPECT_NEAR(DISTANCE_IMPL::CosineDistance::distance(a, b, 4), -0.519480551480846, 1e-14);
}

TEST(Distance, SmallCasesAndMixedIterators) {
  const double a[] = {1, 2}, b[] = {4, 6};
  EXPECT_EQ(Distance<1>::distance(a, b, 2), 7.0);
  EXPECT_EQ(Distance<2>::distance(a, b, 2), 5.0);
  EXPECT_EQ(Distance<4>::distance(a, b, 2), 4.0);
  // The fourth argument is the exponent: 27 + 64 = 91 under the cube root.
  EXPECT_NEAR(Distance<3>::distance(a, b, 2, 3.0), std::cbrt(91.0), 1e-12);
  EXPECT_EQ(Distance<1>::distance(a, b, 0), 0.0);
  EXPECT_EQ(Distance<3>::distance(a, b, 0, 2.0), 0.0);
  const double x[] = {1, 0}, y[] = {0, 1}, z[] = {0, 0}, w[] = {1, 2}, v[] = {1, 1}, u[] = {2, 2};
  EXPECT_EQ(DISTANCE_IMPL::CosineDistance::distance(x, y, 2), 0.0);
  EXPECT_NEAR(DISTANCE_IMPL::CosineDistance::distance(v, u, 2), 1.0, 1e-15);
  // A zero norm would make the quotient 0/0; the expected result is 1, as for length zero below.
  EXPECT_EQ(DISTANCE_IMPL::CosineDistance::distance(z, w, 2), 1.0);
  EXPECT_EQ(DISTANCE_IMPL::CosineDistance::distance(x, y, 0), 1.0);
  const double j1[] = {1, 0, 2, 0}, j2[] = {3, 0, 0, 5}, j0[] = {0, 0, 0, 0};
  // Only being non-zero matters, not the value: three positions are set in either vector, one in
  // both, giving 1 - 1/3.
  EXPECT_NEAR(DISTANCE_IMPL::JaccardDistance::distance(j1, j2, 4), 2.0 / 3.0, 1e-15);
  EXPECT_EQ(DISTANCE_IMPL::JaccardDistance::distance(j0, j0, 4), 0.0);
  const double e1[] = {1e-7, 1}, e2[] = {1, 1};
  EXPECT_EQ(DISTANCE_IMPL::JaccardDistance::distance(e1, e2, 2), 0.0);  // 1e-7 counts for nothing
  const unsigned codes[] = {1, 4};
  std::vector<double> vec{1, 2};
  // The two iterator types may differ: |1 - 1| + |4 - 2| = 2.
  EXPECT_EQ(Distance<1>::distance(codes, vec.begin(), 2), 2.0);
}

}  // namespace distance_test
