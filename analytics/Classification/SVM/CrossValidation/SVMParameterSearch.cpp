#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/SVM/CrossValidation/SVMParameterSearch.h"

#include <cmath>
#include <exception>
#include <memory>
#include <numeric>
#include <sstream>

#include <KoltCommonObjects/InternalTable.h>

#include "Classification/SVM/SvmKernel.h"
#include "Classification/SVM/svmPredict.h"
#include "Classification/SVM/svmTrain.h"
#include "Utilities/CrossValidation/ParameterSearch.h"
#include "Utilities/EvaluationMeasures/AucCalculator.h"
#include "services/DataTableView.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {
namespace SVM {

namespace {

struct FoldModel {
  SVM::model m;
  std::vector<double> first, second;  // means and deviations, or maximums and minimums
};

struct TrainArgs {
  const SearchInput* input;
  bool auc;
  // The call's kernel-cache budget shared by the jobs that run at once.
  std::int64_t cacheDoubles;
};

struct EvaluateArgs {
  const SearchInput* input;
  CV::EvaluationMetric metric;
};

// The rows of a fold with their labels and query ids.
void searchFoldDocument(const document& all, const std::size_t* begin, const std::size_t* end, double weight,
                        document& out) {
  std::vector<std::int64_t> rows(begin, end);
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

struct SvmSearchCfg {
  static constexpr int LoadOption = 0;
  using LoadArgs = const SearchInput*;
  using TrainArgs = SVM::TrainArgs;
  using EvaluateArgs = SVM::EvaluateArgs;
  using Model = std::shared_ptr<FoldModel>;

  static Model train(const LoadArgs& in, const std::size_t* b, const std::size_t* e,
                     const KoltCommonObjects::InternalTable* params, const TrainArgs& a, std::size_t) {
    const SearchInput& s = *in;
    KibParameters<int> ip(params);
    KibParameters<double> dp(params);
    ip.registerParameter("TYPE", s.type);
    ip.registerParameter("KERNEL_TYPE", s.kernelType);
    ip.registerParameter("SHRINK", s.shrink);
    dp.registerParameter("SVM_C", s.svmC);
    dp.registerParameter("NU", s.nu);
    dp.registerParameter("REGRESSION_EPS", s.regressionEps);
    dp.registerParameter("POLY_DEGREE", static_cast<double>(s.polyDegree));
    dp.registerParameter("RBF_GAMMA", s.defaultGamma);
    dp.registerParameter("COEF_LIN", s.coefLin);
    dp.registerParameter("COEF_CONST", s.coefConst);
    dp.registerParameter("ERROR_TOL", s.errorTol);
    parameters p;
    p.svm_type = ip["TYPE"] - 1;
    p.kernel_type = ip["KERNEL_TYPE"];
    p.shrink = ip["SHRINK"];
    p.svm_c = p.svm_type == SVM_ONE_CLASS ? 1.0 : dp["SVM_C"];
    p.nu = dp["NU"];
    p.regression_eps = dp["REGRESSION_EPS"];
    p.poly_degree = static_cast<std::int32_t>(dp["POLY_DEGREE"]);
    p.rbf_gamma = dp["RBF_GAMMA"];
    p.coef_lin = dp["COEF_LIN"];
    p.coef_const = dp["COEF_CONST"];
    p.error_tol = dp["ERROR_TOL"];
    p.category_weight = s.categoryWeight;
    p.probability = a.auc ? 1 : 0;
    p.cache_doubles = a.cacheDoubles;
    if (p.svm_c <= 0 || p.nu <= 0 || p.nu > 1 || p.regression_eps <= 0 || p.rbf_gamma <= 0 || p.error_tol <= 0 ||
        p.poly_degree < 1)
      CV::throwInvalidParameter("a searched SVM parameter is outside its range");
    auto out = std::make_shared<FoldModel>();
    KIB_TRACE(TRACE_KIB_SVM, 3) << "load train data starting...... ";
    document fold(getGlobalKIBAllocator());
    searchFoldDocument(*s.data, b, e, s.categoryWeight, fold);
    searchScaleFold(fold, s.scaleInfo, out->first, out->second, true);
    KIB_TRACE(TRACE_KIB_SVM, 3) << "load train data finished...... ";
    SVMTrain trainer(getGlobalKIBAllocator());
    trainer.train(fold, p);
    out->m = std::move(trainer.model);
    const std::uint32_t d = fold.denseCols(), D = fold.featureCount();
    for (auto idx : out->m.sv_indices) {
      const auto row = static_cast<Eigen::Index>(trainer.row_positions[static_cast<std::size_t>(idx)]);
      std::vector<double> x(D, 0.0);
      for (std::uint32_t c = 0; c < d; ++c) x[c] = fold.data.rowDense(row, c);
      if (fold.sparseCols() > 0)
        for (dense_sparse_matrix::DSMatrix::SparseRow::InnerIterator it(fold.data.rowSparse, row); it; ++it)
          x[d + static_cast<std::size_t>(it.col())] = s.categoryWeight;
      out->m.svs.push_back(std::move(x));
    }
    return out;
  }

  static double evaluate(const Model& model, const LoadArgs& in, const std::size_t* b, const std::size_t* e,
                         const EvaluateArgs& a, std::size_t threads) {
    const SearchInput& s = *in;
    // the fold's features and labels are read together
    KIB_TRACE(TRACE_KIB_SVM, 3) << "load predict data starting...... ";
    document fold(getGlobalKIBAllocator());
    searchFoldDocument(*s.data, b, e, s.categoryWeight, fold);
    if (fold.labels.empty()) return s.type == 3 ? 1.0 : 0.0;
    std::vector<double> first = model->first, second = model->second;
    searchScaleFold(fold, s.scaleInfo, first, second, false);
    KIB_TRACE(TRACE_KIB_SVM, 3) << "load predict data finished......";
    KIB_TRACE(TRACE_KIB_SVM, 3) << "load compare data starting...... ";
    KIB_TRACE(TRACE_KIB_SVM, 3) << "load compare data finished...... ";
    KIB_TRACE(TRACE_KIB_SVM, 3) << "model evaluation starting...... ";
    struct EvaluationEnd {  // every normal return of the evaluation
      ~EvaluationEnd() {
        if (std::uncaught_exceptions() == 0) {
          KIB_TRACE(TRACE_KIB_SVM, 3) << "model evaluation finished...... ";
        }
      }
    } evaluationEnd;
    const bool auc = a.metric == CV::METRIC_AUC && s.type == 1;
    std::vector<double> pred;
    std::vector<std::vector<double>> prob;
    SVMPredict::cvPredict(fold, model->m, static_cast<std::uint32_t>(std::max<std::size_t>(1, threads)),
                          auc ? PROB_ALL : PROB_NONE, pred, prob);
    const std::vector<double>& y = fold.labels;
    const std::size_t n = y.size();
    switch (s.type) {
      case 2: {
        double sum = 0;
        for (std::size_t i = 0; i < n; ++i) sum += (y[i] - pred[i]) * (y[i] - pred[i]);
        return std::sqrt(sum / static_cast<double>(n));
      }
      case 3:
        return rankingErrorRate(y, pred, fold.query_ids);
      default:
        break;
    }
    if (a.metric == CV::METRIC_F1_SCORE && s.type == 1)
      return CV::F1ScoreMeasure<const double*, const double*>()(pred.data(), y.data(), n, 1, 1);
    if (auc) {
      std::vector<std::string> truth;
      std::vector<IDLabelProb> records(n);
      for (std::size_t i = 0; i < n; ++i) {
        std::ostringstream t;
        t << y[i];
        truth.push_back(t.str());
        records[i].id = std::to_string(i);
        for (std::size_t c = 0; c < model->m.labels.size(); ++c) {
          std::ostringstream l;
          l << model->m.labels[c];
          records[i].labels.push_back(l.str());
          records[i].probabilities.push_back(prob[i].size() > c ? prob[i][c] : 0.0);
        }
      }
      return AUC().getAUC(1, truth, records);
    }
    std::size_t hit = 0;
    for (std::size_t i = 0; i < n; ++i) hit += pred[i] == y[i] ? 1 : 0;
    return static_cast<double>(hit) / static_cast<double>(n);
  }
};

bool searchHasRow(const KoltCommonObjects::InternalTable* params, std::string_view name) {
  std::string s;
  for (std::uint64_t r = 0; r < params->size64(); ++r)
    if (params->getColumn(0)->get(r, s) && s == name) return true;
  return false;
}

[[noreturn]] void searchParameterError(const std::string& text) {
  KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", "", "PARA", "", "APPEND", text);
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
      searchParameterError("Only one of " + name + ", " + rangeName + ", " + valuesName + " can exist.");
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
        if (!range.hasStep) searchParameterError("Step must be provided in " + rangeName + " for grid search.");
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

double rankingErrorRate(const std::vector<double>& y, const std::vector<double>& p,
                        const std::vector<std::int64_t>& queries) {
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

bool runSvmParameterSearch(const CV::SearchSettings& s, const SearchInput& input,
                           const KoltCommonObjects::InternalTable* table, KoltCommonObjects::InternalTable* params,
                           KoltCommonObjects::InternalTable* statistics, KoltCommonObjects::InternalTable* cvParameters,
                           std::uint32_t threads, tulm::ZFNProgressIndicator* progress) {
  KIB_TRACE(TRACE_KIB_SVM, 3) << "cross validation starting......";
  if (s.stratified && input.type != 1)
    KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "svr, one-class svm, or svm ranking does not support stratify");
  Candidates c(params, s);
  c.fixedInt("TYPE", input.type);
  c.fixedInt("SHRINK", input.shrink);
  c.map["ERROR_TOL"] = std::make_unique<CV::CandidateFixedParameter<double>>("ERROR_TOL", input.errorTol);
  std::vector<std::string> order{"TYPE", "SHRINK", "ERROR_TOL", "KERNEL_TYPE"};
  if (input.type == 2) c.fixedOrSearched("REGRESSION_EPS", input.regressionEps);
  const bool kernelList = s.searchStrategy != 0 && searchHasRow(params, "KERNEL_TYPE_VALUES");
  if (kernelList && searchHasRow(params, "KERNEL_TYPE"))
    searchParameterError("Only one of KERNEL_TYPE, KERNEL_TYPE_VALUES can exist.");
  std::vector<std::string> tail;
  if (kernelList) {
    KibParameters<qtk::string> strings(params);
    strings.registerParameter("KERNEL_TYPE_VALUES");
    const qtk::string& text = strings["KERNEL_TYPE_VALUES"];
    std::vector<int> kernels = CV::extractValues<int>(std::string_view(text.data(), text.size()));
    for (int k : kernels)
      if (k < 0 || k > 3) CV::throwInvalidParameter("values of KERNEL_TYPE is invalid");
    c.map["KERNEL_TYPE"] = std::make_unique<CV::CandidateDiscreteParameter<int>>("KERNEL_TYPE", kernels);
    c.anySearched = true;
    // The kernel-dependent values stay as given (no candidates of their own).
    c.fixedOrSearched(input.type == 4 ? "NU" : "SVM_C", input.type == 4 ? input.nu : input.svmC);
    tail.push_back(input.type == 4 ? "NU" : "SVM_C");
  } else {
    c.fixedInt("KERNEL_TYPE", input.kernelType);
    searchBuildKernelCandidates(c, input, input.kernelType, tail);
  }
  if (input.type == 2) order.push_back("REGRESSION_EPS");
  order.insert(order.end(), tail.begin(), tail.end());
  for (const auto& name : order) c.chain(name);
  const CV::ParameterGroup* root = c.groups.back().get();

  std::unique_ptr<CV::ParameterSelector> selector;
  std::uint64_t count = root->count();
  if (s.searchStrategy == 2) {
    selector = std::make_unique<CV::RandomParameterSelector>(s.seed);
    count = s.randomSearchTimes;
  } else {
    selector = std::make_unique<CV::SequentialParameterSelector>();
  }
  CV::ParameterMultipleSearch<SvmSearchCfg> search;
  const bool smaller = s.evaluationMetric == CV::METRIC_RMSE || s.evaluationMetric == CV::METRIC_ERROR_RATE;
  if (smaller) search.setEvaluateResultCmp([](const double& best, const double& cand) { return best > cand; });
  const std::uint64_t repeats = std::max<std::uint64_t>(1, s.repeatTimes);
  const std::uint64_t total = s.resamplingMethod == 1 ? repeats * s.foldNum * count : repeats * count;
  search.startGuards(s.timeout, progress, static_cast<std::int32_t>(total));
  const Utility::DataTableAdaptView view(table);
  const std::uint64_t strat = s.stratified ? view.getNumColumns() - 1 : view.getNumColumns();
  const SearchInput* load = &input;
  const TrainArgs train{&input, s.evaluationMetric == CV::METRIC_AUC && input.type == 1,
                        std::max<std::int64_t>(1, kernelCacheBudget(0) / std::max<std::uint32_t>(1, threads))};
  const EvaluateArgs eval{&input, s.evaluationMetric};
  if (s.resamplingMethod == 1)
    search.kFoldSearch(view, strat, s.foldNum, repeats, &load, &train, &eval, root, selector.get(), count, s.seed,
                       threads);
  else
    search.bootstrapSearch(view, strat, repeats, &load, &train, &eval, root, selector.get(), count, s.seed, threads);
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
