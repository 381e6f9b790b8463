#include "TimeSeries/ChangePointDetection/Segments.h"

#include <algorithm>
#include <cmath>

namespace ZFN_KIB::cpd {

void Segments::Intersection(const Segments& other) {
  qtk::vector<Interval> out(m_intervals.get_allocator());
  const qtk::vector<Interval>& b = other.m_intervals;
  for (const Interval& a : m_intervals) {
    // p: the first interval of b whose upper end is above a's lower end;
    // o: the last one whose lower end is below a's upper end
    const auto p = std::find_if(b.begin(), b.end(), [&](const Interval& x) { return x.second > a.first; });
    auto o = b.end();
    for (auto it = b.begin(); it != b.end(); ++it)
      if (it->first < a.second) o = it;
    if (p == b.end() || o == b.end() || o < p) continue;
    out.emplace_back(std::max(p->first, a.first), std::min(p->second, a.second));
    for (auto it = p + 1; it < o; ++it) out.push_back(*it);
    if (o != p) out.emplace_back(std::max(o->first, a.first), std::min(o->second, a.second));
  }
  m_intervals.swap(out);
}

Segments Segments::Complementary() const {
  Segments out(allocator());
  double b = -DBL_MAX;
  for (const Interval& i : m_intervals) {
    if (std::fabs(i.first - b) > DBL_EPSILON) out.m_intervals.emplace_back(b, i.first);
    b = i.second;
  }
  if (b < DBL_MAX) out.m_intervals.emplace_back(b, DBL_MAX);
  return out;
}

}  // namespace ZFN_KIB::cpd
