#include "DataPreProcessing/Binning/MultipleBinning.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <json/json.h>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "DataPreProcessing/Binning/KIBBinning.h"
#include "services/KIBTableTypeVerifier.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

constexpr double kUnboundedBarrier = std::numeric_limits<double>::max();

bool isText(const ColumnBase* c) { return c->getValueType() == KoltTypes::TYPE_STRING; }
int idKind(int code) { return KoltTypes::isFixedCode(code) ? KoltTypes::TYPE_DECIMAL : code; }

[[noreturn]] void invalidParameter(const std::string& msg) { KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", msg); }

// Column index of `name` in the table, or -1.
int columnOf(const InternalTable* t, const std::string& name) {
  for (std::size_t c = 0; c < t->getColumnCount(); ++c)
    if (std::string(t->getColumn(c)->getName()) == name) return static_cast<int>(c);
  return -1;
}

// The checks both functions run on the result and assign tables.
void checkResultTables(const InternalTable* data, const InternalTable* result) {
  if (result->getColumnCount() != data->getColumnCount())
    KIB_RAISE(ERR_KIB_INVALID_TABLE, "TAB", "column number of result talbe does not match that of input table");
  if (idKind(data->getColumn(0)->getValueType()) != idKind(result->getColumn(0)->getValueType()))
    KIB_RAISE(ERR_KIB_INVALID_TABLE, "TAB", "ID type of result talbe does not match that of input table");
}

// A text column copied unchanged needs a text column to receive it.
void checkCopyTarget(const InternalTable* data, const InternalTable* result, std::size_t c) {
  const ColumnBase* from = data->getColumn(c);
  const ColumnBase* to = result->getColumn(c);
  if (isText(from) && !isText(to))
    KIB_RAISE(ERR_KIB_COMM_COL_TYPE_NOT_MATCH, "COL1", from->getName(), "COL2", to->getName());
}

void copyColumn(const InternalTable* data, InternalTable* result, std::size_t c, std::uint32_t n) {
  ColumnBase* out = result->getColumn(c);
  out->resize(n);
  if (n && !data->getColumn(c)->writeTo(0, n, *out, 0)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
}

void writeIdAndBins(const InternalTable* data, InternalTable* result, InternalTable* assign,
                    const std::vector<std::uint32_t>& rows, const std::vector<std::int32_t>& bins,
                    std::int32_t outside) {
  const std::uint32_t n = data->getColumn(0)->size();
  copyColumn(data, result, 0, n);
  copyColumn(data, assign, 0, n);
  std::vector<std::int32_t> out(n, outside);
  for (std::size_t k = 0; k < rows.size(); ++k) out[rows[k]] = bins[k] >= 0 ? bins[k] + 1 : outside;
  writeInts(assign->getColumn(1), out);
}

Json::Value entryValue(const binSmoothingEntry& e, bool second) {
  if (!e.present) return Json::Value("nil");
  return Json::Value(second ? e.second : e.first);
}

}  // namespace

// ---- sorted data and barriers ------------------------------------------------------

namespace BinningMethod {

std::vector<ValueRow> getData(const ColumnBase* column) {
  const std::vector<double> values = readDoubles(column);
  const std::uint32_t n = static_cast<std::uint32_t>(values.size());
  std::vector<ValueRow> out(n);
  for (std::uint32_t i = 0; i < n; ++i) out[i] = {values[i], i};
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<ValueRow> getData(const ColumnBase* column, double& q1, double& q3) {
  std::vector<ValueRow> out = getData(column);
  const std::size_t n = out.size();
  if (n) {
    q1 = out[n / 4].first;
    q3 = out[static_cast<std::size_t>((3ull * n) / 4)].first;
  }
  return out;
}

void binningByBarrier(const std::vector<ValueRow>& sorted, const std::vector<double>& barriers,
                      std::vector<std::uint32_t>& rows, std::vector<std::int32_t>& bins) {
  const std::size_t K = barriers.size();
  rows.resize(sorted.size());
  bins.resize(sorted.size());
  std::size_t i = 1, last = 0;
  std::int32_t counter = -1;
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    const double v = sorted[k].first;
    while ((i < K && v >= barriers[i - 1]) || (i == K && v > barriers[K - 1])) {
      ++counter;
      last = i;
      ++i;
    }
    rows[k] = sorted[k].second;
    bins[k] = (last > 0 && last < K) ? counter : -1;
  }
}

}  // namespace BinningMethod

// ---- MULTIPLEBINNING_ANY ---------------------------------------------------------------

MultipleBinning::Args MultipleBinning::getArgs() const {
  Args a;
  const std::size_t cols = m_data->getColumnCount();
  {
    KibParameters<qtk::basic_string<char>> s(m_params);
    s.registerParameter("BINNING_VARIABLE");
    a.binningVariable = std::string(s["BINNING_VARIABLE"]);
  }
  const int vc = columnOf(m_data, a.binningVariable);
  if (vc <= 0) invalidParameter(a.binningVariable + " is not an valid variable");
  a.variableColumn = static_cast<unsigned>(vc);

  KibParameters<int> p(m_params);
  p.registerParameter("METHOD", new rangeChecker<int>(0, 3, true, true));
  a.method = p["METHOD"];
  if (a.method == 0 || a.method == 2) {
    p.registerParameter("BIN_NUMBER", 2, new rangeChecker<int>(1, 2147483647, true, true));
    a.binNumber = p["BIN_NUMBER"];
  } else if (a.method == 1) {
    KibParameters<double> d(m_params);
    d.registerParameter("BIN_DISTANCE", 10.0, new btChecker<double>(0.0, false));
    a.binDistance = d["BIN_DISTANCE"];
  } else {
    p.registerParameter("SD", 1, new rangeChecker<int>(1, 2147483647, true, true));
    a.deviations = p["SD"];
  }
  p.registerParameter("DEFAULT_SMOOTHING_METHOD", 0, new rangeChecker<int>(0, 3, true, true));
  a.defaultSmoothing = p["DEFAULT_SMOOTHING_METHOD"];

  a.smoothingByColumn.assign(cols, -1);
  a.categorical.assign(cols, false);
  const ColumnBase* names = m_params->getColumn(0);
  const ColumnBase* ints = m_params->getColumn(1);
  const ColumnBase* texts = m_params->getColumn(3);
  const std::uint32_t rows = names->size();
  std::string name, text;
  for (std::uint32_t r = 0; r < rows; ++r) {
    if (!names->get(r, name) || name != "SMOOTHING_METHOD") continue;
    if (!texts->get(r, text)) invalidParameter("SMOOTHING_METHOD does not assign variable name");
    const int c = columnOf(m_data, text);
    if (c <= 0) invalidParameter("variable " + text + " of SMOOTHING_METHOD is invalid");
    if (a.smoothingByColumn[static_cast<std::size_t>(c)] >= 0)
      invalidParameter("variable " + text + " of SMOOTHING_METHOD has multiple assignment");
    std::int32_t code = -1;
    if (!ints->get(r, code) || code < 0 || code > 3)
      invalidParameter("SMOOTHING_METHOD does not assign method code or it is invalid");
    a.smoothingByColumn[static_cast<std::size_t>(c)] = code;
  }
  for (std::uint32_t r = 0; r < rows; ++r) {
    if (!names->get(r, name) || name != "CATEGORICAL_VARIABLE") continue;
    if (!texts->get(r, text)) continue;
    const int c = columnOf(m_data, text);
    if (c > 0 && m_data->getColumn(static_cast<std::size_t>(c))->getValueType() == KoltTypes::TYPE_INT)
      a.categorical[static_cast<std::size_t>(c)] = true;
  }
  p.registerParameter("SAVE_MODEL", 1, new rangeChecker<int>(0, 1, true, true));
  a.saveModel = p["SAVE_MODEL"] == 1;
  if (isText(m_data->getColumn(a.variableColumn)) || a.categorical[a.variableColumn])
    invalidParameter("BINNING_VARIABLE cannot be categorical one.");
  return a;
}

void MultipleBinning::execute() {
  KIBSubAllocator sub("MultipleBinningAllocator");
  TableVerifier v("[IS][ISd]+");
  v.verify(m_data);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("[IS][Sd]+");
  v.verify(m_result);
  v.setRegExp("[IS]I");
  v.verify(m_assign);
  v.setRegExp("IS");
  v.verify(m_model);
  impl_kib::checkNulls(m_data);
  const std::uint32_t n = m_data->getColumn(0)->size();
  if (n == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_data->getName());
  checkResultTables(m_data, m_result);
  const Args args = getArgs();
  const std::size_t cols = m_data->getColumnCount();

  // smoothing code per data column
  std::vector<int> codes(cols, 0);
  for (std::size_t c = 1; c < cols; ++c) {
    if (isText(m_data->getColumn(c)) || args.categorical[c]) continue;
    codes[c] = args.smoothingByColumn[c] >= 0 ? args.smoothingByColumn[c] : args.defaultSmoothing;
  }
  for (std::size_t c = 1; c < cols; ++c)
    if (codes[c] == 0) checkCopyTarget(m_data, m_result, c);

  double q1 = 0.0, q3 = 0.0;
  const std::vector<BinningMethod::ValueRow> sorted =
      BinningMethod::getData(m_data->getColumn(args.variableColumn), q1, q3);
  const double mn = sorted.front().first, mx = sorted.back().first;

  // Bins beyond the data (empty ones) cost memory in the barriers, the
  // smoothing tables and the model text: at most max(rows, 2^20) bins.
  const double maxBins = std::max<double>(n, 1048576.0);
  auto tooMany = [&](double binCount, const char* para, const std::string& value) {
    if (binCount > maxBins)
      KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", value, "PARA", para, "APPEND",
                "(more bins than rows and more than 1048576)");
  };
  if (args.method == 0) tooMany(args.binNumber, "BIN_NUMBER", std::to_string(args.binNumber));
  if (args.method == 1)
    tooMany((mx - mn) / args.binDistance + 1.0, "BIN_DISTANCE", ModelTextWriter::formatDouble(args.binDistance));
  if (args.method == 3) tooMany(2.0 * args.deviations + 1.0, "SD", std::to_string(args.deviations));

  std::vector<double> barriers;
  std::vector<std::uint32_t> rows;
  std::vector<std::int32_t> bins;
  switch (args.method) {
    case 0: {
      const std::uint32_t B = static_cast<std::uint32_t>(args.binNumber);
      const double width = (mx - mn) / B;
      barriers.reserve(B + 1);
      for (std::uint32_t j = 0; j < B; ++j) barriers.push_back(mn + j * width);
      barriers.push_back(mx);
      BinningMethod::binningByBarrier(sorted, barriers, rows, bins);
      break;
    }
    case 1: {
      const double d = args.binDistance;
      const double start = mn - d / 2, end = mx + d / 2;
      const std::int32_t m = static_cast<std::int32_t>((end - start) / d);
      for (std::int32_t j = 0; j <= m; ++j) barriers.push_back(start + j * d);
      if (end > barriers.back()) barriers.push_back(end);
      BinningMethod::binningByBarrier(sorted, barriers, rows, bins);
      break;
    }
    case 2: {
      const std::uint32_t B = static_cast<std::uint32_t>(args.binNumber);
      const std::uint32_t q = n / B, r = n % B;
      rows.resize(n);
      bins.resize(n);
      barriers.push_back(mn);
      std::uint32_t pos = 0;
      for (std::uint32_t b = 0; b < B && pos < n; ++b) {
        const std::uint32_t take = b < r ? q + 1 : q;
        for (std::uint32_t k = 0; k < take; ++k, ++pos) {
          rows[pos] = sorted[pos].second;
          bins[pos] = static_cast<std::int32_t>(b);
        }
        if (pos < n) barriers.push_back((sorted[pos - 1].first + sorted[pos].first) * 0.5);
      }
      barriers.push_back(mx);
      break;
    }
    default: {
      const std::uint32_t k = static_cast<std::uint32_t>(args.deviations);
      double mean = 0.0;
      for (const auto& p : sorted) mean += p.first;
      mean /= n;
      double ss = 0.0;
      for (const auto& p : sorted) ss += (p.first - mean) * (p.first - mean);
      const double sd = n > 1 ? std::sqrt(ss / (n - 1)) : 0.0;
      barriers.reserve(2ull * k + 2);
      barriers.push_back(-kUnboundedBarrier);
      for (std::uint32_t j = k; j >= 1; --j) barriers.push_back(mean - j * sd);
      for (std::uint32_t j = 1; j <= k; ++j) barriers.push_back(mean + j * sd);
      barriers.push_back(kUnboundedBarrier);
      BinningMethod::binningByBarrier(sorted, barriers, rows, bins);
      break;
    }
  }
  const std::size_t binCount = barriers.size() - 1;

  // groups: runs of one bin in the sorted order
  std::vector<std::size_t> bounds{0};
  for (std::size_t k = 1; k < n; ++k)
    if (bins[k] != bins[k - 1]) bounds.push_back(k);
  bounds.push_back(n);

  std::vector<SmoothingInfo> infos;
  std::vector<double> values, smoothed(n), group;
  for (std::size_t c = 1; c < cols; ++c) {
    const ColumnBase* col = m_data->getColumn(c);
    SmoothingInfo info;
    info.name = std::string(col->getName());
    info.code = codes[c];
    if (info.code == 0) {
      copyColumn(m_data, m_result, c, n);
    } else {
      values = readDoubles(col);
      std::fill(smoothed.begin(), smoothed.end(), 0.0);
      if (args.saveModel) info.entries.assign(binCount, binSmoothingEntry{});
      for (std::size_t g = 0; g + 1 < bounds.size(); ++g) {
        const std::size_t b = bounds[g], e = bounds[g + 1];
        if (b == e) continue;
        group.clear();
        for (std::size_t k = b; k < e; ++k) group.push_back(values[rows[k]]);
        binSmoothingEntry entry{true, 0.0, 0.0};
        if (info.code == 1) {
          double sum = 0.0;
          for (double x : group) sum += x;
          entry.first = sum / static_cast<double>(group.size());
          for (std::size_t k = b; k < e; ++k) smoothed[rows[k]] = entry.first;
        } else if (info.code == 2) {
          std::sort(group.begin(), group.end());
          const std::size_t m = group.size();
          entry.first = m % 2 ? group[m / 2] : (group[m / 2 - 1] + group[m / 2]) * 0.5;
          for (std::size_t k = b; k < e; ++k) smoothed[rows[k]] = entry.first;
        } else {
          const auto [lo, up] = std::minmax_element(group.begin(), group.end());
          entry.first = *lo;
          entry.second = *up;
          const double mid = (entry.first + entry.second) * 0.5;
          for (std::size_t k = b; k < e; ++k) {
            const double x = values[rows[k]];
            smoothed[rows[k]] = x > mid ? entry.second : entry.first;
          }
        }
        const std::int32_t bin = bins[b];
        if (args.saveModel && bin >= 0 && static_cast<std::size_t>(bin) < binCount)
          info.entries[static_cast<std::size_t>(bin)] = entry;
      }
      writeDoubles(m_result->getColumn(c), smoothed);
    }
    infos.push_back(std::move(info));
  }
  writeIdAndBins(m_data, m_result, m_assign, rows, bins, 0);

  if (args.saveModel) {
    Json::Value root(Json::objectValue);
    Json::Value& binning = root["Binning"];
    binning["BinningVariable"] = args.binningVariable;
    binning["Q1"] = q1;
    binning["Q3"] = q3;
    Json::Value& barr = binning["Barriers"];
    barr = Json::Value(Json::arrayValue);
    for (double b : barriers) barr.append(b);
    Json::Value& sm = root["Smoothing"];
    sm = Json::Value(Json::arrayValue);
    for (const SmoothingInfo& info : infos) {
      Json::Value o(Json::objectValue);
      o["VariableName"] = info.name;
      o["SmoothingMethod"] = info.code;
      auto fill = [&](const char* key, bool second) {
        Json::Value& a = o[key];
        a = Json::Value(Json::arrayValue);
        for (const binSmoothingEntry& e : info.entries) a.append(entryValue(e, second));
      };
      if (info.code == 1) fill("Means", false);
      if (info.code == 2) fill("Medians", false);
      if (info.code == 3) {
        fill("LowerBoundary", false);
        fill("UpperBoundary", true);
      }
      sm.append(o);
    }
    root["Version"] = "1.0";
    writeModelPieces(m_model, ModelTextWriter::writeJson(root, true), 1);
  }
}

// ---- MULTIPLEBINNINGASSIGNMENT_ANY ----------------------------------------------------

namespace {

[[noreturn]] void badMultipleBinningModel(const char* why) {
  KIB_TRACE(TRACE_KIB_BINNING, 1) << "Multiple binning model refused: " << why;
  KIB_RAISE(ERR_KIB_COMM_READ_MODEL_FAIL, "MOD", "BINNING MODEL");
}

}  // namespace

const MultipleBinningAssign::SmoothingInfo* MultipleBinningAssign::Model::find(const std::string& name) const {
  auto it = std::lower_bound(smoothing.begin(), smoothing.end(), name,
                             [](const auto& e, const std::string& k) { return e.first < k; });
  return it != smoothing.end() && it->first == name ? &it->second : nullptr;
}

MultipleBinningAssign::Model MultipleBinningAssign::parseModel(const std::string& text) {
  Json::Value root;
  if (!ModelTextWriter::parseJson(text, root)) root = Json::Value();
  if (!root.isObject()) badMultipleBinningModel("not a JSON object");
  const Json::Value& binning = root["Binning"];
  if (binning.isNull() || !binning.isObject()) badMultipleBinningModel("Binning");
  Model m;
  if (!binning["BinningVariable"].isString()) badMultipleBinningModel("BinningVariable");
  m.binningVariable = binning["BinningVariable"].asString();
  if (!binning["Q1"].isNumeric() || !binning["Q3"].isNumeric()) badMultipleBinningModel("Q1/Q3");
  m.q1 = binning["Q1"].asDouble();
  m.q3 = binning["Q3"].asDouble();
  const Json::Value& barr = binning["Barriers"];
  if (!barr.isArray()) badMultipleBinningModel("Barriers");
  for (const Json::Value& b : barr) {
    if (!b.isNumeric()) badMultipleBinningModel("barrier");
    m.barriers.push_back(b.asDouble());
  }
  // a model without two barriers has no bin at all
  if (m.barriers.size() < 2) badMultipleBinningModel("fewer than two barriers");
  const Json::Value& sm = root["Smoothing"];
  if (!sm.isArray()) badMultipleBinningModel("Smoothing");
  auto isNil = [](const Json::Value& v) { return v.isString() && v.asString() == "nil"; };
  for (const Json::Value& e : sm) {
    if (!e.isObject() || !e["VariableName"].isString()) badMultipleBinningModel("VariableName");
    if (!e["SmoothingMethod"].isInt()) badMultipleBinningModel("SmoothingMethod");
    const std::string name = e["VariableName"].asString();
    SmoothingInfo info;
    info.code = e["SmoothingMethod"].asInt();
    if (info.code < 1 || info.code > 3) info.code = 0;
    if (info.code == 1 || info.code == 2) {
      const Json::Value& a = e[info.code == 1 ? "Means" : "Medians"];
      if (!a.isArray()) badMultipleBinningModel("Means/Medians");
      for (const Json::Value& x : a) {
        if (isNil(x))
          info.entries.push_back({});
        else if (x.isNumeric())
          info.entries.push_back({true, x.asDouble(), 0.0});
        else
          badMultipleBinningModel("Means/Medians element");
      }
    } else if (info.code == 3) {
      const Json::Value& lo = e["LowerBoundary"];
      const Json::Value& up = e["UpperBoundary"];
      if (!lo.isArray() || !up.isArray()) badMultipleBinningModel("LowerBoundary/UpperBoundary");
      const Json::ArrayIndex k = std::min(lo.size(), up.size());
      for (Json::ArrayIndex i = 0; i < k; ++i) {
        if (isNil(lo[i]) || isNil(up[i]))
          info.entries.push_back({});
        else if (lo[i].isNumeric() && up[i].isNumeric())
          info.entries.push_back({true, lo[i].asDouble(), up[i].asDouble()});
        else
          badMultipleBinningModel("boundary element");
      }
      if (lo.size() != up.size()) invalidParameter("number of lower boundary and upper boundary does not match");
    }
    if (m.find(name) != nullptr) invalidParameter("duplicated smoothing variable");
    if (info.code != 0 && info.entries.size() + 1 != m.barriers.size())
      invalidParameter("number of barriers and smoothing does not match");
    auto it = std::lower_bound(m.smoothing.begin(), m.smoothing.end(), name,
                               [](const auto& x, const std::string& k) { return x.first < k; });
    m.smoothing.insert(it, {name, std::move(info)});
  }
  return m;
}

void MultipleBinningAssign::execute() {
  KIBSubAllocator sub("MultipleBinningAssignAllocator");
  TableVerifier v("[IS][ISd]+");
  v.verify(m_data);
  v.setRegExp("IS");
  v.verify(m_modelTable);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("[IS][Sd]+");
  v.verify(m_result);
  v.setRegExp("[IS]I");
  v.verify(m_assign);
  impl_kib::checkNulls(m_data);
  const std::uint32_t n = m_data->getColumn(0)->size();
  if (n == 0) KIB_RAISE(ERR_KIB_INVALID_TABLE, "TAB", "input table is empty");
  checkResultTables(m_data, m_result);

  const std::string text = readModelPieces(m_modelTable);
  if (text.empty()) {
    KIB_TRACE(TRACE_KIB_BINNING, 1) << "empty model table";
    KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_modelTable->getName());
  }
  const Model model = parseModel(text);

  const int vc = columnOf(m_data, model.binningVariable);
  if (vc <= 0 || isText(m_data->getColumn(static_cast<std::size_t>(vc))))
    invalidParameter(model.binningVariable + " is not an valid variable");
  const std::size_t cols = m_data->getColumnCount();
  // every column is checked before anything is written
  std::vector<const SmoothingInfo*> infos(cols, nullptr);
  for (std::size_t c = 1; c < cols; ++c) {
    const std::string name(m_data->getColumn(c)->getName());
    infos[c] = model.find(name);
    if (infos[c] == nullptr) invalidParameter(name + " does not have a smoothing method");
    if (isText(m_data->getColumn(c)) && infos[c]->code != 0) invalidParameter(name + " cannot be smoothed");
    if (infos[c]->code == 0) checkCopyTarget(m_data, m_result, c);
  }

  const std::vector<BinningMethod::ValueRow> sorted =
      BinningMethod::getData(m_data->getColumn(static_cast<std::size_t>(vc)));
  std::vector<double> barriers = model.barriers;
  const double iqr = model.q3 - model.q1;
  const double low = model.q1 - 1.5 * iqr, high = model.q3 + 1.5 * iqr;
  if (barriers.front() > low) barriers.front() = low;
  if (barriers.back() < high) barriers.back() = high;
  std::vector<std::uint32_t> rows;
  std::vector<std::int32_t> bins;
  BinningMethod::binningByBarrier(sorted, barriers, rows, bins);

  std::vector<double> values, smoothed(n);
  for (std::size_t c = 1; c < cols; ++c) {
    const SmoothingInfo& info = *infos[c];
    if (info.code == 0) {
      copyColumn(m_data, m_result, c, n);
      continue;
    }
    values = readDoubles(m_data->getColumn(c));
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const std::uint32_t r = rows[k];
      const double x = values[r];
      const std::int32_t u = bins[k];
      const binSmoothingEntry* e = u >= 0 && static_cast<std::size_t>(u) < info.entries.size()
                                       ? &info.entries[static_cast<std::size_t>(u)]
                                       : nullptr;
      if (e == nullptr || !e->present)
        smoothed[r] = x;
      else if (info.code == 3)
        smoothed[r] = std::fabs(x - e->first) > std::fabs(e->second - x) ? e->second : e->first;
      else
        smoothed[r] = e->first;
    }
    writeDoubles(m_result->getColumn(c), smoothed);
  }
  writeIdAndBins(m_data, m_result, m_assign, rows, bins, -1);
}

}  // namespace ZFN_KIB
