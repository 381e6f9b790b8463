/*
 * Turns mapped rating rows into a sparse users x items matrix held in two layouts. Row numbers are
 * put in (user, item) order, equal neighbours are summed into one cell, and both layouts are
 * filled from that one cell list, so they hold the same values.
 */
#include "RecommenderSystem/ALS/ALSRatings.h"

#include <algorithm>
#include <numeric>

namespace ZFN_KIB {

void buildALSRatingMatrix(const ALSRatingRows& rows, const std::vector<std::size_t>* select, int nUser, int nItem,
                          bool /*implicit*/, ALSRatingMatrix& out, qtk::allocator& allocator) {
  qtk::vector<std::size_t> order(allocator);
  if (select != nullptr) {
    order.assign(select->begin(), select->end());
  } else {
    order.resize(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
  }
  // (user, item) order, the rows of one pair in their given order: a stable
  // counting sort by item, then one by user (as a stable sort by the pair).
  bool inRange = nUser >= 0 && nItem >= 0;
  for (std::size_t k = 0; inRange && k < order.size(); ++k)
    inRange = rows.users[order[k]] >= 0 && rows.users[order[k]] < nUser && rows.items[order[k]] >= 0 &&
              rows.items[order[k]] < nItem;
  if (inRange) {
    qtk::vector<std::size_t> byItem(order.size(), 0, allocator), start(allocator);
    auto countingSort = [&](const qtk::vector<std::size_t>& from, qtk::vector<std::size_t>& to, const auto& key,
                            int keys) {
      // Each key is counted one slot to the right, so after the running sum start[key] is the
      // first output position of that key. Keys 2, 0, 2 with keys = 3 give counts 0, 1, 0, 2 and
      // starts 0, 1, 1, 3: key 0 lands at 0, the two 2s at 1 and 2 in their old order.
      start.assign(static_cast<std::size_t>(keys) + 1, 0);
      for (std::size_t k : from) ++start[static_cast<std::size_t>(key[k]) + 1];
      std::partial_sum(start.begin(), start.end(), start.begin());
      for (std::size_t k : from) to[start[static_cast<std::size_t>(key[k])]++] = k;
    };
    countingSort(order, byItem, rows.items, nItem);
    // The user pass has to come last: being stable, it keeps the item order within each user.
    countingSort(byItem, order, rows.users, nUser);
  } else {
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      if (rows.users[a] != rows.users[b]) return rows.users[a] < rows.users[b];
      return rows.items[a] < rows.items[b];
    });
  }
  qtk::vector<Eigen::Triplet<double, int>> cells(allocator);
  cells.reserve(order.size());
  for (std::size_t k = 0; k < order.size();) {
    const int u = rows.users[order[k]];
    const int i = rows.items[order[k]];
    double sum = 0.0;
    // This inner loop alone advances k, by at least one row each time. Ratings 2 and 3 for the
    // same pair become one cell of 5.
    for (; k < order.size() && rows.users[order[k]] == u && rows.items[order[k]] == i; ++k)
      sum += rows.ratings[order[k]];
    cells.emplace_back(u, i, sum);
  }
  out.rowMajor.resize(nUser, nItem);
  out.colMajor.resize(nUser, nItem);
  out.rowMajor.setFromTriplets(cells.begin(), cells.end());
  out.colMajor.setFromTriplets(cells.begin(), cells.end());
}

}  // namespace ZFN_KIB
