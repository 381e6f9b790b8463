#include "KWIPO/gbdt/QuantileSummary.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <queue>

#include <qtk/random.h>

namespace ZFN_KIB {
namespace kwipo {
namespace gbdt {

using Fragment = QuantileSummary::Fragment;

QuantileSummary QuantileSummary::Summary(std::uint64_t size, const std::uint64_t* first, const std::uint64_t* last,
                                         const double* values) {
  std::vector<double> sorted(static_cast<std::size_t>(last - first));
  for (std::size_t j = 0; j < sorted.size(); ++j) sorted[j] = values[first[j]];
  std::sort(sorted.begin(), sorted.end(), valueBefore);
  return OfSorted(size, sorted.data(), sorted.size());
}

namespace {

// OfSorted over the j-th value value(j) of `count` ascending values.
template <class Value>
QuantileSummary ofSorted(std::uint64_t size, std::uint64_t count, Value value) {
  QuantileSummary s;
  if (count == 0) return s;
  // fragment j of the unpruned summary: {value(j), j, j + 1, 1}; a single
  // value is two such fragments
  auto fragment = [&value](std::uint64_t j) {
    return Fragment{value(j), static_cast<double>(j), static_cast<double>(j + 1), 1.0};
  };
  const std::uint64_t m = count == 1 ? 2 : count;
  s.total = static_cast<double>(count);
  if (size >= m || size < 2) {
    s.fragments.reserve(m);
    for (std::uint64_t j = 0; j < count; ++j) s.fragments.push_back(fragment(j));
    if (count == 1) s.fragments.push_back(s.fragments.front());
    return s;
  }
  // prune(size) over the unpruned fragments, queried by position: the first
  // fragment j at or after the cursor with rmin + rmax > 2 rank, or its
  // predecessor when 2 rank lies below their midpoint (see QueryFrag)
  // the positions first, then their values (loads that need not wait for
  // each other), then the fragments without repeated values
  constexpr std::uint64_t kPicked = 64;
  std::uint64_t picked[kPicked];
  double pickedValue[kPicked];
  std::uint64_t pickedCount = 0;
  auto flush = [&] {
    for (std::uint64_t k = 0; k < pickedCount; ++k) pickedValue[k] = value(picked[k]);
    for (std::uint64_t k = 0; k < pickedCount; ++k)
      if (s.fragments.empty() || s.fragments.back().value != pickedValue[k])
        s.fragments.push_back(
            Fragment{pickedValue[k], static_cast<double>(picked[k]), static_cast<double>(picked[k] + 1), 1.0});
    pickedCount = 0;
  };
  s.fragments.reserve(size);
  std::uint64_t cursor = 0;
  for (std::uint64_t i = 0; i < size; ++i) {
    const double d = 2 * (static_cast<double>(i) * s.total / static_cast<double>(size - 1));
    // the smallest j with 2 j + 1 > d (exact in doubles), kept within
    // [cursor, m]
    std::uint64_t lo = d < 1 ? 0 : static_cast<std::uint64_t>(std::floor((d - 1) / 2)) + 1;
    lo = std::min(std::max(lo, cursor), m);
    cursor = lo;
    std::uint64_t j = lo;
    if (lo == m)
      j = m - 1;
    else if (lo != 0 && d < (static_cast<double>(lo - 1) + 1.0) + (static_cast<double>(lo + 1) - 1.0))
      j = lo - 1;
    picked[pickedCount++] = j;
    if (pickedCount == kPicked) flush();
  }
  flush();
  s.eps = 1.0 / static_cast<double>(size - 1);
  return s;
}

}  // namespace

QuantileSummary QuantileSummary::OfSorted(std::uint64_t size, const double* sorted, std::uint64_t count) {
  return ofSorted(size, count, [sorted](std::uint64_t j) { return sorted[j]; });
}

QuantileSummary QuantileSummary::OfSortedRows(std::uint64_t size, const std::uint32_t* places, std::uint64_t count,
                                              const std::uint64_t* rows, const double* values) {
  return ofSorted(size, count, [places, rows, values](std::uint64_t j) { return values[rows[places[j]]]; });
}

void QuantileSummary::prune(std::uint64_t size) {
  if (size < 2 || fragments.empty()) return;
  std::vector<Fragment> out;
  out.reserve(size);
  const Fragment* cursor = fragments.data();
  const Fragment* end = fragments.data() + fragments.size();
  for (std::uint64_t i = 0; i < size; ++i) {
    const double rank = static_cast<double>(i) * total / static_cast<double>(size - 1);
    const Fragment* f = QueryFrag(rank, &cursor, end);
    if (out.empty() || out.back().value != f->value) out.push_back(*f);
  }
  fragments = std::move(out);
  eps += 1.0 / static_cast<double>(size - 1);
}

const Fragment* QuantileSummary::QueryFrag(double rank, const Fragment** cursor, const Fragment* end) const {
  const double d = 2 * rank;
  const Fragment* f =
      std::upper_bound(*cursor, end, d, [](double x, const Fragment& g) { return g.rmin + g.rmax > x; });
  *cursor = f;
  if (f == fragments.data()) return f;
  if (f == end) return end - 1;
  const Fragment* p = f - 1;
  return d < (p->rmin + p->weight) + (f->rmax - f->weight) ? p : f;
}

QuantileSummary QuantileSummary::Merge(const QuantileSummary* first, const QuantileSummary* last) {
  QuantileSummary out;
  struct Input {
    const QuantileSummary* s;
    std::size_t next = 0;         // next unconsumed fragment
    double lower = 0, upper = 0;  // current contributions to L and U
  };
  std::vector<Input> in;
  for (const QuantileSummary* s = first; s != last; ++s) {
    if (s->fragments.empty()) continue;
    out.eps = std::max(out.eps, s->eps);
    out.total += s->total;
    in.push_back({s});
  }
  if (in.empty()) return QuantileSummary{};
  auto key = [&](std::size_t i) { return in[i].s->fragments[in[i].next].value; };
  auto greater = [&](std::size_t a, std::size_t b) { return key(a) > key(b); };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(greater)> heap(greater);
  for (std::size_t i = 0; i < in.size(); ++i) heap.push(i);
  double L = 0, U = 0;
  // contributions of input i after consuming fragment `last`
  auto contributions = [&](std::size_t i, const Fragment& consumed) {
    Input& x = in[i];
    x.lower = consumed.rmin + consumed.weight;
    if (x.next < x.s->fragments.size()) {
      const Fragment& nx = x.s->fragments[x.next];
      x.upper = nx.rmax - nx.weight;
    } else {
      x.lower = consumed.rmax;
      x.upper = consumed.rmax;
    }
  };
  {
    const std::size_t i = heap.top();
    heap.pop();
    const Fragment f = in[i].s->fragments[in[i].next++];
    out.fragments.push_back(f);
    contributions(i, f);
    L += in[i].lower;
    U += in[i].upper;
    if (in[i].next < in[i].s->fragments.size()) heap.push(i);
  }
  std::vector<std::size_t> group;
  while (!heap.empty()) {
    const double v = key(heap.top());
    group.clear();
    double oldL = 0, oldU = 0, newL = 0, newU = 0, sumMin = 0, sumMax = 0, sumW = 0, value = v;
    while (!heap.empty() && std::fabs(key(heap.top()) - v) <= 1e-08) {
      const std::size_t i = heap.top();
      heap.pop();
      Input& x = in[i];
      const bool consumedBefore = x.next > 0;
      oldL += consumedBefore ? x.lower : 0.0;
      oldU += consumedBefore ? x.upper : 0.0;
      const Fragment* r = &x.s->fragments[x.next++];
      while (x.next < x.s->fragments.size() && std::fabs(x.s->fragments[x.next].value - v) <= 1e-08)
        r = &x.s->fragments[x.next++];
      sumMin += r->rmin;
      sumMax += r->rmax;
      sumW += r->weight;
      value = std::max(value, r->value);
      contributions(i, *r);
      newL += x.lower;
      newU += x.upper;
      group.push_back(i);
    }
    out.fragments.push_back({value, L - oldL + sumMin, U - oldU + sumMax, sumW});
    L += newL - oldL;
    U += newU - oldU;
    for (const std::size_t i : group)
      if (in[i].next < in[i].s->fragments.size()) heap.push(i);
  }
  return out;
}

void sampleRows(std::uint64_t count, std::uint64_t seed, std::vector<std::uint64_t>& marks) {
  const std::uint64_t n = marks.size();
  std::vector<std::uint64_t> rows(n);
  std::iota(rows.begin(), rows.end(), std::uint64_t{0});
  qtk::rng_mt gen(static_cast<long long>(seed));
  count = std::min(count, n);
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint32_t g = gen.uRand0();
    if (g == 0xFFFFFFFFu) g = 0;
    const std::uint64_t j = i + g % (n - i);
    std::swap(rows[i], rows[j]);
  }
  std::fill(marks.begin(), marks.end(), 0);
  for (std::uint64_t i = 0; i < count; ++i) marks[rows[i]] += 1;
}

}  // namespace gbdt
}  // namespace kwipo
}  // namespace ZFN_KIB
