/*
 * Reads training, prediction and label data out of a table view into the design matrices and label
 * vectors that the solvers and the fold scoring work on. The categorical flags split the columns:
 * a continuous column is copied into the dense block, a categorical one is broken into levels
 * whose row lists become triplets for the sparse block. Levels come from a pass over the cells or
 * from the column's dictionary, in the same order, on which the choice of the reference level
 * rests. Standardizing comes last because it needs the finished matrix.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/LogisticRegression/LogRData.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include <Eigen/SparseCore>
#include <KoltCommonObjects/ColumnDictBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <KoltUtils/BitVector.h>

#include "services/DataTableView.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {
namespace LOGR {

namespace {

// Asks for the design before it is filled: the dense block and, per
// categorical column, an entry of the column-wise sparse part and its
// build list for every row (16 + 12 bytes; 12 more for the row-wise copy).
void logrRequireDesign(const qtk::allocator& allocator, std::uint64_t n, std::int64_t dense, std::uint64_t categorical,
                       bool rowCopy, const char* what) {
  // The product is taken in long double so that large row counts cannot wrap an integer. With
  // 1,000,000 rows, 3 dense and 2 categorical columns the request is 24,000,000 + 56,000,000 =
  // 80,000,000 bytes, or 104,000,000 with the row-wise copy.
  const long double rows = static_cast<long double>(n);
  kibRequireMemory(allocator,
                   8.0L * rows * static_cast<long double>(dense) +
                       (rowCopy ? 40.0L : 28.0L) * rows * static_cast<long double>(categorical),
                   std::string("logistic regression ") + what + " data of " + std::to_string(n) + " rows");
}

using Triplet = Eigen::Triplet<double, int>;

[[noreturn]] void logrInvalidValue(const char* text) {
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 1) << text;
  KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_VALUE, "APPEND", text);
}

constexpr const char* kWrongLabel = "The value of CLASS_MAP0 or CLASS_MAP1 is incorrect.";

bool isStringColumn(const Utility::DataTableViewBase* view, std::uint64_t col) {
  return KoltTypes::isTextCode(view->getColumnValueType(col));
}

// 0 or 1 of one label cell; wrong labels raise.
double readLabel(const Utility::DataTableViewBase* view, std::uint64_t col, std::uint64_t row, bool text,
                 const std::vector<std::string>& classMap, std::string* labelText) {
  // A text label needs a class map of two entries: with an empty map both comparisons fail and the
  // text raises. With the map "no", "yes" the cell "yes" gives 1.0. Integer labels, below, do not
  // consult the map.
  if (text) {
    qtk::string s;
    view->get(col, row, s);
    const std::string_view v(s.data(), s.size());
    if (labelText != nullptr) labelText->assign(v);
    if (classMap.size() == 2 && v == classMap[0]) return 0.0;
    if (classMap.size() == 2 && v == classMap[1]) return 1.0;
    logrInvalidValue(kWrongLabel);
  }
  std::int32_t v = 0;
  view->get(col, row, v);
  if (labelText != nullptr) *labelText = std::to_string(v);
  if (v != 0 && v != 1) logrInvalidValue(kWrongLabel);
  return static_cast<double>(v);
}

// What a level takes beside its text (held three times where long): its
// entry in the list of the dictionary's levels, or its node and first row
// list in the map of a column's levels, and its places in the loader's lists
// of names, with the lists' room to grow.
constexpr long double kDictLevelBytes = 176.0L;
constexpr long double kLevelBytes = 240.0L;

std::string logrColumnName(const Utility::DataTableViewBase* view, std::uint64_t col) {
  const auto& name = view->getColumnName(col);
  return std::string(name.data(), name.size());
}

}  // namespace

// The sort uses std::string order, the same that the std::map of collectLevels keeps.
// loadTrainData drops the first level as the reference, so another order here would make the final
// fit choose its reference by a different rule than the search's folds.
DictLevels dictionaryLevels(const Utility::DataTableViewBase* view, std::uint64_t col,
                            const qtk::allocator& allocator) {
  const KoltCommonObjects::ColumnDictBase* dict = view->getDict(col);
  KibDistinctValuesRequest ask(allocator, "the levels of column " + logrColumnName(view, col), dict->size());
  DictLevels levels;
  const bool text = isStringColumn(view, col);
  for (std::size_t p = 0; p < dict->size(); ++p) {
    const auto id = static_cast<KoltCommonObjects::ColumnDictBase::ValueId>(p);
    if (!dict->isValidId(id)) continue;
    std::string level;
    if (text) {
      dict->getValue(id, level);
    } else {
      std::int32_t v = 0;
      dict->getValue(id, v);
      level = std::to_string(v);
    }
    ask.adding(levels.size(), kDictLevelBytes + 3.0L * static_cast<long double>(level.size()));
    // The pair points at the dictionary's own row list instead of copying it, so the dictionary
    // must stay alive and unchanged while the levels are in use.
    levels.emplace_back(std::move(level), &dict->rows(id));
  }
  // in byte order of the texts (integers by their decimal text)
  std::sort(levels.begin(), levels.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return levels;
}

LevelRows collectLevels(const Utility::DataTableViewBase* view, std::uint64_t col, std::uint64_t n,
                        const qtk::allocator& allocator) {
  KibDistinctValuesRequest ask(allocator, "the levels of column " + logrColumnName(view, col), n);
  LevelRows levels;
  for (std::uint64_t r = 0; r < n; ++r) {
    std::string level = levelText(view, col, r);
    auto it = levels.find(level);
    if (it == levels.end()) {
      ask.adding(levels.size(), kLevelBytes + 3.0L * static_cast<long double>(level.size()));
      it = levels.emplace(std::move(level), std::vector<std::uint32_t>()).first;
    }
    it->second.push_back(static_cast<std::uint32_t>(r));
  }
  return levels;
}

// Tries one block read for the whole column and falls back to the cell loop at the end when byRows
// is set or getNative returns false. That loop writes all n cells, so nothing of a failed block
// read stays in out.
void readDenseColumn(const Utility::DataTableViewBase* view, std::uint64_t col, std::uint64_t n, bool byRows,
                     Eigen::Ref<Eigen::VectorXd> out, qtk::allocator* allocator) {
  if (!byRows) {
    KoltUtils::BitVector nulls;
    // An integer column cannot be read straight into out, whose cells are 8 bytes wide, so it
    // passes through a buffer of 4-byte cells and is converted value by value.
    if (view->getColumnValueType(col) == KoltTypes::TYPE_INT) {
      qtk::vector<std::int32_t> buf(
          n, 0, qtk::stl_allocator<std::int32_t>(allocator ? *allocator : qtk::allocator::adaptor_allocator()));
      if (view->getNative(col, 0, n, buf.data(), sizeof(std::int32_t), nulls)) {
        for (std::uint64_t r = 0; r < n; ++r) out[static_cast<Eigen::Index>(r)] = buf[r];
        return;
      }
    } else if (view->getNative(col, 0, n, out.data(), sizeof(double), nulls)) {
      return;
    }
  }
  for (std::uint64_t r = 0; r < n; ++r) {
    double v = 0;
    view->get(col, r, v);
    out[static_cast<Eigen::Index>(r)] = v;
  }
}

std::vector<bool> categoricalMarks(const KoltCommonObjects::InternalTable* data,
                                   const KoltCommonObjects::InternalTable* params, bool hasId,
                                   std::vector<bool>* declaredOut) {
  // The last column is the label and gets no mark: 5 columns give 4 marks. The test for zero
  // columns keeps the unsigned subtraction from wrapping.
  const std::size_t n = data->getColumnCount() > 0 ? data->getColumnCount() - 1 : 0;
  auto columnName = [](const KoltCommonObjects::InternalTable* t, std::size_t c) {
    const auto& name = t->getColumn(c)->getName();
    return std::string(name.data(), name.size());
  };
  std::vector<bool> declared(n, false);
  KibParameters<qtk::string> sp(const_cast<KoltCommonObjects::InternalTable*>(params));
  if (sp.registerParameterVec("CATEGORICAL_VARIABLE")) {
    std::set<std::string> wanted;
    // A name that fits no integer column is passed over without an error.
    for (const auto& s : sp.getParameterVec("CATEGORICAL_VARIABLE")) wanted.emplace(s.data(), s.size());
    for (std::size_t i = 0; i < n; ++i)
      if (data->getColumn(i)->getValueType() == KoltTypes::TYPE_INT && wanted.count(columnName(data, i)))
        declared[i] = true;
  } else if (params->getColumnCount() >= 2) {
    kibTraceParameterLookup("CATEGORY_COL", 1, params);
    std::string name;
    for (std::uint64_t r = 0; r < params->size64(); ++r) {
      if (!params->getColumn(0)->get(r, name) || name != "CATEGORY_COL") continue;
      std::int32_t p = 0;
      if (!params->getColumn(1)->get(r, p))
        KIB_RAISE(ERR_KIB_PREPROCESS_PARAM_INVALID, "COL", columnName(params, 1), "ROW", static_cast<int>(r + 1));
      // With an ID the given index counts one column that the marks leave out: 3 becomes 2, and 0
      // becomes -1, which the range test below drops without raising.
      if (hasId) p -= 1;
      if (p >= 0 && static_cast<std::size_t>(p) < n &&
          data->getColumn(static_cast<std::size_t>(p))->getValueType() == KoltTypes::TYPE_INT)
        declared[static_cast<std::size_t>(p)] = true;
    }
  }
  std::vector<bool> flags(n);
  for (std::size_t i = 0; i < n; ++i)
    flags[i] = declared[i] || KoltTypes::isTextCode(data->getColumn(i)->getValueType());
  // declared is moved from here, so this must follow the loop that merges it into flags.
  if (declaredOut != nullptr) *declaredOut = std::move(declared);
  return flags;
}

std::string levelText(const Utility::DataTableViewBase* view, std::uint64_t col, std::uint64_t row) {
  if (isStringColumn(view, col)) {
    qtk::string s;
    view->get(col, row, s);
    return std::string(s.data(), s.size());
  }
  std::int32_t v = 0;
  view->get(col, row, v);
  return std::to_string(v);
}

// args->options and args->categoricalFlags must be set, while a null classMap counts as an empty
// one. The view needs at least the label column, since cols - 1 is its index. Labels are checked
// first, so a wrong one raises before memory for the design is requested.
std::unique_ptr<LogRTrainData> LogRDataLoader::loadTrainData(const Utility::DataTableViewBase* view,
                                                             const Args* args) const {
  auto data = std::make_unique<LogRTrainData>(m_allocator);
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "load train data start......";
  const std::vector<std::string> noMap;
  const std::vector<std::string>& classMap = args->classMap ? *args->classMap : noMap;
  if (!classMap.empty() && classMap.size() != 2)
    logrInvalidValue("The value of CLASS_MAP0 or CLASS_MAP1 does not exist.");
  const int method = args->options->method;
  const std::uint64_t n = view->size();
  const std::uint64_t cols = view->getNumColumns();
  const std::uint64_t labelCol = cols - 1;

  data->labels.assign(n, 0.0);
  const bool textLabel = isStringColumn(view, labelCol);
  for (std::uint64_t r = 0; r < n; ++r) {
    double y = readLabel(view, labelCol, r, textLabel, classMap, nullptr);
    if (y == 0.0 && method == METHOD_PROXIMAL_GRADIENT) y = -1.0;
    data->labels[r] = y;
  }
  // The test measures spread, so it serves 0/1 and -1/+1 labels alike. Labels 0, 0, 1, 1 have mean
  // 0.5 and a root of summed squares of 1.0, which passes; equal labels give 0 and raise. An empty
  // view skips the test.
  if (n > 0) {
    const auto labels = data->labelVector();
    const double mean = labels.mean();
    if (std::sqrt((labels.array() - mean).square().sum()) < 1e-10)
      logrInvalidValue("This should need samples of 2 classes in the data, but the data contains only one class.");
  }

  const std::vector<bool>& flags = *args->categoricalFlags;
  std::int32_t dense = 1;
  for (std::uint64_t j = 0; j < labelCol; ++j)
    if (!(j < flags.size() && flags[j])) ++dense;
  data->denseColumnCount = dense;
  // cols includes the label and dense includes the intercept, so the two cancel out: 5 features, 2
  // of them categorical, give cols 6, dense 4 and the result 2.
  data->categoricalColumnCount = static_cast<std::int32_t>(cols) - dense;
  auto& X = data->features;
  logrRequireDesign(m_allocator, n, dense, static_cast<std::uint64_t>(data->categoricalColumnCount),
                    method == METHOD_SGD, "training");
  X.colDense.resize(static_cast<Eigen::Index>(n), dense);
  if (n > 0) X.colDense.col(0).setOnes();

  std::vector<Triplet, qtk::stl_allocator<Triplet>> triplets{qtk::stl_allocator<Triplet>(m_allocator)};
  int K = 0;
  Eigen::Index nextDense = 1;
  std::uint32_t continuousSoFar = 0, levelsSoFar = 0;
  for (std::uint64_t j = 0; j < labelCol; ++j) {
    if (!(j < flags.size() && flags[j])) {
      readDenseColumn(view, j, n, args->readByRows, X.colDense.col(nextDense++), &m_allocator);
      data->levelCounts.push_back(0);
      ++continuousSoFar;
      continue;
    }
    // The search's folds read their rows' levels cell by cell; the final fit
    // takes them from the column's dictionary (the whole table in row order).
    const LevelRows levels = args->readByRows ? collectLevels(view, j, n, m_allocator) : LevelRows();
    const DictLevels dictLevels = args->readByRows ? DictLevels() : dictionaryLevels(view, j, m_allocator);
    const auto L = static_cast<std::uint32_t>(args->readByRows ? levels.size() : dictLevels.size());
    std::vector<std::string> names, all;
    bool first = true;
    // The first level goes into all but gets no column, so its rows have no sparse entry for this
    // feature. Levels "a", "b", "c" give the names "b", "c" and raise K by 2; a column with a
    // single level adds no design column.
    const auto addLevel = [&](const std::string& text, const std::vector<std::uint32_t>& rows) {
      all.push_back(text);
      if (first) {
        first = false;
        return;
      }
      for (const std::uint32_t r : rows) triplets.emplace_back(static_cast<int>(r), K, 1.0);
      names.push_back(text);
      ++K;
    };
    if (args->readByRows)
      for (const auto& [text, rows] : levels) addLevel(text, rows);
    else
      for (const auto& [text, rows] : dictLevels) addLevel(text, *rows);
    data->categoryNames.push_back(std::move(names));
    data->categoryLevels.push_back(std::move(all));
    data->levelCounts.push_back(L);
    // Unlike K, this offset counts the reference levels too. A continuous column followed by
    // categorical ones of 3 and 2 levels gives the offsets 1 + 1 + 0 = 2 and 1 + 1 + 3 = 5.
    data->categoryOffsets.push_back(1 + continuousSoFar + levelsSoFar);
    levelsSoFar += L;
  }
  // The number of indicator columns is known only after the last column is read, hence the triplet
  // list first and the sizing here. K stays 0 when no column has a second level, and the sparse
  // part is then left as it was constructed.
  if (K > 0) {
    X.colSparse.resize(static_cast<Eigen::Index>(n), K);
    X.colSparse.setFromTriplets(triplets.begin(), triplets.end());
    if (method == METHOD_SGD) {
      X.rowSparse.resize(static_cast<Eigen::Index>(n), K);
      X.rowSparse.setFromTriplets(triplets.begin(), triplets.end());
    }
  }
  // The means and scales taken here are what the trainer later uses to bring the coefficients back
  // to the units of the table; without standardizing they stay empty.
  if (args->options->standardize == 1)
    X.standardize(data->means, data->scales, method == METHOD_COORDINATE_DESCENT ? 2 : 1);
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "load train data finished......";
  return data;
}

// Here the view holds features alone, so the loops run over all its columns. Nothing is
// standardized, because LogREvaluator multiplies these raw values by the unscaled coefficients.
std::unique_ptr<LogRPredictData> LogRDataLoader::loadPredictData(const Utility::DataTableViewBase* view,
                                                                 const Args* args) const {
  auto data = std::make_unique<LogRPredictData>(m_allocator);
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "load predict data start......";
  const std::uint64_t n = view->size();
  const std::uint64_t cols = view->getNumColumns();
  const std::vector<bool>& flags = *args->categoricalFlags;
  std::int32_t dense = 1;
  for (std::uint64_t j = 0; j < cols; ++j)
    if (!(j < flags.size() && flags[j])) ++dense;
  data->denseColumnCount = dense;
  auto& X = data->features;
  // Without a label in cols the intercept has to be taken off dense: 5 columns, 2 of them
  // categorical, give dense 4 and 5 - 3 = 2.
  logrRequireDesign(m_allocator, n, dense, cols - static_cast<std::uint64_t>(dense - 1), false, "prediction");
  X.colDense.resize(static_cast<Eigen::Index>(n), dense);
  if (n > 0) X.colDense.col(0).setOnes();
  std::vector<Triplet, qtk::stl_allocator<Triplet>> triplets{qtk::stl_allocator<Triplet>(m_allocator)};
  int K = 0;
  Eigen::Index nextDense = 1;
  for (std::uint64_t j = 0; j < cols; ++j) {
    if (!(j < flags.size() && flags[j])) {
      readDenseColumn(view, j, n, true, X.colDense.col(nextDense++), &m_allocator);
      continue;
    }
    LevelRows levels = collectLevels(view, j, n, m_allocator);
    std::vector<std::string> names;
    // The first level gets a column too: these rows alone cannot tell which level was the training
    // reference, so matching by name is left to the evaluator.
    for (const auto& [text, rows] : levels) {
      names.push_back(text);
      for (const std::uint32_t r : rows) triplets.emplace_back(static_cast<int>(r), K, 1.0);
      ++K;
    }
    data->categoryNames.push_back(std::move(names));
    data->categoryRows.push_back(std::move(levels));
  }
  if (K > 0) {
    X.colSparse.resize(static_cast<Eigen::Index>(n), K);
    X.colSparse.setFromTriplets(triplets.begin(), triplets.end());
  }
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "load predict data finished......";
  return data;
}

// Labels stay 0/1 whatever the method, unlike in loadTrainData. The cell's text is kept beside the
// number because the F1 score compares texts.
std::unique_ptr<LogRCompareData> LogRDataLoader::loadCompareData(const Utility::DataTableViewBase* view,
                                                                 const Args* args) const {
  auto data = std::make_unique<LogRCompareData>();
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "load compare data start......";
  const std::vector<std::string> noMap;
  const std::vector<std::string>& classMap = args->classMap ? *args->classMap : noMap;
  if (!classMap.empty() && classMap.size() != 2) logrInvalidValue("The value of CLASS_MAP0 or CLASS_MAP1 not exist.");
  const std::uint64_t n = view->size();
  const std::uint64_t col = view->getNumColumns() - 1;
  const bool text = isStringColumn(view, col);
  data->labels.resize(static_cast<Eigen::Index>(n));
  data->labelTexts.resize(n);
  for (std::uint64_t r = 0; r < n; ++r)
    data->labels[static_cast<Eigen::Index>(r)] = readLabel(view, col, r, text, classMap, &data->labelTexts[r]);
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "load compare data finished......";
  return data;
}

}  // namespace LOGR
}  // namespace ZFN_KIB
