#include "DataPreProcessing/Partition/Partition.h"

#include <algorithm>
#include <ostream>
#include <cmath>
#include <unordered_map>

#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {

namespace {
// Rounding error forgiven around whole numbers, relative to the value.
constexpr double kPartitionSlack = 1e-9;
}  // namespace

std::uint64_t Partition::wholePart(double x) {
  if (!(x > 0)) return 0;
  return static_cast<std::uint64_t>(std::floor(x + kPartitionSlack * std::max(1.0, x)));
}

std::uint64_t Partition::ceilPart(double x) {
  if (!(x > 0)) return 0;
  const double c = std::ceil(x - kPartitionSlack * std::max(1.0, x));
  return c > 0 ? static_cast<std::uint64_t>(c) : 0;
}

void Partition::permutation(Rows& rows, qtk::rng_mt& generator) {
  qtk::random_shuffle(rows.begin(), rows.end(), [&](std::ptrdiff_t k) {
    return static_cast<std::ptrdiff_t>((generator.uRand0() % 2147483647u) % static_cast<std::uint32_t>(k));
  });
}

void Partition::stratifiedPermutation(const Values& values, Strata& strata) const {
  using Number = std::pair<const std::string, std::uint32_t>;
  std::unordered_map<std::string, std::uint32_t, std::hash<std::string>, std::equal_to<std::string>,
                     qtk::stl_allocator<Number>>
      number(0, std::hash<std::string>(), std::equal_to<std::string>(), qtk::stl_allocator<Number>(m_allocator));
  Rows stratumOf = rowList(values.size());
  Rows counts = rowList();
  for (std::size_t r = 0; r < values.size(); ++r) {
    const auto [it, added] = number.emplace(values[r], static_cast<std::uint32_t>(counts.size()));
    if (added) counts.push_back(0);
    stratumOf[r] = it->second;
    ++counts[it->second];
  }
  strata.assign(counts.size(), rowList());
  for (std::size_t s = 0; s < counts.size(); ++s) strata[s].reserve(counts[s]);
  for (std::size_t r = 0; r < values.size(); ++r) strata[stratumOf[r]].push_back(static_cast<std::uint32_t>(r));

  qtk::rng_mt master(m_seed);
  Rows seeds = rowList(strata.size());
  for (std::uint32_t& s : seeds) s = master.uRand0() % 2147483647u;
  // One job over all strata below two threads; otherwise one job per thread,
  // job k over [k q, (k + 1) q) with q = S / h and the last one up to S (with
  // more threads than strata the first jobs are empty).
  const std::uint64_t S = strata.size();
  const std::uint64_t jobs = m_threads < 2 ? 1 : static_cast<std::uint64_t>(m_threads);
  const std::uint64_t q = S / jobs;
  const auto first = [=](std::uint64_t k) { return jobs == 1 ? 0 : k * q; };
  const auto last = [=](std::uint64_t k) { return k + 1 == jobs ? S : (k + 1) * q; };
  const RangeDetails details = [&](std::ostream& os, std::uint64_t, std::uint64_t, std::uint64_t k) {
    os << "Begin index: " << first(k) << " End index: " << last(k);
  };
  runRanges(jobs, jobs, RangeJobTexts{"StratifiedJob", details}, [&](std::uint64_t, std::uint64_t, std::uint64_t k) {
    for (std::uint64_t s = first(k); s < last(k); ++s) {
      kibPollCancel();
      qtk::rng_mt generator(seeds[s]);
      permutation(strata[s], generator);
    }
  });
}

std::array<int, 3> Partition::remainderOrder(const std::array<double, 3>& r) {
  if (r[2] > r[0] && r[2] > r[1] && r[0] == r[1]) return {2, 1, 0};
  std::array<int, 3> order{0, 1, 2};
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return r[a] > r[b]; });
  return order;
}

void Partition::getStrata(std::array<std::uint64_t, 3>& counts, std::array<std::uint64_t, 3>& accumulated,
                          const std::array<std::uint64_t, 3>& caps, std::uint64_t base, std::uint64_t total,
                          const Fractions& fractions) {
  // The whole parts count whatever the caps and the total say; the total is
  // a 32-bit count that wraps when they exceed it, so that every set still
  // gets its extra unit while below its cap.
  std::uint32_t left = static_cast<std::uint32_t>(total);
  std::array<double, 3> remainders{};
  for (int i = 0; i < 3; ++i) {
    const double x = static_cast<double>(base) * fractions[i];
    const std::uint64_t whole = wholePart(x);
    remainders[i] = std::max(0.0, x - static_cast<double>(whole));
    counts[i] = whole;
    accumulated[i] += whole;
    left -= static_cast<std::uint32_t>(whole);
  }
  for (int i : remainderOrder(remainders)) {
    if (left != 0 && accumulated[i] < caps[i]) {
      ++counts[i];
      ++accumulated[i];
      --left;
    }
  }
}

void Partition::orderToResult(std::array<Rows, 3>& result, const Strata& strata) const {
  const double s = ((0.0 + m_fractions[0]) + m_fractions[1]) + m_fractions[2];
  std::array<std::uint64_t, 3> quota{}, accumulated{};
  getStrata(quota, accumulated, {m_total, m_total, m_total}, m_rows, m_total, m_fractions);
  accumulated = {0, 0, 0};
  for (Rows& set : result) set.clear();
  for (const Rows& stratum : strata) {
    const std::uint64_t m = stratum.size();
    std::array<std::uint64_t, 3> counts{};
    getStrata(counts, accumulated, quota, m, std::min<std::uint64_t>(m, ceilPart(static_cast<double>(m) * s)),
              m_fractions);
    // (a stratum never gives more rows than it has)
    std::uint64_t next = 0;
    for (int i = 0; i < 3; ++i)
      for (std::uint64_t c = 0; c < counts[i] && next < m; ++c) result[i].push_back(stratum[next++]);
  }
}

}  // namespace ZFN_KIB
