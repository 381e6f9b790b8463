#include "TimeSeries/ARIMA/ARIMAModel.h"

#include <cmath>
#include <map>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/throw.h>

#include "Utilities/Kits/Serialisation.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

using KoltCommonObjects::InternalTable;

namespace ZFN_KIB::arima_model {

namespace {

constexpr unsigned kChunk = 5000;

std::string arimaNumber(double v) {
  std::string s;
  convert(v, s);
  return s;
}

// The ";"-joined shortest texts of the values, in `allocator`.
qtk::string arimaJoin(std::span<const double> v, qtk::allocator& allocator) {
  qtk::string out(qtk::stl_allocator<char>{allocator});
  qtk::string number(qtk::stl_allocator<char>{allocator});
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) out += ';';
    convert(v[i], number);
    out += number;
  }
  return out;
}

// Rows from row 0 on; a series' joined text and its chunks are made in the
// writer's allocator.
class RowWriter {
public:
  RowWriter(InternalTable* t, qtk::allocator& allocator) : m_t(t), m_allocator(allocator) {}
  void put(std::string_view key, std::string_view value) {
    m_t->getColumn(0)->set(m_row, key);
    m_t->getColumn(1)->set(m_row, value);
    ++m_row;
  }
  void put(std::string_view key, std::span<const double> values) { put(key, arimaJoin(values, m_allocator)); }
  void series(const std::string& key, std::span<const double> values) {
    // the joined text (at most 24 characters and a separator per value) and its chunks
    kibRequireMemory(m_allocator, 2.0L * 25.0L * static_cast<long double>(values.size()),
                     "ARIMA model series " + key + " of " + std::to_string(values.size()) + " values");
    const qtk::string text = arimaJoin(values, m_allocator);
    qtk::vector<qtk::string> chunks(m_allocator);
    std::string aux;
    qtk::string block(qtk::stl_allocator<char>{m_allocator});
    for (unsigned start = 0, i = 0; start < text.size(); ++i) {
      start += splitStringBlock(text, block, start, kChunk);
      chunks.push_back(block);
      if (i) aux += ';';
      aux += std::to_string(i);
    }
    put(key + "_aux", aux);
    for (std::size_t i = 0; i < chunks.size(); ++i) put(key + "_" + std::to_string(i), chunks[i]);
  }
  std::uint64_t rows() const { return m_row; }

private:
  InternalTable* m_t;
  qtk::allocator& m_allocator;
  std::uint64_t m_row = 0;
};

// The model table's rows as texts in the reader's allocator, looked up by
// any text.
using Text = qtk::string;
struct TextLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a < b; }
};
using KeyMap = std::map<Text, Text, TextLess, qtk::stl_allocator<std::pair<const Text, Text>>>;

Text arimaText(std::string_view text, const KeyMap& m) {
  return Text(text.data(), text.size(), qtk::stl_allocator<char>(m.get_allocator()));
}

// The model table and the row each key was read from, to name a number
// that is not finite by its cell. A model without one (no table) names none.
using RowMap = std::map<Text, std::uint64_t, TextLess, qtk::stl_allocator<std::pair<const Text, std::uint64_t>>>;
struct KeyRows {
  const InternalTable* table = nullptr;
  RowMap rows;
};

// Where the numbers of a ";"-joined text were read: the row of the piece
// that starts at each offset of the text, ascending.
class TextOrigin {
public:
  explicit TextOrigin(const KeyRows* keys) : m_keys(keys) {}
  void add(std::size_t offset, std::string_view key) {
    if (m_keys == nullptr) return;
    const auto it = m_keys->rows.find(key);
    if (it != m_keys->rows.end()) m_pieces.emplace_back(offset, it->second);
  }
  // A forecast from a coefficient or series value that is not finite is NaN
  // at every step: refused, naming its cell.
  void check(std::size_t offset, double x) const {
    if (std::isfinite(x) || m_keys == nullptr || m_pieces.empty()) return;
    std::uint64_t row = m_pieces.front().second;
    for (const auto& [at, r] : m_pieces)
      if (at <= offset) row = r;
    raiseNonFiniteCell(*m_keys->table, 1, row, x);
  }

private:
  const KeyRows* m_keys;
  std::vector<std::pair<std::size_t, std::uint64_t>> m_pieces;
};

[[noreturn]] void arimaMissing(std::string_view key) {
  KIB_TRACE(TRACE_KIB_ARIMA, 1) << "can not find " << key << " in model table.";
  KIB_RAISE(ERR_KIB_ARIMA_DESERIALISE_NOT_FOUND, "VAL", key);
}

[[noreturn]] void arimaInvalid(std::string_view key, std::string_view value) {
  KIB_TRACE(TRACE_KIB_ARIMA, 1) << key << "= " << value << " is invalid.";
  KIB_RAISE(ERR_KIB_ARIMA_INVALID_MODEL, "VAL", key);
}

const Text* arimaFind(const KeyMap& m, std::string_view key, bool required) {
  auto it = m.find(key);
  if (it == m.end()) {
    if (required) arimaMissing(key);
    return nullptr;
  }
  return &it->second;
}

std::uint32_t arimaOrder(const KeyMap& m, std::string_view key, bool required) {
  const Text* v = arimaFind(m, key, required);
  if (v == nullptr || v->empty()) return 0;
  int x = 0;
  convert(*v, x);
  if (x < 0 || x > 100000) arimaInvalid(key, *v);
  return static_cast<std::uint32_t>(x);
}

double arimaDouble(const KeyMap& m, std::string_view key, bool required, const KeyRows* rows) {
  const Text* v = arimaFind(m, key, required);
  if (v == nullptr || v->empty()) return 0;
  double x = 0;
  convert(*v, x);
  TextOrigin origin(rows);
  origin.add(0, key);
  origin.check(0, x);
  return x;
}

// The ";"-separated numbers of a text into `out`; each piece read through a
// text of the map's allocator.
template <class Vec>
void arimaListInto(std::string_view text, const KeyMap& m, Vec& out, const TextOrigin& origin) {
  out.clear();
  std::size_t start = 0;
  if (text.empty()) return;
  Text piece = arimaText("", m);
  for (;;) {
    const std::size_t end = text.find(';', start);
    const std::string_view part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    piece.assign(part.data(), part.size());
    if (!piece.empty() || end != std::string::npos) {
      double x = 0;
      convert(piece, x);
      origin.check(start, x);
      out.push_back(x);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

// The numbers of one key's text.
std::vector<double> arimaList(std::string_view text, const KeyMap& m, std::string_view key, const KeyRows* rows) {
  std::vector<double> out;
  TextOrigin origin(rows);
  origin.add(0, key);
  arimaListInto(text, m, out, origin);
  return out;
}

// A coefficient list that must hold exactly `count` values.
std::vector<double> arimaCoefficients(const KeyMap& m, std::string_view key, std::size_t count, const KeyRows* rows) {
  const Text* v = arimaFind(m, key, count > 0);
  std::vector<double> out = v ? arimaList(*v, m, key, rows) : std::vector<double>{};
  if (out.size() != count) arimaInvalid(key, v ? std::string_view(*v) : std::string_view());
  return out;
}

// A series from its chunks, joined in a text of the map's allocator, into `out`.
template <class Vec>
void arimaSeries(const KeyMap& m, std::string_view key, Vec& out, const KeyRows* rows) {
  const Text* aux = arimaFind(m, std::string(key) + "_aux", true);
  Text text = arimaText("", m);
  TextOrigin origin(rows);
  std::size_t start = 0;
  while (!aux->empty()) {
    const std::size_t end = aux->find(';', start);
    const std::string_view piece =
        std::string_view(*aux).substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!piece.empty()) {
      const std::string chunk = std::string(key) + "_" + std::string(piece);
      origin.add(text.size(), chunk);
      text += *arimaFind(m, chunk, true);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  arimaListInto(text, m, out, origin);
}

std::vector<std::string> arimaNames(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find(';', start);
    out.emplace_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

void writeModelTable(const ARIMAFittedModel& m, InternalTable* table, qtk::allocator& allocator) {
  RowWriter w(table, allocator);
  w.put("p", std::to_string(m.p));
  w.put("AR", std::span<const double>(m.ar));
  w.put("d", std::to_string(m.d));
  w.put("q", std::to_string(m.q));
  w.put("MA", std::span<const double>(m.ma));
  if (m.s > 1 || m.D > 0) {
    w.put("s", std::to_string(m.period()));
    w.put("P", std::to_string(m.P));
    w.put("SAR", std::span<const double>(m.sar));
    w.put("D", std::to_string(m.D));
    w.put("Q", std::to_string(m.Q));
    w.put("SMA", std::span<const double>(m.sma));
  }
  if (m.hasMean) w.put("mu", arimaNumber(m.beta[0]));
  if (m.regressorCount() > 0) {
    std::string names;
    for (std::size_t i = 0; i < m.regressors.size(); ++i) names += (i ? ";" : "") + m.regressors[i];
    w.put("regressor", names);
    w.put("beta", std::span<const double>(m.beta).subspan(1));
  }
  w.put("sigma^2", arimaNumber(m.sigma2));
  w.put("log-likelihood", arimaNumber(-m.negLogLik));
  w.put("AIC", arimaNumber(m.aic));
  w.put("AICc", arimaNumber(m.aicc));
  w.put("BIC", arimaNumber(m.bic));
  w.series("dy(n-p:n-1)", m.recentDiff);
  w.series("dy", m.diffSeries);
  w.series("x(n-d:n-1)", m.regressorTail);
  w.series("y(n-d:n-1)", m.tail);
  w.series("epsilon(n-q:n-1)", m.recentResiduals);
  table->getColumn(0)->resize(w.rows());
  table->getColumn(1)->resize(w.rows());
}

namespace {

// Keys of models written by earlier releases, with the key each means now.
// Series keys become a one-piece series; "AllDeltaSeriesData" rows are the
// pieces of "dy" in row order; "FORECASTING_METHOD" (empty) is dropped.
struct OlderKey {
  const char* older;
  const char* current;
  bool onePiece;
};
constexpr OlderKey kOlderKeys[] = {
    {"p", "p", false},
    {"ARParameters", "AR", false},
    {"d", "d", false},
    {"q", "q", false},
    {"MAParameters", "MA", false},
    {"Period", "s", false},
    {"SeasonalP", "P", false},
    {"SARParameters", "SAR", false},
    {"SeasonalD", "D", false},
    {"SeasonalQ", "Q", false},
    {"SMAParameters", "SMA", false},
    {"Intercept", "mu", false},
    {"RegCoeffName", "regressor", false},
    {"RegCoeffValue", "beta", false},
    {"Sigma2", "sigma^2", false},
    {"logLikelihood", "log-likelihood", false},
    {"AIC", "AIC", false},
    {"AICc", "AICc", false},
    {"BIC", "BIC", false},
    {"Eps", "epsilon(n-q:n-1)", true},
    {"SeriesData", "y(n-d:n-1)", true},
    {"RegSeries", "x(n-d:n-1)", false},
    {"DeltaSeriesData", "dy(n-p:n-1)", true},
    {"FORECASTING_METHOD", "", false},
};
constexpr const char* kOlderDeltaPieces = "AllDeltaSeriesData";
constexpr const char* kCurrentMarker = "y(n-d:n-1)_aux";

// The table's rows as a key -> value map (the first row of a key wins),
// translating a model written in the older vocabulary, recognised by the
// absence of the current vocabulary's "y(n-d:n-1)_aux" row. An older model
// has no regressor history.
KeyMap arimaKeyMap(const InternalTable* table, qtk::allocator& allocator, KeyRows& keyRows) {
  KeyMap m{qtk::stl_allocator<std::pair<const Text, Text>>(allocator)};
  keyRows.table = table;
  // the row a key (as the reader looks it up) was read from
  const auto note = [&](const Text& key, std::uint64_t r) { keyRows.rows.emplace(key, r); };
  const std::uint64_t rows = table->getColumn(0)->size64();
  bool current = false;
  for (std::uint64_t r = 0; r < rows && !current; ++r) {
    qtk::string key;
    current = table->getColumn(0)->get(r, key) && std::string_view(key.data(), key.size()) == kCurrentMarker;
  }
  std::string deltaPieces;
  std::size_t deltaCount = 0;
  for (std::uint64_t r = 0; r < rows; ++r) {
    Text k = arimaText("", m), v = arimaText("", m);
    if (!table->getColumn(0)->get(r, k)) continue;
    const bool hasValue = table->getColumn(1)->get(r, v);
    if (current) {
      // A NULL value reads as the empty text: the empty series of a model
      // (no differencing, no regressors) come back as NULL cells once the
      // table has been through a file, and the model must still read.
      note(k, r);
      m.emplace(std::move(k), std::move(v));
      continue;
    }
    if (!hasValue) continue;
    if (std::string_view(k) == kOlderDeltaPieces) {
      const std::string piece = std::to_string(deltaCount++);
      note(arimaText("dy_" + piece, m), r);
      m.emplace(arimaText("dy_" + piece, m), std::move(v));
      deltaPieces += piece + ";";
      continue;
    }
    const OlderKey* t = nullptr;
    for (const OlderKey& o : kOlderKeys)
      if (std::string_view(k) == o.older) t = &o;
    if (t == nullptr) qtk::impl::throw_out_of_range(__FILE__, __LINE__, "key does not exist in the map");
    if (*t->current == '\0') continue;
    const Text key = arimaText(t->onePiece ? std::string(t->current) + "_0" : std::string(t->current), m);
    note(key, r);
    if (m.emplace(key, std::move(v)).second && t->onePiece)
      m.emplace(arimaText(std::string(t->current) + "_aux", m), arimaText("0", m));
  }
  if (!current) {
    m.emplace(arimaText("dy_aux", m), arimaText(deltaPieces, m));
    m.emplace(arimaText("x(n-d:n-1)_aux", m), arimaText("", m));
  }
  return m;
}

// The fit's statistics give the number m of values the likelihood was taken
// over: AIC = -2 LL + 2 k and BIC = -2 LL + k ln m, so m = exp((BIC + 2 LL) / k).
// The kept working series ("dy") holds exactly those values: a series that
// is cut (or grown) would forecast from other values than the model's, and
// is refused. A model without these statistics or without the series is not
// checked.
void checkSeriesLength(const KeyMap& m, const qtk::vector<double>& series) {
  if (series.empty()) return;
  const Text* ll = arimaFind(m, "log-likelihood", false);
  const Text* aic = arimaFind(m, "AIC", false);
  const Text* bic = arimaFind(m, "BIC", false);
  if (ll == nullptr || aic == nullptr || bic == nullptr || ll->empty() || aic->empty() || bic->empty()) return;
  // Statistics that are not finite check nothing (the forecast does not use them).
  const double L = arimaDouble(m, "log-likelihood", false, nullptr), A = arimaDouble(m, "AIC", false, nullptr),
               B = arimaDouble(m, "BIC", false, nullptr);
  if (!std::isfinite(L) || !std::isfinite(A) || !std::isfinite(B)) return;
  const double k = (A + 2 * L) / 2;
  if (!(k >= 0.5)) return;
  const double implied = std::exp((B + 2 * L) / k);
  if (!std::isfinite(implied)) return;
  if (std::fabs(implied - static_cast<double>(series.size())) > 0.5 + 1e-6 * implied) {
    KIB_TRACE(TRACE_KIB_ARIMA, 1) << "dy holds " << series.size() << " values, the model's statistics were taken over "
                                  << implied;
    KIB_RAISE(ERR_KIB_ARIMA_INVALID_MODEL, "VAL", "dy");
  }
}

}  // namespace

ARIMAFittedModel readModelTable(const InternalTable* table, qtk::allocator& allocator) {
  KeyRows keyRows{nullptr, RowMap{qtk::stl_allocator<std::pair<const Text, std::uint64_t>>(allocator)}};
  const KeyMap m = arimaKeyMap(table, allocator, keyRows);
  const KeyRows* rows = &keyRows;
  ARIMAFittedModel out;
  out.d = arimaOrder(m, "d", true);
  out.D = arimaOrder(m, "D", false);
  // The undifferenced tail belongs to the differencing orders: it is read
  // right after them, before the ARMA part of the model.
  arimaSeries(m, "y(n-d:n-1)", out.tail, rows);
  out.p = arimaOrder(m, "p", true);
  out.q = arimaOrder(m, "q", true);
  const Text* s = arimaFind(m, "s", false);
  out.s = s == nullptr ? 1 : arimaOrder(m, "s", false);
  if (out.s >= 2) {
    out.P = arimaOrder(m, "P", true);
    out.Q = arimaOrder(m, "Q", true);
  }
  out.ar = arimaCoefficients(m, "AR", out.p, rows);
  out.ma = arimaCoefficients(m, "MA", out.q, rows);
  if (out.s >= 2) {
    out.sar = arimaCoefficients(m, "SAR", out.P, rows);
    out.sma = arimaCoefficients(m, "SMA", out.Q, rows);
  }
  out.hasMean = m.count("mu") > 0;
  out.beta = {arimaDouble(m, "mu", false, rows)};
  if (const Text* b = arimaFind(m, "beta", false)) {
    const std::vector<double> betas = arimaList(*b, m, "beta", rows);
    out.beta.insert(out.beta.end(), betas.begin(), betas.end());
  }
  const std::size_t k = out.regressorCount();
  // without the "regressor" key the names stay empty: the forecast with
  // future values takes the regressors by position
  if (const Text* names = arimaFind(m, "regressor", false)) {
    out.regressors = arimaNames(*names);
    if (out.regressors.size() != k) arimaInvalid("regressor", "");
  }
  out.sigma2 = arimaDouble(m, "sigma^2", true, rows);
  if (!(out.sigma2 >= 0)) arimaInvalid("sigma^2", *arimaFind(m, "sigma^2", true));
  arimaSeries(m, "dy(n-p:n-1)", out.recentDiff, rows);
  out.diffSeries = qtk::vector<double>(qtk::stl_allocator<double>(m.get_allocator()));
  arimaSeries(m, "dy", out.diffSeries, rows);
  arimaSeries(m, "x(n-d:n-1)", out.regressorTail, rows);
  arimaSeries(m, "epsilon(n-q:n-1)", out.recentResiduals, rows);
  const std::size_t loss = static_cast<std::size_t>(out.d) + static_cast<std::size_t>(out.s) * out.D;
  if (out.tail.size() != loss) {
    KIB_TRACE(TRACE_KIB_ARIMA, 1) << "d = " << out.d << ", D = " << out.D << ", s = " << out.s << ", but there are "
                                  << out.tail.size() << " series data";
    KIB_RAISE(ERR_KIB_ARIMA_INVALID_MODEL, "VAL", "y(n-d:n-1)");
  }
  // The history covers the first regressors (those training kept); the
  // rest (columns excluded in training) have none and must have beta 0.
  const std::size_t withHistory = loss == 0 ? k : out.regressorTail.size() / loss;
  if (withHistory > k || withHistory * loss != out.regressorTail.size()) arimaInvalid("x(n-d:n-1)", "");
  for (std::size_t j = withHistory + 1; j <= k; ++j)
    if (out.beta[j] != 0.0) arimaInvalid("x(n-d:n-1)", "");
  checkSeriesLength(m, out.diffSeries);
  if (out.s < 2) out.s = 0;
  return out;
}

}  // namespace ZFN_KIB::arima_model
