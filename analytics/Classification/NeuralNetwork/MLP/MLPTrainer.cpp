/*
 * Turns table rows into row-major doubles, trains a fully connected network on them and scores
 * network outputs. A loader codes a view either by column descriptions, for training, or by the
 * neurons of a stored model, for prediction. The trainer takes rows that hold inputs and targets
 * together, reads and checks the parameters, builds the layers and then runs either the L-BFGS
 * solver or the network's own stochastic training. The evaluator compares outputs with targets
 * coded the same way, using the softmax that is also offered as a free function. Large buffers are
 * announced to kibRequireMemory before they are made, so an oversized request is refused early.
 */
#include "Classification/NeuralNetwork/MLP/MLPTrainer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <KoltCommonObjects/InternalTable.h>

#include "Classification/NeuralNetwork/MLP/MLPNormalization.h"
#include "services/DataTableView.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "Utilities/CrossValidation/CVCore.h"
#include "Utilities/EvaluationMeasures/AucCalculator.h"
#include "Utilities/Optimization/Solver.h"

namespace ZFN_KIB {
namespace NN_MLP {

namespace {

constexpr double kMaxDouble = std::numeric_limits<double>::max();

// A read that the view refuses raises an error, so the initial 0 never passes for data; the two
// readers below keep the same rule.
std::int32_t readInt(const Utility::DataTableViewBase& view, std::uint64_t col, std::uint64_t row) {
  std::int32_t v = 0;
  if (!view.get(col, row, v)) NN::throwInternalError("get value from table view failed");
  return v;
}

double readDouble(const Utility::DataTableViewBase& view, std::uint64_t col, std::uint64_t row) {
  double v = 0;
  if (!view.get(col, row, v)) NN::throwInternalError("get value from table view failed");
  return v;
}

// The text is copied with its explicit length into a std::string, the key type of the level maps
// and the type of a neuron's text value.
std::string readText(const Utility::DataTableViewBase& view, std::uint64_t col, std::uint64_t row) {
  qtk::basic_string<char> v;
  if (!view.get(col, row, v)) NN::throwInternalError("get value from table view failed");
  return std::string(v.data(), v.size());
}

// The refusal names the parameter only: the trainer's own checks come after
// the reader has taken the value.
[[noreturn]] void invalidParameter(const char* name) {
  KIB_TRACE(TRACE_KIB_NEURALNETWORK, 1) << "[" << name << "] is invalid";
  KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "PARA", name);
}

// Index of the first largest value; a NaN never wins.
std::uint64_t argMax(const double* v, std::uint64_t n) {
  std::uint64_t best = 0;
  for (std::uint64_t i = 1; i < n; ++i)
    if (v[i] > v[best]) best = i;
  return best;
}

}  // namespace

// `columns` must hold one entry for each view column. The widths fix the layout: widths 1, 3 and 1
// give rows of 5 values with blocks starting at 0, 1 and 4, so level 2 of the second column in row
// 2 is cell 2 * 5 + 1 + 2 = 13.
RowData DataLoader::load(const Utility::DataTableViewBase& view, const ColumnInformation* columns) const {
  const std::uint64_t rows = view.size(), cols = view.getNumColumns();
  std::uint64_t width = 0;
  for (std::uint64_t c = 0; c < cols; ++c) width += columns[c].width();
  // The product is taken in long double because rows times width could wrap around in 64-bit
  // integers and slip under the limit.
  kibRequireMemory(m_allocator, 8.0L * static_cast<long double>(rows) * static_cast<long double>(width),
                   "the training data of " + std::to_string(rows) + " rows (" + std::to_string(width) +
                       " values a row, a category's levels one each)");
  RowData out(rows * width, 0.0, m_allocator);
  std::uint64_t offset = 0;
  for (std::uint64_t c = 0; c < cols; ++c) {
    const ColumnInformation& info = columns[c];
    if (info.isCategorical && info.dataType == NN::COL_INTEGER) {
      for (std::uint64_t r = 0; r < rows; ++r) {
        const auto it = info.integerLevels.find(readInt(view, c, r));
        // A value that is not among the levels leaves its whole block at the 0 the buffer was
        // filled with; no error is raised. The text branch does the same.
        if (it != info.integerLevels.end()) out[r * width + offset + it->second] = 1;
      }
    } else if (info.isCategorical) {
      for (std::uint64_t r = 0; r < rows; ++r) {
        const auto it = info.stringLevels.find(readText(view, c, r));
        if (it != info.stringLevels.end()) out[r * width + offset + it->second] = 1;
      }
    } else {
      const NN::ScalingFunc& n = info.norm;
      for (std::uint64_t r = 0; r < rows; ++r)
        out[r * width + offset] =
            NN::normalizeValue(readDouble(view, c, r), n.origLow, n.normLow, n.origHigh, n.normHigh);
    }
    // Advances by the full block even when no row had a known level, which keeps the later columns
    // at their places.
    offset += info.width();
  }
  return out;
}

// Each input neuron fills one output column, in the order of `inputs`, whatever the order of the
// view. A one-hot field appears as several neurons with the same field name, each finding the same
// view column and comparing it with its own level. View columns that no neuron names are ignored.
RowData DataLoader::loadPredictData(const Utility::DataTableViewBase& view,
                                    const std::vector<NeuronInformation>& inputs) const {
  const std::uint64_t rows = view.size(), width = inputs.size();
  kibRequireMemory(
      m_allocator, 8.0L * static_cast<long double>(rows) * static_cast<long double>(width),
      "the data of " + std::to_string(rows) + " rows to score (" + std::to_string(width) + " input values a row)");
  RowData out(rows * width, 0.0, m_allocator);
  if (width == 0) return out;
  const std::uint64_t cols = view.getNumColumns();
  for (std::uint64_t i = 0; i < width; ++i) {
    const NeuronInformation& n = inputs[i];
    // `cols` is one past the last column and so marks "not found"; when a name occurs twice the
    // first column wins.
    std::uint64_t col = cols;
    for (std::uint64_t c = 0; c < cols; ++c) {
      const auto& name = view.getColumnName(c);
      if (std::string_view(name.data(), name.size()) == n.fieldName) {
        col = c;
        break;
      }
    }
    if (col == cols) NN::throwInvalidModel("invalid field name");
    const std::int32_t code = NN::convertToColDataType(view.getColumnValueType(col));
    // A category neuron needs exactly the type it was trained with, while a continuous one takes
    // integer or double columns, both read as double. The check runs once per neuron before its
    // rows, so it also applies to a view without rows.
    const bool fits = n.isDiscrete ? code == n.valueKind : (code == NN::COL_INTEGER || code == NN::COL_DOUBLE);
    if (!fits) NN::throwInvalidModel("column data type does not match");
    for (std::uint64_t r = 0; r < rows; ++r) {
      // Polls at rows 0, 65536, 131072 and so on for each neuron, so a long load can be cancelled
      // without a poll on every cell.
      if (r % 65536 == 0) kibPollCancel();
      double& cell = out[r * width + i];
      if (!n.isDiscrete)
        cell = NN::normalizeValue(readDouble(view, col, r), n.origLow, n.normLow, n.origHigh, n.normHigh);
      else if (n.valueKind == NN::COL_STRING)
        cell = readText(view, col, r) == n.textValue ? 1 : 0;
      else if (n.valueKind == NN::COL_INTEGER)
        cell = readInt(view, col, r) == n.intValue ? 1 : 0;
    }
  }
  return out;
}

// Any character that is not a digit ends a number, signs and points included: "10, 0, 5" gives 10
// and 5, and "1.5" gives 1 and 5. Text without a nonzero number gives an empty list, which
// validate() refuses.
std::vector<std::uint64_t> ModelTrainer::parseHiddenLayerSize(const std::string& text) {
  std::vector<std::uint64_t> sizes;
  std::uint64_t number = 0;
  bool inNumber = false;
  // A size above this cannot be allocated anyway; it is kept as is so
  // that the memory check refuses it.
  constexpr std::uint64_t kCap = std::numeric_limits<std::uint64_t>::max() / 20;
  for (const char ch : text) {
    if (ch >= '0' && ch <= '9') {
      // Up to kCap, a twentieth of the range, the multiplication by 10 plus a digit cannot
      // overflow. Beyond it further digits are dropped, so the value stays huge rather than
      // wrapping to a small size that would pass the memory check.
      number = number > kCap ? number : number * 10 + static_cast<std::uint64_t>(ch - '0');
      inNumber = true;
    } else {
      if (inNumber && number != 0) sizes.push_back(number);
      number = 0;
      inNumber = false;
    }
  }
  // A number that runs to the end of the text has no separator after it and is stored here.
  if (inNumber && number != 0) sizes.push_back(number);
  return sizes;
}

// Nonzero widths matter beyond this point: the trainer divides by their sum to count the rows.
void ModelTrainer::validate(const TrainParameter& p, const Args& args) {
  if (p.hiddenSizes.empty()) invalidParameter("HIDDEN_LAYER_SIZE");
  if (p.hiddenFunction == NN::FUNCTION_NONE) invalidParameter("HIDDEN_LAYER_ACTIVE_FUNC");
  if (p.outputFunction == NN::FUNCTION_NONE) invalidParameter("OUTPUT_LAYER_ACTIVE_FUNC");
  if (args.inputWidth == 0) NN::throwInternalError("attribute dimension is invalid");
  if (args.outputWidth == 0) NN::throwInternalError("target dimension is invalid");
}

qtk::smart_ptr<Model> ModelTrainer::operator()(const RowData& rows, const KoltCommonObjects::InternalTable* params,
                                               const Args& args, std::uint64_t threadCount, double* finalError,
                                               std::vector<double>* errorHistory, bool* converged) const {
  TrainParameter p;
  {
    KibParameters<int> ints(params);
    ints.registerParameter("HIDDEN_LAYER_ACTIVE_FUNC");
    ints.registerParameter("OUTPUT_LAYER_ACTIVE_FUNC");
    ints.registerParameter("WEIGHT_INIT", 0, new rangeChecker<int>(0, 4, true, true));
    p.hiddenCode = ints["HIDDEN_LAYER_ACTIVE_FUNC"];
    p.outputCode = ints["OUTPUT_LAYER_ACTIVE_FUNC"];
    p.hiddenFunction = NN::toFunctionType(p.hiddenCode);
    p.outputFunction = NN::toFunctionType(p.outputCode);
    const int init = ints["WEIGHT_INIT"];
    p.weightInit = init >= 1 && init <= 4 ? init : 0;
    // Batch training skips these parameters, so the step values stay at 0 and the mini-batch size
    // at 1 without being read.
    if (!args.isBatch) {
      KibParameters<double> doubles(params);
      // Stochastic training (the default style) has no step size of its own:
      // a missing one is named with what avoids it.
      auto stepParameter = [&](const char* name, ParameterChecker<double>* checker) {
        // Presence is noted before registration because both a missing and a rejected value end in
        // the catch. A value that was given keeps its original error; only a missing one gets the
        // longer message.
        const bool given = doubles.checkItem(name);
        try {
          doubles.registerParameter(name, checker);
        } catch (...) {
          if (given) throw;
          KIB_RAISE(ERR_KIB_COMM_PARAMETER_NOT_FOUND, "PARA",
                    std::string(name) +
                        ": stochastic training (training style 1, the default) needs LEARNING_RATE and "
                        "MOMENTUM_FACTOR; batch training (training style 0) needs neither");
        }
      };
      stepParameter("LEARNING_RATE", new rangeChecker<double>(0, kMaxDouble, false, true));
      stepParameter("MOMENTUM_FACTOR", new rangeChecker<double>(0, kMaxDouble, true, true));
      p.learningRate = doubles["LEARNING_RATE"];
      p.momentum = doubles["MOMENTUM_FACTOR"];
      ints.registerParameter("MINI_BATCH_SIZE", 1, new rangeChecker<int>(1, 2147483647, true, true));
      p.miniBatchSize = static_cast<std::uint64_t>(ints["MINI_BATCH_SIZE"]);
    }
    // the network's size last, after the stochastic style's step parameters
    KibParameters<qtk::basic_string<char>> texts(params);
    texts.registerParameter("HIDDEN_LAYER_SIZE");
    const auto& text = texts["HIDDEN_LAYER_SIZE"];
    p.hiddenSizeText.assign(text.data(), text.size());
    p.hiddenSizes = parseHiddenLayerSize(p.hiddenSizeText);
  }
  validate(p, args);

  std::vector<std::uint64_t> sizes{args.inputWidth};
  sizes.insert(sizes.end(), p.hiddenSizes.begin(), p.hiddenSizes.end());
  sizes.push_back(args.outputWidth);
  // Counted in long double so that huge layer sizes cannot wrap around. Sizes 2, 3 and 1 give 6
  // neurons and 2 * 3 + 3 * 1 = 9 connections, hence an estimate of 9 * 120 + 6 * 160 = 2040
  // bytes. The casts back to size_t further down rely on this check having come first.
  long double neurons = 0, connections = 0;
  for (std::size_t l = 0; l < sizes.size(); ++l) {
    neurons += static_cast<long double>(sizes[l]);
    if (l > 0) connections += static_cast<long double>(sizes[l - 1]) * static_cast<long double>(sizes[l]);
  }
  // Connections hold a record, two pointers in the neurons and, in batch
  // training, a weight, a gradient and optimizer history per job.
  kibRequireMemory(m_allocator, connections * 120.0L + neurons * 160.0L, "network of HIDDEN_LAYER_SIZE");
  // From all weights zero a hidden activation whose value or slope is 0 at 0
  // gets no gradient into its inputs: training would end in a constant network.
  if (p.weightInit == 0) {
    const auto hidden = NN::createFunction(p.hiddenFunction);
    // A function with value 0.5 and slope 0.25 at 0, such as the logistic one, passes; tanh, whose
    // value there is 0, does not. The functions are asked directly, so no list of allowed codes
    // has to be kept in step here.
    if (hidden->run(0.0) == 0.0 || hidden->runDer(0.0) == 0.0)
      KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", "0", "PARA", "WEIGHT_INIT", "APPEND",
                "All weights zero are a stationary point of this hidden-layer activation: the network would "
                "stay constant. Choose WEIGHT_INIT 1 to 4, or hidden activation 3, 7 or 9.");
  }

  std::vector<KibInPtr<NN::Function>> functions;
  for (std::size_t i = 0; i < p.hiddenSizes.size(); ++i)
    functions.push_back(NN::createFunction(p.hiddenFunction, m_allocator));
  // The output function goes last: there is one function per layer after the input layer, and the
  // lines below reach it with back().
  functions.push_back(NN::createFunction(p.outputFunction, m_allocator));
  std::vector<NN::ScalingFunc> scalings;
  // Targets are mapped only when the output function asks for it and ranges were supplied. Each
  // output neuron then gets two points that tie its data range to the function's bounds; otherwise
  // the list stays empty.
  if (functions.back()->needValueMap() && !args.targetRanges.empty()) {
    const double lo = functions.back()->getLowerBound(), hi = functions.back()->getUpperBound();
    for (std::uint64_t j = 0; j < args.outputWidth && j < args.targetRanges.size(); ++j) {
      NN::NormArg a, b;
      NN::ScalingNormalization::pointsOf(args.targetRanges[j].first, args.targetRanges[j].second, lo, hi, a, b);
      scalings.push_back({a.orig, a.norm, b.orig, b.norm});
    }
  }
  std::vector<NN::Network::ConnectionInf> conns;
  conns.reserve(static_cast<std::size_t>(connections));
  // Neurons are numbered through all layers, and `base` is the first one of layer l. With sizes 2,
  // 3 and 1 the layers start at 0, 2 and 5, so the list runs 0-2, 0-3, 0-4, 1-2, 1-3, 1-4, 2-5,
  // 3-5, 4-5.
  std::uint64_t base = 0;
  for (std::size_t l = 0; l + 1 < sizes.size(); ++l) {
    const std::uint64_t next = base + sizes[l];
    for (std::uint64_t i = 0; i < sizes[l]; ++i)
      for (std::uint64_t j = 0; j < sizes[l + 1]; ++j) conns.push_back({base + i, next + j, 0.0});
    base = next;
  }
  // the network object, its neurons and connections and its training
  // buffers come from the trainer's allocator
  const qtk::smart_ptr<Model> model = qtk::make_smart<Model>(m_allocator, m_allocator);
  model->construct(sizes, std::move(functions), std::move(scalings),
                   std::vector<double>(static_cast<std::size_t>(neurons), 0.0), conns);
  conns.clear();
  // clear() alone keeps the capacity; shrinking asks for the list's memory back before training
  // allocates its own buffers.
  conns.shrink_to_fit();

  // One row is its inputs and its targets side by side: with 4 inputs and 3 outputs, 700 values
  // are 100 rows.
  const std::uint64_t stride = args.inputWidth + args.outputWidth;
  const std::uint64_t rowCount = rows.size() / stride;
  bool ok = true;
  if (args.isBatch) {
    // The weights are set before they are copied into `start`, so the solver begins from the
    // chosen initialisation and not from the zeros used at construction.
    model->initNetwork(p.weightInit);
    std::vector<double> start;
    model->getParameters(start);
    // At least one job even for a thread count of 0, but never more jobs than rows, so 8 threads
    // on 3 rows make 3 contexts.
    const std::uint64_t jobs = std::min<std::uint64_t>(std::max<std::uint64_t>(threadCount, 1), rowCount);
    std::vector<TwoWayContext> contexts;
    for (std::uint64_t j = 0; j < jobs; ++j) contexts.emplace_back(model->neuronCount(), m_allocator);
    Model::BatchUpdater updater(*model, rows.data(), rowCount, contexts, finalError, errorHistory, m_allocator);
    OptimParam op;
    // Clamped before the cast, since a 64-bit count above 2147483647 does not fit in an int.
    op.maxIterations = static_cast<int>(std::min<std::uint64_t>(args.maxIteration, 2147483647));
    op.historySize = 6;
    op.tolerance1 = 1e-5;
    op.tolerance2 = 1e-5;
    op.tolerance3 = 1e-6;
    op.sufficientDecrease = 1e-4;
    op.curvature = 0.9;
    op.stepFactor = 0.5;
    op.growFactor = 5.0;
    op.initialStep = 1.0;
    Solver<Model::BatchUpdater> solver;
    if (!solver.init(updater, start, m_allocator, op, LBFGS, 2, 2))
      NN::throwInternalError("initiate batch training failed");
    const int status = solver.solve();
    if (status == -1) NN::throwInternalError("solver init error");
    if (status == 3) {
      ok = false;  // the network keeps the point of the last evaluation
    } else {
      // Evaluations move the network's weights as the solver tries points, so the solver's result
      // has to be written back; the last point tried need not be the one it settled on.
      model->setParameters(solver.result().point.data());
    }
  } else {
    ok = model->stochasticTrain(rows.data(), rowCount, p.learningRate, p.momentum, p.miniBatchSize, args.maxIteration,
                                p.weightInit, finalError, errorHistory);
  }
  // A run that did not converge still returns its network; the caller learns of it only here, and
  // may pass null if it does not care.
  if (converged != nullptr) *converged = ok;
  return model;
}

// Handles whole blocks only: values left over after the last full block keep probability 0, and a
// width of 0 gives all zeros.
std::vector<double> ModelEvaluator::softmax(const std::vector<double>& values, std::uint64_t width) {
  std::vector<double> out(values.size(), 0.0);
  if (width == 0) return out;
  for (std::uint64_t b = 0; b + width <= values.size(); b += width) calculateSoftmax(&values[b], width, &out[b]);
  return out;
}

// Subtracting the maximum makes the largest exponent 0, so large finite values cannot overflow
// exp. For 1000 and 1001 the terms are exp(-1) = 0.368 and 1, the sum is 1.368 and the
// probabilities are about 0.269 and 0.731. With a count of 0 nothing is written and 0 is returned.
std::uint64_t calculateSoftmax(const double* values, std::uint64_t count, double* probabilities) {
  if (count == 0) return 0;
  const std::uint64_t w = argMax(values, count);
  const double m = values[w];
  double s = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    probabilities[i] = std::exp(values[i] - m);
    s += probabilities[i];
  }
  for (std::uint64_t i = 0; i < count; ++i) probabilities[i] /= s;
  return w;
}

// The row count comes from the targets and the outputs must agree with it. Regression accepts RMSE
// only and compares the values as they are; classification first reduces both sides to class
// indices.
double ModelEvaluator::score(const std::vector<double>& outputs, const RowData& targets, const Args& args) {
  const std::uint64_t width = args.outputWidth;
  const std::uint64_t rows = width == 0 ? 0 : targets.size() / width;
  if (width == 0 || outputs.size() / width != rows)
    NN::throwInternalError("compare data size does not match result data size");
  if (!args.classification) {
    if (args.metric != CV::METRIC_RMSE)
      KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string("not supported evaluation metric"));
    return CV::RmseMeasure<const double*, const double*>()(targets.data(), outputs.data(), rows, width, width, width);
  }
  std::vector<std::uint64_t> actual(rows), predicted(rows);
  for (std::uint64_t r = 0; r < rows; ++r) {
    // The one-hot target and the network output are decoded alike: targets 0, 1, 0 with outputs
    // 0.2, 0.5, 0.3 give class 1 on both sides. On equal outputs the lower index is taken.
    actual[r] = argMax(&targets[r * width], width);
    predicted[r] = argMax(&outputs[r * width], width);
  }
  switch (args.metric) {
    case CV::METRIC_ACCURACY:
      return CV::AccuracyMeasure<const std::uint64_t*, const std::uint64_t*>()(actual.data(), predicted.data(), rows, 1,
                                                                               1);
    case CV::METRIC_F1_SCORE:
      return CV::F1ScoreMeasure<const std::uint64_t*, const std::uint64_t*>(
          args.allocator != nullptr ? *args.allocator : getGlobalKIBAllocator())(actual.data(), predicted.data(), rows,
                                                                                 1, 1);
    case CV::METRIC_AUC_1VSREST: {
      const std::vector<double> p = softmax(outputs, width);
      // Leaves before the division by the number of rows below, so an empty fold scores 0.
      if (p.empty() || actual.empty()) return 0;
      const std::uint64_t m = p.size() / actual.size();
      double sum = 0;
      // Each class in turn is the positive one against all others, ranked by its own probability.
      // The result is the plain mean over the classes, so a rare class weighs as much as a
      // frequent one.
      for (std::uint64_t k = 0; k < m; ++k) {
        std::vector<std::pair<double, bool>> pairs;
        pairs.reserve(rows);
        for (std::uint64_t r = 0; r < rows; ++r) pairs.emplace_back(p[r * m + k], actual[r] == k);
        sum += CV::AucMeasure().binary(pairs, false);
      }
      return sum / static_cast<double>(m);
    }
    case CV::METRIC_AUC_PAIRWISE:
      return CV::AucMeasure().pairwise(softmax(outputs, width), actual);
    default:
      KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string("not supported evaluation metric"));
  }
}

}  // namespace NN_MLP
}  // namespace ZFN_KIB
