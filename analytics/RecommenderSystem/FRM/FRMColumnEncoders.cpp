#include "RecommenderSystem/FRM/FRMColumnEncoders.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <string_view>

#include "RecommenderSystem/FRM/FRMDataPreprocessor.h"
#include "Utilities/Kits/TextKeyMap.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "Utilities/PrefixTree/PrefixTreeArena.h"
#include "services/DataTableView.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {

constexpr std::uint64_t kChunk = 1000;
// rows between two polls of the cancel, distinct texts between two asks
constexpr std::uint64_t kRowsBetweenPolls = std::uint64_t{1} << 16;
constexpr std::size_t kTextsBetweenAsks = std::size_t{1} << 16;

// Asks for the next step of distinct texts of a column (each about `bytes`
// and its text's own) once `found` reaches what was asked for so far.
void frmAskForTexts(qtk::allocator& allocator, std::size_t found, std::size_t& asked, long double bytes,
                    std::size_t textBytes, const std::string& what) {
  if (found < asked) return;
  kibRequireMemory(allocator, (bytes + 2.0L * static_cast<long double>(textBytes)) * kTextsBetweenAsks,
                   what + " (" + std::to_string(found + kTextsBetweenAsks) + " distinct values)");
  asked += kTextsBetweenAsks;
}

// f(begin, end) over the rows in chunks of 1000, taken one at a time from a
// shared cursor by min(threads, ceil(rows / 1000)) jobs; one job runs on the
// calling thread. A job shows its class text `method` as its method and its
// details; the job objects are made in `allocator`.
template <class F>
void forRowChunks(std::uint64_t rows, std::uint32_t threads, const char* method, qtk::allocator& allocator, F&& f) {
  const std::uint64_t jobs = std::min<std::uint64_t>(std::max<std::uint32_t>(threads, 1), ceilDiv(rows, kChunk));
  if (jobs == 0) return;
  if (jobs == 1) {
    f(std::uint64_t{0}, rows);
    return;
  }
  std::atomic<std::uint64_t> next{0};
  runRanges(jobs, jobs, RangeJobTexts{method, fixedDetails(method), nullptr, &allocator},
            [&](std::uint64_t, std::uint64_t, std::uint64_t) {
              for (std::uint64_t b = next.fetch_add(kChunk); b < rows; b = next.fetch_add(kChunk))
                f(b, std::min(rows, b + kChunk));
            });
}

}  // namespace

void frmRunItemJobs(const char* jobClass, std::uint32_t threads, std::uint64_t count, qtk::allocator& allocator,
                    const std::function<void(std::uint64_t)>& body) {
  const std::uint64_t jobs = std::min<std::uint64_t>(count, std::max<std::uint32_t>(threads, 1));
  if (jobs == 0) return;
  std::atomic<std::uint64_t> next{0};
  runRanges(jobs, jobs, RangeJobTexts{jobClass, fixedDetails(jobClass), nullptr, &allocator},
            [&](std::uint64_t, std::uint64_t, std::uint64_t) {
              for (std::uint64_t item = next.fetch_add(1); item < count; item = next.fetch_add(1)) {
                kibPollCancel();
                body(item);
              }
            });
}

namespace {

bool cellText(const FRMColumn& c, std::uint64_t row, std::string& out) {
  qtk::string s;
  if (!c.view->get(c.col, row, s)) return false;
  out.assign(s.data(), s.size());
  return true;
}

const std::int32_t* findIndex(const FRMMetadata::NameMap& m, std::string_view name) {
  auto it = m.find(name);
  return it == m.end() ? nullptr : &it->second;
}

// The distinct non-null texts of a column in ascending byte order and, per
// row, the index of its text among them (-1: null). The rows are grouped by
// hashing (an integer column by its values, each value's text made once) and
// only the distinct texts are ordered. All of it lives in the allocator the
// caller gives.
struct TextGroups {
  explicit TextGroups(qtk::allocator& a) : texts(a), groupOf(a) {}
  FRMMetadata::Texts texts;
  qtk::vector<std::int32_t> groupOf;
};

TextGroups textGroups(const FRMColumn& c, qtk::allocator& allocator) {
  const std::uint64_t rows = c.rows();
  TextGroups out(allocator);
  out.groupOf.assign(rows, -1);
  FRMMetadata::Texts found(allocator);  // in the order first met
  std::string t;
  // the index of the texts met, its nodes in an arena returned at once (a
  // walk freeing millions of them took seconds, after a cancel too); asked
  // for in steps as it grows (a node, the text and its place in the order
  // and the ranks), naming the column
  const std::string what = "the distinct texts of column " + c.name();
  std::size_t asked = 0;
  KibCancelCounter poll(kRowsBetweenPolls);
  PrefixTreeArena nodes(allocator);
  if (c.type() == 73) {
    using Seen = qtk_adp::hash_map<std::int32_t, std::int32_t>;
    Seen& seen = *::new (nodes.allocate(sizeof(Seen), alignof(Seen)))
                     Seen(qtk::stl_allocator<std::pair<const std::int32_t, std::int32_t>>{nodes});
    std::int32_t v = 0;
    for (std::uint64_t r = 0; r < rows; ++r) {
      poll.add(1);
      if (!c.view->get(c.col, r, v)) continue;
      const auto [it, isNew] = seen.try_emplace(v, static_cast<std::int32_t>(found.size()));
      if (isNew) {
        cellText(c, r, t);
        frmAskForTexts(allocator, found.size(), asked, 120.0L, t.size(), what);
        found.push_back(t);
      }
      out.groupOf[r] = it->second;
    }
  } else {
    using Seen = TextKeyMap<std::int32_t>;
    Seen& seen = *::new (nodes.allocate(sizeof(Seen), alignof(Seen))) Seen(Seen::allocator_type(nodes));
    for (std::uint64_t r = 0; r < rows; ++r) {
      poll.add(1);
      if (!cellText(c, r, t)) continue;
      const auto it = seen.find(std::string_view(t));
      if (it != seen.end()) {
        out.groupOf[r] = it->second;
        continue;
      }
      frmAskForTexts(allocator, found.size(), asked, 120.0L, t.size(), what);
      // the key's text in the arena with its node
      seen.emplace(textKey(t, nodes), static_cast<std::int32_t>(found.size()));
      out.groupOf[r] = static_cast<std::int32_t>(found.size());
      found.push_back(t);
    }
  }
  qtk::vector<std::int32_t> order(found.size(), 0, qtk::stl_allocator<std::int32_t>(allocator));
  for (std::size_t g = 0; g < order.size(); ++g) order[g] = static_cast<std::int32_t>(g);
  // millions of texts take seconds to order: the comparisons poll
  std::sort(order.begin(), order.end(), [&](std::int32_t x, std::int32_t y) {
    poll.add(1);
    return found[static_cast<std::size_t>(x)] < found[static_cast<std::size_t>(y)];
  });
  qtk::vector<std::int32_t> rank(found.size(), 0, qtk::stl_allocator<std::int32_t>(allocator));
  out.texts.resize(found.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    poll.add(1);
    rank[static_cast<std::size_t>(order[k])] = static_cast<std::int32_t>(k);
    out.texts[k] = std::move(found[static_cast<std::size_t>(order[k])]);
  }
  for (std::int32_t& g : out.groupOf) {
    poll.add(1);
    if (g >= 0) g = rank[static_cast<std::size_t>(g)];
  }
  return out;
}

}  // namespace

std::string FRMColumn::name() const {
  const auto& n = view->getColumnName(col);
  return std::string(n.data(), n.size());
}
int FRMColumn::type() const { return view->getColumnValueType(col); }
std::uint64_t FRMColumn::rows() const { return view->size(); }

void frmSplitValues(std::string_view text, qtk::vector<std::string_view>& out) {
  out.clear();
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t p = text.find(',', start);
    if (p == std::string_view::npos) break;
    if (p != start) out.emplace_back(text.substr(start, p - start));
    start = p + 1;
  }
  out.emplace_back(text.substr(std::min(start, text.size())));
}

std::size_t frmCountValues(std::string_view text) {
  std::size_t count = 1, start = 0;
  while (start < text.size()) {
    const std::size_t p = text.find(',', start);
    if (p == std::string_view::npos) break;
    if (p != start) ++count;
    start = p + 1;
  }
  return count;
}

void frmProcessIdColumn(const FRMColumn& column, FRMMetadata::NameMap& idMap, qtk::allocator& work) {
  const TextGroups groups = textGroups(column, work);
  const std::size_t n = groups.texts.size();
  // each id's node, its text and its bucket, asked for before the index
  // takes them
  long double bytes = 0;
  for (const std::string& t : groups.texts) bytes += 96.0L + (t.size() > 15 ? t.size() + 1.0L : 0.0L);
  kibRequireMemory(work, bytes, "the index of column " + column.name() + " (" + std::to_string(n) + " distinct ids)");
  idMap.reserve(idMap.size() + n);
  KibCancelCounter poll(kRowsBetweenPolls);
  for (const std::string& s : groups.texts) {
    poll.add(1);
    idMap.emplace(s, static_cast<std::int32_t>(idMap.size()));
  }
}

void frmProcessColumnMetadata(const FRMColumn& column, const FRMMetadata::NameMap& numericalNames,
                              const FRMMetadata::NameMap& categoricalNames, FRMMetadata::Means& means,
                              FRMMetadata::CategoryMaps& categoryMaps, FRMMetadata::Counts& maxValues) {
  const std::string name = column.name();
  const std::uint64_t rows = column.rows();
  if (const std::int32_t* j = findIndex(numericalNames, name)) {
    double sum = 0;
    std::uint64_t valid = 0;
    for (std::uint64_t r = 0; r < rows; ++r) {
      double v;
      if (column.view->get(column.col, r, v)) {
        sum += v;
        ++valid;
      }
    }
    means[static_cast<std::size_t>(*j)] = valid == 0 ? 0.0 : sum / static_cast<double>(valid);
    return;
  }
  const std::int32_t* k = findIndex(categoricalNames, name);
  if (!k) return;
  const auto ks = static_cast<std::size_t>(*k);
  if (column.type() == 73) {
    frmProcessIdColumn(column, categoryMaps[ks], categoryMaps[ks].get_allocator().get_allocator());
    maxValues[ks] = 1;
    return;
  }
  maxValues[ks] = 0;
  // The distinct pieces in byte order, as views of the distinct texts; each
  // text's pieces in one list reused text by text.
  qtk::allocator& allocator = categoryMaps[ks].get_allocator().get_allocator();
  const TextGroups groups = textGroups(column, allocator);
  qtk_adp::set<std::string_view> pieces(qtk::stl_allocator<std::string_view>{allocator});
  qtk::vector<std::string_view> split(qtk::stl_allocator<std::string_view>{allocator});
  for (const std::string& text : groups.texts) {
    frmSplitValues(text, split);
    maxValues[ks] = std::max<std::uint64_t>(maxValues[ks], split.size());
    pieces.insert(split.begin(), split.end());
  }
  for (const std::string_view p : pieces)
    categoryMaps[ks].emplace(std::string(p), static_cast<std::int32_t>(categoryMaps[ks].size()));
}

void frmUpdateMaxnnz(const FRMColumn& column, const FRMRowFlags* rowFilter, const FRMMetadata::NameMap& numericalNames,
                     const FRMMetadata::NameMap& categoricalNames, const FRMMetadata::Counts& maxValues,
                     FRMRowCounts& nnz, std::uint32_t threads) {
  const std::string name = column.name();
  auto addAll = [&](std::uint64_t b) {
    for (auto& c : nnz) c += static_cast<std::uint32_t>(b);
  };
  if (findIndex(numericalNames, name)) return addAll(1);
  const std::int32_t* k = findIndex(categoricalNames, name);
  if (!k) return;
  if (column.type() == 73) return addAll(1);
  const std::uint64_t b = static_cast<std::size_t>(*k) < maxValues.size() ? maxValues[static_cast<std::size_t>(*k)] : 0;
  if (b <= 3) return addAll(b);
  const char* method = rowFilter ? "ZFN_KIB::UpdateMaxnnzWithIndicatorJob" : "ZFN_KIB::UpdateMaxnnzJob";
  forRowChunks(column.rows(), threads, method, nnz.get_allocator().get_allocator(),
               [&](std::uint64_t begin, std::uint64_t end) {
                 qtk::string t(qtk::stl_allocator<char>(nnz.get_allocator().get_allocator()));
                 for (std::uint64_t r = begin; r < end; ++r) {
                   if (rowFilter && (*rowFilter)[r] == 0) continue;
                   if (column.view->get(column.col, r, t)) nnz[r] += static_cast<std::uint32_t>(frmCountValues(t));
                 }
               });
}

void frmProcessUserItemColumn(const FRMColumn& dataColumn, const FRMColumn* sideId, std::uint64_t sideRows,
                              const FRMMetadata::NameMap& idMap, FRMSparseBuilder& R, std::uint64_t offset,
                              qtk::vector<std::int32_t>& rowIndex, FRMRowFlags& sideRowUsed, bool useNewInfo,
                              std::uint32_t threads) {
  kibPollCancel();
  qtk::allocator& allocator = R.allocator();
  const TextGroups groups = textGroups(dataColumn, allocator);
  qtk_adp::map<std::string, std::uint64_t> side(
      qtk::stl_allocator<std::pair<const std::string, std::uint64_t>>{allocator});
  if (sideId) {
    std::string t;
    for (std::uint64_t r = 0; r < sideRows; ++r)
      if (cellText(*sideId, r, t)) side.try_emplace(t, r);  // the first row of an id
  }
  // Per distinct id: its column of R (-1: none) and its side row (-1: left as it is).
  const std::size_t n = groups.texts.size();
  qtk::vector<std::int64_t> columnOf(n, -1, qtk::stl_allocator<std::int64_t>(allocator));
  qtk::vector<std::int32_t> linkOf(n, -1, qtk::stl_allocator<std::int32_t>(allocator));
  // One distinct id per turn; distinct ids have distinct side rows, so no
  // two turns write the same slot.
  const char* method = "ZFN_KIB::ProcessUserItemColumnJob";
  frmRunItemJobs(method, threads, n, allocator, [&](std::uint64_t g) {
    const std::string& text = groups.texts[g];
    if (const std::int32_t* x = findIndex(idMap, text)) {
      columnOf[g] = static_cast<std::int64_t>(offset) + *x;
    } else if (!useNewInfo) {
      return;
    }
    auto it = side.find(text);
    std::int32_t link = static_cast<std::int32_t>(sideRows);  // the mean row
    if (it != side.end()) {
      sideRowUsed[it->second] = 1;
      link = static_cast<std::int32_t>(it->second);
    }
    linkOf[g] = link;
  });
  for (std::uint64_t r = 0; r < groups.groupOf.size(); ++r) {
    const std::int32_t g = groups.groupOf[r];
    if (g < 0) continue;
    if (columnOf[static_cast<std::size_t>(g)] >= 0)
      R.insert(r, static_cast<std::uint64_t>(columnOf[static_cast<std::size_t>(g)]), 1.0);
    if (linkOf[static_cast<std::size_t>(g)] >= 0) rowIndex[r] = linkOf[static_cast<std::size_t>(g)];
  }
}

void frmProcessColumn(const FRMColumn& column, const FRMRowFlags* rowFilter, const FRMMetadata::NameMap& numericalNames,
                      const FRMMetadata::NameMap& categoricalNames, const FRMMetadata::Means& means,
                      const FRMMetadata::CategoryMaps& categoryMaps, FRMSparseBuilder& matrix, std::uint64_t offset,
                      bool writeMeanRow, std::uint64_t meanRow, std::uint32_t threads) {
  kibPollCancel();
  const std::string name = column.name();
  const std::uint64_t rows = column.rows();
  if (const std::int32_t* j = findIndex(numericalNames, name)) {
    const std::uint64_t c = offset + static_cast<std::uint64_t>(*j);
    const double mu = means[static_cast<std::size_t>(*j)];
    const char* method =
        rowFilter ? "ZFN_KIB::ProcessNumericalColumnWithIndicatorJob" : "ZFN_KIB::ProcessNumericalColumnJob";
    forRowChunks(rows, threads, method, matrix.allocator(), [&](std::uint64_t begin, std::uint64_t end) {
      for (std::uint64_t r = begin; r < end; ++r) {
        if (rowFilter && (*rowFilter)[r] == 0) continue;
        double v;
        if (!column.view->get(column.col, r, v)) v = mu;
        matrix.insert(r, c, v);
      }
    });
    if (writeMeanRow) matrix.insert(meanRow, c, mu);
    return;
  }
  const std::int32_t* k = findIndex(categoricalNames, name);
  if (!k) return;
  std::uint64_t c0 = offset + means.size();
  for (std::int32_t i = 0; i < *k; ++i) c0 += categoryMaps[static_cast<std::size_t>(i)].size();
  const FRMMetadata::NameMap& cats = categoryMaps[static_cast<std::size_t>(*k)];
  const bool single = column.type() == 73;
  const char* method = single ? (rowFilter ? "ZFN_KIB::ProcessCategoricalSingleColumnWithIndicatorJob"
                                           : "ZFN_KIB::ProcessCategoricalSingleColumnJob")
                              : (rowFilter ? "ZFN_KIB::ProcessCategoricalMultipleColumnWithIndicatorJob"
                                           : "ZFN_KIB::ProcessCategoricalMultipleColumnJob");
  forRowChunks(rows, threads, method, matrix.allocator(), [&](std::uint64_t begin, std::uint64_t end) {
    // the cell's text, its pieces and their columns, reused cell by cell
    qtk::string t(qtk::stl_allocator<char>(matrix.allocator()));
    qtk::vector<std::string_view> split(qtk::stl_allocator<std::string_view>(matrix.allocator()));
    qtk::vector<std::uint64_t> hit(qtk::stl_allocator<std::uint64_t>(matrix.allocator()));
    for (std::uint64_t r = begin; r < end; ++r) {
      if (rowFilter && (*rowFilter)[r] == 0) continue;
      if (!column.view->get(column.col, r, t)) continue;
      if (single) {
        if (const std::int32_t* v = findIndex(cats, t)) matrix.insert(r, c0 + static_cast<std::uint64_t>(*v), 1.0);
        continue;
      }
      hit.clear();
      frmSplitValues(t, split);
      for (const std::string_view piece : split)
        if (const std::int32_t* v = findIndex(cats, piece)) hit.push_back(c0 + static_cast<std::uint64_t>(*v));
      std::sort(hit.begin(), hit.end());
      hit.erase(std::unique(hit.begin(), hit.end()), hit.end());
      for (std::uint64_t col : hit) matrix.insert(r, col, 1.0 / static_cast<double>(hit.size()));
    }
  });
}

}  // namespace ZFN_KIB
