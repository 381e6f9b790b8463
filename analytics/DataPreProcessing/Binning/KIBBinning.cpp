#include "DataPreProcessing/Binning/KIBBinning.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>
#include <KoltUtils/Parallel.h>

#include "services/KIBTableTypeVerifier.h"
#include "Statistics/CommonFunctions/BasicStatFuncParallel.h"
#include "Utilities/AheadOptimizer/ParkMillerRandom.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

constexpr double kTol = 1e-8;
constexpr double kMaxDouble = std::numeric_limits<double>::max();

// A job over a contiguous row range.
class RowRangeJob : public KoltUtils::Parallel::JobBase {
public:
  RowRangeJob(const char* name, std::uint32_t begin, std::uint32_t count,
              const std::function<void(std::uint32_t, std::uint32_t)>& body)
      : m_name(name), m_begin(begin), m_count(count), m_body(body) {}
  int run() override {
    m_body(m_begin, m_begin + m_count);
    return finished;
  }
  void getMethod(std::ostream& os) const override { os << m_name; }
  void getDetails(std::ostream& os) const override {
    os << "Number of rows job: " << m_count << " Begin index: " << m_begin;
  }

private:
  const char* m_name;
  std::uint32_t m_begin, m_count;
  const std::function<void(std::uint32_t, std::uint32_t)>& m_body;
};

// Rows dealt round robin over min(jobs, rows) jobs, each a contiguous range.
void runRowJobs(const char* name, std::uint32_t rows, const std::function<void(std::uint32_t, std::uint32_t)>& body) {
  std::uint32_t jobs = static_cast<std::uint32_t>(std::max(1, getSysNumsCore()));
  if (rows < jobs) jobs = rows;
  if (jobs <= 1) {
    if (rows) body(0, rows);
    return;
  }
  KoltUtils::Parallel::Context ctx(3);
  std::uint32_t begin = 0;
  for (std::uint32_t k = 0; k < jobs; ++k) {
    const std::uint32_t count = rows / jobs + (k < rows % jobs ? 1 : 0);
    auto* job = new RowRangeJob(name, begin, count, body);
    KOLT_PARALLEL_PUSH(ctx, job);
    job->release();
    begin += count;
  }
  ctx.runThrows(4);
}

int truncInt(double x) { return static_cast<int>(x); }

void appendN(Json::Value& arr, const Json::Value& v, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) arr.append(v);
}

}  // namespace

std::int32_t binningDraw(std::int32_t& state) { return parkMillerRan0(state); }

int binningRandomBin(std::int32_t& state, std::uint32_t binCount) {
  const double x = binningDraw(state);
  return truncInt(static_cast<double>(binCount) * (x / 2147483647.0)) + 1;
}

std::vector<double> readDoubles(const ColumnBase* column) {
  const std::uint64_t n = column->size64();
  std::vector<double> out(n);
  KoltUtils::BitVector nulls;
  if (n && !column->getNative(0, n, out.data(), sizeof(double), nulls))
    for (std::uint64_t i = 0; i < n; ++i) {
      out[i] = 0.0;
      column->get(i, out[i]);
    }
  return out;
}

void writeDoubles(ColumnBase* column, const std::vector<double>& values) {
  const std::uint64_t n = values.size();
  column->resize(n);
  if (n && !column->setNative(0, n, values.data(), sizeof(double)))
    for (std::uint64_t i = 0; i < n; ++i) column->set(i, values[i]);
}

void writeInts(ColumnBase* column, const std::vector<std::int32_t>& values) {
  const std::uint64_t n = values.size();
  column->resize(n);
  if (n && !column->setNative(0, n, values.data(), sizeof(std::int32_t)))
    for (std::uint64_t i = 0; i < n; ++i) column->set(i, values[i]);
}

void writeModelPieces(InternalTable* model, const std::string& text, int firstIndex, std::size_t pieceLength) {
  const std::size_t rows = (text.size() + pieceLength - 1) / pieceLength;
  ColumnBase* idx = model->getColumn(0);
  ColumnBase* txt = model->getColumn(1);
  idx->resize(rows);
  txt->resize(rows);
  for (std::size_t j = 0; j < rows; ++j) {
    idx->set(j, static_cast<std::int32_t>(firstIndex + static_cast<int>(j)));
    txt->set(j, std::string_view(text).substr(j * pieceLength, pieceLength));
  }
}

std::string readModelPieces(const InternalTable* model) {
  const ColumnBase* idx = model->getColumn(0);
  const ColumnBase* txt = model->getColumn(1);
  const std::uint32_t n = model->size();
  std::vector<std::pair<std::int64_t, std::uint32_t>> order;
  order.reserve(n);
  for (std::uint32_t r = 0; r < n; ++r) {
    std::int32_t k = 0;
    if (!idx->get(r, k)) continue;
    order.emplace_back(k, r);
  }
  std::stable_sort(order.begin(), order.end());
  std::string text, piece;
  for (const auto& [k, r] : order) {
    piece.clear();
    if (txt->get(r, piece)) text += piece;
  }
  return text;
}

// ---- BINNING -------------------------------------------------------------------

KIBBinning::KIBBinning(const InternalTable* data, const InternalTable* params, InternalTable* result,
                       InternalTable* model)
    : m_data(data), m_params(params), m_result(result), m_model(model) {}

void KIBBinning::execute() {
  KIBSubAllocator sub("KIBBinningAllocator");
  KIB_TRACE(TRACE_KIB_BINNING, 3) << "Information: KIBBinning::execute() begin";
  TableVerifier v("[IS][Id]");
  v.verify(m_data);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("[IS]I[Id]");
  v.verify(m_result);
  if (m_model) {
    v.setRegExp("IS");
    v.verify(m_model);
  }
  const std::uint32_t n = m_data->getColumn(0)->size();
  if (n == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_data->getName());
  impl_kib::checkNulls(m_data);

  KibParameters<int> p(m_params);
  p.registerParameter("BINNING_METHOD", new rangeChecker<int>(0, 3, true, true));
  p.registerParameter("SMOOTH_METHOD", new rangeChecker<int>(0, 2, true, true));
  p.registerParameter("BIN_NUMBER", 2,
                      new rangeChecker<int>(1, static_cast<int>(std::min<std::uint32_t>(n, 0x7fffffff)), true, true));
  m_method = p["BINNING_METHOD"];
  m_smooth = p["SMOOTH_METHOD"];
  m_bins = static_cast<std::uint32_t>(p["BIN_NUMBER"]);
  if (m_method == 1) {
    p.registerParameter("BIN_DISTANCE", 10, new btChecker<int>(1, true));
    m_distance = p["BIN_DISTANCE"];
  }
  if (m_method == 3) {
    p.registerParameter("SD", 1, new btChecker<int>(1, true));
    m_sd = p["SD"];
  }

  std::vector<Record> recs(n);
  const std::vector<double> column = readDoubles(m_data->getColumn(1));
  runRowJobs("duplicatorTableDataJob", n, [&](std::uint32_t b, std::uint32_t e) {
    for (std::uint32_t i = b; i < e; ++i) recs[i] = Record{i, column[i], 0, 0.0};
  });
  std::sort(recs.begin(), recs.end(), [](const Record& a, const Record& b) { return a.value < b.value; });
  m_min = recs.front().value;
  m_max = recs.back().value;

  Json::Value root(Json::objectValue);
  root["Quartile"]["Q1"] = recs[n / 4].value;
  root["Quartile"]["Q3"] = recs[static_cast<std::uint32_t>((3ull * n) / 4)].value;
  root["BinningMethod"] = static_cast<Json::UInt>(m_method);

  assignBins(recs, root);
  smooth(recs, root);
  root["NumOfBins"] = static_cast<Json::UInt>(m_bins);

  // back into row order: every record knows its row
  std::vector<std::int32_t> binsOut(n);
  std::vector<double> valuesOut(n);
  for (const Record& r : recs) {
    binsOut[r.rowIndex] = r.binIndex;
    valuesOut[r.rowIndex] = r.smoothedValue;
  }

  ColumnBase* idOut = m_result->getColumn(0);
  idOut->resize(n);
  if (!m_data->getColumn(0)->writeTo(0, n, *idOut, 0)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  writeInts(m_result->getColumn(1), binsOut);
  writeDoubles(m_result->getColumn(2), valuesOut);
  if (m_model) writeModelPieces(m_model, ModelTextWriter::writeJson(root, true), 0);
  KIB_TRACE(TRACE_KIB_BINNING, 3) << "Information: KIBBinning::execute() end";
}

void KIBBinning::assignBins(std::vector<Record>& recs, Json::Value& root) {
  const std::uint32_t n = static_cast<std::uint32_t>(recs.size());
  Json::Value& starts = root["BinModel"]["BinStart"];
  Json::Value& ends = root["BinModel"]["BinEnd"];
  starts = Json::Value(Json::arrayValue);
  ends = Json::Value(Json::arrayValue);
  const double mn = m_min, mx = m_max;
  auto randomBins = [&] {
    // A constant column: the bins are drawn, from the same start in every call.
    m_random = kBinningSeed;
    for (Record& r : recs) r.binIndex = binningRandomBin(m_random, m_bins);
    appendN(starts, Json::Value(mn), m_bins);
    appendN(ends, Json::Value(mn), m_bins);
  };
  switch (m_method) {
    case 0: {
      if (std::fabs(mx - mn) < kTol) {
        randomBins();
        break;
      }
      const double width = (mx - mn) / m_bins;
      runRowJobs("getTypeOfEqualWidthJob", n, [&](std::uint32_t b, std::uint32_t e) {
        for (std::uint32_t i = b; i < e; ++i) {
          const double v = recs[i].value;
          const double x = (v - mn) / width;
          recs[i].binIndex = std::fabs(v - mx) < kTol ? truncInt(x) : truncInt(x + 1);
        }
      });
      for (std::uint32_t j = 0; j < m_bins; ++j) {
        starts.append(j * width + mn);
        ends.append((j + 1) * width + mn);
      }
      break;
    }
    case 1: {
      const double d = m_distance;
      const int half = m_distance / 2;
      const double start = mn - half, end = mx + half, range = end - start;
      // a width far below the spread would give more bins than can be held
      if (!(range / d + 1.0 <= std::max<double>(n, 1048576.0)))
        KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", std::to_string(m_distance), "PARA", "BIN_DISTANCE", "APPEND",
                  "(more bins than rows and more than 1048576)");
      const double ip = std::trunc(range);
      // ip mod d on 32-bit unsigned integers (exact in doubles above 2^32)
      const double ipMod =
          ip < 4294967296.0
              ? static_cast<double>(static_cast<std::uint32_t>(ip) % static_cast<std::uint32_t>(m_distance))
              : std::fmod(ip, d);
      const double rest = ipMod + (range - ip);
      m_bins = rest >= end - mx ? static_cast<std::uint32_t>(truncInt(range / d + 1.0))
                                : static_cast<std::uint32_t>(truncInt(range / d));
      runRowJobs("getTypeOfEqualDistanceJob", n, [&](std::uint32_t b, std::uint32_t e) {
        for (std::uint32_t i = b; i < e; ++i) {
          const double v = recs[i].value;
          const double x = (v - start) / d;
          recs[i].binIndex = std::fabs(v - end) < kTol ? truncInt(x) : truncInt(x + 1);
        }
      });
      for (std::uint32_t j = 0; j < m_bins; ++j) {
        starts.append(start + j * d);
        ends.append(start + (j + 1) * d);
      }
      break;
    }
    case 2: {
      const std::uint32_t q = n / m_bins;
      const std::uint32_t small = m_bins * (q + 1) - n;
      std::uint32_t i = 0;
      for (std::uint32_t b = 1; b <= m_bins; ++b) {
        const std::uint32_t take = b <= small ? q : q + 1;
        for (std::uint32_t k = 0; k < take && i < n; ++k, ++i) recs[i].binIndex = static_cast<std::int32_t>(b);
      }
      starts.append(recs.front().value);
      for (std::uint32_t k = 0; k + 1 < n; ++k) {
        if (recs[k].binIndex != recs[k + 1].binIndex) {
          const double mid = (recs[k].value + recs[k + 1].value) * 0.5;
          ends.append(mid);
          starts.append(mid);
        }
      }
      ends.append(recs.back().value);
      break;
    }
    default: {
      const std::uint32_t k = static_cast<std::uint32_t>(m_sd);
      m_bins = 2 * k + 1;
      std::vector<double> values(n);
      for (std::uint32_t i = 0; i < n; ++i) values[i] = recs[i].value;
      double mean = 0.0, var = 0.0;
      const bool okMean = STAT::statParallelMean(values.data(), values.data() + n, 1, mean);
      const bool okVar =
          okMean && STAT::statParallelVarianceWithSampleMean(values.data(), values.data() + n, 1, mean, var);
      if (!okMean || !okVar) {
        KIB_TRACE(TRACE_KIB_BINNING, 3) << "Waning: error may happened in mean,sd calculation.";
        if (!okVar) var = 0.0;
      }
      const double sd = var > 0.0 && std::isfinite(var) ? std::sqrt(var) : 0.0;
      if (std::fabs(mx - mn) < kTol && std::fabs(mn) < kTol) {
        randomBins();
        break;
      }
      const double lower = mean - k * sd, upper = mean + k * sd;
      const std::uint32_t bins = m_bins;
      runRowJobs("getTypeOfMeanStdDeviationJob", n, [&](std::uint32_t b, std::uint32_t e) {
        for (std::uint32_t i = b; i < e; ++i) {
          const double v = recs[i].value;
          if (v < lower) {
            recs[i].binIndex = 1;
          } else if (v > upper) {
            recs[i].binIndex = static_cast<std::int32_t>(bins);
          } else if (sd == 0.0) {
            // No spread: every value equals the mean and takes the middle bin.
            recs[i].binIndex = static_cast<std::int32_t>(k + 1);
          } else {
            const std::uint32_t g = static_cast<std::uint32_t>(truncInt((v - lower) / sd));
            recs[i].binIndex = static_cast<std::int32_t>(g < k ? g + 2 : g + 1);
          }
        }
      });
      starts.append("-infinity");
      for (std::uint32_t j = k; j >= 1; --j) {
        starts.append(mean - j * sd);
        ends.append(mean - j * sd);
      }
      for (std::uint32_t j = 1; j <= k; ++j) {
        starts.append(mean + j * sd);
        ends.append(mean + j * sd);
      }
      ends.append("+infinity");
      break;
    }
  }
}

void KIBBinning::smooth(std::vector<Record>& recs, Json::Value& root) const {
  const std::uint32_t B = m_bins;
  // Records of each bin in value order, in one array: bin b holds
  // order[first[b] .. first[b + 1]).
  std::vector<std::uint32_t> first(static_cast<std::size_t>(B) + 2, 0);
  for (const Record& r : recs)
    if (r.binIndex >= 1 && static_cast<std::uint32_t>(r.binIndex) <= B)
      ++first[static_cast<std::size_t>(r.binIndex) + 1];
  for (std::size_t b = 1; b < first.size(); ++b) first[b] += first[b - 1];
  std::vector<std::uint32_t> order(first.back());
  {
    std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
    for (std::uint32_t i = 0; i < recs.size(); ++i) {
      const std::int32_t b = recs[i].binIndex;
      if (b >= 1 && static_cast<std::uint32_t>(b) <= B) order[next[static_cast<std::size_t>(b)]++] = i;
    }
  }
  struct Group {
    const std::uint32_t* ids;
    std::size_t count;
    bool empty() const { return count == 0; }
    std::size_t size() const { return count; }
    const std::uint32_t* begin() const { return ids; }
    const std::uint32_t* end() const { return ids + count; }
    std::uint32_t operator[](std::size_t k) const { return ids[k]; }
    std::uint32_t front() const { return ids[0]; }
    std::uint32_t back() const { return ids[count - 1]; }
  };
  auto groupOf = [&](std::uint32_t b) { return Group{order.data() + first[b], first[b + 1] - first[b]}; };
  root["SmoothMethod"] = static_cast<Json::UInt>(m_smooth);
  Json::Value& bm = root["BinModel"];
  const char* nameA = m_smooth == 0 ? "Mean" : m_smooth == 1 ? "Median" : "LowBoundary";
  Json::Value& arrA = bm[nameA];
  arrA = Json::Value(Json::arrayValue);
  appendN(arrA, Json::Value("nil"), B);
  Json::Value* arrB = nullptr;
  if (m_smooth == 2) {
    arrB = &bm["UpBoundary"];
    *arrB = Json::Value(Json::arrayValue);
    appendN(*arrB, Json::Value("nil"), B);
  }
  for (std::uint32_t b = 1; b <= B; ++b) {
    const Group g = groupOf(b);
    if (g.empty()) continue;
    const Json::ArrayIndex slot = b - 1;
    const std::size_t m = g.size();
    if (m_smooth == 0) {
      double sum = 0.0;
      for (std::uint32_t i : g) sum += recs[i].value;
      const double mean = sum / static_cast<double>(m);
      for (std::uint32_t i : g) recs[i].smoothedValue = mean;
      arrA[slot] = mean;
    } else if (m_smooth == 1) {
      double t = recs[g[m / 2]].value;
      if (m % 2 == 0) t = 0.5 * (t + recs[g[m / 2 - 1]].value);
      for (std::uint32_t i : g) recs[i].smoothedValue = t;
      arrA[slot] = t;
    } else {
      const double low = recs[g.front()].value, up = recs[g.back()].value;
      arrA[slot] = low;
      (*arrB)[slot] = up;
      for (std::size_t j = 0; j < m; ++j) {
        Record& r = recs[g[j]];
        if (m <= 2 || j == 0 || j == m - 1)
          r.smoothedValue = r.value;
        else
          r.smoothedValue = (r.value - low > up - r.value) ? up : low;
      }
    }
  }
}

// ---- BINNINGASSIGNMENT -----------------------------------------------------------

namespace {

[[noreturn]] void badModel(const char* why) {
  KIB_TRACE(TRACE_KIB_BINNINGASSIGNMENT, 1) << "Binning model refused: " << why;
  KIB_RAISE(ERR_KIB_COMM_READ_MODEL_FAIL, "MOD", "binning model");
}

double numberOr(const Json::Value& v, double fallback) { return v.isNumeric() ? v.asDouble() : fallback; }

}  // namespace

void BinningModel::load(const std::string& text) {
  Json::Value root;
  if (text.empty() || !ModelTextWriter::parseJson(text, root) || !root.isObject()) badModel("not a JSON object");
  auto intOf = [&](const char* key) {
    const Json::Value& v = root[key];
    if (!v.isIntegral()) badModel(key);
    return v.asInt();
  };
  bins = intOf("NumOfBins");
  binningMethod = intOf("BinningMethod");
  smoothMethod = intOf("SmoothMethod");
  KIB_TRACE(TRACE_KIB_BINNINGASSIGNMENT, 3)
      << "The binning and smooth method are " << binningMethod << " and " << smoothMethod << " respectively.";
  const Json::Value& q = root["Quartile"];
  if (!q.isObject() || !q["Q1"].isNumeric() || !q["Q3"].isNumeric()) badModel("Quartile");
  q1 = q["Q1"].asDouble();
  q3 = q["Q3"].asDouble();
  if (bins <= 0) badModel("NumOfBins");
  const std::size_t n = static_cast<std::size_t>(bins);
  const Json::Value& bm = root["BinModel"];
  if (!bm.isObject()) badModel("BinModel");
  const Json::Value& bs = bm["BinStart"];
  const Json::Value& be = bm["BinEnd"];
  if (!bs.isArray() || !be.isArray() || bs.size() < n || be.size() < n) badModel("bin bounds");
  binStarts.assign(n, 0.0);
  binEnds.assign(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const auto k = static_cast<Json::ArrayIndex>(i);
    const bool outerStart = binningMethod == 3 && i == 0;
    const bool outerEnd = binningMethod == 3 && i == n - 1;
    if (outerStart)
      binStarts[i] = -kMaxDouble;
    else if (bs[k].isNumeric())
      binStarts[i] = bs[k].asDouble();
    else
      badModel("BinStart");
    if (outerEnd)
      binEnds[i] = kMaxDouble;
    else if (be[k].isNumeric())
      binEnds[i] = be[k].asDouble();
    else
      badModel("BinEnd");
  }
  auto readSmooth = [&](const char* key, std::vector<double>& out) {
    const Json::Value& a = bm[key];
    if (!a.isArray() || a.size() < n) badModel(key);
    out.assign(n, kMaxDouble);
    for (std::size_t i = 0; i < n; ++i) out[i] = numberOr(a[static_cast<Json::ArrayIndex>(i)], kMaxDouble);
  };
  smoothA.clear();
  smoothB.clear();
  if (smoothMethod == 0) readSmooth("Mean", smoothA);
  if (smoothMethod == 1) readSmooth("Median", smoothA);
  if (smoothMethod == 2) {
    readSmooth("LowBoundary", smoothA);
    readSmooth("UpBoundary", smoothB);
  }
}

void KIBBinningAssignmentDriverPop::execute() {
  KIBSubAllocator sub("BinningAssignmentAllocator");
  checkTableType();
  checkScoringTableType();
  loadModel();
  assign();
}

void KIBBinningAssignmentDriverPop::checkTableType() const {
  TableVerifier v("IS");
  v.verify(m_modelTable);
  v.setRegExp("SIdS");
  v.verify(m_params);
}

void KIBBinningAssignmentDriverPop::checkScoringTables(const InternalTable* data, const InternalTable* result) {
  TableVerifier v("[IS][Id]");
  v.verify(data);
  v.setRegExp("[IS]I[Id]");
  v.verify(result);
  impl_kib::checkNulls(data);
  auto norm = [](int c) { return KoltTypes::isFixedCode(c) ? KoltTypes::TYPE_DECIMAL : c; };
  const ColumnBase* a = data->getColumn(0);
  const ColumnBase* b = result->getColumn(0);
  if (norm(a->getValueType()) != norm(b->getValueType()))
    KIB_RAISE(ERR_KIB_COMM_COL_TYPE_NOT_MATCH, "COL1", a->getName(), "COL2", b->getName());
}

void KIBBinningAssignmentDriverPop::checkScoringTableType() const { checkScoringTables(m_data, m_result); }

void KIBBinningAssignmentDriverPop::loadModel() {
  KIB_TRACE(TRACE_KIB_BINNINGASSIGNMENT, 3) << "BINNING: Load basic binning information.";
  m_model.load(readModelPieces(m_modelTable));
}

void KIBBinningAssignmentDriverPop::assign() const { assignWith(m_model, m_data, m_result); }

void KIBBinningAssignmentDriverPop::assignWith(const BinningModel& m, const InternalTable* data,
                                               InternalTable* result) {
  KIB_TRACE(TRACE_KIB_BINNINGASSIGNMENT, 3) << "Start assign data to appropriate bin, -1 for outlier.";
  if (m.bins <= 0 || m.binStarts.size() < static_cast<std::size_t>(m.bins)) badModel("no bins loaded");
  const std::uint32_t N = data->getColumn(0)->size();
  const std::size_t n = static_cast<std::size_t>(m.bins);
  const double iqr = m.q3 - m.q1;
  const double lowFence = m.q1 - 1.5 * iqr, upFence = m.q3 + 1.5 * iqr;
  const double first = m.binStarts[0], last = m.binEnds[n - 1];
  const double limit = last + 1024;
  const bool identical = std::fabs(last - first) < kTol;
  if (identical) {
    KIB_TRACE(TRACE_KIB_BINNINGASSIGNMENT, 3) << "Model bins have identical values.";
  }
  std::int32_t random = kBinningSeed;
  std::vector<std::int32_t> binsOut(N);
  std::vector<double> valuesOut(N);
  const std::vector<double> column = readDoubles(data->getColumn(1));
  for (std::uint32_t i = 0; i < N; ++i) {
    const double v = column[i];
    std::int32_t bin;
    double out = v;
    if ((v < lowFence && v < first) || (v > upFence && v > last)) {
      KIB_TRACE(TRACE_KIB_BINNINGASSIGNMENT, 3) << v << " is an outlier.";
      bin = -1;
    } else if (identical) {
      bin = binningRandomBin(random, static_cast<std::uint32_t>(n));
    } else {
      std::size_t u = 0;
      if (v < first) {
        u = 0;
      } else if (v >= last) {
        u = n - 1;
      } else {
        for (std::size_t j = 0; j < n; ++j)
          if (m.binStarts[j] <= v && v < m.binEnds[j]) {
            u = j;
            break;
          }
      }
      bin = static_cast<std::int32_t>(u + 1);
      if ((m.smoothMethod == 0 || m.smoothMethod == 1) && m.smoothA[u] < limit) {
        out = m.smoothA[u];
      } else if (m.smoothMethod == 2 && m.smoothA[u] < limit) {
        const double lo = m.smoothA[u], up = m.smoothB[u];
        out = std::fabs(lo - v) < std::fabs(up - v) ? lo : up;
      }
    }
    binsOut[i] = bin;
    valuesOut[i] = out;
  }
  KIB_TRACE(TRACE_KIB_BINNINGASSIGNMENT, 3) << "Write result table.";
  ColumnBase* idOut = result->getColumn(0);
  idOut->resize(N);
  if (N && !data->getColumn(0)->writeTo(0, N, *idOut, 0)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  writeInts(result->getColumn(1), binsOut);
  writeDoubles(result->getColumn(2), valuesOut);
}

}  // namespace ZFN_KIB
