#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/SVM/CrossValidation/SVMParameterSearch.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <numeric>
#include <span>
#include <sstream>
#include <string>

#include <KoltCommonObjects/InternalTable.h>

#include "Classification/SVM/SvmKernel.h"
#include "Classification/SVM/dataReadandScale.h"
#include "Classification/SVM/svmPredict.h"
#include "Classification/SVM/svmTrain.h"
#include "Utilities/CrossValidation/ParameterSearch.h"
#include "Utilities/EvaluationMeasures/AucCalculator.h"
#include "services/DataTableView.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "services/kibSharedRoom.h"

namespace ZFN_KIB {
namespace SVM {

namespace {

// The evaluation codes of the metrics: the trainer and the evaluator read
// these, not the metric.
constexpr std::int32_t kEvalAccuracy = 0, kEvalF1Score = 1, kEvalAuc = 2, kEvalRmse = 3, kEvalErrorRate = 4;

std::int32_t evaluationCode(CV::EvaluationMetric m) {
  switch (m) {
    case CV::METRIC_F1_SCORE:
      return kEvalF1Score;
    case CV::METRIC_AUC:
      return kEvalAuc;
    case CV::METRIC_RMSE:
      return kEvalRmse;
    case CV::METRIC_ERROR_RATE:
      return kEvalErrorRate;
    default:
      return kEvalAccuracy;
  }
}

// A fold's copy of `rows` rows of `all`: its bytes and its name in a
// refusal.
long double foldCopyBytes(const document& all, std::size_t rows) {
  const long double entries = all.sparseCols() > 0 ? std::max(1, all.categorical_count) : 0;
  return static_cast<long double>(rows) *
         (8.0L * all.denseCols() + 12.0L * entries + (all.sparseCols() > 0 ? 8.0L : 0.0L) + 8.0L +
          (all.query_ids.empty() ? 0.0L : 8.0L));
}

std::string foldCopyText(const document& all, std::size_t rows) {
  return "a fold's copy of " + std::to_string(rows) + " rows (" + std::to_string(all.featureCount()) + " features)";
}

// The rows of a fold with their labels and query ids: their features (the
// dense values, the sparse entries of the categories with their places and
// each row's count), labels and query ids are asked of `allocator` before
// they are copied (the matrix blocks are held outside the allocator tree and
// the process's resident set counts them), naming the rows and features.
void searchFoldDocument(const document& all, const std::vector<std::int64_t>& rows, double weight, document& out,
                        const qtk::allocator& allocator) {
  kibRequireMemory(allocator, foldCopyBytes(all, rows.size()), foldCopyText(all, rows.size()));
  copyDocumentRows(all, rows, weight, out);
  for (auto r : rows) {
    out.labels.push_back(all.labels[static_cast<std::size_t>(r)]);
    if (!all.query_ids.empty()) out.query_ids.push_back(all.query_ids[static_cast<std::size_t>(r)]);
  }
}

void searchScaleFold(document& doc, int mode, std::vector<double>& first, std::vector<double>& second, bool compute) {
  auto& X = doc.data.rowDense;
  if (X.cols() == 0 || (mode != 1 && mode != 2)) return;
  if (compute) {
    first.clear();
    second.clear();
  }
  const auto r = static_cast<double>(X.rows());
  for (Eigen::Index c = 0; c < X.cols(); ++c) {
    auto col = X.col(c);
    if (compute) {
      if (X.rows() == 0) {
        first.push_back(0);
        second.push_back(0);
      } else if (mode == 1) {
        const double m = col.sum() / r;
        first.push_back(m);
        second.push_back(std::sqrt((col.array() - m).square().sum()) / std::sqrt(r - 1));
      } else {
        first.push_back(col.maxCoeff());
        second.push_back(col.minCoeff());
      }
    }
    const auto j = static_cast<std::size_t>(c);
    if (mode == 1 && second[j] > 0) col = (col.array() - first[j]) / second[j];
    if (mode == 2 && std::fabs(first[j] - second[j]) >= 1e-8)
      col = ((col.array() - second[j]) / (first[j] - second[j])) * 2.0 - 1.0;
  }
}

// Loads a fold's training, prediction and comparison rows once, before the
// fold's tasks start; the tasks only read them. The rows come from the
// search's (unscaled) data set; the training rows are scaled by their own
// means and deviations (or maximums and minimums), the prediction rows by
// those of the training rows.
class SVMDataLoader {
public:
  struct Args {
    const SearchInput* input;
    // The current fold's scaling, set by its training load (the three loads
    // of a fold run one after the other on the searching thread).
    SVMDataLoader* fold;
  };

  static std::unique_ptr<DataReadScale> loadTrainData(const Utility::DataTableViewBase& view, const Args* a) {
    KIB_TRACE(TRACE_KIB_SVM, 3) << "load train data starting...... ";
    auto out = std::make_unique<DataReadScale>(*a->input->allocator);
    const std::vector<std::int64_t> rows = rowsOf(view);
    searchFoldDocument(*a->input->data, rows, a->input->categoryWeight, out->doc, *a->input->allocator);
    searchScaleFold(out->doc, a->input->scaleInfo, a->fold->m_first, a->fold->m_second, true);
    a->fold->keepQueryTexts(*a->input->data, rows);
    KIB_TRACE(TRACE_KIB_SVM, 3) << "load train data finished...... ";
    return out;
  }

  static std::unique_ptr<DataReadScale> loadPredictData(const Utility::DataTableViewBase& view, const Args* a) {
    KIB_TRACE(TRACE_KIB_SVM, 3) << "load predict data starting...... ";
    auto out = std::make_unique<DataReadScale>(*a->input->allocator);
    const std::vector<std::int64_t> rows = rowsOf(view);
    searchFoldDocument(*a->input->data, rows, a->input->categoryWeight, out->doc, *a->input->allocator);
    std::vector<double> first = a->fold->m_first, second = a->fold->m_second;
    searchScaleFold(out->doc, a->input->scaleInfo, first, second, false);
    a->fold->keepQueryTexts(*a->input->data, rows);
    KIB_TRACE(TRACE_KIB_SVM, 3) << "load predict data finished......";
    return out;
  }

  // The evaluation rows' labels in evaluation-row order; for ranking the
  // query-id texts of the preceding prediction load (no query ids).
  static std::unique_ptr<DataReadScale> loadCompareData(const Utility::DataTableViewBase& view, const Args* a) {
    KIB_TRACE(TRACE_KIB_SVM, 3) << "load compare data starting...... ";
    auto out = std::make_unique<DataReadScale>(*a->input->allocator);
    const document& all = *a->input->data;
    for (auto r : rowsOf(view)) out->doc.labels.push_back(all.labels[static_cast<std::size_t>(r)]);
    if (!all.query_texts.empty()) out->doc.query_texts = a->fold->m_queryTexts;
    KIB_TRACE(TRACE_KIB_SVM, 3) << "load compare data finished...... ";
    return out;
  }

private:
  static std::vector<std::int64_t> rowsOf(const Utility::DataTableViewBase& view) {
    std::vector<std::int64_t> rows(view.size());
    for (std::uint64_t i = 0; i < view.size(); ++i) rows[i] = static_cast<std::int64_t>(view.tableRowIndex(i));
    return rows;
  }

  // Ranking: the query-id texts of the rows of the last load.
  void keepQueryTexts(const document& all, const std::vector<std::int64_t>& rows) {
    if (all.query_texts.empty()) return;
    m_queryTexts.clear();
    for (auto r : rows) m_queryTexts.push_back(all.query_texts[static_cast<std::size_t>(r)]);
  }

  std::vector<double> m_first, m_second;  // means and deviations, or maximums and minimums
  qtk::vector<qtk::string> m_queryTexts;
};

// Trains one candidate's SVM on a fold's training rows.
class SVMModelTrainer {
public:
  struct Args {
    const std::int32_t* evaluationCode;
    const std::int32_t* type;  // TYPE 1 to 4
    // The call's kernel-cache budget shared by the jobs that run at once.
    std::int64_t cacheDoubles;
    const SearchInput* input;  // the driver's values of the parameters a candidate leaves out
    // The room the candidates that train side by side share.
    KibSharedRoom* room;
  };

  static std::unique_ptr<SVMTrain> train(const DataReadScale& data, const KoltCommonObjects::InternalTable* params,
                                         const Args& a) {
    const SearchInput& s = *a.input;
    auto trainer = std::make_unique<SVMTrain>(*s.allocator);
    KibParameters<int> ip(params);
    KibParameters<double> dp(params);
    ip.registerParameter("TYPE", new rangeChecker<int>(1, 4, true, true));
    ip.registerParameter("KERNEL_TYPE", s.kernelType, new rangeChecker<int>(0, 3, true, true));
    dp.registerParameter("SVM_C", s.svmC, new btChecker<double>(0, false));
    dp.registerParameter("NU", s.nu, new rangeChecker<double>(0, 1, false, false));
    dp.registerParameter("REGRESSION_EPS", s.regressionEps, new btChecker<double>(0, false));
    // Searched degrees are double candidates: the value read is the
    // candidate's, made an integer, and checked as one.
    dp.registerParameter("POLY_DEGREE", static_cast<double>(s.polyDegree));
    dp.registerParameter("RBF_GAMMA", s.candidateGamma, new btChecker<double>(0, false));
    dp.registerParameter("COEF_LIN", s.coefLin);
    dp.registerParameter("COEF_CONST", s.coefConst);
    ip.registerParameter("SHRINK", s.shrink, new rangeChecker<int>(0, 1, true, true));
    dp.registerParameter("ERROR_TOL", s.errorTol, new btChecker<double>(0, false));
    const auto polyDegree = static_cast<std::int32_t>(dp["POLY_DEGREE"]);
    if (!btChecker<int>(1, true).validate(polyDegree)) kibParametersThrow(std::to_string(polyDegree), "POLY_DEGREE");
    parameters p;
    p.svm_type = ip["TYPE"] - 1;
    p.kernel_type = ip["KERNEL_TYPE"];
    p.svm_c = p.svm_type == SVM_ONE_CLASS ? 1.0 : dp["SVM_C"];
    p.nu = dp["NU"];
    p.regression_eps = dp["REGRESSION_EPS"];
    p.poly_degree = polyDegree;
    p.rbf_gamma = dp["RBF_GAMMA"];
    p.coef_lin = dp["COEF_LIN"];
    p.coef_const = dp["COEF_CONST"];
    p.shrink = ip["SHRINK"];
    p.error_tol = dp["ERROR_TOL"];
    p.category_weight = s.categoryWeight;
    p.probability = p.svm_type == 0 && *a.evaluationCode == kEvalAuc ? 1 : 0;
    p.cache_doubles = a.cacheDoubles;
    // The solver reorders the rows it trains on: each task trains on its own
    // copy of the fold's loaded (selected and scaled) rows. Its copy, the
    // kernel object, the solver's vectors and the kernel cache's least
    // budget (its share of the budget is the search's, split among the jobs)
    // are held in the room until it has trained: candidates that each fit
    // but not together take their turns.
    const std::size_t n = data.doc.labels.size();
    const auto rows = static_cast<std::int64_t>(n);
    const KibSharedRoom::Claim claim =
        a.room->claim(foldCopyBytes(data.doc, n) + kernelObjectBytes(rows, p) +
                          static_cast<long double>(solverBytes(rows)) + 16.0L * static_cast<long double>(rows),
                      foldCopyText(data.doc, n) + " and its SMO solver");
    document fold(*s.allocator);
    std::vector<std::int64_t> all(n);
    std::iota(all.begin(), all.end(), std::int64_t{0});
    searchFoldDocument(data.doc, all, s.categoryWeight, fold, *s.allocator);
    trainer->train(fold, p);
    // Support vectors stored densely: the dense row, then the sparse
    // features expanded.
    SVM::model& m = trainer->model;
    const std::uint32_t d = fold.denseCols(), D = fold.featureCount();
    for (auto idx : m.sv_indices) {
      const auto row = static_cast<Eigen::Index>(trainer->row_positions[static_cast<std::size_t>(idx)]);
      std::vector<double> x(D, 0.0);
      for (std::uint32_t c = 0; c < d; ++c) x[c] = fold.data.rowDense(row, c);
      if (fold.sparseCols() > 0)
        for (dense_sparse_matrix::DSMatrix::SparseRow::InnerIterator it(fold.data.rowSparse, row); it; ++it)
          x[d + static_cast<std::size_t>(it.col())] = s.categoryWeight;
      m.svs.push_back(std::move(x));
    }
    return trainer;
  }
};

// Predicts a fold's evaluation rows with a candidate's model and scores them.
class SVMModelEvaluator {
public:
  struct Args {
    std::int32_t evaluationCode;
    std::int32_t typeIndex;  // TYPE - 1: 0 classification, 1 regression, 2 ranking, 3 one-class
  };

  static double evaluate(const SVMTrain& trained, const DataReadScale& predict, const DataReadScale& compare,
                         const Args& a, std::size_t threads) {
    const SVM::model& model = trained.model;
    const std::span<const double> y = compare.doc.labels;
    const std::size_t n = y.size();
    if (n == 0) return a.typeIndex == 2 ? 1.0 : 0.0;
    KIB_TRACE(TRACE_KIB_SVM, 3) << "model evaluation starting...... ";
    struct EvaluationEnd {  // every normal return of the evaluation
      ~EvaluationEnd() {
        if (std::uncaught_exceptions() == 0) {
          KIB_TRACE(TRACE_KIB_SVM, 3) << "model evaluation finished...... ";
        }
      }
    } evaluationEnd;
    const bool auc = a.evaluationCode == kEvalAuc && a.typeIndex == 0;
    // The rows' predictions and probabilities in the trainer's allocator,
    // asked for by the scoring.
    const PROBTYPE kind = auc ? PROB_ALL : PROB_NONE;
    SVMPredict::Block pred(qtk::stl_allocator<double>(trained.allocator()));
    SVMPredict::Block prob(qtk::stl_allocator<double>(trained.allocator()));
    SVMPredict::cvPredict(predict.doc, model, static_cast<std::uint32_t>(std::max<std::size_t>(1, threads)), kind, pred,
                          prob, trained.allocator());
    switch (a.typeIndex) {
      case 1: {
        double sum = 0;
        for (std::size_t i = 0; i < n; ++i) sum += (y[i] - pred[i]) * (y[i] - pred[i]);
        return std::sqrt(sum / static_cast<double>(n));
      }
      case 2:
        return rankingErrorRate(y, pred.data(), compare.doc.query_texts);
      case 0:
        if (a.evaluationCode == kEvalF1Score)
          return CV::F1ScoreMeasure<const double*, const double*>(trained.allocator())(pred.data(), y.data(), n, 1, 1);
        if (auc) return aucOf(model, y, prob.data(), SVMPredict::probabilityWidth(model, kind));
        if (a.evaluationCode != kEvalAccuracy) return 0.0;
        return accuracy(y, pred);
      case 3:
        return accuracy(y, pred);
      default:
        return 0.0;
    }
  }

private:
  static double accuracy(std::span<const double> y, const SVMPredict::Block& pred) {
    std::size_t hit = 0;
    for (std::size_t i = 0; i < y.size(); ++i) hit += pred[i] == y[i] ? 1 : 0;
    return static_cast<double>(hit) / static_cast<double>(y.size());
  }

  // prob holds P probabilities a row. The pooled area of records that list
  // every class of the model (its value as text) with the row's
  // probability, against the rows' true values as texts: the texts, the
  // probabilities and the area's work in the "KIBAUCAllocator" node.
  static double aucOf(const SVM::model& model, std::span<const double> y, const double* prob, std::size_t P) {
    const KIBSubAllocator aucNode(kAucAllocatorName);
    const std::size_t n = y.size(), K = model.labels.size();
    const auto text = [](double v) {
      std::ostringstream t;
      t << v;
      return t.str();
    };
    qtk::vector<std::string> truth(qtk::stl_allocator<std::string>(aucNode.get()));
    truth.reserve(n);
    for (std::size_t i = 0; i < n; ++i) truth.push_back(text(y[i]));
    qtk::vector<std::string> classes(qtk::stl_allocator<std::string>(aucNode.get()));
    for (std::size_t c = 0; c < K; ++c) classes.push_back(text(model.labels[c]));
    qtk::vector<double> probabilities(n * K, 0.0, qtk::stl_allocator<double>(aucNode.get()));
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t c = 0; c < K && c < P; ++c) probabilities[i * K + c] = prob[i * P + c];
    return AUC().getAUC(1, truth, classes, probabilities, aucNode);
  }
};

// The search's configuration: folds loaded once for all candidates.
struct SvmSearchCfg {
  static constexpr int LoadOption = 1;
  using LoadArgs = SVMDataLoader::Args;
  using TrainArgs = SVMModelTrainer::Args;
  using EvaluateArgs = SVMModelEvaluator::Args;
  using TrainData = DataReadScale;
  using PredictData = DataReadScale;
  using CompareData = DataReadScale;
  using Model = std::unique_ptr<SVMTrain>;

  static std::unique_ptr<TrainData> loadTrainData(const Utility::DataTableViewBase& v, const LoadArgs* a) {
    return SVMDataLoader::loadTrainData(v, a);
  }
  static std::unique_ptr<PredictData> loadPredictData(const Utility::DataTableViewBase& v, const LoadArgs* a) {
    return SVMDataLoader::loadPredictData(v, a);
  }
  static std::unique_ptr<CompareData> loadCompareData(const Utility::DataTableViewBase& v, const LoadArgs* a) {
    return SVMDataLoader::loadCompareData(v, a);
  }
  static Model train(const TrainData& data, const KoltCommonObjects::InternalTable* params, const TrainArgs& a,
                     std::size_t) {
    return SVMModelTrainer::train(data, params, a);
  }
  static double evaluate(const Model& model, const PredictData& predict, const CompareData& compare,
                         const EvaluateArgs& a, std::size_t threads) {
    return SVMModelEvaluator::evaluate(*model, predict, compare, a, threads);
  }
};

bool searchHasRow(const KoltCommonObjects::InternalTable* params, std::string_view name) {
  std::string s;
  for (std::uint64_t r = 0; r < params->size64(); ++r)
    if (params->getColumn(0)->get(r, s) && s == name) return true;
  return false;
}

// (the value and the parameter the text speaks of fill the message's slots)
[[noreturn]] void searchParameterError(const std::string& value, const std::string& name, const std::string& text) {
  KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", value, "PARA", name, "APPEND", text);
}

class Candidates {
public:
  Candidates(const KoltCommonObjects::InternalTable* params, const CV::SearchSettings& s)
      : m_params(params), m_strategy(s.searchStrategy), m_strings(params) {}

  // NAME_VALUES or NAME_RANGE under a strategy: a searched candidate.
  bool searched(const std::string& name) {
    const std::string rangeName = name + "_RANGE", valuesName = name + "_VALUES";
    const bool r = searchHasRow(m_params, rangeName), v = searchHasRow(m_params, valuesName),
               b = searchHasRow(m_params, name);
    if (m_strategy == 0) return false;
    if ((r && v) || (r && b) || (v && b))
      searchParameterError(CV::searchFormValues(m_params, name), name,
                           "Only one of " + name + ", " + rangeName + ", " + valuesName + " can exist.");
    if (v) {
      m_strings.registerParameter(valuesName);
      const qtk::string& text = m_strings[valuesName];
      map[name] = std::make_unique<CV::CandidateDiscreteParameter<double>>(
          name, CV::extractValues<double>(std::string_view(text.data(), text.size())));
    } else if (r) {
      m_strings.registerParameter(rangeName);
      const qtk::string& text = m_strings[rangeName];
      CV::ParameterRange<double> range = CV::extractRange<double>(std::string_view(text.data(), text.size()));
      double step = range.step;
      if (m_strategy == 1) {
        if (!range.hasStep)
          searchParameterError(std::string(text.data(), text.size()), rangeName,
                               "Step must be provided in " + rangeName + " for grid search.");
      } else {
        step = range.max > range.min ? range.max - range.min : 1.0;
      }
      map[name] = std::make_unique<CV::CandidateContinuousParameter<double>>(name, range.min, range.max, step);
    } else {
      return false;
    }
    anySearched = true;
    return true;
  }
  void fixedOrSearched(const std::string& name, double value) {
    if (!searched(name)) map[name] = std::make_unique<CV::CandidateFixedParameter<double>>(name, value);
  }
  void fixedInt(const std::string& name, int value) {
    map[name] = std::make_unique<CV::CandidateFixedParameter<int>>(name, value);
  }
  void chain(const std::string& name) {
    std::vector<const CV::ParameterGroup*> next;
    if (!groups.empty()) next.push_back(groups.back().get());
    groups.push_back(std::make_unique<CV::ParameterGroup>(map.at(name).get(), next));
  }

  std::map<std::string, std::unique_ptr<CV::CandidateParameter>> map;
  std::vector<std::unique_ptr<CV::ParameterGroup>> groups;
  bool anySearched = false;

private:
  const KoltCommonObjects::InternalTable* m_params;
  CV::ParameterSearchStrategy m_strategy;
  KibParameters<qtk::string> m_strings;
};

void searchBuildKernelCandidates(Candidates& c, const SearchInput& s, int kernel, std::vector<std::string>& order) {
  const std::string penalty = s.type == 4 ? "NU" : "SVM_C";
  c.fixedOrSearched(penalty, s.type == 4 ? s.nu : s.svmC);
  order.push_back(penalty);
  if (kernel == KERNEL_POLY) {
    c.fixedOrSearched("POLY_DEGREE", s.polyDegree);
    c.fixedOrSearched("COEF_LIN", s.coefLin);
    c.fixedOrSearched("COEF_CONST", s.coefConst);
    order.insert(order.end(), {"POLY_DEGREE", "COEF_LIN", "COEF_CONST"});
  } else if (kernel == KERNEL_RBF) {
    c.fixedOrSearched("RBF_GAMMA", s.defaultGamma);
    order.push_back("RBF_GAMMA");
  } else if (kernel == KERNEL_SIGMOID) {
    c.fixedOrSearched("COEF_LIN", s.coefLin);
    c.fixedOrSearched("COEF_CONST", s.coefConst);
    order.insert(order.end(), {"COEF_LIN", "COEF_CONST"});
  }
}

}  // namespace

// A pair is discordant when the two rows' grades and scores are ordered
// oppositely; a test of one row's grade against its own score and the other
// row's score alone would not measure the ranking.
double rankingErrorRate(std::span<const double> y, const double* p, std::span<const qtk::string> queries) {
  double pairs = 0, discordant = 0;
  for (std::size_t j = 0; j < y.size(); ++j)
    for (std::size_t k = 0; k < y.size(); ++k) {
      if (queries[j] != queries[k]) continue;
      pairs += 1;
      if ((y[j] - y[k]) * (p[j] - p[k]) < 0) discordant += 1;
    }
  return pairs < 1e-8 ? 1.0 : discordant / pairs;
}

void checkSearchMetric(std::int32_t type, const CV::SearchSettings& s) {
  const CV::EvaluationMetric m = s.evaluationMetric;
  switch (type) {
    case 1:
      if (m != CV::METRIC_ACCURACY && m != CV::METRIC_F1_SCORE && m != CV::METRIC_AUC)
        KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "not supported evaluation metric for SVC");
      break;
    case 2:
      if (m != CV::METRIC_RMSE) KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "not supported evaluation metric for SVR");
      break;
    case 3:
      if (m != CV::METRIC_ERROR_RATE)
        KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "not supported evaluation metric for SVM ranking");
      break;
    default:
      if (m != CV::METRIC_ACCURACY)
        KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "not supported evaluation metric for one class SVM");
      break;
  }
}

struct SearchPlan {
  explicit SearchPlan(const KoltCommonObjects::InternalTable* params, const CV::SearchSettings& s)
      : candidates(params, s) {}
  Candidates candidates;
  const CV::ParameterGroup* root = nullptr;
};

void SearchPlanDelete::operator()(SearchPlan* plan) const { delete plan; }

SearchPlanPtr buildSvmSearchPlan(const CV::SearchSettings& s, const SearchInput& input,
                                 const KoltCommonObjects::InternalTable* params) {
  SearchPlanPtr plan(new SearchPlan(params, s));
  Candidates& c = plan->candidates;
  c.fixedInt("TYPE", input.type);
  c.fixedInt("SHRINK", input.shrink);
  c.map["ERROR_TOL"] = std::make_unique<CV::CandidateFixedParameter<double>>("ERROR_TOL", input.errorTol);
  std::vector<std::string> order{"TYPE", "SHRINK", "ERROR_TOL", "KERNEL_TYPE"};
  if (input.type == 2) c.fixedOrSearched("REGRESSION_EPS", input.regressionEps);
  const bool kernelList = s.searchStrategy != 0 && searchHasRow(params, "KERNEL_TYPE_VALUES");
  if (kernelList && searchHasRow(params, "KERNEL_TYPE"))
    searchParameterError(CV::searchFormValues(params, "KERNEL_TYPE"), "KERNEL_TYPE",
                         "Only one of KERNEL_TYPE, KERNEL_TYPE_VALUES can exist.");
  std::vector<std::string> tail;
  if (kernelList) {
    KibParameters<qtk::string> strings(params);
    strings.registerParameter("KERNEL_TYPE_VALUES");
    const qtk::string& text = strings["KERNEL_TYPE_VALUES"];
    // A listed kernel outside 0 to 3 fails where its candidates are read.
    std::vector<int> kernels = CV::extractValues<int>(std::string_view(text.data(), text.size()));
    c.map["KERNEL_TYPE"] = std::make_unique<CV::CandidateDiscreteParameter<int>>("KERNEL_TYPE", kernels);
    c.anySearched = true;
    // Each listed kernel registers its candidates (and meets their checks);
    // only the penalty joins the chain, the kernel-dependent values stay as
    // given.
    c.fixedOrSearched(input.type == 4 ? "NU" : "SVM_C", input.type == 4 ? input.nu : input.svmC);
    for (int k : kernels) {
      std::vector<std::string> unused;
      searchBuildKernelCandidates(c, input, k, unused);
    }
    tail.push_back(input.type == 4 ? "NU" : "SVM_C");
  } else {
    c.fixedInt("KERNEL_TYPE", input.kernelType);
    searchBuildKernelCandidates(c, input, input.kernelType, tail);
  }
  if (input.type == 2) order.push_back("REGRESSION_EPS");
  order.insert(order.end(), tail.begin(), tail.end());
  for (const auto& name : order) c.chain(name);
  plan->root = c.groups.back().get();
  return plan;
}

bool runSvmParameterSearch(const CV::SearchSettings& s, const SearchPlan& plan, const SearchInput& input,
                           const KoltCommonObjects::InternalTable* table, KoltCommonObjects::InternalTable* params,
                           KoltCommonObjects::InternalTable* statistics, KoltCommonObjects::InternalTable* cvParameters,
                           std::uint32_t threads, tulm::ZFNProgressIndicator* progress) {
  KIB_TRACE(TRACE_KIB_SVM, 3) << "cross validation starting......";
  if (s.stratified && input.type != 1)
    KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "svr, one-class svm, or svm ranking does not support stratify");
  const CV::ParameterGroup* root = plan.root;

  std::unique_ptr<CV::ParameterSelector> selector;
  std::uint64_t count = root->count();
  if (s.searchStrategy == 2) {
    selector = std::make_unique<CV::RandomParameterSelector>(s.seed);
    count = s.randomSearchTimes;
  } else {
    selector = std::make_unique<CV::SequentialParameterSelector>();
  }
  CV::ParameterMultipleSearch<SvmSearchCfg> search(*input.allocator);
  const bool smaller = s.evaluationMetric == CV::METRIC_RMSE || s.evaluationMetric == CV::METRIC_ERROR_RATE;
  if (smaller) search.setEvaluateResultCmp([](const double& best, const double& cand) { return best > cand; });
  const std::uint64_t repeats = std::max<std::uint64_t>(1, s.repeatTimes);
  const std::uint64_t total = s.resamplingMethod == 1 ? repeats * s.foldNum * count : repeats * count;
  search.startGuards(s.timeout, progress, total);
  const Utility::DataTableAdaptView view(table);
  const std::uint64_t strat = s.stratified ? view.getNumColumns() - 1 : view.getNumColumns();
  // The label is the working table's last column.
  const std::size_t targetEnd = view.getNumColumns(), targetBegin = targetEnd - 1;
  SVMDataLoader fold;
  const SVMDataLoader::Args load{&input, &fold};
  const std::int32_t code = evaluationCode(s.evaluationMetric);
  KibSharedRoom room(*input.allocator);
  const SVMModelTrainer::Args train{
      &code, &input.type, std::max<std::int64_t>(1, kernelCacheBudget(0) / std::max<std::uint32_t>(1, threads)), &input,
      &room};
  const SVMModelEvaluator::Args eval{code, input.type - 1};
  if (s.resamplingMethod == 1)
    search.kFoldSearch(view, strat, targetBegin, targetEnd, s.foldNum, repeats, &load, &train, &eval, root,
                       selector.get(), count, s.seed, threads);
  else
    search.bootstrapSearch(view, strat, targetBegin, targetEnd, repeats, &load, &train, &eval, root, selector.get(),
                           count, s.seed, threads);
  search.choose();
  const bool timedOut = search.finishGuards();
  if (statistics != nullptr) CV::writeTimeoutInformation(timedOut, statistics);
  if (search.hasOptimal()) {
    if (cvParameters != nullptr) {
      cvParameters->resize(0);
      search.saveOptimalParameter(cvParameters, 3);
    }
    params->resize(0);
    search.saveOptimalParameter(params, 7);
    if (statistics != nullptr)
      CV::writeOptimalParameterResult(search.optimalResult(), s.evaluationMetric, repeats, statistics);
  }
  if (statistics != nullptr) CV::writeStatisticsJson(search.results(), s.evaluationMetric, repeats, statistics, 1000);
  KIB_TRACE(TRACE_KIB_SVM, 3) << "cross validation finished...... ";
  return timedOut;
}

}  // namespace SVM
}  // namespace ZFN_KIB
