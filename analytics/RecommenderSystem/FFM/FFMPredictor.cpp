/*
 * Turns table rows into sparse entries of a stored model and scores them. Construction matches
 * column names to model fields and prepares the integer lookups; predict() then runs rowScore()
 * for each listed row and either adds the constant (regression) or hands the score to label(). The
 * lookups and the column map are filled in the constructor and just read afterwards, so several
 * jobs can share one predictor. The model and the data table are held by reference and by pointer,
 * so both must outlive it.
 */
#include "RecommenderSystem/FFM/FFMPredictor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>

#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace ffm {

using KoltCommonObjects::ColumnBase;

// The subtraction runs in 64 bits because v and low can lie at opposite ends of the int range.
// With low = 10, v = 12 reads the array at 2; a position outside the array or a stored -1 means no
// category. On false, index is left as it was.
bool Predictor::IntCategories::find(std::int32_t v, std::size_t& index) const {
  if (!byValue.empty()) {
    const std::int64_t at = static_cast<std::int64_t>(v) - low;
    if (at < 0 || at >= static_cast<std::int64_t>(byValue.size()) || byValue[static_cast<std::size_t>(at)] < 0)
      return false;
    index = static_cast<std::size_t>(byValue[static_cast<std::size_t>(at)]);
    return true;
  }
  // The search relies on value order, which the pairs inherit from the std::map they were copied
  // from. A field without categories has both containers empty and ends here with false.
  const auto it = std::lower_bound(sorted.begin(), sorted.end(), v,
                                   [](const std::pair<int, std::size_t>& e, std::int32_t x) { return e.first < x; });
  if (it == sorted.end() || it->first != v) return false;
  index = it->second;
  return true;
}

Predictor::Predictor(const StoredModel& model, const KoltCommonObjects::InternalTable* data)
    : m_model(model), m_data(data) {
  const std::size_t nField = model.args.nField;
  m_intCategories.resize(nField);
  for (std::size_t f = 0; f < nField; ++f) {
    const std::map<int, std::size_t>& cats = model.columns[f].intCategories;
    if (model.columns[f].dataType != CODE_CATEGORICAL_INT || cats.empty()) continue;
    IntCategories& out = m_intCategories[f];
    const std::int64_t low = cats.begin()->first, high = cats.rbegin()->first;
    // This bounds the array to 4 entries per category plus 1024. Categories {1, 5, 900} span 899 <
    // 1036 and get a 900-entry array; {1, 5, 2000} span 1999 and use the sorted pairs.
    if (high - low < 4 * static_cast<std::int64_t>(cats.size()) + 1024) {
      out.low = low;
      out.byValue.assign(static_cast<std::size_t>(high - low + 1), -1);
      for (const auto& [v, index] : cats)
        out.byValue[static_cast<std::size_t>(v - low)] = static_cast<std::int64_t>(index);
    } else {
      out.sorted.assign(cats.begin(), cats.end());
    }
  }
  // nField marks a column that feeds nothing. It stays in place for the ID at 0 and for unmatched
  // names, and rowScore() skips such columns.
  m_feeds.assign(data->getColumnCount(), nField);
  for (std::size_t c = 1; c < data->getColumnCount(); ++c) {
    const ColumnBase* col = data->getColumn(c);
    const std::string name(col->getName().data(), col->getName().size());
    for (std::size_t f = 0; f < nField; ++f) {
      if (model.columns[f].name != name) continue;
      const int type = col->getValueType();
      const std::int8_t code = model.columns[f].dataType;
      const bool numericField = code == CODE_NUMERIC_INT || code == CODE_DOUBLE;
      bool fits = false;
      if (KoltTypes::isTextCode(type))
        fits = code == CODE_STRING;
      else if (type == KoltTypes::TYPE_INT)
        fits = code == CODE_CATEGORICAL_INT || numericField;
      else
        fits = numericField;  // other numeric host types are read as doubles
      if (!fits) {
        KIB_TRACE(TRACE_KIB_FFM, 1) << "Predict table has a different data type in column " << name << " from model";
        KIB_RAISE(ERR_KIB_COMM_PREDICT_TAB_MISMATCH, "COL", name);
      }
      m_feeds[c] = f;
      break;
    }
  }
}

double Predictor::rowScore(std::uint64_t row, std::vector<Xij>& x) const {
  x.clear();
  std::string text;
  const std::size_t nField = m_model.args.nField;
  for (std::size_t c = 1; c < m_feeds.size(); ++c) {
    const std::size_t f = m_feeds[c];
    if (f == nField) continue;
    const ColumnBase* col = m_data->getColumn(c);
    if (row >= col->size64() || col->isNull(row)) continue;
    const ColumnInfo& info = m_model.columns[f];
    const std::size_t base = m_model.base[f];
    if (info.dataType == CODE_STRING) {
      if (!col->get(row, text)) continue;
      for (const std::string& token : splitTokens(text, m_model.args.delimiter)) {
        // A token without a category in the model adds no entry, so it also stays out of the
        // normalising sum below.
        const auto it = info.stringCategories.find(token);
        if (it != info.stringCategories.end()) x.push_back({base + it->second, f, 1.0});
      }
    } else if (info.dataType == CODE_CATEGORICAL_INT) {
      std::int32_t v = 0;
      std::size_t index = 0;
      if (!col->get(row, v)) continue;
      if (m_intCategories[f].find(v, index)) x.push_back({base + index, f, 1.0});
    } else {
      double v = 0;
      if (col->get(row, v) && std::abs(v) >= 1e-10) x.push_back({base, f, v});
    }
  }
  // Past this return the sum of squares is above zero, since an entry holds 1.0 or a value of at
  // least 1e-10 in magnitude. Two tokens and a value of 3 give 1 + 1 + 9 = 11, so r = 1/11.
  if (x.empty()) return 0.0;
  double r = 1.0;
  if (m_model.args.normalise) {
    double sq = 0.0;
    for (const Xij& e : x) sq += e.value * e.value;
    r = 1.0 / sq;
  }
  return score(m_model.w, x.data(), x.size(), r);
}

void Predictor::label(double t, double& confidence, std::string& out) const {
  const std::vector<std::string>& cats = m_model.responseCategories;
  if (m_model.args.task == TASK_CLASSIFICATION) {
    // The confidence belongs to the chosen label: p = 0.3 picks the first one with 0.7, and p =
    // 0.5 goes to the second.
    const double p = sigmoid(t + m_model.w.constants[0]);
    const bool second = p >= 0.5;
    confidence = second ? p : 1.0 - p;
    if (cats.size() == 2)
      out = cats[second ? 1 : 0];
    else
      out = second ? "1" : "-1";  // a model trained on a numeric response: the label's sign
    return;
  }
  const auto& theta = m_model.w.constants;
  std::size_t bestIndex = 0;
  double best = -1.0;
  // There is one more category than thresholds, hence the <=. The strict comparison below gives a
  // tie to the lower index.
  for (std::size_t c = 0; c <= theta.size(); ++c) {
    const double p = rankProbability(theta, t, c);
    if (p > best) {
      best = p;
      bestIndex = c;
    }
  }
  confidence = best;
  out = bestIndex < cats.size() ? cats[bestIndex] : std::to_string(bestIndex);
}

void Predictor::predict(const qtk::vector<std::uint64_t>& rows, std::size_t threads, qtk::vector<double>& scores,
                        qtk::vector<std::string>& labels) const {
  const std::size_t n = rows.size();
  scores.assign(n, 0.0);
  labels.assign(n, std::string());
  const bool regression = m_model.args.task == TASK_REGRESSION;
  auto body = [&](std::uint64_t begin, std::uint64_t end, std::uint64_t) {
    std::vector<Xij> scratch;
    for (std::uint64_t i = begin; i < end; ++i) {
      if (((i - begin) & 0x3FFF) == 0x3FFF) kibPollCancel();
      const double t = rowScore(rows[i], scratch);
      if (regression)
        scores[i] = m_model.w.constants[0] + t;
      else
        label(t, scores[i], labels[i]);
    }
  };
  const std::size_t jobs = (threads >= 2 && n >= 2) ? std::min<std::size_t>(threads, n) : 1;
  if (jobs == 1) {
    body(0, n, 0);
    return;
  }
  // The jobs claim the rows one at a time from a shared position.
  std::atomic<std::uint64_t> next{0};
  // The range arguments are ignored; fetch_add gives each row to exactly one job. Both outputs
  // already have n elements, so jobs write separate elements and nothing is reallocated under
  // them.
  runRanges(jobs, jobs, RangeJobTexts{"PredictJob", fixedDetails("FFM predict job")},
            [&](std::uint64_t, std::uint64_t, std::uint64_t) {
              std::vector<Xij> scratch;
              std::uint64_t claimed = 0;
              for (std::uint64_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) {
                if ((++claimed & 0x3FFF) == 0) kibPollCancel();
                const double t = rowScore(rows[i], scratch);
                if (regression)
                  scores[i] = m_model.w.constants[0] + t;
                else
                  label(t, scores[i], labels[i]);
              }
            });
}

}  // namespace ffm
}  // namespace ZFN_KIB
