// The table of the penalised searches (Pelt, Opt): for every prefix end t the
// best cost F(t) of the samples 0 .. t - 1 found so far and the start of its
// last segment, so that the best partition is back-tracked from the end.
// The table is held by the search's allocator.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include <qtk/containers.h>

#include "TimeSeries/ChangePointDetection/Detection.h"

namespace ZFN_KIB::cpd {

class PartitionTable {
public:
  // Entries 0 .. n; only entry 0 is set (cost 0).
  PartitionTable(std::uint64_t n, qtk::allocator& allocator)
      : m_value(n + 1, 0.0, allocator), m_start(n + 1, 0, allocator), m_set(n + 1, 0, allocator) {
    m_set[0] = 1;
  }
  bool isSet(std::uint64_t t) const { return m_set[t] != 0; }
  double value(std::uint64_t t) const { return m_value[t]; }

  // Candidate of entry t: the last segment starts at s, total value v. The
  // first candidate is taken; a later one only when strictly smaller (a NaN
  // never replaces, and a NaN first candidate is never replaced).
  void offer(std::uint64_t t, std::uint64_t s, double v) {
    if (m_set[t] && !(v < m_value[t])) return;
    m_set[t] = 1;
    m_value[t] = v;
    m_start[t] = s;
  }

  // When entry n is set: changePoints = the starts of the second and later
  // segments of its partition, in increasing order, and totalLoss = F(n);
  // otherwise the summary is left as it was.
  void writeResult(std::uint64_t n, DetectionSummary& summary) const {
    if (!m_set[n]) return;
    summary.changePoints.clear();
    for (std::uint64_t t = n; m_start[t] != 0; t = m_start[t]) summary.changePoints.push_back(m_start[t]);
    std::reverse(summary.changePoints.begin(), summary.changePoints.end());
    summary.totalLoss = m_value[n];
  }

private:
  qtk::vector<double> m_value;
  qtk::vector<std::uint64_t> m_start;
  qtk::vector<char> m_set;
};

}  // namespace ZFN_KIB::cpd
