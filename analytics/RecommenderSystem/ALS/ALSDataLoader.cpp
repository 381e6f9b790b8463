#include "RecommenderSystem/ALS/ALSDataLoader.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "services/DataTableView.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB {

namespace {

// Fills a users x items matrix with the cells, given in (user, item) order,
// keeping repeated cells of one pair as cells of their own: the model's
// updates, cost and RMSE take every stored cell as one observation.
template <class Matrix, class Cell>
void setWithRepeats(Matrix& m, int users, int items, const qtk::vector<Cell>& cells) {
  m.resize(users, items);
  m.resizeNonZeros(static_cast<Eigen::Index>(cells.size()));
  const int outerSize = Matrix::IsRowMajor ? users : items;
  int* outer = m.outerIndexPtr();
  std::fill(outer, outer + outerSize + 1, 0);
  for (const Cell& c : cells) ++outer[(Matrix::IsRowMajor ? c.row() : c.col()) + 1];
  std::partial_sum(outer, outer + outerSize + 1, outer);
  std::vector<int> next(outer, outer + outerSize);
  for (const Cell& c : cells) {
    const int o = Matrix::IsRowMajor ? c.row() : c.col();
    const int at = next[static_cast<std::size_t>(o)]++;
    m.innerIndexPtr()[at] = Matrix::IsRowMajor ? c.col() : c.row();
    m.valuePtr()[at] = c.value();
  }
}

}  // namespace

template <class RType>
std::unique_ptr<typename ALSDataLoader<RType>::TrainData> ALSDataLoader<RType>::loadTrainData(
    const Utility::DataTableViewBase& view, const LoadArgs& args) const {
  auto out = std::make_unique<TrainData>(m_allocator);
  const std::uint64_t n = view.size();
  struct Drawn {
    std::int32_t user, item;
    RType rating;
    std::uint64_t source;  // the table row the view row shows
  };
  kibRequireMemory(m_allocator, static_cast<long double>(n) * (sizeof(Eigen::Triplet<RType, int>) + sizeof(Drawn)),
                   "the training ratings of a fold");
  qtk::vector<Drawn> drawn{qtk::stl_allocator<Drawn>(m_allocator)};
  drawn.reserve(n);
  for (std::uint64_t r = 0; r < n; ++r) {
    std::int32_t user = 0, item = 0;
    RType rating{};
    if (!view.get(0, r, user) || !view.get(1, r, item) || !view.get(2, r, rating)) continue;
    drawn.push_back({user, item, rating, view.tableRowIndex(r)});
  }
  std::stable_sort(drawn.begin(), drawn.end(), [](const Drawn& a, const Drawn& b) {
    if (a.user != b.user) return a.user < b.user;
    if (a.item != b.item) return a.item < b.item;
    return a.source < b.source;
  });
  // The ratings of different rows of one (user, item) pair are added, in row
  // order; a row a bootstrap draws k times is k observations of its rating
  // (k cells), not one rating k times as large: the j-th cell of a pair adds
  // the rows drawn more than j times.
  qtk::vector<Eigen::Triplet<RType, int>> cells{qtk::stl_allocator<Eigen::Triplet<RType, int>>(m_allocator)};
  cells.reserve(drawn.size());
  for (std::size_t k = 0; k < drawn.size();) {
    std::size_t end = k;
    while (end < drawn.size() && drawn[end].user == drawn[k].user && drawn[end].item == drawn[k].item) ++end;
    for (std::size_t layer = 0;; ++layer) {
      RType sum{};
      bool any = false;
      for (std::size_t a = k; a < end;) {
        std::size_t b = a;
        while (b < end && drawn[b].source == drawn[a].source) ++b;
        if (b - a > layer) {
          sum += drawn[a].rating;
          any = true;
        }
        a = b;
      }
      if (!any) break;
      cells.emplace_back(drawn[k].user, drawn[k].item, sum);
    }
    k = end;
  }
  setWithRepeats(out->rowMajor, args.users, args.items, cells);
  setWithRepeats(out->colMajor, args.users, args.items, cells);
  return out;
}

template <class RType>
std::unique_ptr<typename ALSDataLoader<RType>::PredictData> ALSDataLoader<RType>::loadPredictData(
    const Utility::DataTableViewBase& view, const LoadArgs&) const {
  auto out = std::make_unique<PredictData>(m_allocator);
  const std::uint64_t n = view.size();
  out->users.assign(n, 0);
  out->items.assign(n, 0);
  for (std::uint64_t r = 0; r < n; ++r) {
    view.get(0, r, out->users[r]);
    view.get(1, r, out->items[r]);
  }
  return out;
}

template <class RType>
std::unique_ptr<typename ALSDataLoader<RType>::CompareData> ALSDataLoader<RType>::loadCompareData(
    const Utility::DataTableViewBase& view, const LoadArgs&) const {
  auto out = std::make_unique<CompareData>(qtk::stl_allocator<RType>(m_allocator));
  const std::uint64_t n = view.size();
  out->assign(n, RType{});
  for (std::uint64_t r = 0; r < n; ++r) view.get(0, r, (*out)[r]);
  return out;
}

template class ALSDataLoader<std::int32_t>;
template class ALSDataLoader<double>;

}  // namespace ZFN_KIB
