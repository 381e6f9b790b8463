// Between tables and networks: the column descriptions of training data
// (one-hot levels or normalization points), the neurons of a stored model,
// the loader that codes a table view into row-major doubles, the trainer
// that builds a fully connected network from the parameter table and
// trains it (batch L-BFGS or stochastic), and the softmax of the scorers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Classification/NeuralNetwork/MLP/MLPModel.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace Utility {
class DataTableViewBase;
}

namespace NN_MLP {

struct ColumnInformation {
  std::string name;
  std::int32_t dataType = 0;  // NN::ColDataType
  std::int32_t isCategorical = 0;
  std::map<std::string, std::uint64_t> stringLevels;
  std::map<std::int32_t, std::uint64_t> integerLevels;
  NN::ScalingFunc norm;  // origLow, normLow, origHigh, normHigh

  std::uint64_t width() const {
    if (!isCategorical) return 1;
    return dataType == NN::COL_STRING ? stringLevels.size() : integerLevels.size();
  }
};

// One input or output neuron of a stored model.
struct NeuronInformation {
  std::string fieldName;
  std::int32_t valueKind = 0;  // 0 integer category, 1 text category, 2 continuous
  std::int32_t isDiscrete = 0;
  std::string textValue;
  std::int32_t intValue = 0;
  double origLow = 0;
  double normLow = 0;
  double origHigh = 0;
  double normHigh = 0;
};

// Row-major coded rows, in the allocator of the call.
using RowData = std::vector<double, qtk::stl_allocator<double>>;

class DataLoader {
public:
  // The loaded rows come from `allocator`.
  explicit DataLoader(qtk::allocator& allocator = qtk::allocator::adaptor_allocator()) : m_allocator(allocator) {}
  // Rows x (sum of column widths): one-hot blocks and normalized values;
  // column j of the view uses columns[j].
  RowData load(const Utility::DataTableViewBase& view, const ColumnInformation* columns) const;
  // Rows x input neurons; raises ERR_KIB_CLASSIFY_INVALID_MODEL "invalid
  // field name" or "column data type does not match".
  RowData loadPredictData(const Utility::DataTableViewBase& view, const std::vector<NeuronInformation>& inputs) const;

private:
  qtk::allocator& m_allocator;
};

class ModelTrainer {
public:
  struct Args {
    std::uint64_t inputWidth = 0;
    std::uint64_t outputWidth = 0;
    bool isBatch = false;
    std::uint64_t maxIteration = 100;
    std::vector<std::pair<double, double>> targetRanges;
    // where the search's networks are made (the library allocator when empty)
    qtk::allocator* allocator = nullptr;
  };
  struct TrainParameter {
    double learningRate = 0;
    double momentum = 0;
    std::uint64_t miniBatchSize = 1;
    std::int32_t weightInit = 0;
    NN::FunctionType hiddenFunction = NN::FUNCTION_NONE;
    NN::FunctionType outputFunction = NN::FUNCTION_NONE;
    std::vector<std::uint64_t> hiddenSizes;
    // the values as given, which a refusal names
    std::int32_t hiddenCode = 0, outputCode = 0;
    std::string hiddenSizeText;
  };

  explicit ModelTrainer(qtk::allocator& allocator) : m_allocator(allocator) {}

  // The network and its training state come from the trainer's allocator.
  qtk::smart_ptr<Model> operator()(const RowData& rows, const KoltCommonObjects::InternalTable* params,
                                   const Args& args, std::uint64_t threadCount, double* finalError,
                                   std::vector<double>* errorHistory, bool* converged) const;

  static void validate(const TrainParameter& p, const Args& args);
  // Each run of digits is one size; zeros are dropped.
  static std::vector<std::uint64_t> parseHiddenLayerSize(const std::string& text);

private:
  qtk::allocator& m_allocator;
};

class ModelEvaluator {
public:
  struct Args {
    bool classification = true;
    std::uint64_t inputWidth = 0;
    std::uint64_t outputWidth = 0;
    std::uint32_t metric = 0;
    // the search's allocator, where a measure's counters are made (the
    // library allocator when empty)
    qtk::allocator* allocator = nullptr;
  };
  // exp(v - max) / sum per block of `width` values.
  static std::vector<double> softmax(const std::vector<double>& values, std::uint64_t width);
  // The fold score of network outputs against coded targets.
  static double score(const std::vector<double>& outputs, const RowData& targets, const Args& args);
};

// Index of the first largest of `count` values (a NaN never wins); the
// probabilities exp(v - max) / sum into `probabilities`.
std::uint64_t calculateSoftmax(const double* values, std::uint64_t count, double* probabilities);

}  // namespace NN_MLP
}  // namespace ZFN_KIB
