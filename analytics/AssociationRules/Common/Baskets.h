// Transaction table -> baskets: one basket per distinct transaction value (in
// ascending transaction order), each the ascending, duplicate-free list of the
// item numbers of its rows. Item numbers 0 .. n-1 follow the items' first
// appearance in the table sorted by transaction (stable), and itemNames[k]
// is the text of item k (decimal text for integer items, the text itself
// otherwise: no trimming, no case folding).
//
//   Trans2BasketModel model(getTransTabType(data), &watcher, sub.get());
//   model.trans2BasketFormat(data);          // baskets, itemNames
//
// A (transaction, item) pair listed twice counts once: no support ever
// exceeds the number of transactions. The caller's table is only read. The
// basket list, every basket, the item texts and their list live in the
// call's allocator given to the model (asked for before they are taken), as
// do the conversion's working buffers and dictionaries while it runs;
// the baskets in arenas of blocks taken from it that the model keeps: a
// basket moved elsewhere keeps its memory there and must be gone before the
// model; freeing one returns nothing until the model goes.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <qtk/containers.h>
#include <qtk/string.h>

#include "Utilities/ColumnEncoding/SimpleVectorMem.h"
#include "Utilities/PrefixTree/PrefixTreeArena.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class TimeOutWatcher;

// Column kinds of a transaction table: 1 integer (host type 73), 2 text
// (every other type, decimals included).
enum class ColumnKind { Integer = 1, Text = 2 };
using TransTabType = std::pair<ColumnKind, ColumnKind>;

// Kinds of the first two columns of a transaction table.
TransTabType getTransTabType(const KoltCommonObjects::InternalTable* data);

// One basket's item numbers, the baskets by transaction, and the item texts
// by item number.
using Basket = qtk::vector<std::uint32_t>;
using BasketList = qtk::vector<Basket>;
using ItemNames = qtk::vector<qtk::string>;
// Arenas of basket memory, the arenas and their list taken from the list's
// allocator.
using BasketPieces = qtk::vector<KibInPtr<PrefixTreeArena>>;

class Trans2BasketModel {
  // Declared before the baskets, so that they end after them.
  BasketPieces m_pieces;

public:
  // watcher may be null. allocator: the call's; the baskets and the item
  // texts come from it.
  // threads: the call's thread count, for sliceJobs(). The conversion runs
  // on the calling thread and starts no host job unless sliceJobs() is set.
  Trans2BasketModel(TransTabType kinds, const TimeOutWatcher* watcher, qtk::allocator& allocator,
                    std::uint64_t threads = 1)
      : m_pieces(qtk::stl_allocator<KibInPtr<PrefixTreeArena>>(allocator)),
        itemNames(allocator),
        baskets(allocator),
        m_kinds(kinds),
        m_watcher(watcher),
        m_threads(threads) {}

  // Converts the table: a NULL anywhere raises ERR_KIB_COMM_NULL_VALUES_IN_TABLE
  // first; the cancel flag and the watcher are polled every 500 rows.
  void trans2BasketFormat(const KoltCommonObjects::InternalTable* data);

  TransTabType kinds() const { return m_kinds; }
  // The baskets are built by basketJobCount(rows, threads) host jobs
  // "SortIntItem_IntTransJob" of one parallel context over row slices of
  // `step` rows in transaction order (the last to the end), a basket cut by
  // a slice border joined again, so the result never depends on the count.
  // The jobs trace their start and a stop by a cancel or the time limit
  // (level 3 of TRACE_KIB_FPGROWTH). The rest of the conversion stays on the
  // calling thread.
  void sliceJobs() { m_sliceJobs = true; }
  ItemNames itemNames;
  BasketList baskets;
  // Number of input rows read (before de-duplication).
  std::uint64_t rows = 0;
  // The conversion's job count and slice length.
  std::uint64_t jobs = 1, step = 0;

private:
  TransTabType m_kinds;
  const TimeOutWatcher* m_watcher;
  std::uint64_t m_threads;
  bool m_sliceJobs = false;
};

// min(rows, threads), at least 1.
std::uint64_t basketJobCount(std::uint64_t rows, std::uint64_t threads);

// Minimum support count: the least count c with c >= transactions x
// minSupport (the product taken as exact: a product that lies within a few
// ulps of a whole number is that number, so 100 x 0.07 needs 7) and c >= 1.
std::uint32_t minSupportCount(std::uint32_t transactions, double minSupport);

// Raises the cancel error when the call is cancelled, and the time-out
// error when the watcher (may be null) has run out.
void pollCancelAndTimeOut(const TimeOutWatcher* watcher);

// The least whole number >= x with the same tolerance (x >= 0).
std::uint64_t tolerantCeil(double x);

}  // namespace ZFN_KIB
