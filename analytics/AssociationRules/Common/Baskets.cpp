#include "AssociationRules/Common/Baskets.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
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
// Rows read a block at a time into a small buffer.
constexpr std::uint64_t kReadBlockRows = std::uint64_t{1} << 14;

// A buffer of the conversion in the call's allocator, freed there.
struct FreeInAllocator {
  qtk::allocator* allocator = nullptr;
  void operator()(void* p) const noexcept { allocator->deallocate(p); }
};
template <class T>
using RowBuffer = std::unique_ptr<T[], FreeInAllocator>;

// A buffer of n values (n > 0) left uninitialised, in `a`, on huge pages
// where it is large: fewer page faults when it is filled, fewer TLB misses
// in the sort's scatter, less to unmap.
template <class T>
RowBuffer<T> rowBuffer(qtk::allocator& a, std::uint64_t n) {
  static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
  RowBuffer<T> p(static_cast<T*>(a.allocate(std::max<std::uint64_t>(n, 1) * sizeof(T))), FreeInAllocator{&a});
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

// One 32-bit key per row: an integer column's values, or a text column's
// texts by number (internTexts).
struct IntValues {
  RowBuffer<std::int32_t> values;
  std::uint64_t n = 0;
};

// The keys of rows [b, e) into `block` (e - b <= kReadBlockRows), or where
// they already are.
struct ColumnKeys {
  static constexpr bool kReadsBlock = true;
  const ColumnBase* column;
  const std::int32_t* operator()(std::uint64_t b, std::uint64_t e, std::int32_t* block,
                                 KoltUtils::BitVector& nulls) const {
    if (!column->getNative(b, e, block, sizeof(std::int32_t), nulls))
      for (std::uint64_t r = b; r < e; ++r) column->get(r, block[r - b]);
    return block;
  }
};
struct ArrayKeys {
  static constexpr bool kReadsBlock = false;
  const std::int32_t* values;
  const std::int32_t* operator()(std::uint64_t b, std::uint64_t, std::int32_t*, KoltUtils::BitVector&) const {
    return values + b;
  }
};

// A block buffer of the keys of kReadBlockRows rows (fewer in a smaller
// table), in `a`.
RowBuffer<std::int32_t> keyBlock(qtk::allocator& a, std::uint64_t n) {
  return rowBuffer<std::int32_t>(a, std::min(n, kReadBlockRows));
}

// f(begin, end, keys of the rows begin .. end) block by block, the block
// buffer in `a`.
template <class Keys, class F>
void forKeyBlocks(const Keys& keys, std::uint64_t n, qtk::allocator& a, F&& f) {
  const RowBuffer<std::int32_t> block = Keys::kReadsBlock ? keyBlock(a, n) : RowBuffer<std::int32_t>();
  KoltUtils::BitVector nulls;
  for (std::uint64_t b = 0; b < n; b += kReadBlockRows) {
    if (b % kPassBlockRows == 0) kibPollCancel();
    const std::uint64_t e = std::min(n, b + kReadBlockRows);
    f(b, e, keys(b, e, block.get(), nulls));
  }
}

IntValues readInts(const ColumnBase* c, std::uint64_t n, qtk::allocator& a) {
  IntValues v{rowBuffer<std::int32_t>(a, n), n};
  forKeyBlocks(ColumnKeys{c}, n, a, [&](std::uint64_t b, std::uint64_t e, const std::int32_t* k) {
    std::copy(k, k + (e - b), v.values.get() + b);
  });
  return v;
}

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// A text column as the number of each row's text (numbered in the order of
// their first rows) and the distinct texts: each row is read into one
// buffer, and only a text not seen before is kept, its bytes in an arena of
// the call's allocator.
struct InternedTexts {
  IntValues keys;
  std::unique_ptr<PrefixTreeArena> bytes;
  qtk::vector<std::string_view> texts;
};

// A dictionary whose nodes and buckets come from an arena (never freed one
// by one: the arena goes with the dictionary).
template <class Key, class Value, class Hash = std::hash<Key>, class Equal = std::equal_to<Key>>
using ArenaMap = std::unordered_map<Key, Value, Hash, Equal, qtk::stl_allocator<std::pair<const Key, Value>>>;

InternedTexts internTexts(const ColumnBase* c, std::uint64_t n, qtk::allocator& a) {
  InternedTexts out{
      {rowBuffer<std::int32_t>(a, n), n}, std::make_unique<PrefixTreeArena>(a), qtk::vector<std::string_view>(a)};
  PrefixTreeArena nodes(a);
  ArenaMap<std::string_view, std::int32_t, TextHash, std::equal_to<>> numbers{qtk::stl_allocator<char>(nodes)};
  numbers.reserve(std::min<std::uint64_t>(n, 1u << 16));
  qtk::string text{qtk::stl_allocator<char>(a)};
  inBlocks(n, std::uint64_t{1} << 16, nullptr, [&](std::uint64_t b, std::uint64_t e) {
    for (std::uint64_t r = b; r < e; ++r) {
      c->get(r, text);
      auto it = numbers.find(std::string_view(text));
      if (it == numbers.end()) {
        char* kept = static_cast<char*>(out.bytes->allocate(std::max<std::size_t>(text.size(), 1), 1));
        std::memcpy(kept, text.data(), text.size());
        const std::string_view held(kept, text.size());
        it = numbers.emplace(held, static_cast<std::int32_t>(out.texts.size())).first;
        out.texts.push_back(held);
      }
      out.keys.values[r] = it->second;
    }
  });
  return out;
}

// Text transactions as their ranks in byte-wise text order: equal texts
// keep one key, and the keys sort as the texts do.
IntValues transactionRanks(const ColumnBase* c, std::uint64_t n, qtk::allocator& a) {
  InternedTexts t = internTexts(c, n, a);
  qtk::vector<std::uint32_t> byText(t.texts.size(), 0u, a);
  std::iota(byText.begin(), byText.end(), 0u);
  // sorted in blocks, then merged run by run, the cancel flag polled
  // before each step (the texts are distinct: one order)
  const auto less = [&](std::uint32_t x, std::uint32_t y) { return t.texts[x] < t.texts[y]; };
  const std::size_t m = byText.size(), block = std::size_t{1} << 16;
  for (std::size_t b = 0; b < m; b += block) {
    kibPollCancel();
    std::sort(byText.begin() + static_cast<std::ptrdiff_t>(b),
              byText.begin() + static_cast<std::ptrdiff_t>(std::min(m, b + block)), less);
  }
  if (m > block) {
    // runs merged pairwise into a second list and back, which keeps the
    // merge's buffer in the call's allocator too
    qtk::vector<std::uint32_t> merged(m, 0u, a);
    for (std::size_t width = block; width < m; width *= 2) {
      for (std::size_t b = 0; b < m; b += 2 * width) {
        kibPollCancel();
        const auto from = byText.begin();
        const std::size_t mid = std::min(m, b + width), end = std::min(m, b + 2 * width);
        std::merge(from + static_cast<std::ptrdiff_t>(b), from + static_cast<std::ptrdiff_t>(mid),
                   from + static_cast<std::ptrdiff_t>(mid), from + static_cast<std::ptrdiff_t>(end),
                   merged.begin() + static_cast<std::ptrdiff_t>(b), less);
      }
      byText.swap(merged);
    }
  }
  qtk::vector<std::string_view>(a).swap(t.texts);
  t.bytes.reset();
  qtk::vector<std::int32_t> rank(byText.size(), 0, a);
  for (std::uint32_t i = 0; i < byText.size(); ++i) rank[byText[i]] = static_cast<std::int32_t>(i);
  std::int32_t* keys = t.keys.values.get();
  inBlocks(n, kPassBlockRows, nullptr, [&](std::uint64_t b, std::uint64_t e) {
    for (std::uint64_t r = b; r < e; ++r) keys[r] = rank[static_cast<std::uint32_t>(keys[r])];
  });
  return std::move(t.keys);
}

// The least and the greatest of n values (n > 0), and whether they ascend.
struct ValueRange {
  std::int32_t min = 0, max = 0;
  bool ascending = true;
  // Values from min to max (at least 1).
  std::uint64_t width() const { return static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min) + 1; }
};

template <class Keys>
ValueRange rangeOf(const Keys& keys, std::uint64_t n, qtk::allocator& a) {
  ValueRange r;
  std::int32_t previous = 0;
  forKeyBlocks(keys, n, a, [&](std::uint64_t b, std::uint64_t e, const std::int32_t* v) {
    if (b == 0) r.min = r.max = previous = v[0];
    std::int32_t lo = r.min, hi = r.max;
    bool up = r.ascending && previous <= v[0];
    for (std::uint64_t k = 0; k < e - b; ++k) {
      lo = std::min(lo, v[k]);
      hi = std::max(hi, v[k]);
      up = up && (k == 0 || v[k - 1] <= v[k]);
    }
    r.min = lo;
    r.max = hi;
    r.ascending = up;
    previous = v[e - b - 1];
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

// The first row at or after `from` that starts a transaction (bit set in
// `starts`), or n.
std::uint64_t nextStart(const std::uint64_t* starts, std::uint64_t from, std::uint64_t n) {
  if (from >= n) return n;
  std::uint64_t w = from >> 6;
  std::uint64_t bits = starts[w] & (~std::uint64_t{0} << (from & 63));
  const std::uint64_t words = n / 64 + 1;
  while (bits == 0) {
    if (++w >= words) return n;
    bits = starts[w];
  }
  return std::min(n, (w << 6) + static_cast<std::uint64_t>(std::countr_zero(bits)));
}

// The digits of a radix pass (radixPasses).
constexpr std::uint32_t kRadixDigits = 1u << 11;

// The conversion job of a kind of transaction and item column over one
// slice [begin, end) of the n rows in transaction order: the baskets (each
// ascending and duplicate-free) of the transactions whose first row lies in
// the slice, a transaction cut by the slice's end taken whole, written to
// their places from `first` on.
template <ColumnKind IdKind, ColumnKind ItemKind>
struct ConvTransJob {
  const std::uint32_t* code;    // the rows' item numbers in transaction order
  const std::uint64_t* starts;  // bit k: row k is its transaction's first
  std::uint64_t n;
  const TimeOutWatcher* watcher;
  bool traced = false;

  // The job's start trace and the trace of a job stopped by a cancel or the
  // time limit, for the callers that trace their conversion jobs.
  static constexpr bool kIntTrans = IdKind == ColumnKind::Integer;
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

  void operator()(std::uint64_t begin, std::uint64_t end, std::uint64_t first, BasketList& baskets,
                  qtk::allocator& pieces) const {
    if (traced) {
      KIB_TRACE(TRACE_KIB_FPGROWTH, 3) << startText();
    }
    std::uint64_t polled = begin;
    bool poll = true;
    for (std::uint64_t k = nextStart(starts, begin, n); k < end;) {
      const std::uint64_t e = nextStart(starts, k + 1, n);
      if (poll || e - polled >= kBasketBlockRows) {
        try {
          pollCancelAndTimeOut(watcher);
        } catch (const qtk::exception&) {
          if (traced) {
            KIB_TRACE(TRACE_KIB_FPGROWTH, 3) << stopText();
          }
          throw;
        }
        polled = e;
        poll = false;
      }
      Basket& b = baskets[first++];
      b = Basket(code + k, code + e, pieces);
      if (b.size() > 1) {
        std::sort(b.begin(), b.end());
        b.erase(std::unique(b.begin(), b.end()), b.end());
      }
      k = e;
    }
  }
};

constexpr std::uint32_t kNoCode = 0xffffffffu;

// The first block an arena takes.
constexpr long double kFirstPieceBlock = 65536.0L;

// The item texts of the distinct item keys, in the order of their numbers,
// into `names` (and its allocator): the list and the texts too long to be
// held in place are asked for first.
template <class ItemText>
void fillItemNames(const qtk::vector<std::int32_t>& distinct, ItemText&& text, ItemNames& names) {
  const std::size_t inPlace = qtk::string().capacity();
  long double bytes = static_cast<long double>(distinct.size()) * sizeof(qtk::string);
  for (const std::int32_t item : distinct)
    if (const std::size_t length = text(item).size(); length > inPlace) bytes += static_cast<long double>(length) + 1;
  kibRequireMemory(names.get_allocator().get_allocator(), bytes,
                   "the texts of " + std::to_string(distinct.size()) + " items");
  const qtk::stl_allocator<char> chars(names.get_allocator());
  names.reserve(distinct.size());
  for (const std::int32_t item : distinct) names.emplace_back(text(item), chars);
}

// The item numbers of the n item keys in transaction order, in one walk: an
// item takes the next number where it first appears, its text
// text(key). Keys of a narrow range are looked up in a table by value,
// others in a dictionary. `code` may be `items` itself.
template <class ItemText>
void numberItems(const std::int32_t* items, std::uint64_t n, ItemText&& text, const TimeOutWatcher* watcher,
                 ItemNames& names, std::uint32_t* code) {
  if (n == 0) return;
  // the item keys by item number
  qtk::allocator& a = names.get_allocator().get_allocator();
  qtk::vector<std::int32_t> distinct(a);
  const ValueRange range = rangeOf(ArrayKeys{items}, n, a);
  if (!directTable(range.width(), n)) {
    PrefixTreeArena nodes(a);
    ArenaMap<std::int32_t, std::uint32_t> dictionary{qtk::stl_allocator<char>(nodes)};
    dictionary.reserve(std::min<std::uint64_t>(n, 1u << 16));
    inBlocks(n, kBasketBlockRows, watcher, [&](std::uint64_t b, std::uint64_t e) {
      for (std::uint64_t k = b; k < e; ++k) {
        const std::int32_t item = items[k];
        auto [it, added] = dictionary.try_emplace(item, static_cast<std::uint32_t>(distinct.size()));
        if (added) distinct.push_back(item);
        code[k] = it->second;
      }
    });
  } else {
    qtk::vector<std::uint32_t> table(range.width(), kNoCode, a);
    const std::int64_t base = range.min;
    inBlocks(n, kBasketBlockRows, watcher, [&](std::uint64_t b, std::uint64_t e) {
      for (std::uint64_t k = b; k < e; ++k) {
        const std::int32_t item = items[k];
        std::uint32_t& c = table[static_cast<std::uint64_t>(item - base)];
        if (c == kNoCode) {
          c = static_cast<std::uint32_t>(distinct.size());
          distinct.push_back(item);
        }
        code[k] = c;
      }
    });
  }
  fillItemNames(distinct, text, names);
}

using ValueArray = RowBuffer<std::int32_t>;

// Stable radix passes over the n values of `key` (digits of 11, 11 and 10
// bits of the value with the sign bit flipped, so the order is that of the
// signed values; a pass whose digit is the same in every row is skipped),
// each row's payload moving with it. The passes move between the buffers
// and the spare pair (made when first needed), swapping them, so no copy
// precedes the first pass.
void radixPasses(std::uint64_t n, ValueArray& key, ValueArray& payload, ValueArray& spareKey, ValueArray& sparePayload,
                 qtk::allocator& a) {
  constexpr std::uint32_t kDigits = kRadixDigits;
  qtk::vector<std::uint64_t> at(kDigits, 0, a);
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
    if (!spareKey) spareKey = rowBuffer<std::int32_t>(a, n);
    if (!sparePayload) sparePayload = rowBuffer<std::int32_t>(a, n);
    const std::int32_t* carried = payload.get();
    std::int32_t* toKey = spareKey.get();
    std::int32_t* toPayload = sparePayload.get();
    inBlocks(n, kPassBlockRows, nullptr, [&](std::uint64_t b, std::uint64_t e) {
      for (std::uint64_t r = b; r < e; ++r) {
        const std::uint64_t to = at[digit(from[r])]++;
        toKey[to] = from[r];
        toPayload[to] = carried[r];
      }
    });
    key.swap(spareKey);
    payload.swap(sparePayload);
  }
}

// The baskets of the n rows in transaction order (one per transaction, in
// that order) from `jobs` row slices of n / jobs rows (the last to the
// end): one host job per slice when `sliceJobs`, else the slices one after
// another on the calling thread. Each slice's first basket is the number of
// transactions that start before it.
template <class Job>
void sliceBaskets(const Job& job, std::uint64_t n, std::uint64_t jobs, bool sliceJobs, BasketList& baskets,
                  BasketPieces& pieces) {
  const std::uint64_t step = n / jobs;
  auto bound = [&](std::uint64_t j) { return j == jobs ? n : j * step; };
  qtk::allocator& allocator = baskets.get_allocator().get_allocator();
  qtk::vector<std::uint64_t> first(jobs + 1, 0, allocator);
  {
    std::uint64_t w = 0, count = 0;
    for (std::uint64_t j = 1; j <= jobs; ++j) {
      const std::uint64_t b = bound(j);
      for (; w < (b >> 6); ++w) count += static_cast<std::uint64_t>(std::popcount(job.starts[w]));
      const std::uint64_t low = b & 63;
      first[j] = count +
                 (low ? static_cast<std::uint64_t>(std::popcount(job.starts[w] & ((std::uint64_t{1} << low) - 1))) : 0);
    }
  }
  // The list in the list's allocator, each slice's baskets in pieces of
  // blocks taken from it (one arena per slice: no job waits for another,
  // and a basket costs no update of the allocator tree's counters). The
  // baskets take at most one item number per row, each basket rounded up to
  // 16 bytes; the arenas' blocks grow by doubling, so they take at most
  // twice that and their first blocks; the arenas themselves and the
  // slices' jobs are the list's allocator's too.
  const long double basketBytes = 4.0L * static_cast<long double>(n) + 12.0L * static_cast<long double>(first[jobs]);
  kibRequireMemory(allocator,
                   static_cast<long double>(first[jobs]) * sizeof(Basket) + 2.0L * basketBytes +
                       static_cast<long double>(jobs) * (kFirstPieceBlock + sizeof(PrefixTreeArena)),
                   std::to_string(first[jobs]) + " baskets of " + std::to_string(n) + " rows");
  pieces.clear();
  pieces.reserve(jobs);
  for (std::uint64_t j = 0; j < jobs; ++j) pieces.push_back(kibMakeIn<PrefixTreeArena>(allocator, allocator));
  baskets.reserve(first[jobs]);
  adviseHugePages(baskets.data(), first[jobs] * sizeof(Basket));  // fewer faults in the zero-fill below
  baskets.resize(first[jobs]);
  if (sliceJobs) {
    runRanges(jobs, jobs, RangeJobTexts{"SortIntItem_IntTransJob", {}, nullptr, &allocator},
              [&](std::uint64_t begin, std::uint64_t end, std::uint64_t) {
                for (std::uint64_t j = begin; j < end; ++j) job(bound(j), bound(j + 1), first[j], baskets, *pieces[j]);
              });
  } else {
    for (std::uint64_t j = 0; j < jobs; ++j) job(bound(j), bound(j + 1), first[j], baskets, *pieces[j]);
  }
}

// Transaction keys of a range no wider than the rows (text transactions
// always, by their ranks): a counting pass over the transaction keys gives
// every transaction its place, a second pass places each row's item key
// there, ties in row order, so the result is that of the table sorted by
// transaction. Column keys are read block by block; the only buffers of
// one value per row are the placed items, whose place the item numbers
// take, a count per transaction key and a bit per row marking the
// transactions' first rows. False, nothing done, for a wider range.
template <class Job, class IdKeys, class ItemKeys, class ItemText>
bool convertByCounting(const IdKeys& ids, const ItemKeys& items, ItemText&& text, std::uint64_t n,
                       const TimeOutWatcher* watcher, std::uint64_t jobs, bool sliceJobs, ItemNames& names,
                       BasketList& baskets, BasketPieces& pieces) {
  if (n == 0 || n >= 0xffffffffu) return false;
  qtk::allocator& a = baskets.get_allocator().get_allocator();
  const ValueRange range = rangeOf(ids, n, a);
  if (!directTable(range.width(), n)) return false;
  const std::int64_t base = range.min;
  // at[v]: the place of the next row of transaction min + v
  qtk::vector<std::uint32_t> at(range.width() + 1, 0u, a);
  forKeyBlocks(ids, n, a, [&](std::uint64_t b, std::uint64_t e, const std::int32_t* v) {
    for (std::uint64_t k = 0; k < e - b; ++k) ++at[static_cast<std::uint64_t>(v[k] - base) + 1];
  });
  qtk::vector<std::uint64_t> starts(n / 64 + 1, 0, a);
  for (std::uint64_t v = 1; v < at.size(); ++v) {
    if (at[v] != 0) starts[at[v - 1] >> 6] |= std::uint64_t{1} << (at[v - 1] & 63);
    at[v] += at[v - 1];
  }
  auto placed = rowBuffer<std::uint32_t>(a, n);
  std::uint32_t* to = placed.get();
  {
    const RowBuffer<std::int32_t> itemBlock = ItemKeys::kReadsBlock ? keyBlock(a, n) : RowBuffer<std::int32_t>();
    KoltUtils::BitVector nulls;
    forKeyBlocks(ids, n, a, [&](std::uint64_t b, std::uint64_t e, const std::int32_t* v) {
      const std::int32_t* item = items(b, e, itemBlock.get(), nulls);
      for (std::uint64_t k = 0; k < e - b; ++k)
        to[at[static_cast<std::uint64_t>(v[k] - base)]++] = static_cast<std::uint32_t>(item[k]);
    });
  }
  qtk::vector<std::uint32_t>(a).swap(at);
  // the item numbers in place of the item keys
  numberItems(reinterpret_cast<const std::int32_t*>(to), n, text, watcher, names, to);
  const Job job{to, starts.data(), n, watcher, sliceJobs};
  sliceBaskets(job, n, jobs, sliceJobs, baskets, pieces);
  return true;
}

// Integer transactions of a wider range: the rows sorted by transaction,
// ties in row order (rows already in that order stay where they are, others
// move in radix passes, the items carried along), then the item numbers
// and the baskets. The buffers are the call's own and are used up.
template <class Job, class ItemText>
void convertSorted(IntValues& ids, IntValues& items, ItemText&& text, const TimeOutWatcher* watcher, std::uint64_t jobs,
                   bool sliceJobs, ItemNames& names, BasketList& baskets, BasketPieces& pieces) {
  const std::uint64_t n = std::min(ids.n, items.n);
  if (n == 0) return;
  qtk::allocator& a = baskets.get_allocator().get_allocator();
  ValueArray key = std::move(ids.values), item = std::move(items.values), spareKey, spareItem;
  if (!rangeOf(ArrayKeys{key.get()}, n, a).ascending) radixPasses(n, key, item, spareKey, spareItem, a);
  // the item numbers in place of the item keys
  qtk::vector<std::uint64_t> starts(n / 64 + 1, 0, a);
  inBlocks(n, kPassBlockRows, nullptr, [&](std::uint64_t b, std::uint64_t e) {
    for (std::uint64_t k = b; k < e; ++k)
      if (k == 0 || key[k] != key[k - 1]) starts[k >> 6] |= std::uint64_t{1} << (k & 63);
  });
  key.reset();
  spareKey.reset();
  spareItem.reset();
  auto* code = reinterpret_cast<std::uint32_t*>(item.get());
  numberItems(item.get(), n, text, watcher, names, code);
  const Job job{code, starts.data(), n, watcher, sliceJobs};
  sliceBaskets(job, n, jobs, sliceJobs, baskets, pieces);
}

// The conversion with the job of the column kinds: by counting where the
// transaction keys allow it, else sorted.
template <class Job, class IdKeys, class ItemKeys, class ItemText, class ReadIds, class ReadItems>
void convert(const IdKeys& ids, const ItemKeys& items, ItemText&& text, ReadIds&& readIds, ReadItems&& readItems,
             std::uint64_t n, const TimeOutWatcher* watcher, std::uint64_t jobs, bool sliceJobs, ItemNames& names,
             BasketList& baskets, BasketPieces& pieces) {
  if (convertByCounting<Job>(ids, items, text, n, watcher, jobs, sliceJobs, names, baskets, pieces)) return;
  IntValues idValues = readIds(), itemValues = readItems();
  convertSorted<Job>(idValues, itemValues, text, watcher, jobs, sliceJobs, names, baskets, pieces);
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
  m_pieces.clear();
  kibPollCancel();
  jobs = m_sliceJobs ? basketJobCount(n, m_threads) : 1;
  step = n / jobs;
  // Every slice keeps its first basket's place and its host job while the
  // slices are converted; the sort moves each row's
  // transaction and item key between two pairs of buffers (or places them
  // by a table of counts and an item table no larger than one of them).
  // These buffers, the block reads and the dictionaries of the conversion
  // are taken from the call's allocator too, and freed when it ends.
  qtk::allocator& a = baskets.get_allocator().get_allocator();
  const long double perSlice = 8.0L + 256.0L;
  kibRequireMemory(
      a, perSlice * static_cast<long double>(jobs) + 16.0L * static_cast<long double>(n) + 8.0L * kRadixDigits,
      "the baskets of " + std::to_string(n) + " rows in " + std::to_string(jobs) + " slices");
  // the decimal text of an integer item (read before the next is made)
  auto decimal = [digits = std::array<char, 12>{}](std::int32_t v) mutable {
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), v).ptr;
    return std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data()));
  };
  const auto readIds = [&] { return readInts(idCol, n, a); };
  const auto readItems = [&] { return readInts(itemCol, n, a); };
  constexpr ColumnKind kInt = ColumnKind::Integer, kText = ColumnKind::Text;
  if (m_kinds.first == kInt) {
    const ColumnKeys ids{idCol};
    if (m_kinds.second == kInt) {
      convert<ConvTransJob<kInt, kInt>>(ids, ColumnKeys{itemCol}, decimal, readIds, readItems, n, m_watcher, jobs,
                                        m_sliceJobs, itemNames, baskets, m_pieces);
    } else {
      InternedTexts items = internTexts(itemCol, n, a);
      const auto text = [&](std::int32_t v) { return std::string_view(items.texts[static_cast<std::uint32_t>(v)]); };
      convert<ConvTransJob<kInt, kText>>(
          ids, ArrayKeys{items.keys.values.get()}, text, readIds, [&] { return std::move(items.keys); }, n, m_watcher,
          jobs, m_sliceJobs, itemNames, baskets, m_pieces);
    }
    return;
  }
  // Text transactions by rank: always converted by counting.
  IntValues idRanks = transactionRanks(idCol, n, a);
  const ArrayKeys ids{idRanks.values.get()};
  const auto ranks = [&] { return std::move(idRanks); };
  if (m_kinds.second == kInt) {
    convert<ConvTransJob<kText, kInt>>(ids, ColumnKeys{itemCol}, decimal, ranks, readItems, n, m_watcher, jobs,
                                       m_sliceJobs, itemNames, baskets, m_pieces);
  } else {
    InternedTexts items = internTexts(itemCol, n, a);
    const auto text = [&](std::int32_t v) { return std::string_view(items.texts[static_cast<std::uint32_t>(v)]); };
    convert<ConvTransJob<kText, kText>>(
        ids, ArrayKeys{items.keys.values.get()}, text, ranks, [&] { return std::move(items.keys); }, n, m_watcher, jobs,
        m_sliceJobs, itemNames, baskets, m_pieces);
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
