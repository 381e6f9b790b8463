#include "RecommenderSystem/ALS/ALSDataLoader.h"

#include "services/DataTableView.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB {

template <class RType>
std::unique_ptr<typename ALSDataLoader<RType>::TrainData> ALSDataLoader<RType>::loadTrainData(
    const Utility::DataTableViewBase& view, const LoadArgs& args) const {
  auto out = std::make_unique<TrainData>(m_allocator);
  const std::uint64_t n = view.size();
  kibRequireMemory(m_allocator, static_cast<long double>(n) * sizeof(Eigen::Triplet<RType, int>),
                   "the training ratings of a fold");
  qtk::vector<Eigen::Triplet<RType, int>> cells{qtk::stl_allocator<Eigen::Triplet<RType, int>>(m_allocator)};
  cells.reserve(n);
  for (std::uint64_t r = 0; r < n; ++r) {
    std::int32_t user = 0, item = 0;
    RType rating{};
    if (!view.get(0, r, user) || !view.get(1, r, item) || !view.get(2, r, rating)) continue;
    cells.emplace_back(user, item, rating);
  }
  out->rowMajor.resize(args.users, args.items);
  out->colMajor.resize(args.users, args.items);
  // repeated (user, item) cells are added, in row order
  out->rowMajor.setFromTriplets(cells.begin(), cells.end());
  out->colMajor.setFromTriplets(cells.begin(), cells.end());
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
