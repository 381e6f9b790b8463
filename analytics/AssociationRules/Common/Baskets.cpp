#include "AssociationRules/Common/Baskets.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <span>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltTypes/KoltTypes.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>

#include "Utilities/Matrix/HugePages.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

constexpr std::uint64_t kBasketBlockRows = 500;
// Rows between two cancel polls of the passes that only move values.
constexpr std::uint64_t kPassBlockRows = std::uint64_t{1} << 20;

// A buffer of n values left uninitialised, on huge pages where it is large:
// fewer page faults when it is filled, fewer TLB misses in the sort's
// scatter, less to unmap.
template <class T>
std::unique_ptr<T[]> rowBuffer(std::uint64_t n) {
  auto p = std::make_unique_for_overwrite<T[]>(n);
  adviseHugePages(p.get(), n * sizeof(T));
  return p;
}

// f(begin, end) over [0, n) in blocks of `block` rows, each block after a
// poll of the cancel flag (and of the watcher, when given).
template <class F>
void inBlocks(std::uint64_t n, std::uint64_t block, const TimeOutWatcher* watcher, F&& f) {
  for (std::uint64_t b = 0; b < n; b += block) {
    pollCancelAndTimeOut(watcher);
    f(b, std::min(n, b + block));
  }
}

ColumnKind kindOf(const ColumnBase* c) {
  return c->getValueType() == KoltTypes::TYPE_INT ? ColumnKind::Integer : ColumnKind::Text;
}

// An integer column's values.
struct IntValues {
  std::unique_ptr<std::int32_t[]> values;
  std::uint64_t n = 0;
};

IntValues readInts(const ColumnBase* c, std::uint64_t n) {
  IntValues v{rowBuffer<std::int32_t>(n), n};
  inBlocks(n, kPassBlockRows, nullptr, [&](std::uint64_t b, std::uint64_t e) {
    KoltUtils::BitVector nulls;
    if (!c->getNative(b, e, v.values.get() + b, sizeof(std::int32_t), nulls))
      for (std::uint64_t r = b; r < e; ++r) c->get(r, v.values[r]);
  });
  return v;
}

std::span<const std::int32_t> view(const IntValues& v) { return {v.values.get(), v.n}; }
std::span<const std::string> view(const std::vector<std::string>& v) { return {v.data(), v.size()}; }

std::vector<std::string> readTexts(const ColumnBase* c, std::uint64_t n) {
  std::vector<std::string> v(n);
  inBlocks(n, std::uint64_t{1} << 16, nullptr, [&](std::uint64_t b, std::uint64_t e) {
    for (std::uint64_t r = b; r < e; ++r) c->get(r, v[r]);
  });
  return v;
}

// The least and the greatest of n values (n > 0), and whether they ascend.
struct ValueRange {
  std::int32_t min = 0, max = 0;
  bool ascending = true;
  // Values from min to max (at least 1).
  std::uint64_t width() const { return static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min) + 1; }
};

ValueRange rangeOf(const std::int32_t* v, std::uint64_t n) {
  ValueRange r{v[0], v[0], true};
  inBlocks(n, kPassBlockRows, nullptr, [&](std::uint64_t b, std::uint64_t e) {
    std::int32_t lo = r.min, hi = r.max;
    bool up = r.ascending;
    for (std::uint64_t k = b; k < e; ++k) {
      lo = std::min(lo, v[k]);
      hi = std::max(hi, v[k]);
      up = up && (k == 0 || v[k - 1] <= v[k]);
    }
    r.min = lo;
    r.max = hi;
    r.ascending = up;
  });
  return r;
}

// Whether a table of one 32-bit entry per value of a range of that width is
// no larger than a row buffer of n rows (or small anyway): the counting sort
// and the direct item table need no more memory than the buffers they
// replace.
bool directTable(std::uint64_t width, std::uint64_t n) {
  return width <= std::max<std::uint64_t>(n, 65536) && n < 0xffffffffu;
}

// The conversion job of one slice [begin, end) of the rows in transaction
// order: its baskets (each ascending and duplicate-free) and the sorted
// positions of its first and last row, whose transactions the caller
// compares to stitch a basket cut by a slice border.
struct SliceBaskets {
  std::vector<Basket> baskets;
  std::uint64_t first = 0, last = 0;
};

// The digits of a radix pass (radixPasses).
constexpr std::uint32_t kRadixDigits = 1u << 11;

template <class Id, ColumnKind ItemKind>
struct ConvTransJob {
  std::span<const Id> ids;
  const std::uint32_t* order;
  const std::int32_t* key;  // integer transactions: the sorted transactions
  const std::uint32_t* code;
  const TimeOutWatcher* watcher;
  bool traced = false;
  // Where given, bit k marks the sorted row k as its transaction's first
  // (and key is not used).
  const std::uint64_t* starts = nullptr;

  // Whether the sorted rows a and b = a + 1 belong to one transaction.
  bool sameTransaction(std::uint64_t a, std::uint64_t b) const {
    if constexpr (std::is_same_v<Id, std::int32_t>) {
      if (starts) return ((starts[b >> 6] >> (b & 63)) & 1u) == 0;
      return key[a] == key[b];
    } else {
      return ids[order[a]] == ids[order[b]];
    }
  }

  // The job's start trace and the trace of a job stopped by a cancel or the
  // time limit, for the callers that trace their conversion jobs.
  static constexpr bool kIntTrans = std::is_same_v<Id, std::int32_t>;
  static constexpr bool kIntItem = ItemKind == ColumnKind::Integer;
  static const char* startText() {
    if constexpr (kIntTrans)
      return kIntItem ? "ConvIntItemIntTransJob is called" : "StrItemIntTrans is called";
    else
      return kIntItem ? "IntItemStrTrans is called" : "StrItemStrTrans is called";
  }
  static const char* stopText() {
    if constexpr (kIntTrans)
      return kIntItem ? "timeout in ConvIntItemIntTransJob" : "timeout in ConvStrItemIntTransJob";
    else
      return kIntItem ? "timeout in ConvIntItemStrTransJob" : "timeout in ConvStrItemStrTransJob";
  }

  void operator()(std::uint64_t begin, std::uint64_t end, SliceBaskets& out) const {
    if (traced) {
      KIB_TRACE(TRACE_KIB_FPGROWTH, 3) << startText();
    }
    std::uint64_t polled = begin;
    for (std::uint64_t k = begin; k < end;) {
      std::uint64_t e = k + 1;
      while (e < end && sameTransaction(e - 1, e)) ++e;
      if (k == begin || e - polled >= kBasketBlockRows) {
        try {
          pollCancelAndTimeOut(watcher);
        } catch (const qtk::exception&) {
          if (traced) {
            KIB_TRACE(TRACE_KIB_FPGROWTH, 3) << stopText();
          }
          throw;
        }
        polled = e;
      }
      Basket& b = out.baskets.emplace_back(code + k, code + e);
      if (b.size() > 1) {
        std::sort(b.begin(), b.end());
        b.erase(std::unique(b.begin(), b.end()), b.end());
      }
      k = e;
    }
    out.first = begin;
    out.last = end - 1;
  }
};

// The family by (item kind, transaction kind).
using ConvIntItemIntTransJob = ConvTransJob<std::int32_t, ColumnKind::Integer>;
using ConvStrItemIntTransJob = ConvTransJob<std::int32_t, ColumnKind::Text>;
using ConvIntItemStrTransJob = ConvTransJob<std::string, ColumnKind::Integer>;
using ConvStrItemStrTransJob = ConvTransJob<std::string, ColumnKind::Text>;

constexpr std::uint32_t kNoCode = 0xffffffffu;

// The item numbers of the rows in transaction order, in one walk: an item
// takes the next number where it first appears. itemAt(k) is the item of
// the k-th row in transaction order.
template <class Item, class ItemAt, class ItemText>
void numberItems(ItemAt&& itemAt, std::uint64_t n, ItemText&& text, const TimeOutWatcher* watcher,
                 std::vector<std::string>& names, std::uint32_t* code) {
  using Key = std::conditional_t<std::is_same_v<Item, std::string>, std::string_view, Item>;
  std::unordered_map<Key, std::uint32_t> dictionary;
  dictionary.reserve(std::min<std::uint64_t>(n, 1u << 16));
  inBlocks(n, kBasketBlockRows, watcher, [&](std::uint64_t b, std::uint64_t e) {
    for (std::uint64_t k = b; k < e; ++k) {
      const Item& item = itemAt(k);
      auto [it, added] = dictionary.try_emplace(Key(item), static_cast<std::uint32_t>(names.size()));
      if (added) names.push_back(text(item));
      code[k] = it->second;
    }
  });
}

// The same for integer items in transaction order: where their values span
// a narrow range, a table by value replaces the dictionary.
template <class ItemText>
void numberIntItems(const std::int32_t* items, std::uint64_t n, ItemText&& text, const TimeOutWatcher* watcher,
                    std::vector<std::string>& names, std::uint32_t* code) {
  if (n == 0) return;
  const ValueRange range = rangeOf(items, n);
  if (!directTable(range.width(), n)) {
    numberItems<std::int32_t>([&](std::uint64_t k) -> const std::int32_t& { return items[k]; }, n, text, watcher, names,
                              code);
    return;
  }
  std::vector<std::uint32_t> table(range.width(), kNoCode);
  const std::int64_t base = range.min;
  inBlocks(n, kBasketBlockRows, watcher, [&](std::uint64_t b, std::uint64_t e) {
    for (std::uint64_t k = b; k < e; ++k) {
      std::uint32_t& c = table[static_cast<std::uint64_t>(items[k] - base)];
      if (c == kNoCode) {
        c = static_cast<std::uint32_t>(names.size());
        names.push_back(text(items[k]));
      }
      code[k] = c;
    }
  });
}

// Row numbers, one per row, left uninitialised.
using RowArray = std::unique_ptr<std::uint32_t[]>;
using ValueArray = std::unique_ptr<std::int32_t[]>;

// The rows in transaction order (left empty where the items were carried
// along); for integer transactions also each sorted row's transaction
// (equal values, equal transactions), the carried items in that order, and
// a buffer of one value per row the sort no longer needs (may be empty).
struct SortedRows {
  RowArray order;
  ValueArray key, items, spare;
};

// The rows sorted by transaction, ties in row order.
SortedRows transactionOrder(const std::vector<std::string>& ids, IntValues*) {
  const std::uint64_t n = ids.size();
  SortedRows out;
  out.order = rowBuffer<std::uint32_t>(n);
  std::iota(out.order.get(), out.order.get() + n, 0u);
  kibPollCancel();
  if (!std::is_sorted(ids.begin(), ids.end()))
    std::sort(out.order.get(), out.order.get() + n,
              [&](std::uint32_t a, std::uint32_t b) { return ids[a] < ids[b] || (!(ids[b] < ids[a]) && a < b); });
  return out;
}

// Stable radix passes over the n values of `key` (digits of 11, 11 and 10
// bits of the value with the sign bit flipped, so the order is that of the
// signed values; a pass whose digit is the same in every row is skipped),
// each row's payload moving with it (an empty payload: the row numbers, made
// by the first pass that moves). The passes move between the buffers and
// the spare pair (made when first needed), swapping them, so no copy
// precedes the first pass.
template <class P>
void radixPasses(std::uint64_t n, ValueArray& key, std::unique_ptr<P[]>& payload, ValueArray& spareKey,
                 std::unique_ptr<P[]>& sparePayload) {
  constexpr std::uint32_t kDigits = kRadixDigits;
  std::vector<std::uint64_t> at(kDigits);
  for (const unsigned shift : {0u, 11u, 22u}) {
    auto digit = [shift](std::int32_t v) {
      return ((static_cast<std::uint32_t>(v) ^ 0x80000000u) >> shift) & (kDigits - 1);
    };
    const std::int32_t* from = key.get();
    std::fill(at.begin(), at.end(), 0);
    inBlocks(n, kPassBlockRows, nullptr, [&](std::uint64_t b, std::uint64_t e) {
      for (std::uint64_t r = b; r < e; ++r) ++at[digit(from[r])];
    });
    std::uint64_t start = 0;
    bool one = false;
    for (std::uint32_t d = 0; d < kDigits; ++d) {
      const std::uint64_t c = at[d];
      at[d] = start;
      start += c;
      one = one || c == n;
    }
    if (one) continue;
    if (!spareKey) spareKey = rowBuffer<std::int32_t>(n);
    if (!sparePayload) sparePayload = rowBuffer<P>(n);
    const P* carried = payload.get();
    std::int32_t* toKey = spareKey.get();
    P* toPayload = sparePayload.get();
    inBlocks(n, kPassBlockRows, nullptr, [&](std::uint64_t b, std::uint64_t e) {
      for (std::uint64_t r = b; r < e; ++r) {
        const std::uint64_t to = at[digit(from[r])]++;
        toKey[to] = from[r];
        toPayload[to] = carried ? carried[r] : static_cast<P>(r);
      }
    });
    key.swap(spareKey);
    payload.swap(sparePayload);
  }
}

// Integer transactions (of a range wider than convertByCounting takes),
// sorted by value, ties in row order, the sort taking over the buffers of
// the transactions and, when given, of the items (carried along in place of
// the row numbers). Rows already in transaction order stay where they are,
// others move in radix passes.
SortedRows transactionOrder(IntValues& ids, IntValues* items) {
  const std::uint64_t n = ids.n;
  SortedRows out;
  out.key = std::move(ids.values);
  if (n == 0) {
    out.order = rowBuffer<std::uint32_t>(0);
    return out;
  }
  const ValueRange range = rangeOf(out.key.get(), n);
  if (range.ascending) {
    if (items) {
      out.items = std::move(items->values);
    } else {
      out.order = rowBuffer<std::uint32_t>(n);
      std::iota(out.order.get(), out.order.get() + n, 0u);
    }
    return out;
  }
  if (items) {
    out.items = std::move(items->values);
    ValueArray spareItems;
    radixPasses(n, out.key, out.items, out.spare, spareItems);
    return out;
  }
  RowArray spareOrder;
  radixPasses(n, out.key, out.order, out.spare, spareOrder);
  if (!out.order) {  // no pass moved a row
    out.order = rowBuffer<std::uint32_t>(n);
    std::iota(out.order.get(), out.order.get() + n, 0u);
  }
  return out;
}

std::span<const std::string> transactionsOf(const std::vector<std::string>& ids) { return view(ids); }
std::span<const std::int32_t> transactionsOf(const IntValues&) { return {}; }

// The baskets of the n rows in transaction order in `jobs` row slices of
// n / jobs rows (the last to the end), appended in slice order: one host job
// per slice when `sliceJobs`, else the slices one after another on the
// calling thread.
template <class Job>
void sliceBaskets(const Job& job, std::uint64_t n, std::uint64_t jobs, bool sliceJobs, std::vector<Basket>& baskets) {
  const std::uint64_t step = n / jobs;
  std::vector<SliceBaskets> slices(jobs);
  if (sliceJobs) {
    runRanges(jobs, jobs, RangeJobTexts{"SortIntItem_IntTransJob"},
              [&](std::uint64_t begin, std::uint64_t end, std::uint64_t) {
                for (std::uint64_t j = begin; j < end; ++j)
                  job(j * step, j + 1 == jobs ? n : (j + 1) * step, slices[j]);
              });
  } else {
    for (std::uint64_t j = 0; j < jobs; ++j) job(j * step, j + 1 == jobs ? n : (j + 1) * step, slices[j]);
  }
  if (jobs == 1) {
    baskets.swap(slices[0].baskets);
    return;
  }
  // A basket cut by a slice border is joined into the last basket before it
  // (in slice order, so a transaction over several slices gathers them
  // all), then the slices' baskets are moved to their places.
  Basket* open = nullptr;  // the last basket so far
  std::uint64_t lastRow = 0;
  std::vector<std::uint64_t> skip(jobs, 0), at(jobs + 1, 0);
  for (std::uint64_t j = 0; j < jobs; ++j) {
    SliceBaskets& s = slices[j];
    if (!s.baskets.empty()) {
      if (open && job.sameTransaction(lastRow, s.first)) {
        const Basket& cut = s.baskets.front();
        open->insert(open->end(), cut.begin(), cut.end());
        std::sort(open->begin(), open->end());
        open->erase(std::unique(open->begin(), open->end()), open->end());
        skip[j] = 1;
      }
      if (s.baskets.size() > skip[j]) open = &s.baskets.back();
      lastRow = s.last;
    }
    at[j + 1] = at[j] + s.baskets.size() - skip[j];
  }
  baskets.reserve(at[jobs]);
  adviseHugePages(baskets.data(), at[jobs] * sizeof(Basket));  // fewer faults in the zero-fill below
  baskets.resize(at[jobs]);
  for (std::uint64_t j = 0; j < jobs; ++j) {
    kibPollCancel();
    std::move(slices[j].baskets.begin() + static_cast<std::ptrdiff_t>(skip[j]), slices[j].baskets.end(),
              baskets.begin() + static_cast<std::ptrdiff_t>(at[j]));
    std::vector<Basket>().swap(slices[j].baskets);
  }
}

// Walks the rows in transaction order (transactionOrder): item numbers
// (numberItems), then the baskets in `jobs` row slices, appended in slice
// order: one host job per slice when `sliceJobs`, else the one slice on the
// calling thread. Everything else runs on the calling thread. The integer
// buffers are the call's own and are used up.
template <class Job, class Ids, class Items, class ItemText>
void buildBaskets(Ids& idValues, Items& itemValues, ItemText&& text, const TimeOutWatcher* watcher, std::uint64_t jobs,
                  bool sliceJobs, std::vector<std::string>& names, std::vector<Basket>& baskets) {
  const std::uint64_t n = std::min<std::uint64_t>(view(idValues).size(), view(itemValues).size());
  using Item = typename decltype(view(itemValues))::value_type;
  constexpr bool carry = std::is_same_v<Ids, IntValues> && std::is_same_v<Items, IntValues>;
  IntValues* carried = nullptr;
  if constexpr (carry) carried = &itemValues;
  const auto ids = transactionsOf(idValues);
  const SortedRows sorted = transactionOrder(idValues, carried);
  const std::uint32_t* order = sorted.order.get();
  // The item codes go into the buffer the sort left free.
  RowArray ownCode;
  std::uint32_t* code = reinterpret_cast<std::uint32_t*>(sorted.spare.get());
  if (!code) {
    ownCode = rowBuffer<std::uint32_t>(n);
    code = ownCode.get();
  }
  if constexpr (carry) {
    numberIntItems(sorted.items.get(), n, text, watcher, names, code);
  } else {
    const auto items = view(itemValues);
    numberItems<Item>([&](std::uint64_t k) -> const Item& { return items[order[k]]; }, n, text, watcher, names, code);
  }
  if (n == 0) return;
  const Job job{ids, order, sorted.key.get(), code, watcher, sliceJobs};
  sliceBaskets(job, n, jobs, sliceJobs, baskets);
}

// Rows read a block at a time into a small buffer, for the passes over an
// integer column that need its values only once each.
constexpr std::uint64_t kReadBlockRows = std::uint64_t{1} << 14;

template <class F>
void forIntBlocks(const ColumnBase* c, std::uint64_t n, std::int32_t* buffer, F&& f) {
  KoltUtils::BitVector nulls;
  for (std::uint64_t b = 0; b < n; b += kReadBlockRows) {
    if (b % kPassBlockRows == 0) kibPollCancel();
    const std::uint64_t e = std::min(n, b + kReadBlockRows);
    if (!c->getNative(b, e, buffer, sizeof(std::int32_t), nulls))
      for (std::uint64_t r = b; r < e; ++r) c->get(r, buffer[r - b]);
    f(b, e, buffer);
  }
}

// Integer transactions of a range no wider than the rows: a counting pass
// over the transaction column gives every transaction its place, a second
// pass places each row's item (integer items) or row number (text items)
// there, ties in row order, so the result is that of the sorted table. The
// columns are read block by block; the only buffers of one value per row
// are the placed values, whose place the item numbers take, a count per
// transaction value and a bit per row marking the transactions' first
// rows. False, nothing done, for a wider range.
template <class IntItemJob, class TextItemJob>
bool convertByCounting(const ColumnBase* idCol, const ColumnBase* itemCol, ColumnKind itemKind, std::uint64_t n,
                       const TimeOutWatcher* watcher, std::uint64_t jobs, bool sliceJobs,
                       std::vector<std::string>& names, std::vector<Basket>& baskets) {
  if (n == 0 || n >= 0xffffffffu) return false;
  std::vector<std::int32_t> idBlock(kReadBlockRows), itemBlock(kReadBlockRows);
  std::int32_t lo = 0, hi = 0;
  forIntBlocks(idCol, n, idBlock.data(), [&](std::uint64_t b, std::uint64_t e, const std::int32_t* v) {
    if (b == 0) lo = hi = v[0];
    for (std::uint64_t k = 0; k < e - b; ++k) {
      lo = std::min(lo, v[k]);
      hi = std::max(hi, v[k]);
    }
  });
  const ValueRange range{lo, hi, false};
  if (!directTable(range.width(), n)) return false;
  const std::int64_t base = lo;
  // at[v]: the place of the next row of transaction min + v
  std::vector<std::uint32_t> at(range.width() + 1, 0u);
  forIntBlocks(idCol, n, idBlock.data(), [&](std::uint64_t b, std::uint64_t e, const std::int32_t* v) {
    for (std::uint64_t k = 0; k < e - b; ++k) ++at[static_cast<std::uint64_t>(v[k] - base) + 1];
  });
  std::vector<std::uint64_t> starts(n / 64 + 1, 0);
  for (std::uint64_t v = 1; v < at.size(); ++v) {
    if (at[v] != 0) starts[at[v - 1] >> 6] |= std::uint64_t{1} << (at[v - 1] & 63);
    at[v] += at[v - 1];
  }
  auto placed = rowBuffer<std::uint32_t>(n);
  std::uint32_t* to = placed.get();
  if (itemKind == ColumnKind::Integer) {
    KoltUtils::BitVector nulls;
    forIntBlocks(idCol, n, idBlock.data(), [&](std::uint64_t b, std::uint64_t e, const std::int32_t* v) {
      if (!itemCol->getNative(b, e, itemBlock.data(), sizeof(std::int32_t), nulls))
        for (std::uint64_t r = b; r < e; ++r) itemCol->get(r, itemBlock[r - b]);
      for (std::uint64_t k = 0; k < e - b; ++k)
        to[at[static_cast<std::uint64_t>(v[k] - base)]++] = static_cast<std::uint32_t>(itemBlock[k]);
    });
    std::vector<std::uint32_t>().swap(at);
    // the item numbers in place of the items
    numberIntItems(
        reinterpret_cast<const std::int32_t*>(to), n, [](std::int32_t x) { return std::to_string(x); }, watcher, names,
        to);
    const IntItemJob job{{}, nullptr, nullptr, to, watcher, sliceJobs, starts.data()};
    sliceBaskets(job, n, jobs, sliceJobs, baskets);
  } else {
    forIntBlocks(idCol, n, idBlock.data(), [&](std::uint64_t b, std::uint64_t e, const std::int32_t* v) {
      for (std::uint64_t k = 0; k < e - b; ++k)
        to[at[static_cast<std::uint64_t>(v[k] - base)]++] = static_cast<std::uint32_t>(b + k);
    });
    std::vector<std::uint32_t>().swap(at);
    const std::vector<std::string> items = readTexts(itemCol, n);
    // the item numbers in place of the row numbers
    numberItems<std::string>([&](std::uint64_t k) -> const std::string& { return items[to[k]]; }, n,
                             [](const std::string& x) { return x; }, watcher, names, to);
    const TextItemJob job{{}, nullptr, nullptr, to, watcher, sliceJobs, starts.data()};
    sliceBaskets(job, n, jobs, sliceJobs, baskets);
  }
  return true;
}

// Reads the item column and converts (buildBaskets) with the job of its kind.
template <class IntItemJob, class TextItemJob, class Ids>
void convertWithItems(Ids& ids, const ColumnBase* itemCol, ColumnKind itemKind, std::uint64_t n,
                      const TimeOutWatcher* watcher, std::uint64_t jobs, bool sliceJobs,
                      std::vector<std::string>& names, std::vector<Basket>& baskets) {
  if (itemKind == ColumnKind::Integer) {
    IntValues items = readInts(itemCol, n);
    buildBaskets<IntItemJob>(
        ids, items, [](std::int32_t v) { return std::to_string(v); }, watcher, jobs, sliceJobs, names, baskets);
  } else {
    std::vector<std::string> items = readTexts(itemCol, n);
    buildBaskets<TextItemJob>(
        ids, items, [](const std::string& v) { return v; }, watcher, jobs, sliceJobs, names, baskets);
  }
}

}  // namespace

TransTabType getTransTabType(const InternalTable* data) {
  return {kindOf(data->getColumn(0)), kindOf(data->getColumn(1))};
}

void Trans2BasketModel::trans2BasketFormat(const InternalTable* data) {
  impl_kib::checkNulls(data);
  const ColumnBase* idCol = data->getColumn(0);
  const ColumnBase* itemCol = data->getColumn(1);
  const std::uint64_t n = std::min(idCol->size64(), itemCol->size64());
  rows = n;
  itemNames.clear();
  baskets.clear();
  kibPollCancel();
  jobs = m_sliceJobs ? basketJobCount(n, m_threads) : 1;
  step = n / jobs;
  // Every slice keeps its baskets, its place in the joined list and its
  // host job while the slices are converted; the sort moves each row's
  // transaction and item between two pairs of buffers (or places them by a
  // table of counts and an item table no larger than one of them).
  const long double perSlice = sizeof(SliceBaskets) + 16.0L + 256.0L;
  kibRequireMemory(
      getGlobalKIBAllocator(),
      perSlice * static_cast<long double>(jobs) + 16.0L * static_cast<long double>(n) + 8.0L * kRadixDigits,
      "the baskets of " + std::to_string(n) + " rows in " + std::to_string(jobs) + " slices");
  if (m_kinds.first == ColumnKind::Integer) {
    if (convertByCounting<ConvIntItemIntTransJob, ConvStrItemIntTransJob>(idCol, itemCol, m_kinds.second, n, m_watcher,
                                                                          jobs, m_sliceJobs, itemNames, baskets))
      return;
    IntValues ids = readInts(idCol, n);
    convertWithItems<ConvIntItemIntTransJob, ConvStrItemIntTransJob>(ids, itemCol, m_kinds.second, n, m_watcher, jobs,
                                                                     m_sliceJobs, itemNames, baskets);
  } else {
    std::vector<std::string> ids = readTexts(idCol, n);
    convertWithItems<ConvIntItemStrTransJob, ConvStrItemStrTransJob>(ids, itemCol, m_kinds.second, n, m_watcher, jobs,
                                                                     m_sliceJobs, itemNames, baskets);
  }
}

std::uint64_t basketJobCount(std::uint64_t rows, std::uint64_t threads) {
  return std::max<std::uint64_t>(1, std::min(rows, threads));
}

void pollCancelAndTimeOut(const TimeOutWatcher* watcher) {
  kibPollCancel();
  if (watcher) watcher->assertTimeOut();
}

std::uint64_t tolerantCeil(double x) {
  if (!(x > 0.0)) return 0;
  const double r = std::nearbyint(x);
  if (std::fabs(x - r) <= 1e-9 * std::max(1.0, std::fabs(x))) return static_cast<std::uint64_t>(r);
  return static_cast<std::uint64_t>(std::ceil(x));
}

std::uint32_t minSupportCount(std::uint32_t transactions, double minSupport) {
  const std::uint64_t c = tolerantCeil(static_cast<double>(transactions) * minSupport);
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(c, 1, 0xffffffffu));
}

}  // namespace ZFN_KIB
