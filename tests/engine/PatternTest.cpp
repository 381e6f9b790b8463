// The two-dimensional pattern search: block arrangements and bounds, raster
// points, compositions, the transposed twins, and the manager's requests.
// Every computed arrangement is laid out as tiles and checked to lie inside
// its rectangle without overlap; its count is checked against the strip bound
// and a guillotine dynamic programme (data/PatternFixtures.tsv, written by
// data/PatternMakeFixtures.py).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "SessionTestScope.h"
#include "core_combinatorial/Core2dPatternManager.h"
#include "core_supervisor/CoreOptions.h"
#include "core_supervisor/CoreProfileHelpers.h"

namespace pattern_test {

using namespace CORE;

namespace {
constexpr const wchar_t* kSection = L"pattern_test";

// Reads the section first and then overrides three switches; the remaining parameters keep what
// the constructor gave them. A density of 0 admits every composition, 1000 only those without
// waste in their box.
Core2dPatternParam params(bool pinwheels, bool dynamic, CoreUInt density) {
  Core2dPatternParam p(kSection);
  p.bComputeNonGuillotineCuts = pinwheels;
  p.bDynamicRuntime = dynamic;
  p.nPatternThresholdMinDensity = density;
  return p;
}

std::vector<CoreInt> values(const Core2dPatternRaster& r) { return {r.begin(), r.end()}; }

std::vector<CoreInt> reducedPoints(const Core2dPatternRaster& r, CoreInt bound) {
  std::vector<CoreInt> v;
  for (CoreRasterIteratorReduced it(r, bound); it.ok(); ++it) v.push_back(it.value());
  return v;
}

// The corner nearest the origin, then the extent l along x and w along y, already turned as the
// tile lies.
struct Tile {
  CoreInt x, y, l, w;
};

// Lays a pattern out in its usable rectangle at (x, y): a block as a grid of
// tiles in the orientation its box fits; a straight cut's parts side by side
// in the cut dimension; a pinwheel's five parts in their regions.
void place(const Core2dPattern& p, CoreInt x, CoreInt y, std::vector<Tile>& out) {
  const auto& s = p.subPatterns;
  // No parts means a plain block; a count of 0 means that no tile fits and there is nothing to
  // lay.
  if (s.empty()) {
    if (p.lowerBound == 0) return;
    const CoreInt l = p.tileDims.getLength(), w = p.tileDims.getWidth();
    const CoreInt L = p.actualDims.getLength(), W = p.actualDims.getWidth();
    // The pattern does not say which way its tiles lie, so the box decides. For 3 x 2 tiles a 9 x
    // 10 box with count 15 divides as 3 * 5 and is straight; a 10 x 9 box fails at 10 % 3, so its
    // tiles are turned to 2 x 3 and again make 5 * 3 = 15.
    const bool straight = L % l == 0 && W % w == 0 && CoreUInt((L / l) * (W / w)) == p.lowerBound;
    const CoreInt tl = straight ? l : w, tw = straight ? w : l;
    // A tile that would cross the box's edge is not laid, so a box that disagrees with its count
    // shows up as a wrong number of tiles in expectValidLayout().
    for (CoreInt i = 0; i + tl <= L; i += tl)
      for (CoreInt j = 0; j + tw <= W; j += tw) out.push_back({x + i, y + j, tl, tw});
    return;
  }
  if (s.size() == 2) {
    // The cut's direction is inferred from the parts. In a 10 x 10 rectangle, 10 x 4 and 10 x 6
    // have equal lengths and widths that add up to 10, so the second part starts at y + 4. Two 5 x
    // 10 parts also have equal lengths, but their widths add up to 20, so the second one starts at
    // x + 5.
    const CoreDim2D& a = s[0]->maxUsableDims;
    const CoreDim2D& b = s[1]->maxUsableDims;
    const bool acrossWidth =
        a.getLength() == b.getLength() && a.getWidth() + b.getWidth() <= p.maxUsableDims.getWidth();
    place(*s[0], x, y, out);
    if (acrossWidth)
      place(*s[1], x, y + a.getWidth(), out);
    else
      place(*s[1], x + a.getLength(), y, out);
    return;
  }
  // Leaves only this call of the recursion; the caller goes on, and the tile count then falls
  // short as well.
  ASSERT_EQ(s.size(), 5u);
  // Part 3 lies at the origin, 4 beside it, 0 above it, 1 in the far corner and 2 in the middle,
  // between x1 and x2 and between y1 and y2. For 3 x 2 tiles in 7 x 7, x1 = y1 = 3 and x2 = y2 = 4
  // give four arms of 12 cells with two tiles each, 8 in all, around an empty 1 x 1 centre.
  const CoreInt x1 = s[0]->maxUsableDims.getLength(), x2 = s[3]->maxUsableDims.getLength();
  const CoreInt y1 = s[3]->maxUsableDims.getWidth(), y2 = s[4]->maxUsableDims.getWidth();
  place(*s[3], x, y, out);
  place(*s[4], x + x2, y, out);
  place(*s[1], x + x1, y + y2, out);
  place(*s[0], x, y + y1, out);
  place(*s[2], x + x1, y + y1, out);
}

// The arrangement's tiles cover distinct cells inside the usable rectangle,
// and there are as many as its count.
void expectValidLayout(const Core2dPattern& p) {
  std::vector<Tile> tiles;
  place(p, 0, 0, tiles);
  // Checked against the usable rectangle and not the tighter actualDims, since parts are placed by
  // their usable sizes.
  const CoreInt L = p.maxUsableDims.getLength(), W = p.maxUsableDims.getWidth();
  EXPECT_EQ(CoreUInt(tiles.size()), p.lowerBound);
  std::vector<char> used(std::size_t(L * W), 0);
  for (const Tile& t : tiles) {
    // Must come before the cells are marked: it stops the function, so a tile outside the
    // rectangle never indexes past the grid.
    ASSERT_TRUE(t.x >= 0 && t.y >= 0 && t.x + t.l <= L && t.y + t.w <= W)
        << "tile outside " << L << " x " << W << " at " << t.x << "," << t.y;
    for (CoreInt i = t.x; i < t.x + t.l; ++i)
      for (CoreInt j = t.y; j < t.y + t.w; ++j) {
        char& c = used[std::size_t(i * W + j)];
        ASSERT_EQ(c, 0) << "overlap in " << L << " x " << W << " at " << i << "," << j;
        c = 1;
      }
  }
}

// Searches the parts recursively, because a straight cut may hold a pinwheel deeper down.
bool hasPinwheel(const Core2dPattern& p) {
  if (p.subPatterns.size() == 5) return true;
  for (const Core2dPattern* s : p.subPatterns)
    if (hasPinwheel(*s)) return true;
  return false;
}

// Guillotine optimum per (tile, L, W) from the fixture.
std::map<std::vector<CoreInt>, CoreUInt> readGuillotineOptima() {
  // Keyed by tile length, tile width, L and W. A file that cannot be opened leaves the map empty,
  // which the caller's size check reports.
  std::map<std::vector<CoreInt>, CoreUInt> best;
  std::ifstream file(ZFN_ENGINE_TEST_DATA "/PatternFixtures.tsv");
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    CoreInt l = 0, w = 0, L = 0;
    std::string counts;
    row >> l >> w >> L >> counts;
    CoreInt W = 1;
    // The fourth column lists the counts for W = 1, 2, 3 and so on, separated by commas. The
    // stream holds its own copy of the text, so counts can be reused for the single pieces.
    for (std::istringstream cs(counts); std::getline(cs, counts, ','); ++W) best[{l, w, L, W}] = std::stoul(counts);
  }
  return best;
}
}  // namespace

TEST(Pattern2d, SizesAndTheComparator) {
  CoreDim2D d(4, 5);
  EXPECT_EQ(d.getArea(), 20);
  EXPECT_EQ(d.getTransposedDims(), CoreDim2D(5, 4));
  EXPECT_EQ(d.getMin(), 4);
  EXPECT_EQ(d.getMax(), 5);
  EXPECT_TRUE(CoreDim2D(3, 5).isContainedIn(d));
  // Containment does not turn the rectangle: 5 x 3 would fit into 4 x 5 only when rotated.
  EXPECT_FALSE(CoreDim2D(5, 3).isContainedIn(d));
  // Length decides before width, so the smaller area of 4 x 1 does not matter here.
  EXPECT_TRUE(CoreDim2D(3, 9) < CoreDim2D(4, 1));
  d += CoreDim2D(1, 2);
  d *= 2;
  EXPECT_EQ(d, CoreDim2D(10, 14));
  const Core2dPatternComparator larger;
  // Here the larger area comes first, 20 before 18. Two areas of 12 are equivalent, so neither
  // precedes the other, as a strict ordering requires.
  EXPECT_TRUE(larger(CoreDim2D(4, 5), CoreDim2D(3, 6)));
  EXPECT_FALSE(larger(CoreDim2D(3, 6), CoreDim2D(4, 5)));
  EXPECT_FALSE(larger(CoreDim2D(2, 6), CoreDim2D(3, 4)));
}

TEST(Pattern2d, BlockArrangementAndBounds) {
  Core2dPattern p(CoreDim2D(10, 10), CoreDim2D(3, 2));
  // Before initialize() the upper bound is only a huge start value; afterwards it is 16, in line
  // with 100 cells at 6 per tile.
  EXPECT_EQ(p.upperBound, 3689348814741910321ull);
  p.initialize();
  // Three tiles along the length and five along the width make 15 in a 9 x 10 box. The turned
  // block also reaches 15, in 10 x 9, so the dimensions checked next pin down how the tie is
  // resolved.
  EXPECT_EQ(p.lowerBound, 15u);
  EXPECT_EQ(p.actualDims, CoreDim2D(9, 10));
  EXPECT_EQ(p.actualArea, 90);
  EXPECT_EQ(p.upperBound, 16u);
  EXPECT_FALSE(p.terminated);
  // A marker value that a second computation would overwrite.
  p.lowerBound = 99;
  p.initialize();  // a second call changes nothing
  EXPECT_EQ(p.lowerBound, 99u);

  Core2dPattern small(CoreDim2D(2, 1), CoreDim2D(3, 2));
  small.initialize();
  EXPECT_EQ(small.lowerBound, 0u);
  EXPECT_EQ(small.upperBound, 0u);
  // Both bounds are 0, so there is nothing left to search for.
  EXPECT_TRUE(small.terminated);
  EXPECT_EQ(computeStripBound(CoreDim2D(10, 10), 2, 3), 16u);
}

TEST(Pattern2d, ParametersFromTheProfile) {
  SessionTestScope scope;
  CoreOptions& profile = currentProfile();
  // A section without entries yields the built-in defaults.
  Core2dPatternParam p(L"no_such_section");
  EXPECT_TRUE(p.bComputeNonGuillotineCuts && p.bComputePattern && p.bDynamicRuntime);
  EXPECT_EQ(p.mode, ON_DEMAND);
  EXPECT_EQ(p.nPatternThresholdMinDensity, 975u);
  profile.setProfileValue(kSection, L"bComputeNonGuillotineCuts", false);
  profile.setProfileValue(kSection, L"nPatternThresholdMinDensity", CoreInt(1000));
  p.updateParameters(kSection);
  EXPECT_FALSE(p.bComputeNonGuillotineCuts);
  EXPECT_EQ(p.nPatternThresholdMinDensity, 1000u);
  // The values just outside 0 to 1000 are refused, and the threshold keeps its previous 1000
  // instead of being clamped or reset.
  for (CoreInt refused : {CoreInt(1001), CoreInt(-1)}) {
    profile.setProfileValue(kSection, L"nPatternThresholdMinDensity", refused);
    p.updateParameters(kSection);
    EXPECT_EQ(p.nPatternThresholdMinDensity, 1000u);
  }
}

TEST(Pattern2d, RasterAndReducedRasterPoints) {
  const Core2dPatternRaster r = makePositiveCombinations(10, CoreDim2D(3, 2));
  // Sums of any number of 3s and 2s up to 10; 1 is missing because no sum gives it.
  EXPECT_EQ(values(r), (std::vector<CoreInt>{0, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(reducedPoints(r, 10), (std::vector<CoreInt>{2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(values(makePositiveCombinations(20, CoreDim2D(7, 5))),
            (std::vector<CoreInt>{0, 5, 7, 10, 12, 14, 15, 17, 19, 20}));
  // A reduced point is the largest raster value that fits into what another point leaves over. At
  // bound 20, 14 drops out: 15 leaves 5 and 14 leaves 6, of which again only 5 is usable, while no
  // point leaves a rest that rounds down to 14. The ends 0 and 20 are left out.
  EXPECT_EQ(reducedPoints(makePositiveCombinations(20, CoreDim2D(7, 5)), 20), (std::vector<CoreInt>{5, 7, 10, 12, 15}));
  EXPECT_TRUE(reducedPoints(r, 1).empty());
  const Core2dPatternRow row(r);
  // The position is that of the largest value not above the argument: 1 falls back to the leading
  // 0, and 7 is itself the seventh element.
  EXPECT_EQ(row.positionOf(1), 0u);
  EXPECT_EQ(row.positionOf(7), 6u);
  EXPECT_EQ(row.positionOf(500), 9u);  // beyond the last value: the last element
}

TEST(Pattern2d, CompositionsDensityAndTransposedTwin) {
  SessionTestScope scope;
  const Core2dPatternComparator cmp;
  const Core2dPatternParam strict = params(false, true, 1000);
  const Core2dPatternParam any = params(false, true, 0);
  const CoreDim2D tile(3, 2);
  {
    // 10 x 10 reaches 16 tiles only by a composition whose box the tiles do
    // not fill: refused at the density threshold 1000, taken at 0.
    Core2dPatternProvider strictP(makePositiveCombinations(12, tile), makePositiveCombinations(12, tile), tile, strict,
                                  cmp);
    strictP.computeEveryPatternContainedIn(CoreDim2D(12, 12));
    EXPECT_EQ(strictP[CoreDim2D(10, 10)].lowerBound, 15u);
  }
  Core2dPatternProvider p(makePositiveCombinations(12, tile), makePositiveCombinations(12, tile), tile, any, cmp);
  p.computeEveryPatternContainedIn(CoreDim2D(12, 12));
  const Core2dPattern& ten = p[CoreDim2D(10, 10)];
  EXPECT_EQ(ten.lowerBound, 16u);
  // 16 tiles equal the upper bound, which ends the search for this size.
  EXPECT_TRUE(ten.terminated);
  EXPECT_EQ(ten.subPatterns.size(), 2u);
  expectValidLayout(ten);
  // A block that meets its bound is returned without parts.
  EXPECT_TRUE(p[CoreDim2D(6, 6)].subPatterns.empty());
  // The block of 2 * 3 tiles covers all 36 cells, so no cut could improve on it.
  EXPECT_EQ(p[CoreDim2D(6, 6)].lowerBound, 6u);

  // Computing (11, 7) fills its twin (7, 11) by transposition.
  Core2dPatternProvider q(makePositiveCombinations(12, tile), makePositiveCombinations(12, tile), tile, any, cmp);
  const Core2dPattern& a = q.compute2dPattern(CoreDim2D(11, 7));
  const Core2dPattern& b = q[CoreDim2D(7, 11)];
  EXPECT_TRUE(b.terminated);
  EXPECT_EQ(b.lowerBound, a.lowerBound);
  EXPECT_EQ(b.actualDims, a.actualDims.getTransposedDims());
  // Asserted because the loop below indexes b's parts by a's count.
  ASSERT_EQ(b.subPatterns.size(), a.subPatterns.size());
  for (std::size_t i = 0; i < a.subPatterns.size(); ++i)
    EXPECT_EQ(b.subPatterns[i]->maxUsableDims, a.subPatterns[i]->maxUsableDims.getTransposedDims());
}

TEST(Pattern2d, PinwheelsFollowTheSwitches) {
  SessionTestScope scope;
  const Core2dPatternComparator cmp;
  // 7 x 7 with 3 x 2 tiles: 7 by straight cuts (the guillotine optimum), 8
  // (the strip bound) only with a pinwheel.
  const CoreDim2D tile(3, 2);
  const CoreDim2D usable(7, 7);
  CoreUInt counts[3];
  int k = 0;
  // Each pair is pinwheels, then dynamic runtime. This raster is small enough for the dynamic rule
  // to allow pinwheels as well, so the answer follows the first switch in all three runs.
  for (auto [pin, dyn] : {std::pair{false, false}, std::pair{true, false}, std::pair{true, true}}) {
    const Core2dPatternParam prm = params(pin, dyn, 0);
    Core2dPatternProvider p(makePositiveCombinations(7, tile), makePositiveCombinations(7, tile), tile, prm, cmp);
    EXPECT_EQ(p.hasTimeForPinwheels(usable), pin);
    p.computeEveryPatternContainedIn(usable);
    const Core2dPattern& pat = p[usable];
    expectValidLayout(pat);
    counts[k++] = pat.lowerBound;
    if (!pin) {
      EXPECT_NE(pat.subPatterns.size(), 5u);
    }
  }
  EXPECT_EQ(counts[0], 7u);
  EXPECT_EQ(counts[1], 8u);
  EXPECT_EQ(counts[2], 8u);
}

TEST(Pattern2d, EveryArrangementUpTo40IsValidAndAGuillotineOptimum) {
  SessionTestScope scope;
  const auto optima = readGuillotineOptima();
  // Five tiles with 40 x 40 sizes each. An incomplete fixture stops the test here, before
  // optima.at() would throw on a missing key.
  ASSERT_EQ(optima.size(), 5u * 40u * 40u);
  const Core2dPatternComparator cmp;
  for (const CoreDim2D tile : {CoreDim2D(3, 2), CoreDim2D(5, 3), CoreDim2D(7, 4), CoreDim2D(6, 5), CoreDim2D(4, 4)}) {
    SCOPED_TRACE(std::to_string(tile.getLength()) + "x" + std::to_string(tile.getWidth()));
    // Guillotine cuts only, every composition allowed: the programme's optimum.
    const Core2dPatternParam cuts = params(false, true, 0);
    Core2dPatternProvider p(makePositiveCombinations(40, tile), makePositiveCombinations(40, tile), tile, cuts, cmp);
    p.computeEveryPatternContainedIn(CoreDim2D(40, 40));
    // Pinwheels on small rasters and the default density.
    Core2dPatternParam defaults(kSection);
    // Set outright, so the result does not depend on what the profile section holds.
    defaults.nPatternThresholdMinDensity = 975;
    Core2dPatternProvider d(makePositiveCombinations(40, tile), makePositiveCombinations(40, tile), tile, defaults,
                            cmp);
    d.computeEveryPatternContainedIn(CoreDim2D(40, 40));
    // Counted and reported once per tile, so that a systematic error does not produce up to 1600
    // separate failures.
    int mismatches = 0;
    for (CoreInt L = 1; L <= 40; ++L)
      for (CoreInt W = 1; W <= 40; ++W) {
        const CoreUInt best = optima.at({tile.getLength(), tile.getWidth(), L, W});
        const Core2dPattern& g = p[CoreDim2D(L, W)];
        const Core2dPattern& q = d[CoreDim2D(L, W)];
        if (g.lowerBound != best) ++mismatches;
        EXPECT_LE(q.lowerBound, q.upperBound);
        EXPECT_LE(g.lowerBound, g.upperBound);
        // Without a pinwheel the arrangement consists of straight cuts only and cannot beat the
        // guillotine optimum. With one it can, as 8 against 7 tiles in 7 x 7.
        if (!hasPinwheel(q)) {
          EXPECT_LE(q.lowerBound, best);
        }
        // Restricts the cell-by-cell check to 144 of the 1600 sizes per tile; the larger ones are
        // compared by count alone.
        if (L <= 12 && W <= 12) {
          expectValidLayout(g);
          expectValidLayout(q);
        }
      }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(Pattern2d, ManagerRequests) {
  SessionTestScope scope;
  const Core2dPatternComparator cmp;
  auto m = Core2dPatternManager::createInstance(CoreDim2D(20, 20), params(true, true, 0), cmp);
  // No provider exists for this tile yet, and a request does not create one.
  EXPECT_THROW(m->get2dPattern(CoreDim2D(10, 10), CoreDim2D(3, 2)), std::out_of_range);
  Core2dPatternProvider& a = m->emplacePatternProvider(CoreDim2D(2, 3));
  // The order of a tile's sides does not matter: 2 x 3 and 3 x 2 share one provider, hence the
  // comparison of addresses.
  EXPECT_EQ(&m->emplacePatternProvider(CoreDim2D(3, 2)), &a);
  EXPECT_THROW(m->emplacePatternProvider(CoreDim2D(0, 3)), std::invalid_argument);
  EXPECT_EQ(m->get2dPattern(CoreDim2D(10, 10), CoreDim2D(2, 3)).lowerBound, 0u);  // nothing computed yet

  // The third argument is the wanted number of tiles, and such a request does compute. 100 is more
  // than fits, so the best arrangement comes back; asking for exactly 16 returns the same object.
  const Core2dPattern& full = m->get2dPattern(CoreDim2D(10, 10), CoreDim2D(3, 2), 100);
  EXPECT_EQ(full.lowerBound, 16u);
  EXPECT_EQ(&m->get2dPattern(CoreDim2D(10, 10), CoreDim2D(3, 2), 16), &full);
  // Below the maximum, a pattern with at most the wanted count is chosen; it may hold fewer, but
  // not none.
  const Core2dPattern& five = m->get2dPattern(CoreDim2D(10, 10), CoreDim2D(3, 2), 5);
  EXPECT_GE(five.lowerBound, 1u);
  EXPECT_LE(five.lowerBound, 5u);
  expectValidLayout(five);
  // The preference order: the smallest smaller border first. A row of five
  // tiles along the 10 side (10 x 3 or 10 x 2) leaves no border there.
  EXPECT_EQ(getSmallerBorder(five.actualDims, CoreDim2D(10, 10)), 0u);
  // Where no tile fits, the request yields an empty pattern instead of throwing.
  EXPECT_EQ(m->get2dPattern(CoreDim2D(1, 1), CoreDim2D(3, 2), 3).lowerBound, 0u);

  // Two tiles with their side of 3 along the length form one row of 6 x 2, cut from the 10 x 4
  // box.
  EXPECT_EQ(reducePatternDimsToTileCount(CoreDim2D(10, 4), CoreDim2D(2, 3), 2), CoreDim2D(6, 2));
}

}  // namespace pattern_test
