// Neighbour search: tree and scan against scipy cKDTree / scikit-learn and a
// numpy brute force (KDTreeFixtures.py), the split rule, the metrics' small
// cases and the result-list rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/exception.h>

#include "Utilities/KDTree/KDTree.h"

namespace kd_tree_test {

using namespace ZFN_KIB;

namespace {

#include "KDTreeFixtures.inc"

// One metric, with or without the codes, together with its expected answers. The pointers borrow
// the static fixture arrays, so a case owns nothing.
struct KdtCase {
  KDT::DistanceType metric;
  // When false, the categorical count in MeasureArgs becomes 0 while the query's code pointer is
  // still passed, so the search has to go by the count and not by the pointer.
  bool codes;
  const int* knnIdx;
  const double* knnDist;
  double radius;
  // Hits within the radius per query. The counts also delimit ballIdx, which has no separators:
  // with counts 4, 0, 2 the list of query 2 starts at offset 4.
  const int* ballCount;
  const int* ballIdx;
};

// Pastes TAG onto the fixture names, so KDT_CASE(3, true, M3C) reads kKdtKnnIdxM3C and its
// siblings. M is cast to the enum, so the fixture numbering and the values of DistanceType have to
// stay in step.
#define KDT_CASE(M, C, TAG)                                                                                           \
  KdtCase {                                                                                                           \
    KDT::DistanceType(M), C, kKdtKnnIdx##TAG, kKdtKnnDist##TAG, kKdtRadius##TAG, kKdtBallCount##TAG, kKdtBallIdx##TAG \
  }

// Metrics 1 to 6 appear twice, without and with codes. Metric 7 has a single row because its
// distance leaves the codes out.
const KdtCase kKdtCases[] = {
    KDT_CASE(1, false, M1), KDT_CASE(1, true, M1C), KDT_CASE(2, false, M2), KDT_CASE(2, true, M2C),
    KDT_CASE(3, false, M3), KDT_CASE(3, true, M3C), KDT_CASE(4, false, M4), KDT_CASE(4, true, M4C),
    KDT_CASE(5, false, M5), KDT_CASE(5, true, M5C), KDT_CASE(6, false, M6), KDT_CASE(6, true, M6C),
    KDT_CASE(7, false, M7),
};

// The order of this vector matters: a search reports a point by its position here, and that
// position is compared with the fixture indices.
std::vector<KDT::InputPoint<unsigned>> fixturePoints() {
  std::vector<KDT::InputPoint<unsigned>> pts;
  for (int i = 0; i < kKdtN; ++i) pts.emplace_back(kKdtX + i * kKdtNc, kKdtC + i * kKdtNk);
  return pts;
}

// Takes the list by value, so the caller's heap order is left alone. Equal distances are ordered
// by index, which makes the result independent of search order: (2.0, 4), (1.0, 1), (2.0, 2)
// becomes 1, 2, 4.
KDT::Neighbors<double> sortedByDistance(KDT::Neighbors<double> v) {
  std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
    return a.distance < b.distance || (a.distance == b.distance && a.index < b.index);
  });
  return v;
}

// One-dimensional points 0 .. n-1 with the given values.
struct Line {
  std::vector<double> values;
  // The loop variable has to be a reference. A point is given an address and no length, so it
  // refers to the element in values; the address of a loop-local copy would dangle, and the Line
  // has to outlive its points.
  std::vector<KDT::InputPoint<int>> points() const {
    std::vector<KDT::InputPoint<int>> p;
    for (const double& v : values) p.emplace_back(&v, nullptr);
    return p;
  }
};

}  // namespace

TEST(KDTree, AgainstScipyAndBruteForce) {
  const auto pts = fixturePoints();
  for (const KdtCase& c : kKdtCases) {
    const KDT::MeasureArgs args{kKdtNc, c.codes ? static_cast<std::uint64_t>(kKdtNk) : 0u, kKdtWeight, kKdtPower,
                                kKdtScales};
    for (auto kind : {KDT::SearchKind::Tree, KDT::SearchKind::Linear}) {
      SCOPED_TRACE(::testing::Message() << "metric " << int(c.metric) << " codes " << c.codes << " tree "
                                        << (kind == KDT::SearchKind::Tree));
      auto search = KDT::createKDTreeSearch<unsigned>(pts, kind, c.metric, args, qtk::allocator::global_allocator());
      int ballPos = 0;
      for (int q = 0; q < kKdtNq; ++q) {
        KDT::Neighbors<double> out;
        search->kNearestNeighbors(kKdtQ + q * kKdtNc, kKdtQC + q * kKdtNk, kKdtK, out);
        // An ASSERT, since the loop below reads sorted up to kKdtK - 1 and would run past the end
        // of a shorter list.
        ASSERT_EQ(out.size(), static_cast<std::size_t>(kKdtK));
        // max-heap: the farthest first
        for (const auto& n : out) EXPECT_LE(n.distance, out.front().distance);
        const auto sorted = sortedByDistance(out);
        for (int j = 0; j < kKdtK; ++j) {
          EXPECT_EQ(sorted[j].index, static_cast<std::uint64_t>(c.knnIdx[q * kKdtK + j]));
          // The tolerance is absolute up to a distance of 1 and relative above it: 1e-12 at 0.5,
          // but 2.5e-10 at 250.
          EXPECT_NEAR(sorted[j].distance, c.knnDist[q * kKdtK + j],
                      1e-12 * std::max(1.0, std::fabs(c.knnDist[q * kKdtK + j])));
        }
        KDT::Neighbors<double> ball;
        search->fixedRadiusNeighbors(kKdtQ + q * kKdtNc, kKdtQC + q * kKdtNk, c.radius, ball);
        // The order of the hits is not checked, so sets are compared. A set swallows duplicates,
        // which is why its size is checked against the list first.
        std::set<std::uint64_t> got;
        for (const auto& n : ball) got.insert(n.index);
        EXPECT_EQ(got.size(), ball.size()) << "a point reported twice";
        std::set<std::uint64_t> want;
        for (int j = 0; j < c.ballCount[q]; ++j) want.insert(static_cast<std::uint64_t>(c.ballIdx[ballPos + j]));
        ballPos += c.ballCount[q];
        EXPECT_EQ(got, want) << "query " << q;
      }
    }
  }
}

// Metric 7 over 19 values (the tree's squared sums in blocks of 8 and a
// remainder) against scipy's cKDTree.
TEST(KDTree, ContinuousEuclideanManyColumnsAgainstScipy) {
  std::vector<KDT::InputPoint<int>> pts;
  for (int i = 0; i < kKdtHdN; ++i) pts.emplace_back(kKdtHdX + i * kKdtHdNc, nullptr);
  const KDT::KDTree<double, int, KDT::DistanceType::ContinuousEuclidean> tree(pts, {kKdtHdNc, 0, 0.0});
  int ballPos = 0;
  for (int q = 0; q < kKdtHdNq; ++q) {
    KDT::Neighbors<double> out;
    tree.kNearestNeighbors(kKdtHdQ + q * kKdtHdNc, nullptr, kKdtHdK, out);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(kKdtHdK));
    const auto sorted = sortedByDistance(out);
    for (int j = 0; j < kKdtHdK; ++j) {
      EXPECT_EQ(sorted[j].index, static_cast<std::uint64_t>(kKdtHdKnnIdx[q * kKdtHdK + j])) << "query " << q;
      EXPECT_NEAR(sorted[j].distance, kKdtHdKnnDist[q * kKdtHdK + j], 1e-13);
    }
    KDT::Neighbors<double> ball;
    tree.fixedRadiusNeighbors(kKdtHdQ + q * kKdtHdNc, nullptr, kKdtHdRadius, ball);
    std::set<std::uint64_t> got, want;
    for (const auto& n : ball) got.insert(n.index);
    EXPECT_EQ(got.size(), ball.size()) << "a point reported twice";
    for (int j = 0; j < kKdtHdBallCount[q]; ++j) want.insert(static_cast<std::uint64_t>(kKdtHdBallIdx[ballPos + j]));
    ballPos += kKdtHdBallCount[q];
    EXPECT_EQ(got, want) << "query " << q;
  }
}

// Radii equal to a point's distance: the tree's squared-sum shortcuts keep
// that point (the test is distance <= radius on the same distance), for 3
// and for 19 values, and k-nearest searches keep the same distances.
TEST(KDTree, ContinuousEuclideanRadiusAtAPointsDistance) {
  // Three values stay below one block of 8 and are summed as a remainder alone, while 19 gives two
  // blocks and a remainder of 3.
  for (const int nc : {3, 19}) {
    const int n = 400;
    std::vector<double> x(static_cast<std::size_t>(n * nc));
    // 7919 and 1000 share no factor, so the numerators run through 0 .. 999 before repeating, and
    // no two of the 400 rows are equal. Dividing by 997 brings in rounding, which the edge cases
    // below depend on.
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>((i * 7919) % 1000) / 997.0 - 0.3;
    std::vector<KDT::InputPoint<int>> pts;
    for (int i = 0; i < n; ++i) pts.emplace_back(x.data() + i * nc, nullptr);
    const KDT::MeasureArgs args{static_cast<std::uint64_t>(nc), 0, 0.0};
    const KDT::KDTree<double, int, KDT::DistanceType::ContinuousEuclidean> tree(pts, args);
    const KDT::Measure<int, KDT::DistanceType::ContinuousEuclidean> metric(args);
    for (int q = 0; q < n; q += 37) {
      const KDT::Record<int> query{x.data() + q * nc, nullptr, 0};
      for (const int r : {1, 5, 60}) {
        // The same Measure, with the same operand order, gives this radius and the expected set
        // below, so the chosen point's distance equals the radius bit for bit. The row wraps at
        // 400: query 370 with offset 60 takes row 30.
        const double radius = metric.distance(query, KDT::Record<int>{x.data() + ((q + r) % n) * nc, nullptr, 0});
        std::set<std::uint64_t> want;
        for (int i = 0; i < n; ++i)
          if (metric.distance(query, KDT::Record<int>{x.data() + i * nc, nullptr, 0}) <= radius)
            want.insert(static_cast<std::uint64_t>(i));
        KDT::Neighbors<double> ball;
        tree.fixedRadiusNeighbors(query.continuous, nullptr, radius, ball);
        std::set<std::uint64_t> got;
        for (const auto& nb : ball) got.insert(nb.index);
        EXPECT_EQ(got, want) << nc << " columns, query " << q;
        EXPECT_EQ(want.count(static_cast<std::uint64_t>((q + r) % n)), 1u);
      }
      KDT::Neighbors<double> near;
      tree.kNearestNeighbors(query.continuous, nullptr, 6, near);
      // Compared exactly, without a tolerance: the tree has to report the same double that Measure
      // gives for the pair.
      for (const auto& nb : near)
        EXPECT_EQ(nb.distance, metric.distance(query, KDT::Record<int>{x.data() + nb.index * nc, nullptr, 0}));
    }
  }
}

TEST(KDTree, SplitRuleAndLeaves) {
  const KDT::MeasureArgs one{1, 0, 0.0};
  // Builds a tree over the line and describes its root: the leaf flag, then the values of the left
  // and right child. These are read through half-open position ranges while the tree is alive, and
  // sorted because the order inside a child is not tested. A leaf root gives two empty lists.
  const auto rootOf = [&](const Line& line) {
    auto pts = line.points();
    auto tree = std::make_unique<KDT::KDTree<double, int, KDT::DistanceType::Euclidean>>(pts, one);
    std::vector<double> left, right;
    const auto& imp = tree->tree();
    const auto* root = imp.root();
    if (!root->isLeaf()) {
      for (auto i = imp.left(root)->first; i < imp.left(root)->last; ++i) left.push_back(imp.point(i).continuous[0]);
      for (auto i = imp.right(root)->first; i < imp.right(root)->last; ++i) right.push_back(imp.point(i).continuous[0]);
    }
    std::sort(left.begin(), left.end());
    std::sort(right.begin(), right.end());
    return std::make_tuple(root->isLeaf(), left, right);
  };
  Line sixteen{std::vector<double>(16)};
  for (int i = 0; i < 16; ++i) sixteen.values[i] = 15 - i;
  EXPECT_TRUE(std::get<0>(rootOf(sixteen)));

  Line seventeen{{}};
  for (int i = 16; i >= 0; --i) seventeen.values.push_back((i * 7) % 17);  // 0 .. 16 shuffled
  auto [leaf17, l17, r17] = rootOf(seventeen);
  EXPECT_FALSE(leaf17);
  // The cut is at sorted position 17 / 2 = 8: the eight smaller values go left and the value 8
  // itself goes right.
  EXPECT_EQ(l17, (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(r17, (std::vector<double>{8, 9, 10, 11, 12, 13, 14, 15, 16}));

  // Twelve zeros and five other values. The middle position falls inside the run of zeros, and
  // equal values stay on one side, so the split is 12 to 5 instead of 8 to 9.
  Line zeros{{3, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 2, 0, 0}};
  auto [leafZ, lZ, rZ] = rootOf(zeros);
  EXPECT_FALSE(leafZ);
  EXPECT_EQ(lZ, std::vector<double>(12, 0.0));
  EXPECT_EQ(rZ, (std::vector<double>{1, 2, 3, 4, 5}));

  Line same{std::vector<double>(40, 2.5)};
  EXPECT_TRUE(std::get<0>(rootOf(same)));  // identical points: one leaf
  auto pts = same.points();
  KDT::KDTree<double, int, KDT::DistanceType::Euclidean> tree(pts, one);
  KDT::Neighbors<double> out;
  // 3.0 - 2.5 is exactly 0.5 in binary, so EXPECT_EQ can be used, and a radius of 0.5 lies right
  // on the 40 points and has to include them.
  const double q = 3.0;
  tree.kNearestNeighbors(&q, nullptr, 3, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].distance, 0.5);
  out.clear();
  tree.fixedRadiusNeighbors(&q, nullptr, 0.5, out);
  EXPECT_EQ(out.size(), 40u);
}

TEST(KDTree, SplitDimensionChoice) {
  // equal largest spread in dimensions 0 and 1: dimension 0 is split
  std::vector<double> xy;
  // The points (i, 19 - i) span 19 in both dimensions, and 20 points exceed one leaf, so the root
  // has to choose between equals.
  for (int i = 0; i < 20; ++i) {
    xy.push_back(i);
    xy.push_back(19 - i);
  }
  std::vector<KDT::InputPoint<int>> pts;
  for (int i = 0; i < 20; ++i) pts.emplace_back(&xy[2 * i], nullptr);
  KDT::KDTree<double, int, KDT::DistanceType::Euclidean> tree(pts, {2, 0, 0.0});
  EXPECT_EQ(tree.tree().root()->splitDimension, 0u);
  // w = 0: a categorical dimension has spread 0; all spreads 0 -> dimension 0 (and a leaf)
  std::vector<double> flat(20, 1.0);
  std::vector<int> codes;
  for (int i = 0; i < 20; ++i) codes.push_back(i % 3);
  std::vector<KDT::InputPoint<int>> cat;
  for (int i = 0; i < 20; ++i) cat.emplace_back(&flat[i], &codes[i]);
  // With weight 0 neither dimension spreads, so the 20 points stay one leaf although they exceed
  // 16.
  KDT::KDTree<double, int, KDT::DistanceType::Manhattan> w0(cat, {1, 1, 0.0});
  EXPECT_TRUE(w0.tree().root()->isLeaf());
  // With weight 1 the codes 0, 1, 2 do spread. Categorical dimensions are numbered after the
  // continuous ones, so the single code column is dimension 1.
  KDT::KDTree<double, int, KDT::DistanceType::Manhattan> w1(cat, {1, 1, 1.0});
  EXPECT_FALSE(w1.tree().root()->isLeaf());
  EXPECT_EQ(w1.tree().root()->splitDimension, 1u);
}

TEST(KDTree, MetricSmallCases) {
  const int a = 1, b = 2;
  const double none = 0.0;
  const KDT::Record<int> qa{&none, &a, 0}, rb{&none, &b, 1};
  // No continuous values, one code, weight 1. Two different codes count as two unit differences,
  // as between one-hot vectors: Euclidean sqrt(1 + 1), Chebyshev max(1, 1) = 1, Manhattan 1 + 1 =
  // 2.
  const KDT::MeasureArgs codesOnly{0, 1, 1.0, 1.0};
  EXPECT_DOUBLE_EQ((KDT::Measure<int, KDT::DistanceType::Euclidean>(codesOnly).distance(qa, rb)), std::sqrt(2.0));
  EXPECT_DOUBLE_EQ((KDT::Measure<int, KDT::DistanceType::Chebyshev>(codesOnly).distance(qa, rb)), 1.0);
  EXPECT_DOUBLE_EQ((KDT::Measure<int, KDT::DistanceType::Manhattan>(codesOnly).distance(qa, rb)), 2.0);

  const double x[3] = {1.0, -2.0, 0.5}, y[3] = {0.25, 1.0, 2.0}, zero[3] = {0, 0, 0};
  const int c3[3] = {1, 2, 3}, d3[3] = {1, 2, 4};
  const KDT::Record<int> rx{x, c3, 0}, ry{y, d3, 1}, rz{zero, c3, 2};
  const KDT::MeasureArgs p1{3, 3, 0.5, 1.0};
  // At power 1 Minkowski reduces to Manhattan. The continuous part is 0.75 + 3 + 1.5 = 5.25 in
  // both, and one of the three codes differs, so the categorical part counts too.
  EXPECT_DOUBLE_EQ((KDT::Measure<int, KDT::DistanceType::Minkowski>(p1).distance(rx, ry)),
                   (KDT::Measure<int, KDT::DistanceType::Manhattan>(p1).distance(rx, ry)));
  const double ones[3] = {1, 1, 1};
  const KDT::MeasureArgs s1{3, 3, 0.5, 1.0, ones};
  EXPECT_DOUBLE_EQ((KDT::Measure<int, KDT::DistanceType::StandardisedEuclidean>(s1).distance(rx, ry)),
                   (KDT::Measure<int, KDT::DistanceType::Euclidean>(s1).distance(rx, ry)));
  // cosine: a zero query has continuous part 0; one of three codes differs: 1/3
  const KDT::MeasureArgs cw{3, 3, 1.0};
  EXPECT_DOUBLE_EQ((KDT::Measure<int, KDT::DistanceType::Cosine>(cw).distance(KDT::Record<int>{zero, d3, 0}, rx)),
                   1.0 / 3.0);
  // metric 7 ignores the codes
  const KDT::Record<int> rx2{x, d3, 3};
  EXPECT_EQ((KDT::Measure<int, KDT::DistanceType::ContinuousEuclidean>(cw).distance(rx, rx2)), 0.0);
  EXPECT_GT((KDT::Measure<int, KDT::DistanceType::Euclidean>(cw).distance(rx, rx2)), 0.0);
  (void)rz;
}

TEST(KDTree, ResultListRules) {
  Line line{{5.0, 1.0, 2.0, 3.0, 2.0}};  // distances from 0: 5, 1, 2, 3, 2
  auto pts = line.points();
  const KDT::MeasureArgs one{1, 0, 0.0};
  for (auto kind : {KDT::SearchKind::Tree, KDT::SearchKind::Linear}) {
    auto s =
        KDT::createKDTreeSearch<int>(pts, kind, KDT::DistanceType::Euclidean, one, qtk::allocator::global_allocator());
    const double q = 0.0;
    // The list starts with an entry that is not a neighbour. A search for 0 neighbours has to
    // leave it alone, and one for 2 appends its heap behind it, giving size 3.
    KDT::Neighbors<double> out{{99, -1.0}};
    s->kNearestNeighbors(&q, nullptr, 0, out);
    EXPECT_EQ(out.size(), 1u);
    s->kNearestNeighbors(&q, nullptr, 2, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].index, 99u);  // kept in front, not part of the heap
    // the point at 1 and the first point at 2 met (index 2)
    std::set<std::uint64_t> got{out[1].index, out[2].index};
    EXPECT_EQ(got, (std::set<std::uint64_t>{1, 2}));
    EXPECT_EQ(out[1].distance, 2.0);  // the farthest first
    // k beyond the points: every point once
    out.clear();
    s->kNearestNeighbors(&q, nullptr, 9, out);
    EXPECT_EQ(out.size(), 5u);
    // radius 0 finds the point at the query; exactly at the radius is in
    out.clear();
    const double at = 3.0;
    s->fixedRadiusNeighbors(&at, nullptr, 0.0, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].index, 3u);
    out.clear();
    s->fixedRadiusNeighbors(&q, nullptr, 2.0, out);
    EXPECT_EQ(out.size(), 3u);
    out.clear();
    s->fixedRadiusNeighbors(&q, nullptr, -1.0, out);
    EXPECT_TRUE(out.empty());
  }
  // the cosine tree is the scan, in the same order
  std::vector<double> xy{1, 0, 0, 1, 1, 1, -1, 2};
  std::vector<KDT::InputPoint<int>> p2;
  for (int i = 0; i < 4; ++i) p2.emplace_back(&xy[2 * i], nullptr);
  KDT::KDTree<double, int, KDT::DistanceType::Cosine> ct(p2, {2, 0, 0.0});
  KDT::LinearKDTree<double, int, KDT::DistanceType::Cosine> cl(p2, {2, 0, 0.0});
  KDT::Neighbors<double> a, b;
  const double q2[2] = {1, 0.5};
  // One minus the cosine is about 0.11, 0.55, 0.05 and 1 for the four rows, so the radius 0.6
  // falls between them. The two lists are then compared position by position, without sorting.
  ct.fixedRadiusNeighbors(q2, nullptr, 0.6, a);
  cl.fixedRadiusNeighbors(q2, nullptr, 0.6, b);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].index, b[i].index);
}

TEST(KDTree, NoRecordsAnswerNothing) {
  const std::vector<KDT::InputPoint<unsigned>> none;
  for (auto kind : {KDT::SearchKind::Tree, KDT::SearchKind::Linear}) {
    auto s = KDT::createKDTreeSearch<unsigned>(none, kind, KDT::DistanceType::Euclidean, {2, 0, 0.0},
                                               qtk::allocator::global_allocator());
    const double q[2] = {0, 0};
    KDT::Neighbors<double> out;
    s->kNearestNeighbors(q, nullptr, 3, out);
    s->fixedRadiusNeighbors(q, nullptr, 10.0, out);
    EXPECT_TRUE(out.empty());
  }
}

// A search asks its allocator for its memory, then takes the object, the
// records and (a tree) its nodes and copy of the points from it, and gives
// them back when it goes; an allocator that cannot hold it refuses the build.
TEST(KDTree, SearchIsHeldByTheCallersAllocator) {
  std::vector<double> values;
  std::vector<unsigned> codes;
  for (unsigned i = 0; i < 300; ++i) {
    values.insert(values.end(), {(i * 37 % 101) * 0.5, (i * 53 % 89) * 0.25});
    codes.push_back(i % 4);
  }
  std::vector<KDT::InputPoint<unsigned>> pts;
  for (std::size_t i = 0; i < 300; ++i) pts.emplace_back(&values[2 * i], &codes[i]);
  const KDT::MeasureArgs args{2, 1, 0.5};
  int options = 0;
  const qtk::refcounted_handle<qtk::allocator> node =
      qtk::allocator::global_allocator().create_child("KDTreeSearchTest", options);
  for (auto kind : {KDT::SearchKind::Tree, KDT::SearchKind::Linear}) {
    SCOPED_TRACE(kind == KDT::SearchKind::Tree ? "tree" : "scan");
    {
      auto s = KDT::createKDTreeSearch<unsigned>(pts, kind, KDT::DistanceType::Euclidean, args, *node);
      // the records (300 x 24 bytes), and for the tree its copy of the
      // values, codes and positions (300 x 28 bytes) beside its nodes
      EXPECT_GE(node->bytes_in_use(), kind == KDT::SearchKind::Tree ? 300u * 52 : 300u * 24);
      EXPECT_LE(node->bytes_in_use(), KDT::searchBytes<unsigned>(300, kind, args) + 1024);
      // This list draws on the same node, so it is made after the byte checks and, like the
      // search, has to be gone before the node is expected to be empty.
      KDT::Neighbors<double> out(*node);
      s->kNearestNeighbors(&values[0], &codes[0], 3, out);
      EXPECT_EQ(out.size(), 3u);
    }
    EXPECT_EQ(node->bytes_in_use(), 0u);
    node->set_limit(1000);
    EXPECT_THROW(KDT::createKDTreeSearch<unsigned>(pts, kind, KDT::DistanceType::Euclidean, args, *node),
                 qtk::exception);
    // Lifts the limit, since the next pass builds another search on this node. The count after it
    // shows that a refused build gives back what it had taken.
    node->set_limit(0);
    EXPECT_EQ(node->bytes_in_use(), 0u);
  }
}

// A tree takes any number of points: a record's index and the point and node
// positions of the tree are 64-bit, so more than 2^31 - 1 points fit (a tree
// that large does not fit a test; the positions' range is checked).
TEST(KDTree, PositionsHoldMoreThanTwoToTheThirtyOnePoints) {
  using Imp = KDT::KDTree<double, int, KDT::DistanceType::Euclidean>;
  // 2147483653, past the largest signed 32-bit value 2147483647. The difference last - first would
  // survive a narrowing, so first and right are also compared on their own.
  const std::uint64_t past = (std::uint64_t{1} << 31) + 5;
  using Node = std::remove_cv_t<std::remove_reference_t<decltype(*std::declval<Imp&>().tree().root())>>;
  Node n;
  n.first = past;
  n.last = past + 16;
  n.right = past + 1;
  EXPECT_EQ(n.first, past);
  EXPECT_EQ(n.last - n.first, 16u);
  EXPECT_EQ(n.right, past + 1);
  EXPECT_FALSE(n.isLeaf());
}

}  // namespace kd_tree_test
