// Clustering under limits: merge order, each limit at its boundary, the
// result order, and clusters without limits against the connected components
// scipy finds (data/ClusterFixtures.tsv, written by data/ClusterMakeFixtures.py).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "MemoryTestEnv.h"
#include "SplitMix64.h"
#include "core_combinatorial/CoreClusters.h"

namespace cluster_builder_test {

using namespace CORE;

namespace {
class ClusterBuilderTest : public EngineTestEnvFixture {};

// Vertex v with one weight dimension and one feature dimension.
void addPlain(ClusterBuilder& b, CoreSizeType v, CoreInt weight = 1, CoreSizeType feature = 0, CoreDuration dur = 0,
              CoreDouble dist = 0) {
  IndexSetVector f(1);
  f[0].insert(feature);
  b.addVertex(v, Weights{weight}, f, CoreUInt32(0), dur, dist);
}

std::vector<std::vector<CoreSizeType>> verticesOf(const Clusters& cs) {
  std::vector<std::vector<CoreSizeType>> r;
  for (const Cluster& c : cs) r.emplace_back(c.m_vertices.begin(), c.m_vertices.end());
  return r;
}

using VV = std::vector<std::vector<CoreSizeType>>;
}  // namespace

TEST_F(ClusterBuilderTest, ElementwiseSumsAndComparisons) {
  const CoreInt M = COREINT_MAX;
  EXPECT_EQ((Weights{M - 1, 5} + Weights{2, -M})[0], M);  // saturated
  EXPECT_EQ((Weights{M - 1, 5} + Weights{2, -M})[1], -M);
  Weights a{1, 2, 3}, b{10, 20};
  const Weights s = a + b;
  EXPECT_EQ(std::vector<CoreInt>(s.begin(), s.end()), (std::vector<CoreInt>{11, 22, 3}));
  EXPECT_TRUE((Weights{5, 9} <= Weights{5}));
  EXPECT_FALSE((Weights{6} <= Weights{5, 0}));
}

TEST_F(ClusterBuilderTest, SingleVertexAndNoEdges) {
  for (int strategy = 0; strategy < 2; ++strategy) {
    ClusterBuilder one(1);
    addPlain(one, 0);
    Clusters r;
    strategy ? one.clusterVerticesByStartPoint(IndexVector{}, r) : one.clusterVerticesBySpannTree(r);
    EXPECT_EQ(verticesOf(r), (VV{{0}}));

    ClusterBuilder four(4);
    for (CoreSizeType v = 0; v < 4; ++v) addPlain(four, v);
    Clusters r4;
    strategy ? four.clusterVerticesByStartPoint(IndexVector{}, r4) : four.clusterVerticesBySpannTree(r4);
    EXPECT_EQ(verticesOf(r4), (VV{{0}, {1}, {2}, {3}}));
  }
}

TEST_F(ClusterBuilderTest, CheapestEdgeFirstTiesByVertices) {
  // Capacity 2 vertices. The tied edges 0-1 and 0-2: the smaller to vertex
  // merges first. The directed edge 2 -> 3 alone still merges its pair.
  ClusterBuilder b(4);
  for (CoreSizeType v = 0; v < 4; ++v) addPlain(b, v);
  b.setMaxClusterWeight(Weights{2});
  b.addEdge(0, 2, 1.0, false, 0, 0);
  b.addEdge(0, 1, 1.0, false, 0, 0);
  b.addEdge(2, 3, 5.0, true, 0, 0);
  Clusters r;
  b.clusterVerticesBySpannTree(r);
  EXPECT_EQ(verticesOf(r), (VV{{0, 1}, {2, 3}}));
}

TEST_F(ClusterBuilderTest, LimitsAtTheirBoundaries) {
  struct Case {
    const char* what;
    void (*limit)(ClusterBuilder&);
    bool merges;
    bool durationSummed = false, distanceSummed = false;
  };
  // Two vertices of weight 2, features {0} and {1}, durations 3 and 4,
  // distances 1 and 2; the edge adds duration 5 and distance 0.5.
  // A merged cluster carries the sum of the durations (3 + 4 + 5) only with
  // a duration limit, of the distances (1 + 2 + 0.5) only with a distance
  // limit, and the no-limit value otherwise.
  const Case cases[] = {
      {"capacity reached exactly", [](ClusterBuilder& b) { b.setMaxClusterWeight(Weights{4}); }, true, false, false},
      {"capacity one unit short", [](ClusterBuilder& b) { b.setMaxClusterWeight(Weights{3}); }, false},
      {"features reached exactly", [](ClusterBuilder& b) { b.setMaxFeatures(IndexVector{2}); }, true, false, false},
      {"features one short", [](ClusterBuilder& b) { b.setMaxFeatures(IndexVector{1}); }, false},
      {"duration reached exactly", [](ClusterBuilder& b) { b.setDurLimits(12); }, true, true, false},
      {"duration one short", [](ClusterBuilder& b) { b.setDurLimits(11); }, false},
      {"distance reached exactly", [](ClusterBuilder& b) { b.setDistLimits(3.5); }, true, false, true},
      {"distance short", [](ClusterBuilder& b) { b.setDistLimits(3.25); }, false},
      {"both limits",
       [](ClusterBuilder& b) {
         b.setDurLimits(100);
         b.setDistLimits(100.0);
       },
       true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClusterBuilder b(2);
    addPlain(b, 0, 2, 0, 3, 1.0);
    addPlain(b, 1, 2, 1, 4, 2.0);
    b.addEdge(0, 1, 7.0, false, 5, 0.5);
    c.limit(b);
    Clusters r;
    b.clusterVerticesBySpannTree(r);
    ASSERT_EQ(r.size(), c.merges ? 1u : 2u);
    if (c.merges) {
      EXPECT_EQ(r[0].m_usedWeight[0], 4);
      EXPECT_EQ(r[0].m_usedFeatures[0].size(), 2u);
      EXPECT_EQ(r[0].m_usedDuration, c.durationSummed ? 12 : CLUSTER_NO_DUR_LIMIT);
      EXPECT_EQ(r[0].m_usedDistance, c.distanceSummed ? 3.5 : 1.7976931348623153e308);
    }
  }
}

TEST_F(ClusterBuilderTest, SaturatedDurationsAndTheLargestDoubleAsADistanceLimit) {
  // Only the engine's infinity switches the distance check off; the largest
  // double is a limit that an infinite sum passes over.
  for (bool limited : {true, false}) {
    SCOPED_TRACE(limited ? "limit: largest double" : "no limit");
    ClusterBuilder b(3);
    addPlain(b, 0, 1, 0, COREINT_MAX - 1, 1.0);
    addPlain(b, 1, 1, 0, 10, 2.0);
    addPlain(b, 2, 1, 0, 0, 1.7e308);
    b.addEdge(0, 1, 1.0, false, 10, 0.5);
    b.addEdge(1, 2, 2.0, false, 0, 1.7e308);
    if (limited) b.setDistLimits(1.7976931348623157e308);
    Clusters r;
    b.clusterVerticesBySpannTree(r);
    ASSERT_EQ(r.size(), limited ? 2u : 1u);
    EXPECT_EQ(r[0].m_usedDuration, COREINT_MAX);  // no duration limit: the no-limit value
    if (limited) {
      EXPECT_DOUBLE_EQ(r[0].m_usedDistance, 3.5);
    } else {
      EXPECT_EQ(r[0].m_usedDistance, CLUSTER_NO_DIST_LIMIT);  // no distance limit: the no-limit value
    }
  }
}

TEST_F(ClusterBuilderTest, CharacteristicsWalkStopsAtTheSharedOne) {
  CoreBooleanMatrix m(5, 5, true);
  m.setValue(1, 4, false);
  m.setValue(4, 1, false);
  for (bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "{1,4} with {1}" : "{1} with {1,4}");
    ClusterBuilder b(2);
    b.setCompatibilityMatrix(&m);
    CharacteristicsSet one{1}, both{1, 4};
    IndexSetVector f(1);
    b.addVertex(0, Weights{1}, f, swapped ? both : one, 0, 0);
    b.addVertex(1, Weights{1}, f, swapped ? one : both, 0, 0);
    b.addEdge(0, 1, 1.0, true, 0, 0);
    Clusters r;
    b.clusterVerticesBySpannTree(r);
    // Walking {1} over {1,4} stops at 1; walking {1,4} over {1}, 4 meets 1.
    EXPECT_EQ(r.size(), swapped ? 2u : 1u);
  }
  EXPECT_TRUE(CheckChararistics(CharacteristicsSet{1, 4}, nullptr));
  EXPECT_FALSE(CheckChararistics(CharacteristicsSet{1, 4}, &m));
  EXPECT_TRUE(CheckChararistics(CharacteristicsSet{4, 2}, &m));
  EXPECT_FALSE(CheckChararistics(CharacteristicsSet{1, 9}, &m));  // outside the matrix
}

TEST_F(ClusterBuilderTest, StartPointsLastGivenFirstNearestVertexFirst) {
  // A path 0-1-2-3-4-5 with weights 1; capacity 3 vertices. Start points
  // [5, 2]: 2 grows first, taking 1 (the smaller to vertex of a tie), then 0
  // (reached from 1, the smaller from vertex); then 5 takes 4 and 3.
  ClusterBuilder b(6);
  for (CoreSizeType v = 0; v < 6; ++v) addPlain(b, v);
  b.setMaxClusterWeight(Weights{3});
  for (CoreSizeType v = 0; v + 1 < 6; ++v) b.addEdge(v, v + 1, 1.0, false, 0, 0);
  Clusters r;
  b.clusterVerticesByStartPoint(IndexVector{5, 2}, r);
  EXPECT_EQ(verticesOf(r), (VV{{2, 1, 0}, {5, 4, 3}}));
}

TEST_F(ClusterBuilderTest, ResultOrderLargerFirstThenByVertexLists) {
  ClusterBuilder b(7);
  for (CoreSizeType v = 0; v < 7; ++v) addPlain(b, v);
  b.addEdge(6, 5, 1.0, false, 0, 0);
  b.addEdge(3, 0, 2.0, false, 0, 0);
  b.addEdge(1, 4, 3.0, false, 0, 0);
  b.addEdge(4, 2, 4.0, false, 0, 0);
  Clusters r;
  b.clusterVerticesBySpannTree(r);
  EXPECT_EQ(verticesOf(r), (VV{{2, 1, 4}, {0, 3}, {5, 6}}));
}

TEST_F(ClusterBuilderTest, NotANumberWeightsAreTriedLast) {
  ClusterBuilder b(3);
  for (CoreSizeType v = 0; v < 3; ++v) addPlain(b, v);
  b.setMaxClusterWeight(Weights{2});
  b.addEdge(0, 1, std::nan(""), false, 0, 0);
  b.addEdge(1, 2, 50.0, false, 0, 0);
  Clusters r;
  b.clusterVerticesBySpannTree(r);
  EXPECT_EQ(verticesOf(r), (VV{{1, 2}, {0}}));
}

TEST_F(ClusterBuilderTest, WithoutLimitsTheClustersAreScipysComponents) {
  std::ifstream file(ZFN_ENGINE_TEST_DATA "/ClusterFixtures.tsv");
  ASSERT_TRUE(file) << "missing ClusterFixtures.tsv";
  std::string line;
  int cases = 0;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    std::uint64_t seed = 0;
    CoreSizeType n = 0;
    int permille = 0, directed = 0;
    std::string labels;
    ASSERT_TRUE(row >> seed >> n >> permille >> directed >> labels) << line;
    SCOPED_TRACE(line.substr(0, 40));
    std::vector<int> expected;
    for (std::istringstream ls(labels); std::getline(ls, labels, ',');) expected.push_back(std::stoi(labels));
    ASSERT_EQ(expected.size(), n);
    // Directed graphs only for the spanning-tree order (a grown cluster
    // follows edges out of its members only).
    for (int strategy = 0; strategy < (directed ? 1 : 2); ++strategy) {
      ClusterBuilder b(n);
      for (CoreSizeType v = 0; v < n; ++v) addPlain(b, v);
      SplitMix64 rng{seed};
      for (CoreSizeType i = 0; i < n; ++i)
        for (CoreSizeType j = i + 1; j < n; ++j) {
          const std::uint64_t r = rng.next();
          const double w = double(1 + rng.next() % 100);
          if (int(r % 1000) < permille) b.addEdge(i, j, w, directed != 0, 0, 0);
        }
      Clusters r;
      strategy ? b.clusterVerticesByStartPoint(IndexVector{}, r) : b.clusterVerticesBySpannTree(r);
      std::vector<int> got(n, -1);
      for (std::size_t c = 0; c < r.size(); ++c)
        for (CoreSizeType v : r[c].m_vertices) got[v] = int(c);
      std::map<int, int> first;
      for (int& g : got) g = first.emplace(g, int(first.size())).first->second;
      EXPECT_EQ(got, expected) << (strategy ? "start points" : "spanning tree");
    }
    ++cases;
  }
  EXPECT_EQ(cases, 10);
}

}  // namespace cluster_builder_test
