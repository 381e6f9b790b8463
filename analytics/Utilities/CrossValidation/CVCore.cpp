/*
 * Reads resampling and search settings from a parameter table, divides rows into folds or
 * bootstrap samples, and produces the parameter sets a search tries. Value texts go through
 * splitString and extractValue into ranges and lists, which candidate parameters hold.
 * ParameterGroup links candidates into a tree, and its gen walks one path of that tree, with a
 * selector choosing each value and successor and the resulting writers adding rows to a table. On
 * the row side, the strata from stratify feed kFold, which reorders them, or bootstrap, which
 * leaves them as they are. Two guards track the timeout and progress records, and the remaining
 * functions format numbers and texts. Bad input ends in one of the throw functions at the top.
 */
#include "Utilities/CrossValidation/CVCore.h"
#include "Utilities/Kits/ModelTextWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <sstream>

#include <Basis/Timer.h>
#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <KoltUtils/BitVector.h>
#include <ZFN/ZFNProgressIndicator.h>

#include "services/DataTableView.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {
namespace CV {

// ---- errors ----------------------------------------------------------------

void throwInvalidParameter(std::string_view message) {
  KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", std::string(message));
}

void throwInvalidValue(std::string_view text) {
  // The message is the value text alone: the template's MSG stays empty.
  KIB_RAISE(ERR_KIB_INVALID_VALUE, "VAL", std::string(text), "MSG", "");
}

void throwInternalError(std::string_view message) { KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string(message)); }

void throwCancel() { KIB_RAISE(ERR_KIB_COMM_CANCEL); }

// ---- settings ----------------------------------------------------------------

namespace {
// A name's position is the number kept in evaluationMetric and the index used by convertToStr, so
// reordering the list changes what a stored number means. Both users stop at the literal 9, which
// has to follow the length of this array.
const char* const kMetricNames[] = {"ACCURACY", "ERROR_RATE",  "F1_SCORE",     "RMSE", "MAE",
                                    "AUC",      "AUC_1VsRest", "AUC_pairwise", "NLL"};

// Scans column 0 for an exact, case-sensitive match. A null table, a table without columns and a
// row whose name cannot be read all count as not found.
bool hasRow(const KoltCommonObjects::InternalTable* params, std::string_view name) {
  if (params == nullptr || params->getColumnCount() == 0) return false;
  const KoltCommonObjects::ColumnBase* c = params->getColumn(0);
  std::string v;
  for (std::uint64_t r = 0, n = params->size64(); r < n; ++r)
    if (c->get(r, v) && v == name) return true;
  return false;
}
}  // namespace

// A value of 9 or more gives an empty string instead of reading past the array.
std::string convertToStr(EvaluationMetric metric) {
  return metric < 9 ? std::string(kMetricNames[metric]) : std::string();
}

SearchSettings getParameters(const KoltCommonObjects::InternalTable* params, const DataTableViewBase* data) {
  SearchSettings s;
  // Without this row no resampling is wanted, and the function returns before it reads or checks
  // the other parameters.
  if (!hasRow(params, "RESAMPLING_METHOD")) {
    s.resamplingMethod = 0;
    return s;
  }
  KibParameters<qtk::string> sp(params);
  KibParameters<int> ip(params);
  sp.registerParameter("RESAMPLING_METHOD");
  const std::string method(sp["RESAMPLING_METHOD"].c_str());
  bool readFolds = false;
  if (method == "cv" || method == "stratified_cv") {
    s.resamplingMethod = 1;
    s.stratified = method == "stratified_cv";
    readFolds = true;
  } else if (method == "loocv") {
    // Leave-one-out takes its fold count from the data, so it is refused when no view is given.
    if (data == nullptr) throwInvalidParameter("RESAMPLING_METHOD is invalid");
    s.resamplingMethod = 1;
    s.stratified = false;
    // One fold per row: a single stratum of n rows dealt by kFold into n folds puts exactly one
    // row in each.
    s.foldNum = data->size();
  } else if (method == "bootstrap" || method == "stratified_bootstrap") {
    s.resamplingMethod = 2;
    s.stratified = method == "stratified_bootstrap";
  } else {
    throwInvalidParameter("RESAMPLING_METHOD is invalid");
  }
  // FOLD_NUM is read for the two cv methods alone. With loocv the number is already set from the
  // data, and bootstrap does not use folds here.
  if (readFolds) {
    ip.registerParameter("FOLD_NUM", new btChecker<int>(1, false));
    s.foldNum = static_cast<std::uint64_t>(static_cast<std::int64_t>(ip["FOLD_NUM"]));
  }
  ip.registerParameter("REPEAT_TIMES", 1, new btChecker<int>(1, true));
  s.repeatTimes = static_cast<std::uint64_t>(ip["REPEAT_TIMES"]);
  sp.registerParameter("EVALUATION_METRIC");
  {
    const std::string m(sp["EVALUATION_METRIC"].c_str());
    bool found = false;
    for (std::uint32_t i = 0; i < 9; ++i)
      if (m == kMetricNames[i]) {
        s.evaluationMetric = i;
        found = true;
      }
    // The comparison is exact, so "auc" or "Accuracy" ends here as well as a name that is not in
    // the list.
    if (!found) throwInvalidParameter("EVALUATION_METRIC is invalid");
  }
  // Strategy 0 stays in place when the row is absent; a row that is present must say "grid" or
  // "random". RANDOM_SEARCH_TIMES is read only for "random".
  s.searchStrategy = 0;
  if (hasRow(params, "PARAM_SEARCH_STRATEGY")) {
    sp.registerParameter("PARAM_SEARCH_STRATEGY");
    const std::string st(sp["PARAM_SEARCH_STRATEGY"].c_str());
    if (st == "grid") {
      s.searchStrategy = 1;
    } else if (st == "random") {
      s.searchStrategy = 2;
      ip.registerParameter("RANDOM_SEARCH_TIMES", new btChecker<int>(1, true));
      s.randomSearchTimes = static_cast<std::uint64_t>(ip["RANDOM_SEARCH_TIMES"]);
    } else {
      throwInvalidParameter("PARAM_SEARCH_STRATEGY is invalid");
    }
  }
  ip.registerParameter("SEED", 0);
  s.seed = ip["SEED"];
  ip.registerParameter(kTimeoutParameterName, 0, new btChecker<int>(0, true));
  s.timeout = static_cast<std::int64_t>(ip[kTimeoutParameterName]);
  return s;
}

// ---- value texts ----------------------------------------------------------------

namespace {
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
}  // namespace

// Moves both ends inward over blanks. A range of blanks alone ends with begin == end, which is how
// extractValue recognises an empty item.
void stripSpace(std::string_view text, std::size_t& begin, std::size_t& end) {
  while (begin < end && isSpace(text[begin])) ++begin;
  while (end > begin && isSpace(text[end - 1])) --end;
}

// Returns the end of the item that starts at pos and moves pos behind its delimiter. A delimiter
// inside single or double quotes does not split. found reports whether a delimiter ended the item,
// which tells the caller that another item follows even when pos has reached end.
std::size_t splitString(std::string_view text, std::size_t& pos, std::size_t end, char delimiter, bool& found) {
  char quote = 0;
  std::size_t i = pos;
  while (i < end) {
    const char c = text[i];
    if (quote != 0) {
      // Inside quotes a backslash takes the next character with it, so an escaped quote does not
      // close the text. The pair must lie wholly before end. Outside quotes a backslash is
      // refused.
      if (c == '\\') {
        if (i + 1 >= end) throwInvalidValue(text);
        i += 2;
        continue;
      }
      if (c == quote) quote = 0;
    } else {
      if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == '\\') {
        throwInvalidValue(text);
      } else if (c == delimiter) {
        found = true;
        pos = i + 1;
        return i;
      }
    }
    ++i;
  }
  // A quote still open at the end makes the whole text invalid, as delimiters after it were
  // skipped as quoted content.
  if (quote != 0) throwInvalidValue(text);
  found = false;
  pos = end;
  return end;
}

namespace {
template <class T>
T convertItem(std::string_view whole, std::string_view item);

// The item is copied because strtod needs a terminated string. Leftover characters ("1.5x") and
// range errors are refused, and the error shows the whole text, not just the item. strtod also
// reads "nan", so callers that need ordered numbers must compare in a way that rejects it, as
// extractRange does.
template <>
double convertItem<double>(std::string_view whole, std::string_view item) {
  const std::string s(item);
  char* stop = nullptr;
  errno = 0;
  const double v = std::strtod(s.c_str(), &stop);
  if (stop == s.c_str() || *stop != '\0' || errno == ERANGE) throwInvalidValue(whole);
  return v;
}

// Parses in the wider type and checks the int limits afterwards, so "2147483648" is refused
// instead of wrapping. "3.0" is refused too, because parsing stops at the point.
template <>
int convertItem<int>(std::string_view whole, std::string_view item) {
  const std::string s(item);
  char* stop = nullptr;
  errno = 0;
  const long long v = std::strtoll(s.c_str(), &stop, 10);
  if (stop == s.c_str() || *stop != '\0' || errno == ERANGE || v < std::numeric_limits<int>::min() ||
      v > std::numeric_limits<int>::max())
    throwInvalidValue(whole);
  return static_cast<int>(v);
}
}  // namespace

template <class T>
std::vector<std::pair<T, bool>> extractValue(std::string_view text, std::size_t begin, std::size_t end,
                                             char delimiter) {
  std::vector<std::pair<T, bool>> out;
  std::size_t pos = begin;
  bool found = false;
  // The test of found keeps a trailing empty item: for "1," the first pass leaves pos at end with
  // found true, and a second pass adds an empty item. An empty range has no items at all.
  while (pos < end || found) {
    const std::size_t itemBegin = pos;
    std::size_t itemEnd = splitString(text, pos, end, delimiter, found);
    std::size_t b = itemBegin;
    stripSpace(text, b, itemEnd);
    // The flag separates a blank item from a real zero; T{} is only a placeholder there.
    if (b == itemEnd)
      out.emplace_back(T{}, false);
    else
      out.emplace_back(convertItem<T>(text, text.substr(b, itemEnd - b)), true);
  }
  return out;
}

// Reads "[min,step,max]" with the given delimiter. The step may be blank: "[1,,5]" gives min 1,
// max 5 and hasStep false, while "[1,5]" is refused because it has two items.
template <class T>
ParameterRange<T> extractRange(std::string_view text, char delimiter) {
  std::size_t b = 0, e = text.size();
  stripSpace(text, b, e);
  if (e - b < 2 || text[b] != '[' || text[e - 1] != ']') throwInvalidValue(text);
  const auto items = extractValue<T>(text, b + 1, e - 1, delimiter);
  if (items.size() != 3 || !items[0].second || !items[2].second) throwInvalidValue(text);
  ParameterRange<T> r;
  r.min = items[0].first;
  r.max = items[2].first;
  r.hasStep = items[1].second;
  r.step = r.hasStep ? items[1].first : T{};
  // Both checks are negated comparisons so that a NaN fails them; written as min > max, a NaN
  // would pass. Equal ends are allowed.
  if (!(r.min <= r.max)) throwInvalidValue(text);
  if (r.hasStep && !(r.step > 0)) throwInvalidValue(text);
  return r;
}

namespace {
template <class T>
std::vector<T> numericValues(std::string_view text, char delimiter) {
  std::size_t b = 0, e = text.size();
  stripSpace(text, b, e);
  if (e - b < 2 || text[b] != '{' || text[e - 1] != '}') throwInvalidValue(text);
  const auto items = extractValue<T>(text, b + 1, e - 1, delimiter);
  // "{}" has no items and stops here, while "{ }" and "{1,,3}" contain a blank item and are
  // refused in the loop below.
  if (items.empty()) throwInvalidValue(text);
  std::vector<T> out;
  for (const auto& it : items) {
    if (!it.second) throwInvalidValue(text);
    out.push_back(it.first);
  }
  return out;
}
}  // namespace

template <>
std::vector<int> extractValues<int>(std::string_view text, char delimiter) {
  return numericValues<int>(text, delimiter);
}
template <>
std::vector<double> extractValues<double>(std::string_view text, char delimiter) {
  return numericValues<double>(text, delimiter);
}
template <>
std::vector<std::string> extractValues<std::string>(std::string_view text, char delimiter) {
  std::size_t b = 0, e = text.size();
  stripSpace(text, b, e);
  if (e - b < 2 || text[b] != '{' || text[e - 1] != '}') throwInvalidValue(text);
  std::vector<std::string> out;
  std::size_t pos = b + 1;
  const std::size_t end = e - 1;
  bool found = false;
  while (pos < end || found) {
    const std::size_t ib = pos;
    std::size_t ie = splitString(text, pos, end, delimiter, found);
    std::size_t s = ib;
    stripSpace(text, s, ie);
    // An item needs at least its two quotes, so '' is accepted as an empty string but a bare word
    // is refused. The closing quote must be of the same kind as the opening one.
    if (ie - s < 2) throwInvalidValue(text);
    const char q = text[s];
    if ((q != '\'' && q != '"') || text[ie - 1] != q) throwInvalidValue(text);
    std::string v;
    for (std::size_t i = s + 1; i + 1 < ie; ++i) {
      const char c = text[i];
      if (c == '\\') {
        // The last character of the item is the closing quote, so the escaped character must come
        // before it. In 'a\'b' the backslash is dropped and the value is a'b.
        if (i + 2 >= ie) throwInvalidValue(text);
        v.push_back(text[++i]);
      } else if (c == q) {
        // An unescaped quote of the same kind in the middle means two texts without a delimiter,
        // as in 'a' 'b'. The other kind of quote is ordinary content.
        throwInvalidValue(text);
      } else {
        v.push_back(c);
      }
    }
    out.push_back(std::move(v));
  }
  if (out.empty()) throwInvalidValue(text);
  return out;
}

// The template bodies are in this source file, so other sources can link only to the types
// instantiated here. A further type also needs its own convertItem.
template std::vector<std::pair<int, bool>> extractValue<int>(std::string_view, std::size_t, std::size_t, char);
template std::vector<std::pair<double, bool>> extractValue<double>(std::string_view, std::size_t, std::size_t, char);
template ParameterRange<int> extractRange<int>(std::string_view, char);
template ParameterRange<double> extractRange<double>(std::string_view, char);

// ---- resampling ----------------------------------------------------------------

Strata Resample::stratify(const DataTableViewBase& view, std::uint64_t col, qtk::allocator& a) {
  const std::uint64_t n = view.size();
  Strata out{qtk::stl_allocator<RowList>(a)};
  // A column index outside the view asks for no stratification: all rows form one stratum in their
  // own order. That stratum exists even with no rows, whereas grouping an empty view gives no
  // strata.
  if (col >= view.getNumColumns()) {
    out.emplace_back(n, qtk::stl_allocator<std::size_t>(a));
    for (std::uint64_t i = 0; i < n; ++i) out[0][i] = i;
    return out;
  }
  const int code = view.getColumnValueType(col);
  // The groups in the order of their labels (texts byte-wise), their rows
  // in the call's allocator.
  const auto group = [&](auto& groups, const auto& label, std::uint64_t i) {
    // The row list is built with the allocator only when the label is new. Rows arrive in
    // ascending order, so each list starts out ascending.
    groups.try_emplace(label, qtk::stl_allocator<std::size_t>(a)).first->second.push_back(i);
  };
  if (code == KoltTypes::TYPE_INT) {
    std::map<std::int32_t, RowList, std::less<>, qtk::stl_allocator<std::pair<const std::int32_t, RowList>>> groups(a);
    for (std::uint64_t i = 0; i < n; ++i) {
      std::int32_t v = 0;
      view.get(col, i, v);
      group(groups, v, i);
    }
    // Strata come out in label order, not in order of first appearance. This matters later,
    // because kFold and bootstrap run one random stream through the strata in sequence.
    for (auto& g : groups) out.push_back(std::move(g.second));
  } else if (code == KoltTypes::TYPE_STRING) {
    std::map<std::string, RowList, std::less<>, qtk::stl_allocator<std::pair<const std::string, RowList>>> groups(a);
    for (std::uint64_t i = 0; i < n; ++i) {
      qtk::basic_string<char> v;
      view.get(col, i, v);
      group(groups, std::string(v.data(), v.size()), i);
    }
    for (auto& g : groups) out.push_back(std::move(g.second));
  } else {
    throwInternalError("column cannot be stratified");
  }
  return out;
}

// Shuffles each stratum in place, so the caller's strata are reordered afterwards, and deals it
// out in consecutive slices. A row goes to exactly one fold.
Strata Resample::kFold(Strata& strata, std::uint64_t foldNum, std::int32_t seed, qtk::allocator& a) {
  Strata folds(foldNum, RowList(qtk::stl_allocator<std::size_t>(a)), qtk::stl_allocator<RowList>(a));
  qtk::rng_mt rng(static_cast<long long>(seed));
  for (auto& stratum : strata) {
    const std::size_t n = stratum.size();
    for (std::size_t i = 0; i < n; ++i) {
      std::uint32_t r = rng.uRand0();
      if (r == 0xFFFFFFFFu) r = 0;
      // Position i is swapped with one from i to n - 1, so places already filled stay fixed. n - i
      // is at least 1 here, which keeps the remainder defined.
      const std::size_t j = i + static_cast<std::size_t>(r) % (n - i);
      std::swap(stratum[i], stratum[j]);
    }
    // The smallest folds move to the front because the first ones receive the extra rows below.
    // This keeps all fold sizes within one of each other across strata: 5 rows over 3 folds give
    // 2, 2, 1; sorted to 1, 2, 2, a stratum of 4 rows makes them 3, 3, 3. The stable sort keeps
    // ties in a repeatable order.
    std::stable_sort(folds.begin(), folds.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    // Guards the division below; with no folds the result is empty.
    if (foldNum == 0) continue;
    const std::size_t q = n / foldNum, rem = n % foldNum;
    std::size_t next = 0;
    for (std::size_t f = 0; f < foldNum; ++f) {
      // The first rem folds take one row more: 11 rows over 3 folds are split 4, 4, 3. With fewer
      // rows than folds q is 0 and the later folds get nothing from this stratum.
      const std::size_t take = q + (f < rem ? 1 : 0);
      folds[f].insert(folds[f].end(), stratum.begin() + next, stratum.begin() + next + take);
      next += take;
    }
  }
  return folds;
}

// The first list gets as many draws with replacement from each stratum as it has rows, so stratum
// sizes are kept and rows can repeat. The second gets the rows that were not drawn, once each, and
// can be empty: a stratum of one row always draws that row.
std::pair<RowList, RowList> Resample::bootstrap(const Strata& strata, std::int32_t seed, qtk::allocator& a) {
  std::pair<RowList, RowList> out{RowList(qtk::stl_allocator<std::size_t>(a)),
                                  RowList(qtk::stl_allocator<std::size_t>(a))};
  qtk::rng_mt rng(static_cast<long long>(seed));
  for (const auto& stratum : strata) {
    const std::size_t n = stratum.size();
    if (n == 0) continue;
    // Marks positions within the stratum, not row numbers, so its size depends on the stratum
    // alone.
    qtk::vector<bool> marked(n, false, qtk::stl_allocator<bool>(a));
    for (std::size_t k = 0; k < n; ++k) {
      std::uint64_t idx;
      // One 32-bit draw cannot reach every position of a larger stratum, so two are joined.
      // Drawing them in separate statements fixes which one is the high half.
      if (static_cast<std::uint64_t>(n) > 0xFFFFFFFFull) {
        const std::uint64_t hi = rng.uRand0();
        const std::uint64_t lo = rng.uRand0();
        idx = ((hi << 32) | lo) % n;
      } else {
        idx = rng.uRand0() % n;
      }
      out.first.push_back(stratum[idx]);
      marked[idx] = true;
    }
    for (std::size_t i = 0; i < n; ++i)
      if (!marked[i]) out.second.push_back(stratum[i]);
  }
  return out;
}

// ---- writers ----------------------------------------------------------------

void setTableText(KoltCommonObjects::InternalTableBase* table, std::size_t col, std::uint64_t row,
                  std::string_view text) {
  // A missing table or column is skipped silently, so a row can be written to a table with fewer
  // columns than the caller fills.
  if (table == nullptr || col >= table->getColumnCount()) return;
  table->getColumn(col)->set(row, text);
}

namespace {
template <class T>
void setTyped(KoltCommonObjects::InternalTableBase* table, std::size_t col, std::uint64_t row, const T& v) {
  if (col >= table->getColumnCount()) return;
  if constexpr (std::is_same_v<T, std::string>)
    table->getColumn(col)->set(row, std::string_view(v));
  else if constexpr (std::is_same_v<T, int>)
    table->getColumn(col)->set(row, static_cast<std::int32_t>(v));
  else
    table->getColumn(col)->set(row, v);
}
}  // namespace

template <class T>
void ParameterWriter<T>::write(KoltCommonObjects::InternalTableBase* table) const {
  if (table == nullptr || table->getColumnCount() == 0) return;
  // The row number is taken once, before the first cell is written, so that all cells go to the
  // same new row.
  const std::uint64_t r = table->size64();
  setTableText(table, 0, r, name());
  // These positions match the columns of createParameterTable: 1 for int, 2 for double, 3 for
  // text. searchFormValues reads the same layout, so the three must change together.
  constexpr std::size_t col = std::is_same_v<T, int> ? 1 : std::is_same_v<T, double> ? 2 : 3;
  setTyped(table, col, r, m_value);
  // keep the other value columns of the row NULL
  for (std::size_t c = 1; c < table->getColumnCount() && c < 4; ++c)
    if (c != col) table->getColumn(c)->setNull(r);
}

template class ParameterWriter<int>;
template class ParameterWriter<double>;
template class ParameterWriter<std::string>;

KoltCommonObjects::InternalTable* createParameterTable() {
  // a name of its own: the lookups of a candidate's parameters are no lookups in the caller's table
  KoltCommonObjects::InternalTable* t = KoltCommonObjects::InternalTable::create("CV_CANDIDATE_PARAMETERS");
  const std::pair<const char*, int> cols[] = {{"PARAM_NAME", KoltTypes::TYPE_STRING},
                                              {"INT_VALUE", KoltTypes::TYPE_INT},
                                              {"DOUBLE_VALUE", KoltTypes::TYPE_DOUBLE},
                                              {"STRING_VALUE", KoltTypes::TYPE_STRING}};
  for (const auto& c : cols)
    t->addColumnNoAddRef(KoltCommonObjects::ColumnBase::create(c.first, KoltTypes::TypeDefinition(c.second, 0)));
  return t;
}

// ---- candidates ----------------------------------------------------------------

template <class T>
std::unique_ptr<ParameterWriterBase> CandidateFixedParameter<T>::gen(std::uint64_t& index,
                                                                     const ParameterSelector& selector,
                                                                     qtk::allocator& a) const {
  // The result is unused, but the call keeps its effect on the selector. A size of 1 leaves a
  // sequential index unchanged, while the random selector spends a draw on it; dropping the call
  // would shift the later values of a seeded search.
  selector.selectDiscParameterIndex(1, index);
  return makeIn<ParameterWriter<T>>(a, 4, name(), m_value);
}

template <class T>
CandidateDiscreteParameter<T>::CandidateDiscreteParameter(std::string name, std::vector<T> values)
    : CandidateParameter(std::move(name)), m_values(std::move(values)) {
  // gen indexes the list without a check of its own and relies on at least one value being there.
  if (m_values.empty()) throwInternalError("candidate value is empty");
}

template <class T>
std::unique_ptr<ParameterWriterBase> CandidateDiscreteParameter<T>::gen(std::uint64_t& index,
                                                                        const ParameterSelector& selector,
                                                                        qtk::allocator& a) const {
  const std::uint64_t pos = selector.selectDiscParameterIndex(m_values.size(), index);
  return makeIn<ParameterWriter<T>>(a, 2, name(), m_values[pos]);
}

template <class T>
CandidateContinuousParameter<T>::CandidateContinuousParameter(std::string name, const T& min, const T& max,
                                                              const T& step)
    : CandidateParameter(std::move(name)), m_min(min), m_max(max), m_step(step) {
  // Negated so that NaN is refused as well. The positive step is what allows points to divide by
  // it.
  if (!(min <= max) || !(step > 0)) throwInternalError("MIN MAX value range or step is illegal");
}

template <class T>
long double CandidateContinuousParameter<T>::points() const {
  if constexpr (std::is_same_v<T, int>) {
    // The difference is taken in 64 bits because max - min can exceed an int. Division truncates,
    // so 1 to 10 in steps of 4 is 9 / 4 = 2, plus 1, which counts the points 1, 5 and 9.
    return static_cast<long double>((static_cast<std::int64_t>(m_max) - m_min) / m_step) + 1;
  } else {
    // The quotient truncated: 0.3 / 0.1 is 2.9999999999999996, so [0, 0.1,
    // 0.3] is the grid 0, 0.1, 0.2. A quotient beyond the doubles (a step
    // of 1e-300 over [0.5, 1e300]) is counted in the wider type.
    const double q = (m_max - m_min) / m_step;
    if (std::isfinite(q)) return std::trunc(static_cast<long double>(q)) + 1;
    return std::trunc((static_cast<long double>(m_max) - m_min) / m_step) + 1;
  }
}

template <class T>
std::uint64_t CandidateContinuousParameter<T>::size() const {
  const long double n = points();
  // Caps the count at the largest 64-bit value, since converting a larger floating-point number to
  // an integer is undefined.
  return n < 18446744073709551615.0L ? static_cast<std::uint64_t>(n) : 18446744073709551615ULL;
}

template <class T>
std::unique_ptr<ParameterWriterBase> CandidateContinuousParameter<T>::gen(std::uint64_t& index,
                                                                          const ParameterSelector& selector,
                                                                          qtk::allocator& a) const {
  if constexpr (std::is_same_v<T, int>) {
    // The widened upper end matters only to the random selector: for 1 to 3 it draws from [1, 4),
    // and floor gives each integer an equal share. The sequential selector ignores this argument
    // and steps from min.
    const double v = selector.selectContParameter(static_cast<double>(m_min), static_cast<double>(m_max) + 1.0,
                                                  static_cast<double>(m_step), size(), index);
    // floor, not truncation: a draw in [min, max + 1) maps to every
    // integer of min ... max with equal chance, negative ones included.
    double f = std::floor(v);
    // A draw just below max + 1 can round up to it, which floor would leave one above max.
    if (f > m_max) f = m_max;
    if (f < m_min) f = m_min;
    return makeIn<ParameterWriter<int>>(a, 1, name(), static_cast<int>(f));
  } else {
    double v = selector.selectContParameter(m_min, m_max, m_step, size(), index);
    // a point that rounds above the end (0.7 + 0.1 * 3) is the end itself:
    // the parameter's own check would refuse it
    if (v > m_max) v = m_max;
    return makeIn<ParameterWriter<double>>(a, 1, name(), v);
  }
}

template class CandidateFixedParameter<int>;
template class CandidateFixedParameter<double>;
template class CandidateFixedParameter<std::string>;
template class CandidateDiscreteParameter<int>;
template class CandidateDiscreteParameter<double>;
template class CandidateDiscreteParameter<std::string>;
template class CandidateContinuousParameter<int>;
template class CandidateContinuousParameter<double>;

// Depth and points are read from the successors here and not updated later, so a group must be
// built after its successors. The group keeps plain pointers to them and to its parameter, and all
// must outlive it.
ParameterGroup::ParameterGroup(const CandidateParameter* parameter, std::vector<const ParameterGroup*> successors)
    : m_parameter(parameter), m_successors(std::move(successors)) {
  for (const ParameterGroup* g : m_successors) m_depth = std::max(m_depth, g->depth() + 1);
  // counted in the wider type: a product of several ranges wraps around in 64
  // bits (2^33 times 2^31 points is 0 there)
  long double sum = 0;
  for (const ParameterGroup* g : m_successors) sum += g->points();
  // Choices multiply along a path and add up across alternative successors: a parameter of 3
  // values followed by groups of 2 and 4 points has 3 * (2 + 4) = 18.
  m_points = m_successors.empty() ? parameter->points() : parameter->points() * sum;
  m_count = m_points < 18446744073709551615.0L ? static_cast<std::uint64_t>(m_points) : 18446744073709551615ULL;
}

void ParameterGroup::gen(std::uint64_t k, const ParameterSelector& selector, WriterList& out, qtk::allocator& a) const {
  // A number beyond the count wraps around to an earlier combination.
  std::uint64_t idx = m_count == 0 ? k : k % m_count;
  const ParameterGroup* g = this;
  while (g != nullptr) {
    // The parameter takes its share of idx before a successor is chosen from what is left, so
    // these two steps cannot be swapped. For 3 values followed by groups of 2 and 4 points, k = 16
    // picks value 1 and leaves 5; that skips the group of 2 and enters the group of 4 with index
    // 3.
    out.emplace_back(g->m_parameter->gen(idx, selector, a));
    g = selector.selectSuccessor(g->m_successors, idx);
  }
}

double SequentialParameterSelector::selectContParameter(double min, double, double step, std::uint64_t size,
                                                        std::uint64_t& index) const {
  // Treats the index as a mixed-radix number: the remainder picks the point, and the quotient is
  // left for the parameters that follow. With min 1, step 4, size 3 and index 7, the point is 1 +
  // 4 * 1 = 5 and the index becomes 2.
  const std::uint64_t r = size == 0 ? 0 : index % size;
  if (size != 0) index /= size;
  return min + step * static_cast<double>(r);
}

std::uint64_t SequentialParameterSelector::selectDiscParameterIndex(std::uint64_t size, std::uint64_t& index) const {
  if (size == 0) return 0;
  const std::uint64_t r = index % size;
  index /= size;
  return r;
}

const ParameterGroup* SequentialParameterSelector::selectSuccessor(const std::vector<const ParameterGroup*>& successors,
                                                                   std::uint64_t& index) const {
  // Without successors the walk in ParameterGroup::gen ends.
  if (successors.empty()) return nullptr;
  std::uint64_t sum = 0;
  for (const ParameterGroup* g : successors) sum += g->count();
  if (sum != 0) index %= sum;
  for (const ParameterGroup* g : successors) {
    // The successors occupy consecutive blocks as long as their counts. Subtracting the skipped
    // blocks leaves an index relative to the chosen group, which its own parameter then splits
    // further.
    if (index < g->count()) return g;
    index -= g->count();
  }
  return nullptr;
}

RandomParameterSelector::RandomParameterSelector(int seed) {
  // Seed 0 starts the engine from the clock, so such searches differ between runs; another seed
  // repeats its sequence.
  const std::uint32_t s = seed == 0 ? static_cast<std::uint32_t>(rte::timer::s()) : static_cast<std::uint32_t>(seed);
  m_engine.seed(s);
}

// Returns an index in 0 ... n - 1 with equal chance, or 0 for n = 0, by redrawing instead of
// taking a plain remainder, which would favour small indexes.
std::uint64_t RandomParameterSelector::uniformIndex(std::uint64_t n) const {
  if (n == 0) return 0;
  if (n < (1ull << 32)) {
    // Splits the 32-bit range into n buckets of equal width and redraws what is left at the top.
    // For n = 10 the width is 429496729 and the limit 4294967290, so the six highest values are
    // drawn again.
    const std::uint64_t scaling = 0xFFFFFFFFull / n;
    const std::uint64_t limit = n * scaling;
    std::uint64_t r;
    do r = m_engine();
    while (r >= limit);
    return r / scaling;
  }
  if (n == (1ull << 32)) return m_engine();
  // Larger ranges draw the high part through a recursive call and the low 32 bits directly. hiMax
  // + 1 is at most 2^32, so the recursion goes one level deep. For n = 2^32 + 5, a high part of 1
  // is kept only with a low part of 0 to 4.
  const std::uint64_t hiMax = (n - 1) >> 32;
  for (;;) {
    const std::uint64_t h = uniformIndex(hiMax + 1);
    const std::uint64_t v = (h << 32) + m_engine();
    if (v <= n - 1 && (v >> 32) == h) return v;
  }
}

double RandomParameterSelector::selectContParameter(double min, double max, double, std::uint64_t,
                                                    std::uint64_t&) const {
  // Two draws form a 64-bit fraction, with b as the high half. Step, size and index are ignored,
  // so values are not bound to the grid and the index stays as it was.
  const double a = static_cast<double>(m_engine());
  const double b = static_cast<double>(m_engine());
  double u = (a + b * 4294967296.0) / 18446744073709551616.0;
  // The sum can round up to 2^64 when the high bits are all ones, which would make u exactly 1 and
  // leave the half-open range.
  if (u >= 1.0) u = std::nextafter(1.0, 0.0);
  return min + u * (max - min);
}

std::uint64_t RandomParameterSelector::selectDiscParameterIndex(std::uint64_t size, std::uint64_t&) const {
  return uniformIndex(size);
}

const ParameterGroup* RandomParameterSelector::selectSuccessor(const std::vector<const ParameterGroup*>& successors,
                                                               std::uint64_t&) const {
  if (successors.empty()) return nullptr;
  // Each successor has the same chance whatever its number of points, unlike the sequential
  // selector, which gives a larger group more indexes.
  return successors[uniformIndex(successors.size())];
}

// ---- measures ----------------------------------------------------------------

double negativeLogLikelihood(const std::vector<double>& probabilities, const std::vector<std::uint64_t>& classes) {
  const std::size_t rows = classes.size();
  if (rows == 0) return 0;
  // The probabilities lie row by row, K to a row: with K = 3, class 1 of row 2 is element 7. A
  // class number of K or more counts as probability 0.
  const std::size_t K = probabilities.size() / rows;
  double sum = 0;
  for (std::size_t i = 0; i < rows; ++i) {
    double p = classes[i] < K ? probabilities[i * K + classes[i]] : 0.0;
    if (!(p >= kNllEpsilon)) p = kNllEpsilon;  // NaN too
    // With both bounds in place the logarithm is finite and not positive, so one bad row cannot
    // make the mean infinite or negative.
    if (p > 1.0) p = 1.0;
    sum -= std::log(p);
  }
  return sum / static_cast<double>(rows);
}

// ---- guards ----------------------------------------------------------------

void TimeoutGuard::startTiming() {
  // A restart drops the old clock and clears an earlier expiry. With a timeout of 0 no clock is
  // made, and isTimeout then has nothing that could set the flag.
  m_clock.reset();
  if (m_timeout != 0) m_clock.reset(new (*m_allocator) Clock(rte::timer::s(), m_timeout));
  m_timing = true;
  m_expired.store(false, std::memory_order_seq_cst);
}

bool TimeoutGuard::isTimeout() const {
  // Expiry is latched: once set, the clock is not read again and the answer stays true until
  // startTiming. With start 100 and limit 30 it turns true at 130. After stopTiming the last
  // answer is returned unchanged.
  if (m_timing && !m_expired.load(std::memory_order_seq_cst) && m_clock) {
    const std::uint64_t now = rte::timer::s();
    if (now - m_clock->start >= m_clock->limit) m_expired.store(true, std::memory_order_seq_cst);
  }
  return m_expired.load(std::memory_order_seq_cst);
}

void TimeoutGuard::stopTiming() {
  // Checked once more while m_timing is still true, so that a limit passed since the last call is
  // recorded; after the next line the clock is no longer consulted.
  isTimeout();
  m_timing = false;
}

void ProgressGuard::record(std::string_view message) const {
  if (m_indicator == nullptr) return;
  // The atomic increment gives concurrent callers distinct sequence numbers. It happens before the
  // callback is checked, so numbers are used up even when nothing is sent.
  const std::int32_t seq = m_counter.fetch_add(1, std::memory_order_seq_cst);
  const std::uint64_t now = Basis::Timer::s_fMicroTimer ? Basis::Timer::s_fMicroTimer() : rte::timer::us();
  char stamp[40];
  Basis::Timer::formatTimestamp(now, stamp, sizeof(stamp), 0);
  // The copy supplies the terminated string that the record points to. msg and stamp are local, so
  // those pointers are valid only during the callback.
  std::string msg(message.substr(0, std::min(message.size(), m_maxLength)));
  tulm::ZFNProgressRecord rec;
  rec.timestamp = stamp;
  // Keeps the low 32 bits, so the elapsed time starts again from 0 after about 4295 seconds.
  rec.elapsedMicros = static_cast<std::uint32_t>((now - m_start) & 0xFFFFFFFFull);
  rec.sequence = seq;
  rec.total = m_total;
  rec.unit = "n/a";
  rec.message = msg.c_str();
  tulm::ZFNProgressIndicator* ind = m_indicator;
  if (ind->callback != nullptr && ind->component[0] != '\0' && ind->functionName[0] != '\0' &&
      ind->indicatorId[0] != '\0')
    ind->callback(ind, ind->functionName, ind->indicatorId, &rec);
}

// ---- rows ----------------------------------------------------------------

void writeTimeoutInformation(bool timedOut, KoltCommonObjects::InternalTableBase* table) {
  if (table == nullptr || table->getColumnCount() == 0) return;
  const std::uint64_t r = table->size64();
  setTableText(table, 0, r, "timeout");
  setTableText(table, 1, r, timedOut ? "TRUE" : "FALSE");
}

std::string formatResultDouble(double v) {
  std::ostringstream os;
  os.precision(17);
  os << v;
  // The text stream's general notation at its default precision (6), with
  // the precision raised to the fewest digits that read back the same value:
  // 20 is "20", 0.1 is "0.1", 1e+20 stays "1e+20".
  for (int p = 6; p <= 17; ++p) {
    std::ostringstream t;
    t.precision(p);
    t << v;
    // NaN is unequal to itself and would fail the comparison at every precision, so it is let
    // through on the first pass.
    if (std::strtod(t.str().c_str(), nullptr) == v || std::isnan(v)) return t.str();
  }
  return os.str();
}

// Keeps the stream's default of six significant digits, so 0.1234567 becomes "0.123457"; use
// formatResultDouble where the value must read back unchanged.
std::string formatStreamDouble(double v) {
  std::ostringstream os;
  os << v;
  return os.str();
}

// Collects what was given for a parameter under its plain name, then with _RANGE, then with
// _VALUES, and joins the values found with ", ". For each form the first matching row counts.
// Fewer than four columns gives an empty string, because column 3 is read.
std::string searchFormValues(const KoltCommonObjects::InternalTable* params, std::string_view name) {
  std::string out;
  if (params == nullptr || params->getColumnCount() < 4) return out;
  const KoltCommonObjects::ColumnBase* names = params->getColumn(0);
  for (const std::string_view ending : {std::string_view(), std::string_view("_RANGE"), std::string_view("_VALUES")}) {
    const std::string wanted = std::string(name) + std::string(ending);
    std::string text;
    for (std::uint64_t r = 0, n = params->size64(); r < n && text.empty(); ++r) {
      std::string s;
      if (!names->get(r, s) || s != wanted) continue;
      // The first value column that can be read decides the type. A row without a usable value
      // becomes "NULL"; that non-empty text also ends the loop, which takes an empty text to mean
      // not found yet.
      if (std::int32_t i = 0; params->getColumn(1)->get(r, i))
        text = std::to_string(i);
      else if (double d = 0; params->getColumn(2)->get(r, d))
        text = formatStreamDouble(d);
      else if (!params->getColumn(3)->get(r, text) || text.empty())
        text = "NULL";
    }
    if (!text.empty()) out += (out.empty() ? "" : ", ") + text;
  }
  return out;
}

std::string formatJsonDouble(double v) {
  // JSON has no notation for NaN or infinity. NaN becomes null, and infinities become numbers that
  // are valid JSON, keep their sign and lie far beyond the range of a double.
  if (!std::isfinite(v)) return std::isnan(v) ? "null" : (v > 0 ? "1e+9999" : "-1e+9999");
  return ModelTextWriter::formatDouble(v);
}

std::string jsonQuote(std::string_view s) { return ModelTextWriter::quoteString(s); }

void splitFeatures(std::map<std::string, int>& features, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t j = text.find(',', i);
    const std::size_t e = j == std::string_view::npos ? text.size() : j;
    // Empty pieces are skipped, so "a,,b," adds a and b. Blanks are kept as part of the name, and
    // a name already in the map is set back to -1.
    if (e > i) features[std::string(text.substr(i, e - i))] = -1;
    i = e + 1;
  }
}

}  // namespace CV
}  // namespace ZFN_KIB
