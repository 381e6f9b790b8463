// The job-split sort of the kits against std::stable_sort: rows ordered by a
// key with many ties (the position breaks them), and whole baskets (vectors
// ordered lexicographically), for piece counts that leave odd pieces over
// in the merge rounds and for sizes smaller than the job count.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "Utilities/Kits/ParallelSort.h"

namespace ParallelSortTest {

TEST(ParallelSort, RowsByKeyEqualTheStableSortForEveryJobCount) {
  std::mt19937 rng(67);
  for (std::size_t n : {0u, 1u, 2u, 3u, 10u, 1001u, 100003u}) {
    std::vector<int> key(n);
    for (int& k : key) k = static_cast<int>(rng() % 50);
    std::vector<std::uint32_t> expected(n);
    std::iota(expected.begin(), expected.end(), 0u);
    std::stable_sort(expected.begin(), expected.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return key[a] < key[b]; });
    for (std::uint64_t jobs : {1u, 2u, 3u, 4u, 5u, 7u, 16u}) {
      std::vector<std::uint32_t> rows(n);
      std::iota(rows.begin(), rows.end(), 0u);
      ZFN_KIB::parallelSort(rows, jobs, "test", [&](std::uint32_t a, std::uint32_t b) {
        return key[a] < key[b] || (key[a] == key[b] && a < b);
      });
      EXPECT_EQ(rows, expected) << n << " rows, " << jobs << " jobs";
    }
  }
}

TEST(ParallelSort, BasketsSortLexicographically) {
  std::mt19937 rng(7);
  std::vector<std::vector<std::uint32_t>> baskets(20001);
  for (auto& b : baskets) {
    b.resize(rng() % 5);
    for (auto& x : b) x = rng() % 6;
  }
  auto expected = baskets;
  std::sort(expected.begin(), expected.end());
  for (std::uint64_t jobs : {1u, 3u, 4u, 6u}) {
    auto v = baskets;
    ZFN_KIB::parallelSort(
        v, jobs, "test",
        [](const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) { return a < b; });
    EXPECT_EQ(v, expected) << jobs << " jobs";
  }
}

}  // namespace ParallelSortTest
