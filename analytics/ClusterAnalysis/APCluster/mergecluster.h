// The merging of affinity-propagation clusters down to CLUSTER_NUMBER: while
// more clusters remain, every pair of clusters is scored by the candidate
// exemplar of their union (the member of largest mean similarity to the
// rest of the union) as the mean of its mean similarities to the two parts,
// and the best pair (the first on equal scores) is joined into the lower
// one. The clusters start as the rows of each exemplar, ordered by the
// exemplar's row, and are numbered 0, 1, ... in that order at the end.
// Similarities come from an accessor sim(u, v) of two different rows: the
// full form's matrix, or the distance of the two rows for the large-data
// form (whose table holds only row-to-sample similarities). The working
// lists (the clusters' members, the row-to-cluster sums) live in the
// allocator the caller hands in, the run's named node.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/containers.h>

#include "services/kibCommonFunction.h"

namespace ZFN_KIB {

class mergecluster {
public:
  // Cluster number of every row (in the host's default allocator). Working
  // memory that cannot be had is ERR_KIB_MEMORY_ERROR with TYPE "merget".
  template <class Sim>
  static qtk::vector<std::int32_t> merge(std::span<const std::uint32_t> assignment, std::uint32_t clusterNumber,
                                         Sim&& sim, qtk::allocator& allocator) {
    return kibAllocating("TYPE", "merget", [&] { return mergeIn(assignment, clusterNumber, sim, allocator); });
  }
  // Bytes of the row-to-cluster sums a merge of N rows into C clusters holds.
  static long double workingBytes(std::uint64_t N, std::uint64_t C) {
    return static_cast<long double>(N) * static_cast<long double>(C) * 8.0L;
  }

private:
  template <class Sim>
  static qtk::vector<std::int32_t> mergeIn(std::span<const std::uint32_t> assignment, std::uint32_t clusterNumber,
                                           Sim&& sim, qtk::allocator& allocator);
};

template <class Sim>
qtk::vector<std::int32_t> mergecluster::mergeIn(std::span<const std::uint32_t> assignment, std::uint32_t clusterNumber,
                                                Sim&& sim, qtk::allocator& allocator) {
  using Rows = std::vector<std::uint32_t, qtk::stl_allocator<std::uint32_t>>;
  const qtk::stl_allocator<std::uint32_t> rows(allocator);
  const std::size_t N = assignment.size();
  Rows labels(assignment.begin(), assignment.end(), rows);
  std::sort(labels.begin(), labels.end());
  labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
  const std::size_t C = labels.size();
  Rows cluster(N, 0, rows);
  std::vector<Rows, qtk::stl_allocator<Rows>> members(C, Rows(rows), qtk::stl_allocator<Rows>(allocator));
  for (std::size_t r = 0; r < N; ++r) {
    cluster[r] =
        static_cast<std::uint32_t>(std::lower_bound(labels.begin(), labels.end(), assignment[r]) - labels.begin());
    members[cluster[r]].push_back(static_cast<std::uint32_t>(r));
  }
  const std::size_t merges = C > clusterNumber ? C - clusterNumber : 0;
  if (merges > 0) {
    // sums[x * C + c]: the similarities of row x to the other rows of cluster c.
    std::vector<double, qtk::stl_allocator<double>> sums(N * C, 0.0, qtk::stl_allocator<double>(allocator));
    for (std::size_t x = 0; x < N; ++x)
      for (std::size_t y = 0; y < N; ++y)
        if (y != x) sums[x * C + cluster[y]] += sim(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    const auto simExemplar = [&](std::uint32_t e, std::size_t c) {
      const std::size_t others = members[c].size() - (cluster[e] == c ? 1 : 0);
      return others == 0 ? 0.0 : sums[e * C + c] / static_cast<double>(others);
    };
    for (std::size_t m = 0; m < merges; ++m) {
      bool found = false;
      double bestScore = 0.0;
      std::size_t bp = 0, bw = 0;
      for (std::size_t p = 0; p < C; ++p) {
        if (members[p].empty()) continue;
        for (std::size_t w = p + 1; w < C; ++w) {
          if (members[w].empty()) continue;
          const double rest = static_cast<double>(members[p].size() + members[w].size() - 1);
          std::uint32_t e = members[p][0];
          double top = 0.0;
          bool first = true;
          for (const Rows* part : {&members[p], &members[w]})
            for (const std::uint32_t x : *part) {
              const double mean = (sums[x * C + p] + sums[x * C + w]) / rest;
              if (first || mean > top) {
                top = mean;
                e = x;
                first = false;
              }
            }
          const double score = (simExemplar(e, p) + simExemplar(e, w)) * 0.5;
          if (!found || score > bestScore) {
            found = true;
            bestScore = score;
            bp = p;
            bw = w;
          }
        }
      }
      if (!found) break;
      for (const std::uint32_t x : members[bw]) cluster[x] = static_cast<std::uint32_t>(bp);
      members[bp].insert(members[bp].end(), members[bw].begin(), members[bw].end());
      members[bw].clear();
      for (std::size_t x = 0; x < N; ++x) sums[x * C + bp] += sums[x * C + bw];
    }
  }
  qtk::vector<std::int32_t> out(N, 0);
  std::int32_t next = 0;
  for (std::size_t c = 0; c < C; ++c) {
    if (members[c].empty()) continue;
    for (const std::uint32_t r : members[c]) out[r] = next;
    ++next;
  }
  return out;
}

}  // namespace ZFN_KIB
