#include "KWIPO/gbdt/QuantileSummary.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

#include <qtk/containers.h>
#include <qtk/random.h>

namespace ZFN_KIB {
namespace kwipo {
namespace gbdt {

using Fragment = QuantileSummary::Fragment;

QuantileSummary QuantileSummary::Summary(std::uint64_t size, const std::uint64_t* first, const std::uint64_t* last,
                                         const double* values, qtk::allocator& work) {
  qtk::vector<double> sorted(static_cast<std::size_t>(last - first), 0.0, work);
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

QuantileSummary QuantileSummary::OfSorted(std::uint64_t size, const float* sorted, std::uint64_t count) {
  return ofSorted(size, count, [sorted](std::uint64_t j) { return static_cast<double>(sorted[j]); });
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

namespace {

// One input of a merge.
struct MergeInput {
  const Fragment* fragments;
  std::size_t count;
  std::size_t next = 0;         // next unconsumed fragment
  double lower = 0, upper = 0;  // current contributions to L and U
};

// Values within 1e-8 of each other are one value of the merge; so are
// equal infinities (whose difference is no number).
constexpr double kSameValue = 1e-08;
inline bool sameValue(double a, double v) { return a == v || std::fabs(a - v) <= kSameValue; }
// the value the scan keeps for a used-up input
constexpr double kNoValue = std::numeric_limits<double>::infinity();

// The contributions of input x after consuming fragment `consumed`.
void contribute(MergeInput& x, const Fragment& consumed) {
  x.lower = consumed.rmin + consumed.weight;
  if (x.next < x.count) {
    const Fragment& nx = x.fragments[x.next];
    x.upper = nx.rmax - nx.weight;
  } else {
    x.lower = consumed.rmax;
    x.upper = consumed.rmax;
  }
}

// The sums of one merged fragment over the inputs that hold its value.
struct Group {
  double oldL = 0, oldU = 0, newL = 0, newU = 0, sumMin = 0, sumMax = 0, sumW = 0, value = 0;
};

// Input x's fragments of the value v (within kSameValue) taken into g.
void take(MergeInput& x, double v, Group& g) {
  const bool consumedBefore = x.next > 0;
  g.oldL += consumedBefore ? x.lower : 0.0;
  g.oldU += consumedBefore ? x.upper : 0.0;
  const Fragment* r = &x.fragments[x.next++];
  while (x.next < x.count && sameValue(x.fragments[x.next].value, v)) r = &x.fragments[x.next++];
  g.sumMin += r->rmin;
  g.sumMax += r->rmax;
  g.sumW += r->weight;
  g.value = std::max(g.value, r->value);
  contribute(x, *r);
  g.newL += x.lower;
  g.newU += x.upper;
}

// The merged fragment of a group; L and U move on.
Fragment closeGroup(const Group& g, double& L, double& U) {
  const Fragment f{g.value, L - g.oldL + g.sumMin, U - g.oldU + g.sumMax, g.sumW};
  L += g.newL - g.oldL;
  U += g.newU - g.oldU;
  return f;
}

// The merge of MergeViews over at most kScanInputs inputs by scanning their
// next fragments (the inputs not empty, see there when it applies).
constexpr std::size_t kScanInputs = 16;
void mergeByScan(std::vector<MergeInput>& in, QuantileSummary& out) {
  // each input's next value, kNoValue once it is used up (no value is NaN
  // or kNoValue)
  double next[kScanInputs];
  const std::size_t n = in.size();
  for (std::size_t i = 0; i < n; ++i) next[i] = in[i].fragments[0].value;
  auto advance = [&](std::size_t i) {
    next[i] = in[i].next < in[i].count ? in[i].fragments[in[i].next].value : kNoValue;
  };
  double L = 0, U = 0;
  {
    std::size_t i = 0;  // the first input of the smallest value
    for (std::size_t j = 1; j < n; ++j)
      if (next[j] < next[i]) i = j;
    const Fragment f = in[i].fragments[in[i].next++];
    out.fragments.push_back(f);
    contribute(in[i], f);
    L += in[i].lower;
    U += in[i].upper;
    advance(i);
  }
  for (;;) {
    double v = next[0];
    for (std::size_t i = 1; i < n; ++i) v = std::min(v, next[i]);
    if (v == kNoValue) break;
    Group g;
    g.value = v;
    for (std::size_t i = 0; i < n; ++i)
      if (sameValue(next[i], v)) {
        take(in[i], v, g);
        advance(i);
      }
    out.fragments.push_back(closeGroup(g, L, U));
  }
}

}  // namespace

QuantileSummary QuantileSummary::Merge(const QuantileSummary* first, const QuantileSummary* last) {
  std::vector<View> views;
  views.reserve(static_cast<std::size_t>(last - first));
  for (const QuantileSummary* s = first; s != last; ++s)
    views.push_back({s->fragments.data(), s->fragments.size(), s->eps, s->total});
  QuantileSummary out;
  MergeViews(views.data(), views.data() + views.size(), out);
  return out;
}

void QuantileSummary::MergeViews(const View* first, const View* last, QuantileSummary& out) {
  out.fragments.clear();
  out.eps = 0;
  out.total = 0;
  std::vector<MergeInput> in;
  in.reserve(static_cast<std::size_t>(last - first));
  std::size_t room = 0;
  for (const View* s = first; s != last; ++s) {
    if (s->count == 0) continue;
    out.eps = std::max(out.eps, s->eps);
    out.total += s->total;
    in.push_back({s->fragments, s->count});
    room += s->count;
  }
  if (in.empty()) {
    out.eps = 0;
    out.total = 0;
    return;
  }
  out.fragments.reserve(room);
  // Ranks and weights that are whole numbers (as the workers' are) add up
  // exactly in any order; with values that are numbers and no negative zero
  // the merge then does not depend on the order in which it takes equal
  // values from the inputs, and a scan of the inputs' next fragments gives
  // the same fragments as the heap below (which breaks the ties of its first
  // take as the scan does: the first input of the smallest value).
  if (in.size() <= kScanInputs) {
    // A rank or weight qualifies when it is a whole number from +0 to 2^44
    // (the sums stay exact): read as an unsigned integer its bits are those
    // of a number from +0 to 2^44 (not -0, no NaN), and adding and taking
    // away 2^52 leaves it as it is. A value qualifies when it is a number,
    // not -0 and not kNoValue. Tested without branches, fragment by fragment.
    constexpr std::uint64_t kLargestWholeBits = 0x42B0000000000000u;  // 2^44
    constexpr std::uint64_t kNegativeZeroBits = 0x8000000000000000u;
    constexpr double kShift = 4503599627370496.0;  // 2^52
    auto whole = [](double x) {
      return (std::bit_cast<std::uint64_t>(x) <= kLargestWholeBits) & ((x + kShift) - kShift == x);
    };
    bool exact = true;
    for (const MergeInput& x : in)
      for (std::size_t k = 0; k < x.count; ++k) {
        const Fragment& f = x.fragments[k];
        exact &= (f.value == f.value) & (f.value != kNoValue) &
                 (std::bit_cast<std::uint64_t>(f.value) != kNegativeZeroBits) & whole(f.rmin) & whole(f.rmax) &
                 whole(f.weight);
      }
    if (exact) {
      mergeByScan(in, out);
      return;
    }
  }
  // A min-heap of the inputs by their next fragment's value. An entry keeps
  // that value, which stays the same while the input is in the heap; the
  // heap steps are those of a priority queue of the inputs ordered by it.
  struct Entry {
    double key;
    std::size_t input;
  };
  auto greater = [](const Entry& a, const Entry& b) { return a.key > b.key; };
  std::vector<Entry> heap;
  heap.reserve(in.size());
  auto push = [&](std::size_t i) {
    heap.push_back({in[i].fragments[in[i].next].value, i});
    std::push_heap(heap.begin(), heap.end(), greater);
  };
  auto pop = [&] {
    std::pop_heap(heap.begin(), heap.end(), greater);
    const std::size_t i = heap.back().input;
    heap.pop_back();
    return i;
  };
  for (std::size_t i = 0; i < in.size(); ++i) push(i);
  double L = 0, U = 0;
  {
    const std::size_t i = pop();
    const Fragment f = in[i].fragments[in[i].next++];
    out.fragments.push_back(f);
    contribute(in[i], f);
    L += in[i].lower;
    U += in[i].upper;
    if (in[i].next < in[i].count) push(i);
  }
  std::vector<std::size_t> group;
  group.reserve(in.size());
  while (!heap.empty()) {
    const double v = heap.front().key;
    group.clear();
    Group g;
    g.value = v;
    while (!heap.empty() && sameValue(heap.front().key, v)) {
      const std::size_t i = pop();
      take(in[i], v, g);
      group.push_back(i);
    }
    out.fragments.push_back(closeGroup(g, L, U));
    for (const std::size_t i : group)
      if (in[i].next < in[i].count) push(i);
  }
}

void Subsampling::Sampling(std::uint64_t count, std::uint64_t seed, std::span<std::uint64_t> marks,
                           qtk::allocator& work) const {
  const std::uint64_t n = marks.size();
  if (count >= n) {
    // every row is drawn once, whatever the shuffle
    std::fill(marks.begin(), marks.end(), 1);
    return;
  }
  qtk::vector<std::uint64_t> rows(n, 0, work);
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
