// The JSON model text of the multilayer perceptron: its writer (one line,
// keys in byte order, doubles as "%#.16g" shortened, a line feed at the
// end) and its reader, which checks the text key by key in a fixed order and
// rebuilds the network; scoring of data tables with a loaded model, in the
// current form (RESULT ID, label, value; SOFTMAX ID, class, probability) and
// in the older form (label typed like the classes; wide regression result).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Classification/NeuralNetwork/MLP/MLPModel.h"
#include "Classification/NeuralNetwork/MLP/MLPTrainer.h"

namespace KoltCommonObjects {
class InternalTable;
}
namespace Json {
class Value;
}

namespace ZFN_KIB {
class ModelTextCells;
namespace NN_MLP {

// The model text of a network trained from `columns` (inputs first, the
// last targetCount columns the targets).
std::string serializeToJson(const Model& model, const std::vector<ColumnInformation>& columns,
                            std::uint64_t targetCount, bool classification);

struct PredictInf {
  bool isClassification = false;
  std::vector<NeuronInformation> inputNeurons;
  std::vector<NeuronInformation> outputNeurons;
};

struct ReconstructInf {
  std::vector<std::uint64_t> layerSizes;
  std::vector<NN::FunctionType> activations;
  std::vector<NN::Network::ConnectionInf> connections;
  std::vector<double> biases;
};

// The loaded network (its neurons, connections, layers and functions) is
// built in the allocator `load` is given: the call's, or the kept model's.
class ModelInternalTableAdapter {
public:
  // Model table "IS" (rows joined in ROW_INDEX order), parameter table "SIdS".
  void load(const KoltCommonObjects::InternalTable* model, const KoltCommonObjects::InternalTable* params,
            qtk::allocator& allocator);
  // The older model table "SS": row 0, column 1 holds the whole text.
  void loadOld(const KoltCommonObjects::InternalTable* model, const KoltCommonObjects::InternalTable* params,
               qtk::allocator& allocator);
  // Parses and checks the text of the cells into the two records
  // (ERR_KIB_CLASSIFY_INVALID_MODEL); a weight, bias or scaling point that is
  // not finite is refused naming its cell (ERR_KIB_INVALID_VALUE).
  static void fillInf(const ModelTextCells& cells, PredictInf& info, ReconstructInf& network);
  void buildModel(const ReconstructInf& network, qtk::allocator& allocator);

  void predict(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* params,
               KoltCommonObjects::InternalTable* result, KoltCommonObjects::InternalTable* softmax,
               qtk::allocator& allocator) const;
  void predictOld(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* params,
                  KoltCommonObjects::InternalTable* result, KoltCommonObjects::InternalTable* softmax,
                  qtk::allocator& allocator) const;

  // THREAD_RATIO r in [0, 1]: max(1, trunc(workers * r)); otherwise 1.
  static std::uint64_t readThreadNum(const KoltCommonObjects::InternalTable* params);

  const PredictInf& info() const { return m_info; }
  // The loaded network; `load` must have succeeded.
  const Model& model() const { return *m_model; }

private:
  std::vector<double> score(const KoltCommonObjects::InternalTable* data,
                            const KoltCommonObjects::InternalTable* params, qtk::allocator& allocator) const;
  PredictInf m_info;
  KibInPtr<Model> m_model;
};

}  // namespace NN_MLP
}  // namespace ZFN_KIB
