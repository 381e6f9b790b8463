#include "KWIPO/gbdt/GBDTHostProxy.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>

#include <KoltCommonObjects/InternalTable.h>

#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace kwipo {
namespace gbdt {

using KoltCommonObjects::InternalTable;

void coordinatorError(const std::string& msg) { KIB_RAISE(ERR_KIB_KWIPO_GBDT, "MSG", msg); }

namespace {

std::int64_t resultInt(const InternalTable* t, std::size_t col, std::uint64_t row) {
  std::int64_t v = 0;
  if (!getInt(t, col, row, v))
    coordinatorError("result row " + std::to_string(row) + " has no value in column COL_" + std::to_string(col));
  return v;
}

double resultDouble(const InternalTable* t, std::size_t col, std::uint64_t row) {
  double v = 0;
  if (!getDouble(t, col, row, v))
    coordinatorError("result row " + std::to_string(row) + " has no value in column COL_" + std::to_string(col));
  return v;
}

[[noreturn]] [[gnu::cold]] void missingResultCell(std::size_t col, std::uint64_t row) {
  coordinatorError("result row " + std::to_string(row) + " has no value in column COL_" + std::to_string(col));
}

inline std::int64_t resultInt(const StepColumns& t, std::size_t col, std::uint64_t row) {
  std::int64_t v = 0;
  if (!t.getInt(col, row, v)) missingResultCell(col, row);
  return v;
}

inline double resultDouble(const StepColumns& t, std::size_t col, std::uint64_t row) {
  double v = 0;
  if (!t.getDouble(col, row, v)) missingResultCell(col, row);
  return v;
}

template <class Table>
std::uint64_t resultIndex(const Table& t, std::size_t col, std::uint64_t row, std::uint64_t bound, const char* what) {
  const std::int64_t v = resultInt(t, col, row);
  if (v < 0 || static_cast<std::uint64_t>(v) >= bound)
    coordinatorError(std::string("result row ") + std::to_string(row) + " names " + what + " " + std::to_string(v) +
                     ", outside the run's list");
  return static_cast<std::uint64_t>(v);
}

// body(c) for the chunks c < count, one after the other on the calling
// thread (the coordinator starts no jobs); then the failure of the lowest
// chunk that failed is raised.
template <class Body>
void runChunksInOrder(std::uint32_t count, Body&& body) {
  std::vector<std::exception_ptr> failed(count);
  for (std::uint32_t c = 0; c < count; ++c) {
    try {
      body(c);
    } catch (...) {
      failed[c] = std::current_exception();
    }
  }
  for (const auto& e : failed)
    if (e) std::rethrow_exception(e);
}

// One partition's summary of one request as the workers write it: an eps
// row (tag -1), a total row (tag -2), then its fragments numbered from 0.
struct SummaryRun {
  std::uint64_t first = 0, rows = 0;
  std::int32_t request = 0, partition = 0;
};

// The merge of summary rows in the workers' form: each request's summary of
// each partition one run of rows, a request's runs in ascending order of
// partition, no NULL where a value is read, every summary's values
// ascending. Such rows are merged from the result table's cells in a pass
// over their request, partition and tag columns and one over their values,
// chunk by chunk of requests, without the per-row keys and order that rows
// in any order need. False, nothing raised and merged[0, R) to be
// discarded, for rows in another form: the general reading then checks and
// merges them (and raises what is wrong with them).
bool mergeSummaryRuns(const InternalTable* t, std::size_t R, QuantileSummary* merged) {
  if (t->getColumnCount() < 7) return false;
  const std::uint64_t n = t->size64();
  std::vector<SummaryRun> runs;
  {
    constexpr std::uint64_t kRows = 8192;
    std::vector<std::int32_t> cells[3];
    for (auto& c : cells) c.resize(kRows);
    KoltUtils::BitVector nulls;
    for (std::uint64_t at = 0; at < n; at += kRows) {
      const std::uint64_t end = std::min(n, at + kRows);
      for (std::size_t c = 0; c < 3; ++c)
        if (!t->getColumn(c)->getNative(at, end, cells[c].data(), sizeof(std::int32_t), nulls) || nulls.any())
          return false;
      for (std::uint64_t r = at; r < end; ++r) {
        const std::int32_t request = cells[0][r - at], partition = cells[1][r - at], tag = cells[2][r - at];
        if (runs.empty() || runs.back().request != request || runs.back().partition != partition) {
          if (static_cast<std::uint32_t>(request) >= R || tag != -1 || (!runs.empty() && runs.back().rows < 2))
            return false;
          runs.push_back({r, 1, request, partition});
          continue;
        }
        SummaryRun& run = runs.back();
        const std::int64_t expected = run.rows == 1 ? -2 : static_cast<std::int64_t>(run.rows) - 2;
        if (tag != expected) return false;
        ++run.rows;
      }
    }
    if (!runs.empty() && runs.back().rows < 2) return false;
  }
  // the runs of each request, in row order
  std::vector<std::uint32_t> runStart(R + 1, 0), byRequest(runs.size());
  for (const SummaryRun& run : runs) ++runStart[static_cast<std::size_t>(run.request) + 1];
  for (std::size_t s = 0; s < R; ++s) runStart[s + 1] += runStart[s];
  {
    std::vector<std::uint32_t> next(runStart.begin(), runStart.end() - 1);
    for (std::size_t k = 0; k < runs.size(); ++k)
      byRequest[next[static_cast<std::size_t>(runs[k].request)]++] = static_cast<std::uint32_t>(k);
  }
  for (std::size_t s = 0; s < R; ++s) {
    for (std::uint32_t k = runStart[s] + 1; k < runStart[s + 1]; ++k)
      if (runs[byRequest[k]].partition <= runs[byRequest[k - 1]].partition) return false;
  }
  constexpr std::size_t kChunk = 16;
  const auto chunks = static_cast<std::uint32_t>((R + kChunk - 1) / kChunk);
  std::atomic<bool> otherForm{false};
  // per run where its rows lie in its chunk's buffers (each run is of one
  // chunk's requests, so the chunks write apart)
  std::vector<std::uint64_t> bufferAt(runs.size());
  runChunksInOrder(chunks, [&](std::uint32_t c) {
    const std::size_t s0 = c * kChunk, s1 = std::min(R, (c + 1) * kChunk);
    // the chunk's runs in row order, read in spans of adjacent runs (one per
    // partition when its requests' runs follow each other)
    std::vector<std::uint32_t> chunkRuns(byRequest.begin() + runStart[s0], byRequest.begin() + runStart[s1]);
    std::sort(chunkRuns.begin(), chunkRuns.end());
    std::uint64_t rows = 0;
    for (const std::uint32_t k : chunkRuns) rows += runs[k].rows;
    std::vector<double> values[4];
    for (auto& v : values) v.resize(rows);
    KoltUtils::BitVector nulls[4];
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < chunkRuns.size();) {
      std::size_t j = i + 1;
      std::uint64_t end = runs[chunkRuns[i]].first + runs[chunkRuns[i]].rows;
      for (; j < chunkRuns.size() && runs[chunkRuns[j]].first == end; ++j) end += runs[chunkRuns[j]].rows;
      const std::uint64_t first = runs[chunkRuns[i]].first;
      for (std::size_t col = 0; col < 4; ++col)
        if (!t->getColumn(3 + col)->getNative(first, end, values[col].data() + at, sizeof(double), nulls[col])) {
          otherForm = true;
          return;
        }
      // no NULL value; rmin, rmax and weight NULL only in eps and total rows
      if (nulls[0].any()) {
        otherForm = true;
        return;
      }
      for (std::size_t k = i; k < j; ++k) {
        const SummaryRun& run = runs[chunkRuns[k]];
        bufferAt[chunkRuns[k]] = at + (run.first - first);
        for (std::uint64_t r = run.first - first + 2; r < run.first - first + run.rows; ++r)
          if (nulls[1].test(r) || nulls[2].test(r) || nulls[3].test(r)) {
            otherForm = true;
            return;
          }
      }
      at += end - first;
      i = j;
    }
    std::vector<QuantileSummary::Fragment> fragments;
    std::vector<QuantileSummary::View> views;
    std::vector<std::size_t> starts;
    for (std::size_t s = s0; s < s1; ++s) {
      fragments.clear();
      views.clear();
      starts.clear();
      for (std::uint32_t i = runStart[s]; i < runStart[s + 1]; ++i) {
        const SummaryRun& run = runs[byRequest[i]];
        const std::uint64_t b = bufferAt[byRequest[i]];
        QuantileSummary::View q;
        q.eps = values[0][b];
        q.total = values[0][b + 1];
        q.count = run.rows - 2;
        starts.push_back(fragments.size());
        for (std::uint64_t r = b + 2; r < b + run.rows; ++r) {
          if (r > b + 2 && !(values[0][r - 1] <= values[0][r])) {
            otherForm = true;
            return;
          }
          fragments.push_back({values[0][r], values[1][r], values[2][r], values[3][r]});
        }
        views.push_back(q);
      }
      for (std::size_t p = 0; p < views.size(); ++p) views[p].fragments = fragments.data() + starts[p];
      QuantileSummary::MergeViews(views.data(), views.data() + views.size(), merged[s]);
    }
  });
  return !otherForm;
}

// The median of a list of medians (the mean of the two middle ones for an
// even count).
double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 == 1 ? v[m] : (v[m - 1] + v[m]) * 0.5;
}

// The code with the largest summed count, the smallest code on ties.
std::uint64_t modeOf(const std::map<std::uint64_t, std::int64_t>& counts) {
  std::uint64_t best = counts.begin()->first;
  std::int64_t most = counts.begin()->second;
  for (const auto& [code, n] : counts)
    if (n > most) {
      most = n;
      best = code;
    }
  return best;
}

}  // namespace

namespace {
// A missing callback leaves the run's error text as it is (a missing abort
// repeats it after "; "); a failed run id ends the workers as well.
constexpr PartitionStepCycle::Policy kStepPolicy{nullptr, nullptr, true};
}  // namespace

HostProxy::HostProxy(const ZFNBase& base, qtk::allocator& texts)
    : m_cycle(base, &ZFN_KIB__ERR_KIB_KWIPO_GBDT, "; ", texts, kStepPolicy) {}

void HostProxy::prepare() {
  m_ctrl.adopt(InternalTable::create("CTRL"));
  m_in.adopt(InternalTable::create("IN_DATA"));
  m_out.adopt(InternalTable::create("OUT_DATA"));
  buildTab(kCtrlSignature, m_ctrl.get());
  buildTab(kInSignature, m_in.get());
  buildTab(kOutSignature, m_out.get());
  m_cycle.setTables({m_ctrl.get(), m_in.get()}, m_out.get());
  m_cycle.setPrepareAbort([this] {
    writeControl("FINALIZE", {}, false);
    m_in->resize(0);
    m_out->resize(0);
  });
  // The run id, with the tables ready for the abort step when it fails.
  m_cycle.assignRunId();
}

void HostProxy::writeControl(const std::string& step, const std::vector<CtrlRow>& rows, bool stepFirst) {
  InternalTable* t = m_ctrl.get();
  t->resize(0);
  t->resize(rows.size() + 2);
  const std::uint64_t stepRow = stepFirst ? 0 : 1, uuidRow = stepFirst ? 1 : 0;
  setText(t, 0, stepRow, "STEP");
  setText(t, 3, stepRow, step);
  setText(t, 0, uuidRow, "UUID");
  setText(t, 3, uuidRow, std::string(m_cycle.runId()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::uint64_t r = i + 2;
    setText(t, 0, r, rows[i].name);
    if (rows[i].kind == CtrlRow::Int)
      setInt(t, 1, r, rows[i].i);
    else if (rows[i].kind == CtrlRow::Double)
      setDouble(t, 2, r, rows[i].d);
    else
      setText(t, 3, r, rows[i].s);
  }
}

void HostProxy::load(const std::vector<CtrlRow>& rows, const std::string& dataSchema, const std::string& dataTable,
                     const std::string& cloneSchema, const std::string& cloneTable) {
  writeControl("LOAD", rows, true);
  m_in->resize(0);
  m_out->resize(0);
  m_cycle.start(kWorkerEntry, dataSchema, dataTable, cloneSchema, cloneTable);
}

void HostProxy::beginStep() { m_in->resize(0); }

void HostProxy::runStep(const std::string& step, const std::vector<CtrlRow>& rows) {
  writeControl(step, rows, false);
  m_out->resize(0);
  m_cycle.step();
}

const StepColumns& HostProxy::resultColumns(std::size_t count) {
  m_results.read(m_out.get(), count);
  return m_results;
}

void HostProxy::finalize() {
  writeControl("FINALIZE", {}, false);
  m_in->resize(0);
  m_out->resize(0);
  m_cycle.finish();
}

void HostProxy::Refine(std::vector<DimInfo>& dims) {
  beginStep();
  InternalTable* in = m_in.get();
  for (std::size_t d = 0; d < dims.size(); ++d) {
    if (dims[d].kind == kCateInt)
      for (std::size_t j = 0; j < dims[d].intCategories.size(); ++j) {
        const std::uint64_t r = appendRow(in);
        setInt(in, 0, r, static_cast<std::int64_t>(d));
        setInt(in, 1, r, static_cast<std::int64_t>(j));
        setInt(in, 2, r, dims[d].intCategories[j]);
      }
    else if (dims[d].kind == kCateText)
      for (std::size_t j = 0; j < dims[d].textCategories.size(); ++j) {
        const std::uint64_t r = appendRow(in);
        setInt(in, 0, r, static_cast<std::int64_t>(d));
        setInt(in, 1, r, static_cast<std::int64_t>(j));
        setText(in, 6, r, dims[d].textCategories[j]);
      }
  }
  runStep("REFINE");
  const InternalTable* out = m_out.get();
  const DimInfo& dep = dims.back();
  const bool classification = isCategorical(dep.kind);
  const std::uint64_t C = classification ? dep.categoryCount() : 1;
  const std::size_t F = dims.size() - 1;
  std::vector<std::vector<std::vector<double>>> medians(F, std::vector<std::vector<double>>(C));
  std::vector<std::vector<std::map<std::uint64_t, std::int64_t>>> counts(
      F, std::vector<std::map<std::uint64_t, std::int64_t>>(C));
  for (std::uint64_t r = 0; r < out->size64(); ++r) {
    const std::uint64_t d = resultIndex(out, 0, r, F, "column");
    const std::uint64_t c = classification ? resultIndex(out, 2, r, C, "class") : 0;
    if (isCategorical(dims[d].kind)) {
      const std::uint64_t code = resultIndex(out, 1, r, dims[d].categoryCount(), "category code");
      counts[d][c][code] += resultInt(out, 9, r);
    } else {
      medians[d][c].push_back(resultDouble(out, 3, r));
    }
  }
  for (std::size_t d = 0; d < F; ++d) {
    DimInfo& info = dims[d];
    bool any = false;
    for (std::uint64_t c = 0; c < C; ++c) any = any || !medians[d][c].empty() || !counts[d][c].empty();
    if (!any) continue;
    if (isCategorical(info.kind)) {
      info.cateReplacements.assign(C, 0);
      for (std::uint64_t c = 0; c < C; ++c)
        if (!counts[d][c].empty()) info.cateReplacements[c] = modeOf(counts[d][c]);
    } else {
      info.contReplacements.assign(C, 0.0);
      for (std::uint64_t c = 0; c < C; ++c)
        if (!medians[d][c].empty()) info.contReplacements[c] = medianOf(medians[d][c]);
    }
  }
}

std::span<const QuantileSummary> HostProxy::GenSummariesBySize(const std::vector<SummaryRequest>& requests,
                                                               std::uint64_t size) {
  beginStep();
  {
    // the four columns of the request rows, each at once
    std::vector<std::int32_t> column(requests.size());
    for (std::size_t r = 0; r < requests.size(); ++r) column[r] = static_cast<std::int32_t>(r);
    setInts(m_in.get(), 0, 0, column);
    for (std::size_t r = 0; r < requests.size(); ++r) column[r] = static_cast<std::int32_t>(requests[r].tree);
    setInts(m_in.get(), 1, 0, column);
    for (std::size_t r = 0; r < requests.size(); ++r) column[r] = static_cast<std::int32_t>(requests[r].leaf);
    setInts(m_in.get(), 2, 0, column);
    for (std::size_t r = 0; r < requests.size(); ++r) column[r] = static_cast<std::int32_t>(requests[r].dim);
    setInts(m_in.get(), 3, 0, column);
  }
  runStep("GEN_SUMMARIES_BY_SIZE", {CtrlRow::ofInt("SIZE", static_cast<std::int64_t>(size))});
  const std::size_t R = requests.size();
  if (m_merged.size() < R) m_merged.resize(R);
  QuantileSummary* const merged = m_merged.data();
  if (mergeSummaryRuns(m_out.get(), R, merged)) return {merged, R};
  // Rows in any other order: the request, partition, tag, value, rmin, rmax
  // and weight columns read at once, and the rows put in order by request.
  for (std::size_t s = 0; s < R; ++s) {
    merged[s].fragments.clear();
    merged[s].eps = merged[s].total = 0;
  }
  const StepColumns& out = resultColumns(7);
  // Per row its request and its (partition, fragment or -1 / -2) as one
  // number whose order is theirs; per chunk of rows the rows of each request
  // and of its eps rows (one per partition's summary).
  constexpr std::uint64_t kRowChunk = 8192;
  const auto rowChunks = static_cast<std::uint32_t>((out.size() + kRowChunk - 1) / kRowChunk);
  std::vector<std::uint32_t>& requestOf = m_requestOf;
  std::vector<std::uint64_t>& orderKey = m_orderKey;
  requestOf.resize(out.size());
  orderKey.resize(out.size());
  std::vector<std::uint64_t> counts(static_cast<std::size_t>(rowChunks) * R, 0), epsRows(counts.size(), 0);
  auto signedOrder = [](std::int64_t v) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(v)) ^ 0x80000000u;
  };
  runChunksInOrder(rowChunks, [&](std::uint32_t c) {
    std::uint64_t* count = counts.data() + static_cast<std::size_t>(c) * R;
    std::uint64_t* eps = epsRows.data() + static_cast<std::size_t>(c) * R;
    for (std::uint64_t r = c * kRowChunk; r < std::min(out.size(), (c + 1) * kRowChunk); ++r) {
      const std::uint64_t s = resultIndex(out, 0, r, R, "summary");
      const std::int64_t tag = resultInt(out, 2, r);
      if (tag < -2) coordinatorError("result row " + std::to_string(r) + " is no summary row");
      const std::int64_t partition = resultInt(out, 1, r);
      requestOf[r] = static_cast<std::uint32_t>(s);
      orderKey[r] = (std::uint64_t{signedOrder(partition)} << 32) | signedOrder(tag);
      ++count[s];
      if (tag == -1) ++eps[s];
    }
  });
  // the rows by request, in row order within a request (counting): each
  // chunk's rows of a request after the earlier chunks' ones
  std::vector<std::uint64_t> starts(R + 1, 0);
  for (std::size_t s = 0; s < R; ++s) {
    std::uint64_t at = starts[s];
    for (std::uint32_t c = 0; c < rowChunks; ++c) {
      std::uint64_t& n = counts[static_cast<std::size_t>(c) * R + s];
      const std::uint64_t here = n;
      n = at;
      at += here;
    }
    starts[s + 1] = at;
  }
  std::vector<std::uint32_t>& order = m_order;
  order.resize(out.size());
  for (std::uint32_t c = 0; c < rowChunks; ++c) {
    std::uint64_t* next = counts.data() + static_cast<std::size_t>(c) * R;
    for (std::uint64_t r = c * kRowChunk; r < std::min(out.size(), (c + 1) * kRowChunk); ++r)
      order[next[requestOf[r]]++] = static_cast<std::uint32_t>(r);
  }
  auto partitionOf = [&](std::uint32_t row) { return orderKey[row] >> 32; };
  // Every request's rows put in order by partition and fragment (rows of
  // one partition come in order but for each summary's eps row before its
  // total row, so an insertion sort has next to nothing to do), checked,
  // read into its partitions' summaries and merged (the merge raises
  // nothing), in chunks of requests, on the coordinator's thread.
  // The checks raise what a check of all rows in the sorted order would:
  // first a missing cell or fragments not numbered in order, then a summary
  // whose values are not ascending; a chunk keeps the first failure of each
  // kind.
  constexpr std::size_t kChunk = 16;
  const auto chunks = static_cast<std::uint32_t>((R + kChunk - 1) / kChunk);
  std::vector<std::exception_ptr> malformed(chunks), unordered(chunks);
  // A request's partitions' summaries are read into one fragment list, each
  // partition's fragments after the one before, and merged from there (the
  // lists kept from request to request of a job).
  struct Scratch {
    std::vector<QuantileSummary::Fragment> fragments;
    std::vector<QuantileSummary::View> views;
    std::vector<std::size_t> starts;
  };
  auto mergeRequest = [&](std::size_t s, std::exception_ptr& notAscending, Scratch& scratch) {
    std::uint32_t* first = order.data() + starts[s];
    std::uint32_t* const end = order.data() + starts[s + 1];
    for (std::uint32_t* j = first + 1; j < end; ++j)
      for (std::uint32_t* at = j; at > first && orderKey[*at] < orderKey[*(at - 1)]; --at) std::swap(*at, *(at - 1));
    auto& fragmentList = scratch.fragments;
    auto& views = scratch.views;
    fragmentList.clear();
    views.clear();
    scratch.starts.clear();
    std::uint64_t fragments = 0;
    double last = 0;
    bool fine = true;
    for (std::uint32_t* i = first; i < end; ++i) {
      const std::uint32_t row = *i;
      if (i == first || partitionOf(*(i - 1)) != partitionOf(row)) {
        views.emplace_back();
        scratch.starts.push_back(fragmentList.size());
        fragments = 0;
      }
      QuantileSummary::View& q = views.back();
      const auto tag = static_cast<std::int32_t>(static_cast<std::uint32_t>(orderKey[row]) ^ 0x80000000u);
      if (tag == -1) {
        q.eps = resultDouble(out, 3, row);
        continue;
      }
      if (tag == -2) {
        q.total = resultDouble(out, 3, row);
        continue;
      }
      if (static_cast<std::uint64_t>(tag) != fragments)
        coordinatorError("the summary rows of request " + std::to_string(s) + " are not numbered in order");
      ++fragments;
      // the cells in column order (a braced list is read left to right)
      const QuantileSummary::Fragment f{resultDouble(out, 3, row), resultDouble(out, 4, row), resultDouble(out, 5, row),
                                        resultDouble(out, 6, row)};
      const double v = f.value;
      if (q.count != 0 && !(last <= v) && fine) {
        fine = false;
        if (!notAscending) {
          try {
            coordinatorError("a summary whose values are not ascending");
          } catch (...) {
            notAscending = std::current_exception();
          }
        }
      }
      last = v;
      ++q.count;
      fragmentList.push_back(f);
    }
    if (!fine) return;
    for (std::size_t p = 0; p < views.size(); ++p) views[p].fragments = fragmentList.data() + scratch.starts[p];
    QuantileSummary::MergeViews(views.data(), views.data() + views.size(), merged[s]);
  };
  runChunksInOrder(chunks, [&](std::uint32_t c) {
    Scratch scratch;
    try {
      for (std::size_t s = c * kChunk; s < std::min(R, (c + 1) * kChunk); ++s) mergeRequest(s, unordered[c], scratch);
    } catch (...) {
      malformed[c] = std::current_exception();
    }
  });
  for (const auto& e : malformed)
    if (e) std::rethrow_exception(e);
  for (const auto& e : unordered)
    if (e) std::rethrow_exception(e);
  return {merged, R};
}

std::vector<std::uint32_t> HostProxy::GetConfusionMatrix(std::uint64_t K) {
  beginStep();
  runStep("CONFUSION_MATRIX");
  const InternalTable* out = m_out.get();
  std::vector<std::uint32_t> counts(K * K, 0);
  for (std::uint64_t r = 0; r < out->size64(); ++r) {
    const std::uint64_t l = resultIndex(out, 0, r, K, "class");
    const std::uint64_t m = resultIndex(out, 1, r, K, "class");
    const std::int64_t n = resultInt(out, 2, r);
    if (n < 0) coordinatorError("a negative confusion count");
    counts[K * l + m] += static_cast<std::uint32_t>(n);
  }
  return counts;
}

}  // namespace gbdt
}  // namespace kwipo
}  // namespace ZFN_KIB
