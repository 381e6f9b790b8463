// The feed-forward network of the multilayer perceptron: layers of neurons,
// weighted connections, one activation per non-input layer and an optional
// output scaling. Built in one call (construct) from layer sizes, functions,
// biases and connections, for training as for prediction.
//
// Parameter vector (training): the K connection weights in connection
// order, then the N biases in neuron order (input neurons included).
//
// Training: the batch objective (BatchUpdater, minimised by L-BFGS) and the
// stochastic trainer (mini-batches with momentum); scoring: predict. Both
// loss forms are the mean over rows of 0.5 * sum (target - output)^2.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include <qtk/allocator.h>

#include "Classification/NeuralNetwork/NNFunction.h"

namespace ZFN_KIB {

struct State;

namespace NN {
namespace Network {

struct Connection;

using ConnectionList = std::vector<Connection*, qtk::stl_allocator<Connection*>>;

struct Neuron {
  Neuron() = default;
  explicit Neuron(qtk::allocator& a) : inputs(a), outputs(a) {}
  std::uint64_t index = 0;
  double bias = 0;
  ConnectionList inputs;
  ConnectionList outputs;
};

struct Connection {
  std::uint64_t index = 0;
  double weight = 0;
  Neuron* from = nullptr;
  Neuron* to = nullptr;
};

struct Layer {
  Layer() = default;
  explicit Layer(qtk::allocator& a) : neurons(a) {}
  std::uint64_t index = 0;
  std::vector<Neuron*, qtk::stl_allocator<Neuron*>> neurons;
};

struct ConnectionInf {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  double weight = 0;
};

}  // namespace Network
}  // namespace NN

namespace NN_MLP {

enum WeightInitType : std::int32_t { ZERO = 0, NORMAL = 1, UNIFORM = 2, FAN_NORMAL = 3, FAN_UNIFORM = 4 };

struct LayerAction {
  NN::Network::Layer* layer = nullptr;
  KibInPtr<NN::Function> function;
  bool isOutput = false;
  std::vector<NN::ScalingFunc> scalings;
};

// Doubles of a training or scoring run, in the run's allocator.
using Buffer = std::vector<double, qtk::stl_allocator<double>>;

// Per-thread buffers of a forward pass (values and net inputs of every
// neuron) and of a backward pass (plus the deltas), in `allocator`.
struct OneWayContext {
  explicit OneWayContext(std::uint64_t n = 0, qtk::allocator& allocator = qtk::allocator::adaptor_allocator())
      : values(n, 0.0, allocator), netInputs(n, 0.0, allocator) {}
  Buffer values;
  Buffer netInputs;
};

struct TwoWayContext : OneWayContext {
  explicit TwoWayContext(std::uint64_t n = 0, qtk::allocator& allocator = qtk::allocator::adaptor_allocator())
      : OneWayContext(n, allocator), deltas(n, 0.0, allocator), block(allocator), rows(allocator) {}
  Buffer deltas;
  Buffer block;  // a block of rows' net inputs, values, deltas (accumulateBlockDense)
  Buffer rows;   // claimed rows gathered into a block (the batch objective)
};

class Model {
public:
  // The network's neurons, connections and layers live in `allocator`.
  explicit Model(qtk::allocator& allocator = qtk::allocator::adaptor_allocator())
      : m_allocator(&allocator), m_neurons(allocator), m_connections(allocator), m_layerStore(allocator) {}
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  // Replaces the content; raises ERR_KIB_CLASSIFY_INVALID_MODEL ("not enough
  // layers", "not enough active function", "not enough scaling function",
  // "layer is empty", "bias number does not match", "connection invalid").
  void construct(const std::vector<std::uint64_t>& layerSizes, std::vector<KibInPtr<NN::Function>> functions,
                 std::vector<NN::ScalingFunc> scalings, const std::vector<double>& biases,
                 const std::vector<NN::Network::ConnectionInf>& connections);

  // Overwrites every weight and bias (WeightInitType; other values: zeros).
  void initNetwork(std::int32_t init);

  void runForward(const double* inputs, OneWayContext& context) const;
  double calculateSingleError(const double* targets, const OneWayContext& context) const;
  // Mean row error over rows of inputs followed by targets.
  double calculateError(const double* rows, std::uint64_t rowCount, OneWayContext& context, double* rowErrors,
                        double& minError, double& maxError) const;
  // Adds the gradient of the row's error (and the error, when asked).
  void accumulateGradient(const double* inputs, const double* targets, TwoWayContext& context, double* gradient,
                          double* errorSum) const;
  // The same for a network that is fully connected layer to layer in
  // construction order (isDense), with the weights and biases read from a
  // parameter vector: the same sums in the same order, over contiguous
  // weights instead of the connection records.
  void accumulateGradientDense(const double* parameters, const double* inputs, const double* targets,
                               TwoWayContext& context, double* gradient, double* errorSum) const;
  // The same for count rows (inputs followed by targets, stride apart) of a
  // dense network at once: each layer's net inputs, the deltas and the
  // gradient as matrix products over the block, the biases added after.
  void accumulateBlockDense(const double* parameters, const double* rows, std::uint64_t stride, std::uint64_t count,
                            TwoWayContext& context, double* gradient, double* errorSum) const;
  bool isDense() const { return !m_dense.empty(); }
  qtk::allocator& allocator() const { return *m_allocator; }

  // Output values, row-major (rowCount x outputCount), over jobCount jobs.
  std::vector<double> predict(const double* inputs, std::uint64_t rowCount, std::uint64_t jobCount,
                              qtk::allocator& allocator) const;

  // Mini-batch gradient descent with momentum; true when the stop test
  // ended it, false at the epoch limit.
  bool stochasticTrain(const double* rows, std::uint64_t rowCount, double learningRate, double momentum,
                       std::uint64_t miniBatchSize, std::uint64_t maxIteration, std::int32_t init, double* bestError,
                       std::vector<double>* errorHistory);

  void getParameters(std::vector<double>& out) const;
  void setParameters(const double* parameters);

  std::uint64_t inputCount() const { return m_layers.empty() ? 0 : m_layers.front()->neurons.size(); }
  std::uint64_t outputCount() const { return m_layers.empty() ? 0 : m_layers.back()->neurons.size(); }
  std::uint64_t neuronCount() const { return m_neurons.size(); }
  std::uint64_t connectionCount() const { return m_connections.size(); }
  std::uint64_t parameterCount() const { return m_neurons.size() + m_connections.size(); }
  const std::vector<NN::Network::Layer*>& layers() const { return m_layers; }
  const std::vector<LayerAction>& actions() const { return m_actions; }

  // The batch objective handed to the optimizer: the point is copied into
  // the network, the rows are split over contexts.size() jobs.
  class BatchUpdater {
  public:
    BatchUpdater(Model& model, const double* data, std::uint64_t rowCount, std::vector<TwoWayContext>& contexts,
                 double* lastError, std::vector<double>* errorHistory, qtk::allocator& allocator)
        : m_model(model),
          m_data(data),
          m_rowCount(rowCount),
          m_contexts(contexts),
          m_lastError(lastError),
          m_errorHistory(errorHistory),
          m_allocator(allocator) {}
    int updateObjective(State& state);
    // The gradient is made with the value.
    int updateGradient(State&) { return 0; }

  private:
    Model& m_model;
    const double* m_data;
    std::uint64_t m_rowCount;
    std::vector<TwoWayContext>& m_contexts;
    double* m_lastError;
    std::vector<double>* m_errorHistory;
    qtk::allocator& m_allocator;
  };

private:
  // A layer of a fully connected network: its first neuron, its size and
  // the first of the connections to the next layer (the weight from its
  // neuron i to the next layer's neuron j is connection firstConnection +
  // i * next size + j).
  struct DenseLayer {
    std::uint64_t firstNeuron = 0;
    std::uint64_t size = 0;
    std::uint64_t firstConnection = 0;
  };
  void findDenseLayout();

  qtk::allocator* m_allocator;
  std::vector<DenseLayer> m_dense;  // empty unless fully connected in construction order
  std::vector<NN::Network::Layer*> m_layers;
  std::deque<NN::Network::Neuron, qtk::stl_allocator<NN::Network::Neuron>> m_neurons;
  std::deque<NN::Network::Connection, qtk::stl_allocator<NN::Network::Connection>> m_connections;
  std::deque<NN::Network::Layer, qtk::stl_allocator<NN::Network::Layer>> m_layerStore;
  std::vector<LayerAction> m_actions;
};

}  // namespace NN_MLP
}  // namespace ZFN_KIB
