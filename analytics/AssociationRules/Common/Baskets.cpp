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

#include "Utilities/Kits/ParallelSort.h"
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

// A buffer of n values left uninitialised (the jobs that fill it touch its
// pages first), on huge pages where it is large: fewer page faults when it
// is filled, fewer TLB misses in the sort's scatter, less to unmap.
template <class T>
std::unique_ptr<T[]> rowBuffer(std::uint64_t n) {
  auto p = std::make_unique_for_overwrite<T[]>(n);
  adviseHugePages(p.get(), n * sizeof(T));
  return p;
}

ColumnKind kindOf(const ColumnBase* c) {
  return c->getValueType() == KoltTypes::TYPE_INT ? ColumnKind::Integer : ColumnKind::Text;
}

// An integer column's values, read in `jobs` row ranges of jobs (each job
// first touches its part of the buffer).
struct IntValues {
  std::unique_ptr<std::int32_t[]> values;
  std::uint64_t n = 0;
};

IntValues readInts(const ColumnBase* c, std::uint64_t n, std::uint64_t jobs) {
  IntValues v{rowBuffer<std::int32_t>(n), n};
  if (n == 0) return v;
  runRanges(n, std::min(jobs, n), RangeJobTexts{"ReadColumnJob"}, [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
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
  for (std::uint64_t r = 0; r < n; ++r) c->get(r, v[r]);
  return v;
}

// The conversion job of one slice [begin, end) of the rows in transaction
// order: its baskets (each ascending and duplicate-free) and the sorted
// positions of its first and last row, whose transactions the caller
// compares to stitch a basket cut by a slice border.
struct SliceBaskets {
  std::vector<Basket> baskets;
  std::uint64_t first = 0, last = 0;
};

// The digits of a radix pass (radixPasses), counted per row range.
constexpr std::uint32_t kRadixDigits = 1u << 11;

template <class Id, ColumnKind ItemKind>
struct ConvTransJob {
  std::span<const Id> ids;
  const std::uint32_t* order;
  const std::int32_t* key;  // integer transactions: the sorted transactions
  const std::uint32_t* code;
  const TimeOutWatcher* watcher;
  bool traced = false;

  // Whether the sorted rows a and b belong to one transaction.
  bool sameTransaction(std::uint64_t a, std::uint64_t b) const {
    if constexpr (std::is_same_v<Id, std::int32_t>)
      return key[a] == key[b];
    else
      return ids[order[a]] == ids[order[b]];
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
      std::sort(b.begin(), b.end());
      b.erase(std::unique(b.begin(), b.end()), b.end());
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

// The item numbers of the rows in transaction order: each of `jobs` row
// slices lists its items in the order they first appear in it (in a job of
// its own), the calling thread numbers the slices' new items in slice
// order, and the jobs translate their rows' codes: the numbers follow the
// first appearance in the whole sorted table, as one walk would give them.
// itemAt(k) is the item of the k-th row in transaction order.
template <class Item, class ItemAt, class ItemText>
void numberItems(ItemAt&& itemAt, std::uint64_t n, ItemText&& text, const TimeOutWatcher* watcher, std::uint64_t jobs,
                 std::vector<std::string>& names, std::uint32_t* code) {
  std::vector<std::vector<std::uint64_t>> firstRows(jobs);  // per slice: sorted positions of its new items
  auto slice = [&](std::uint64_t j) { return std::pair{n * j / jobs, n * (j + 1) / jobs}; };
  runRanges(jobs, jobs, RangeJobTexts{"NumberItemsJob"}, [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
    for (std::uint64_t j = b; j < e; ++j) {
      const auto [lo, hi] = slice(j);
      std::unordered_map<Item, std::uint32_t> local;
      local.reserve(1024);
      for (std::uint64_t k = lo; k < hi; ++k) {
        if ((k - lo) % kBasketBlockRows == 0) pollCancelAndTimeOut(watcher);
        auto [it, added] = local.try_emplace(itemAt(k), static_cast<std::uint32_t>(firstRows[j].size()));
        if (added) firstRows[j].push_back(k);
        code[k] = it->second;
      }
    }
  });
  std::unordered_map<Item, std::uint32_t> dictionary;
  dictionary.reserve(1024);
  std::vector<std::vector<std::uint32_t>> global(jobs);  // per slice: local number -> item number
  for (std::uint64_t j = 0; j < jobs; ++j) {
    pollCancelAndTimeOut(watcher);
    global[j].reserve(firstRows[j].size());
    for (std::uint64_t k : firstRows[j]) {
      auto [it, added] = dictionary.try_emplace(itemAt(k), static_cast<std::uint32_t>(names.size()));
      if (added) names.push_back(text(itemAt(k)));
      global[j].push_back(it->second);
    }
  }
  runRanges(jobs, jobs, RangeJobTexts{"NumberItemsJob"}, [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
    for (std::uint64_t j = b; j < e; ++j) {
      const auto [lo, hi] = slice(j);
      for (std::uint64_t k = lo; k < hi; ++k) code[k] = global[j][code[k]];
    }
  });
}

// Row numbers, one per row, left uninitialised: the jobs that fill them
// touch their pages first, not the calling thread.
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

// The rows sorted by transaction, ties in row order, in `jobs` jobs.
SortedRows transactionOrder(const std::vector<std::string>& ids, std::uint64_t jobs, IntValues*) {
  std::vector<std::uint32_t> order(ids.size());
  std::iota(order.begin(), order.end(), 0u);
  parallelSort(order, jobs, "SortTransactionsJob",
               [&](std::uint32_t a, std::uint32_t b) { return ids[a] < ids[b] || (!(ids[b] < ids[a]) && a < b); });
  SortedRows out;
  out.order = rowBuffer<std::uint32_t>(order.size());
  std::copy(order.begin(), order.end(), out.order.get());
  return out;
}

// Stable radix passes over the n values of `key` (digits of 11, 11 and 10
// bits of the value with the sign bit flipped, so the order is that of the
// signed values; a pass whose digit is the same in every row is skipped),
// each row's payload moving with it (an empty payload: the row numbers, made
// by the first pass that moves). Each pass counts the digits of `jobs`
// contiguous row ranges in jobs, places the ranges' rows bucket by bucket in
// range order and scatters in the same jobs: the order is that of a stable
// sort, whatever the job count. The passes move between the buffers and the
// spare pair (made when first needed), swapping them, so no copy precedes
// the first pass.
template <class P>
void radixPasses(std::uint64_t n, std::uint64_t jobs, ValueArray& key, std::unique_ptr<P[]>& payload,
                 ValueArray& spareKey, std::unique_ptr<P[]>& sparePayload) {
  constexpr std::uint32_t kDigits = kRadixDigits;
  // the counts of many ranges take long to make: a poll per 1024 of them
  std::vector<std::vector<std::uint64_t>> at;
  at.reserve(jobs);
  for (std::uint64_t j = 0; j < jobs; ++j) {
    if (j % 1024 == 0) kibPollCancel();
    at.emplace_back(kDigits);
  }
  for (const unsigned shift : {0u, 11u, 22u}) {
    kibPollCancel();
    auto digit = [shift](std::int32_t v) {
      return ((static_cast<std::uint32_t>(v) ^ 0x80000000u) >> shift) & (kDigits - 1);
    };
    const std::int32_t* from = key.get();
    runRanges(n, jobs, RangeJobTexts{"SortTransactionsJob"}, [&](std::uint64_t b, std::uint64_t e, std::uint64_t j) {
      std::vector<std::uint64_t>& count = at[j];
      std::fill(count.begin(), count.end(), 0);
      for (std::uint64_t r = b; r < e; ++r) ++count[digit(from[r])];
    });
    // the bucket starts walk every range's counts per digit: with many
    // ranges a poll per 64 digits
    std::uint64_t start = 0;
    bool one = false;
    for (std::uint32_t d = 0; d < kDigits; ++d) {
      if (d % 64 == 0 && jobs >= 1024) kibPollCancel();
      std::uint64_t sum = 0;
      for (std::uint64_t j = 0; j < jobs; ++j) {
        const std::uint64_t c = at[j][d];
        sum += c;
        at[j][d] = start;
        start += c;
      }
      one = one || sum == n;
    }
    if (one) continue;
    if (!spareKey) spareKey = rowBuffer<std::int32_t>(n);
    if (!sparePayload) sparePayload = rowBuffer<P>(n);
    const P* carried = payload.get();
    std::int32_t* toKey = spareKey.get();
    P* toPayload = sparePayload.get();
    runRanges(n, jobs, RangeJobTexts{"SortTransactionsJob"}, [&](std::uint64_t b, std::uint64_t e, std::uint64_t j) {
      std::vector<std::uint64_t>& place = at[j];
      for (std::uint64_t r = b; r < e; ++r) {
        const std::uint64_t to = place[digit(from[r])]++;
        toKey[to] = from[r];
        toPayload[to] = carried ? carried[r] : static_cast<P>(r);
      }
    });
    key.swap(spareKey);
    payload.swap(sparePayload);
  }
}

// Integer transactions, sorted by value, ties in row order (radixPasses),
// the sort taking over the buffers of the transactions and, when given, of
// the items (carried along in place of the row numbers).
SortedRows transactionOrder(IntValues& ids, std::uint64_t jobs, IntValues* items) {
  const std::uint64_t n = ids.n;
  jobs = std::max<std::uint64_t>(1, std::min<std::uint64_t>(jobs, n));
  SortedRows out;
  out.key = std::move(ids.values);
  if (items) {
    out.items = std::move(items->values);
    ValueArray spareItems;
    radixPasses(n, jobs, out.key, out.items, out.spare, spareItems);
    return out;
  }
  RowArray spareOrder;
  radixPasses(n, jobs, out.key, out.order, out.spare, spareOrder);
  if (!out.order) {  // no pass moved a row
    out.order = rowBuffer<std::uint32_t>(n);
    runRanges(n, jobs, RangeJobTexts{"SortTransactionsJob"}, [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
      std::iota(out.order.get() + b, out.order.get() + e, static_cast<std::uint32_t>(b));
    });
  }
  return out;
}

std::span<const std::string> transactionsOf(const std::vector<std::string>& ids) { return view(ids); }
std::span<const std::int32_t> transactionsOf(const IntValues&) { return {}; }

// Walks the rows in transaction order (transactionOrder): item numbers
// (numberItems), then the baskets in `jobs` row slices, appended in slice
// order. The integer buffers are the call's own and are used up.
template <class Job, class Ids, class Items, class ItemText>
void buildBaskets(Ids& idValues, Items& itemValues, ItemText&& text, const TimeOutWatcher* watcher, std::uint64_t jobs,
                  bool traced, std::vector<std::string>& names, std::vector<Basket>& baskets) {
  const std::uint64_t n = std::min<std::uint64_t>(view(idValues).size(), view(itemValues).size());
  using Item = typename decltype(view(itemValues))::value_type;
  constexpr bool carry = std::is_same_v<Ids, IntValues> && std::is_same_v<Items, IntValues>;
  IntValues* carried = nullptr;
  if constexpr (carry) carried = &itemValues;
  const auto ids = transactionsOf(idValues);
  const SortedRows sorted = transactionOrder(idValues, jobs, carried);
  const std::uint32_t* order = sorted.order.get();
  // The item codes go into the buffer the sort left free.
  RowArray ownCode;
  std::uint32_t* code = reinterpret_cast<std::uint32_t*>(sorted.spare.get());
  if (!code) {
    ownCode = rowBuffer<std::uint32_t>(n);
    code = ownCode.get();
  }
  if constexpr (carry) {
    numberItems<Item>([&](std::uint64_t k) { return sorted.items[k]; }, n, text, watcher, jobs, names, code);
  } else {
    const auto items = view(itemValues);
    numberItems<Item>([&](std::uint64_t k) -> const Item& { return items[order[k]]; }, n, text, watcher, jobs, names,
                      code);
  }
  if (n == 0) return;
  const std::uint64_t step = n / jobs;
  std::vector<SliceBaskets> slices(jobs);
  const Job job{ids, order, sorted.key.get(), code, watcher, traced};
  runRanges(jobs, jobs, RangeJobTexts{"SortIntItem_IntTransJob"},
            [&](std::uint64_t begin, std::uint64_t end, std::uint64_t) {
              for (std::uint64_t j = begin; j < end; ++j) job(j * step, j + 1 == jobs ? n : (j + 1) * step, slices[j]);
            });
  // A basket cut by a slice border is joined into the last basket before it
  // (in slice order, so a transaction over several slices gathers them
  // all), then the slices' baskets are moved to their places in jobs.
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
  runRanges(jobs, jobs, RangeJobTexts{"SortIntItem_IntTransJob"},
            [&](std::uint64_t begin, std::uint64_t end, std::uint64_t) {
              for (std::uint64_t j = begin; j < end; ++j) {
                std::move(slices[j].baskets.begin() + static_cast<std::ptrdiff_t>(skip[j]), slices[j].baskets.end(),
                          baskets.begin() + static_cast<std::ptrdiff_t>(at[j]));
                std::vector<Basket>().swap(slices[j].baskets);
              }
            });
}

// Reads the item column and converts (buildBaskets) with the job of its kind.
template <class IntItemJob, class TextItemJob, class Ids>
void convertWithItems(Ids& ids, const ColumnBase* itemCol, ColumnKind itemKind, std::uint64_t n,
                      const TimeOutWatcher* watcher, std::uint64_t jobs, bool traced, std::vector<std::string>& names,
                      std::vector<Basket>& baskets) {
  if (itemKind == ColumnKind::Integer) {
    IntValues items = readInts(itemCol, n, jobs);
    buildBaskets<IntItemJob>(
        ids, items, [](std::int32_t v) { return std::to_string(v); }, watcher, jobs, traced, names, baskets);
  } else {
    std::vector<std::string> items = readTexts(itemCol, n);
    buildBaskets<TextItemJob>(
        ids, items, [](const std::string& v) { return v; }, watcher, jobs, traced, names, baskets);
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
  jobs = basketJobCount(n, m_threads);
  step = n / jobs;
  // Every slice keeps the digit counts of the radix sort, its new items and
  // their numbers and its baskets while the slices are converted; the sort
  // moves each row's transaction and item between two pairs of buffers.
  const long double perSlice = 2.0L * 24.0L + sizeof(SliceBaskets) + 24.0L + 16.0L + 8.0L * kRadixDigits;
  kibRequireMemory(getGlobalKIBAllocator(),
                   perSlice * static_cast<long double>(jobs) + 16.0L * static_cast<long double>(n),
                   "the baskets of " + std::to_string(n) + " rows in " + std::to_string(jobs) + " slices");
  if (m_kinds.first == ColumnKind::Integer) {
    IntValues ids = readInts(idCol, n, jobs);
    convertWithItems<ConvIntItemIntTransJob, ConvStrItemIntTransJob>(ids, itemCol, m_kinds.second, n, m_watcher, jobs,
                                                                     m_traceJobs, itemNames, baskets);
  } else {
    std::vector<std::string> ids = readTexts(idCol, n);
    convertWithItems<ConvIntItemStrTransJob, ConvStrItemStrTransJob>(ids, itemCol, m_kinds.second, n, m_watcher, jobs,
                                                                     m_traceJobs, itemNames, baskets);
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
