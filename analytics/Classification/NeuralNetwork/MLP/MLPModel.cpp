/*
 * Runs and trains a layered network: forward pass, squared error, backpropagated gradient,
 * prediction over many rows, and two ways of training. construct builds the graph of neurons and
 * connections, and findDenseLayout notes whether it is fully connected in a regular order. If it
 * is, BatchUpdater feeds blocks of rows to matrix products; otherwise it walks the graph row by
 * row, as stochasticTrain does. Weights and biases share one flat order, connections by index and
 * then neurons by index, which parameter and gradient vectors must follow. Working values live in
 * a context that concurrent jobs must not share.
 */
#include "Classification/NeuralNetwork/MLP/MLPModel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numeric>

#include <Eigen/Core>

#include <Basis/Timer.h>
#include <qtk/random.h>

#include "services/kibCancel.h"
#include "Utilities/Matrix/BlockProduct.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "Utilities/Matrix/VectorMathAvx2.h"
#include "Utilities/Optimization/State.h"

namespace ZFN_KIB {
namespace NN_MLP {

using NN::Network::Connection;
using NN::Network::ConnectionInf;
using NN::Network::Layer;
using NN::Network::Neuron;

namespace {

// Seeds come from the clock, so separate runs usually start from different weights and visit the
// rows in a different order.
std::uint32_t clockSeed() { return static_cast<std::uint32_t>(rte::timer::s()); }

double canonical(qtk::mt19937& g) { return qtk::generate_canonical<double, 53>(g); }

// Rows a job claims between two polls of the cancel flag.
constexpr std::uint64_t kPollRows = 1000;
// Rows of one block of the batch objective's matrix products.
constexpr std::uint64_t kBlockRows = 250;
// A layer of at least this many units takes its block products from
// denseColumnBlockProduct, whose vectors run over the units; a narrower one
// (the outputs, usually) from Eigen's.
constexpr std::uint64_t kKitUnits = 8;

// Net inputs z (count x units, row-major) plus the biases through the TANH
// activation: the values into v, the slopes over z.
void scaledTanhRowsPlain(const double* bias, std::uint64_t units, std::uint64_t count, double* z, double* v) {
  // i % units is the column in the row-major block and picks the bias. x is taken from z[i] first
  // because the slope then overwrites that cell.
  for (std::uint64_t i = 0; i < count * units; ++i) {
    const double x = z[i] + bias[i % units], t = NN::scaledTanh(x);
    v[i] = NN::kTanhHeight * t;
    z[i] = NN::scaledTanhSlope(x, t);
  }
}

#ifdef ZFN_VECTOR_MATH_AVX2

// Four units of scaledTanhRowsPlain, tanh from tanhAvx2.
__attribute__((target("avx2,fma"))) inline void scaledTanhGroupAvx2(const double* zin, const double* b, double* vout,
                                                                    double* zout) {
  // x is loaded before anything is stored, since scaledTanhRowsAvx2 passes the same address for
  // zin and zout. The value is kTanhHeight * t with t = tanh(2x / 3), and the slope is
  // kTanhSlopeHeight * (1 - t * t).
  const __m256d x = _mm256_add_pd(_mm256_loadu_pd(zin), _mm256_loadu_pd(b));
  const __m256d t = tanhAvx2(_mm256_div_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), x), _mm256_set1_pd(3.0)));
  _mm256_storeu_pd(vout, _mm256_mul_pd(_mm256_set1_pd(NN::kTanhHeight), t));
  const __m256d s =
      _mm256_mul_pd(_mm256_set1_pd(NN::kTanhSlopeHeight), _mm256_sub_pd(_mm256_set1_pd(1.0), _mm256_mul_pd(t, t)));
  // Clearing the sign bit gives |x|. Where |x| exceeds kTanhFlat, the mask sets the slope to
  // exactly 0. The comparison is false for NaN, so a NaN input keeps the slope computed from it
  // and is not turned into 0.
  const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
  const __m256d flat = _mm256_cmp_pd(magnitude, _mm256_set1_pd(NN::kTanhFlat), _CMP_GT_OQ);
  _mm256_storeu_pd(zout, _mm256_andnot_pd(flat, s));
}

// scaledTanhRowsPlain four units at a time (a unit count that is not a
// multiple of four ends each row with a padded group).
__attribute__((target("avx2,fma"))) void scaledTanhRowsAvx2(const double* bias, std::uint64_t units,
                                                            std::uint64_t count, double* z, double* v) {
  // For 10 units, whole is 8: two full groups, then the last 2 units through zero-padded buffers.
  // Loading and storing four units straight at the end of a row would reach into the next row and
  // overwrite net inputs not yet used.
  const std::uint64_t whole = units / 4 * 4;
  for (std::uint64_t r = 0; r < count; ++r) {
    double* zr = z + r * units;
    double* vr = v + r * units;
    for (std::uint64_t j = 0; j < whole; j += 4) scaledTanhGroupAvx2(zr + j, bias + j, vr + j, zr + j);
    if (whole == units) continue;
    double zin[4] = {}, b[4] = {}, vout[4], zout[4];
    std::copy(zr + whole, zr + units, zin);
    std::copy(bias + whole, bias + units, b);
    scaledTanhGroupAvx2(zin, b, vout, zout);
    std::copy(vout, vout + (units - whole), vr + whole);
    std::copy(zout, zout + (units - whole), zr + whole);
  }
}

#endif

void scaledTanhRows(const double* bias, std::uint64_t units, std::uint64_t count, double* z, double* v) {
#ifdef ZFN_VECTOR_MATH_AVX2
  // The AVX2 functions carry their own target attribute, so they exist even in a build for plainer
  // processors; calling them without this runtime test could hit an illegal instruction.
  if (vectorMathHasAvx2Fma()) {
    scaledTanhRowsAvx2(bias, units, count, z, v);
    return;
  }
#endif
  scaledTanhRowsPlain(bias, units, count, z, v);
}

}  // namespace

// Builds the network from flat descriptions and replaces the one held before. The checks come
// first, so a refused model leaves the previous network in place. There is one function for each
// layer after the input, but one bias for every neuron: sizes 4, 3, 2 need 2 functions and 9
// biases. Scalings may be empty or must cover the outputs, and connection ends are neuron numbers
// counted from 0 through the layers.
void Model::construct(const std::vector<std::uint64_t>& layerSizes, std::vector<KibInPtr<NN::Function>> functions,
                      std::vector<NN::ScalingFunc> scalings, const std::vector<double>& biases,
                      const std::vector<ConnectionInf>& connections) {
  if (layerSizes.size() < 3) NN::throwInvalidModel("not enough layers");
  if (layerSizes.size() != functions.size() + 1) NN::throwInvalidModel("not enough active function");
  if (!scalings.empty() && scalings.size() < layerSizes.back()) NN::throwInvalidModel("not enough scaling function");
  std::uint64_t n = 0;
  for (const std::uint64_t s : layerSizes) {
    if (s == 0) NN::throwInvalidModel("layer is empty");
    n += s;
  }
  if (biases.size() != n) NN::throwInvalidModel("bias number does not match");
  for (const ConnectionInf& c : connections)
    if (c.from >= n || c.to >= n) NN::throwInvalidModel("connection invalid");

  m_neurons.clear();
  m_connections.clear();
  m_layerStore.clear();
  m_layers.clear();
  m_actions.clear();
  // Layers, neurons and connections refer to one another by address, so these stores must not move
  // their elements while they grow. A neuron's index is its position in m_neurons and also its
  // slot in the contexts and among the biases.
  for (const std::uint64_t size : layerSizes) {
    Layer& layer = m_layerStore.emplace_back(*m_allocator);
    layer.index = m_layers.size();
    m_layers.push_back(&layer);
    layer.neurons.reserve(size);
    for (std::uint64_t i = 0; i < size; ++i) {
      Neuron& neuron = m_neurons.emplace_back(*m_allocator);
      neuron.index = m_neurons.size() - 1;
      neuron.bias = biases[neuron.index];
      layer.neurons.push_back(&neuron);
    }
  }
  for (const ConnectionInf& c : connections) {
    Connection& conn = m_connections.emplace_back();
    // The index follows the order of the given list and is also the weight's slot in the parameter
    // and gradient vectors.
    conn.index = m_connections.size() - 1;
    conn.weight = c.weight;
    conn.from = &m_neurons[c.from];
    conn.to = &m_neurons[c.to];
    conn.from->outputs.push_back(&conn);
    conn.to->inputs.push_back(&conn);
  }
  m_actions.reserve(m_layers.size());
  // m_actions[l - 1] serves layer l, a shift the dense methods rely on. Only the last layer's
  // action receives the scalings.
  for (std::size_t l = 1; l < m_layers.size(); ++l) {
    LayerAction& a = m_actions.emplace_back();
    a.layer = m_layers[l];
    a.function = std::move(functions[l - 1]);
    a.isOutput = l + 1 == m_layers.size();
    if (a.isOutput) a.scalings = std::move(scalings);
  }
  findDenseLayout();
}

// Decides whether the matrix code may be used. A layer's neurons must be numbered in sequence, and
// the weight from unit i to unit j of the next layer must sit at firstConnection + i * (size of
// the next layer) + j. For sizes 2, 3, 1 the weights leaving the first two layers start at 0 and
// 6, and the one from input 1 to hidden unit 2 is number 0 + 1 * 3 + 2 = 5. A mismatch returns
// early with m_dense empty.
void Model::findDenseLayout() {
  m_dense.clear();
  std::vector<DenseLayer> dense;
  std::uint64_t connection = 0;
  for (std::size_t l = 0; l < m_layers.size(); ++l) {
    const auto& neurons = m_layers[l]->neurons;
    const DenseLayer d{neurons.front()->index, neurons.size(), connection};
    for (std::uint64_t i = 0; i < d.size; ++i)
      if (neurons[i]->index != d.firstNeuron + i) return;
    if (l + 1 < m_layers.size()) connection += d.size * m_layers[l + 1]->neurons.size();
    dense.push_back(d);
  }
  // Must precede the loop below, which indexes m_connections by computed positions; with fewer
  // connections it would read past the end.
  if (connection != m_connections.size()) return;
  for (std::size_t l = 0; l + 1 < dense.size(); ++l) {
    const DenseLayer& from = dense[l];
    const DenseLayer& to = dense[l + 1];
    for (std::uint64_t i = 0; i < from.size; ++i)
      for (std::uint64_t j = 0; j < to.size; ++j) {
        const Connection& c = m_connections[from.firstConnection + i * to.size + j];
        if (c.from->index != from.firstNeuron + i || c.to->index != to.firstNeuron + j) return;
      }
  }
  m_dense = std::move(dense);
}

// Overwrites weights and biases by the chosen rule. NORMAL divides its draws by the square root of
// the neuron's input count plus one, so a neuron with 8 inputs has them scaled by 1/3; this keeps
// the net inputs from growing with the number of inputs.
void Model::initNetwork(std::int32_t init) {
  if (init == NORMAL) {
    qtk::mt19937 g(clockSeed());
    qtk::normal_distribution<double> normal(0.0, 1.0);
    for (Neuron& neuron : m_neurons) {
      const double f = 1.0 / std::sqrt(static_cast<double>(neuron.inputs.size()) + 1.0);
      for (Connection* c : neuron.inputs) c->weight = normal(g) * f;
      neuron.bias = normal(g) * f;
    }
  } else if (init == UNIFORM) {
    qtk::mt19937 g(clockSeed());
    for (Connection& c : m_connections) c.weight = canonical(g);
    for (Neuron& neuron : m_neurons) neuron.bias = canonical(g);
  } else if (init == FAN_NORMAL || init == FAN_UNIFORM) {
    for (Neuron& neuron : m_neurons) neuron.bias = 0;
    for (std::size_t l = 1; l < m_layers.size(); ++l) {
      qtk::mt19937 g(clockSeed());
      qtk::normal_distribution<double> normal(0.0, 1.0);
      const double m = static_cast<double>(m_layers[l - 1]->neurons.size() + m_layers[l]->neurons.size()) / 2.0;
      const double sd = m > 1 ? std::sqrt(m) : 1.0;
      const double b = m > 1 ? std::sqrt(3.0 * m) : std::sqrt(3.0);
      for (Neuron* neuron : m_layers[l]->neurons)
        for (Connection* c : neuron->inputs)
          c->weight = init == FAN_NORMAL ? normal(g) * sd : -b + canonical(g) * 2 * b;
    }
  } else {
    // A value that names none of the rules above yields a network of zeros.
    for (Connection& c : m_connections) c.weight = 0;
    for (Neuron& neuron : m_neurons) neuron.bias = 0;
  }
}

// Walks the layers in order, so the values a neuron sums are ready when it needs them. The context
// must have a slot per neuron, and `inputs` a number per input neuron. Net inputs are kept beside
// the values because the backward pass takes the activation's derivative there.
void Model::runForward(const double* inputs, OneWayContext& context) const {
  double* values = context.values.data();
  double* net = context.netInputs.data();
  if (m_layers.empty()) return;
  for (const Neuron* neuron : m_layers.front()->neurons) values[neuron->index] = *inputs++;
  for (const LayerAction& a : m_actions) {
    for (const Neuron* neuron : a.layer->neurons) {
      double sum = neuron->bias;
      for (const Connection* c : neuron->inputs) sum += values[c->from->index] * c->weight;
      net[neuron->index] = sum;
      values[neuron->index] = a.function->run(sum);
    }
    // Output scaling multiplies by the ratio of the two spans: with a normalized span of 2 and an
    // original span of 10, 0.4 becomes 2. The net input stays unscaled, so the gradient code has
    // to bring in the ratio itself.
    if (a.isOutput && !a.scalings.empty()) {
      const auto& out = a.layer->neurons;
      for (std::size_t i = 0; i < out.size(); ++i) {
        const NN::ScalingFunc& s = a.scalings[i];
        values[out[i]->index] = values[out[i]->index] / (s.normHigh - s.normLow) * (s.origHigh - s.origLow);
      }
    }
  }
}

// The factor 0.5 cancels the 2 from the derivative of the square, which lets the backward pass
// start from plain target minus output. Targets (1, 0) and outputs (0.5, 0.5) give 0.5 * (0.25 +
// 0.25) = 0.25.
double Model::calculateSingleError(const double* targets, const OneWayContext& context) const {
  if (m_layers.empty()) return 0;
  double sum = 0;
  const auto& out = m_layers.back()->neurons;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double d = targets[i] - context.values[out[i]->index];
    sum += d * d;
  }
  return 0.5 * sum;
}

// A row holds the inputs followed by the targets, so its length is the sum of both counts. Returns
// the mean error, which needs at least one row. The row errors and their extremes steer the
// repeated passes in stochasticTrain; rowErrors may be null.
double Model::calculateError(const double* rows, std::uint64_t rowCount, OneWayContext& context, double* rowErrors,
                             double& minError, double& maxError) const {
  const std::uint64_t in = inputCount(), stride = in + outputCount();
  minError = std::numeric_limits<double>::max();
  maxError = std::numeric_limits<double>::min();
  double sum = 0;
  for (std::uint64_t r = 0; r < rowCount; ++r) {
    const double* row = rows + r * stride;
    runForward(row, context);
    const double e = calculateSingleError(row + in, context);
    if (rowErrors != nullptr) rowErrors[r] = e;
    minError = std::min(minError, e);
    maxError = std::max(maxError, e);
    sum += e;
  }
  return sum / static_cast<double>(rowCount);
}

void Model::accumulateGradient(const double* inputs, const double* targets, TwoWayContext& context, double* gradient,
                               double* errorSum) const {
  runForward(inputs, context);
  if (errorSum != nullptr) *errorSum += calculateSingleError(targets, context);
  double* deltas = context.deltas.data();
  const double* values = context.values.data();
  const double* net = context.netInputs.data();
  {
    const auto& out = m_layers.back()->neurons;
    for (std::size_t i = 0; i < out.size(); ++i) deltas[out[i]->index] = targets[i];
  }
  // Runs from the output backwards, because a hidden neuron's delta sums the deltas of the layer
  // after it.
  for (auto it = m_actions.rbegin(); it != m_actions.rend(); ++it) {
    const LayerAction& a = *it;
    const auto& neurons = a.layer->neurons;
    if (a.isOutput) {
      for (const Neuron* n : neurons) deltas[n->index] -= values[n->index];
      if (!a.scalings.empty())
        for (std::size_t i = 0; i < neurons.size(); ++i) deltas[neurons[i]->index] *= a.scalings[i].ratio();
      for (const Neuron* n : neurons) deltas[n->index] = a.function->runDer(net[n->index]) * deltas[n->index];
    } else {
      for (const Neuron* n : neurons) {
        double s = 0;
        for (const Connection* c : n->outputs) s += deltas[c->to->index] * c->weight;
        deltas[n->index] = a.function->runDer(net[n->index]) * s;
      }
    }
  }
  for (const Connection& c : m_connections) gradient[c.index] -= values[c.from->index] * deltas[c.to->index];
  // Bias entries follow the k weights. The pass above writes no deltas for the input layer, so the
  // entries of those neurons take whatever the context holds there and stay unchanged only while
  // that is zero.
  const std::uint64_t k = m_connections.size();
  for (std::uint64_t j = 0; j < m_neurons.size(); ++j) gradient[k + j] -= deltas[j];
}

// Does the arithmetic of accumulateGradient by offsets into the layout that findDenseLayout
// confirmed, with weights and biases taken from `parameters` and not from the graph. m_dense must
// be filled.
void Model::accumulateGradientDense(const double* parameters, const double* inputs, const double* targets,
                                    TwoWayContext& context, double* gradient, double* errorSum) const {
  double* values = context.values.data();
  double* net = context.netInputs.data();
  double* deltas = context.deltas.data();
  const std::uint64_t k = m_connections.size();
  const double* biases = parameters + k;
  {
    const DenseLayer& first = m_dense.front();
    for (std::uint64_t i = 0; i < first.size; ++i) values[first.firstNeuron + i] = inputs[i];
  }
  for (std::size_t l = 1; l < m_dense.size(); ++l) {
    const DenseLayer& from = m_dense[l - 1];
    const DenseLayer& to = m_dense[l];
    const LayerAction& a = m_actions[l - 1];
    const double* v = values + from.firstNeuron;
    const double* w = parameters + from.firstConnection;
    double* z = net + to.firstNeuron;
    double* out = values + to.firstNeuron;
    for (std::uint64_t j = 0; j < to.size; ++j) z[j] = biases[to.firstNeuron + j];
    // Adding one source unit's weights at a time walks the weight array in memory order; summing
    // per target unit would jump a whole row between reads.
    for (std::uint64_t i = 0; i < from.size; ++i) {
      const double x = v[i];
      const double* wi = w + i * to.size;
      for (std::uint64_t j = 0; j < to.size; ++j) z[j] += x * wi[j];
    }
    for (std::uint64_t j = 0; j < to.size; ++j) out[j] = a.function->run(z[j]);
    if (a.isOutput && !a.scalings.empty())
      for (std::uint64_t j = 0; j < to.size; ++j) {
        const NN::ScalingFunc& s = a.scalings[j];
        out[j] = out[j] / (s.normHigh - s.normLow) * (s.origHigh - s.origLow);
      }
  }
  if (errorSum != nullptr) *errorSum += calculateSingleError(targets, context);
  {
    const DenseLayer& last = m_dense.back();
    for (std::uint64_t j = 0; j < last.size; ++j) deltas[last.firstNeuron + j] = targets[j];
  }
  // l is unsigned, so the loop ends by reaching 0, the input layer, which has no action and no
  // delta.
  for (std::size_t l = m_dense.size() - 1; l >= 1; --l) {
    const DenseLayer& layer = m_dense[l];
    const LayerAction& a = m_actions[l - 1];
    double* d = deltas + layer.firstNeuron;
    const double* v = values + layer.firstNeuron;
    const double* z = net + layer.firstNeuron;
    if (a.isOutput) {
      for (std::uint64_t j = 0; j < layer.size; ++j) d[j] -= v[j];
      if (!a.scalings.empty())
        for (std::uint64_t j = 0; j < layer.size; ++j) d[j] *= a.scalings[j].ratio();
      for (std::uint64_t j = 0; j < layer.size; ++j) d[j] = a.function->runDer(z[j]) * d[j];
    } else {
      const DenseLayer& next = m_dense[l + 1];
      const double* dn = deltas + next.firstNeuron;
      const double* w = parameters + layer.firstConnection;
      for (std::uint64_t i = 0; i < layer.size; ++i) {
        const double* wi = w + i * next.size;
        double s = 0;
        for (std::uint64_t j = 0; j < next.size; ++j) s += dn[j] * wi[j];
        d[i] = a.function->runDer(z[i]) * s;
      }
    }
  }
  for (std::size_t l = 0; l + 1 < m_dense.size(); ++l) {
    const DenseLayer& from = m_dense[l];
    const DenseLayer& to = m_dense[l + 1];
    const double* v = values + from.firstNeuron;
    const double* d = deltas + to.firstNeuron;
    double* g = gradient + from.firstConnection;
    for (std::uint64_t i = 0; i < from.size; ++i) {
      const double x = v[i];
      double* gi = g + i * to.size;
      for (std::uint64_t j = 0; j < to.size; ++j) gi[j] -= x * d[j];
    }
  }
  for (std::uint64_t j = 0; j < m_neurons.size(); ++j) gradient[k + j] -= deltas[j];
}

// Adds the gradient and error of `count` rows at once through matrix products, with one matrix row
// per data row. Reads `parameters` and the dense layout, not the weights in the graph. `stride` is
// the length of a data row, whose targets follow its inputs. The bias entries of the input layer
// are not touched here.
void Model::accumulateBlockDense(const double* parameters, const double* rows, std::uint64_t stride,
                                 std::uint64_t count, TwoWayContext& context, double* gradient,
                                 double* errorSum) const {
  using Eigen::Dynamic;
  using RowMajor = Eigen::Matrix<double, Dynamic, Dynamic, Eigen::RowMajor>;
  using ConstRows = Eigen::Map<const RowMajor, 0, Eigen::OuterStride<>>;
  using Rows = Eigen::Map<RowMajor>;
  using Weights = Eigen::Map<const RowMajor>;  // and other read-only blocks
  const auto n = static_cast<Eigen::Index>(count);
  const std::uint64_t k = m_connections.size(), layers = m_dense.size();
  const auto size = [&](std::size_t l) { return static_cast<Eigen::Index>(m_dense[l].size); };
  // Per layer after the input: net inputs (then slopes), values, deltas,
  // each count x size row-major; then a layer's values transposed and one
  // layer's weight gradient for the block.
  std::uint64_t need = 0, widest = 0, widestWeights = 0;
  for (std::size_t l = 1; l < layers; ++l) need += 3 * count * m_dense[l].size;
  for (std::size_t l = 0; l + 1 < layers; ++l) {
    widest = std::max(widest, m_dense[l].size);
    widestWeights = std::max(widestWeights, m_dense[l].size * m_dense[l + 1].size);
  }
  // For sizes 2, 3, 1 and count 4, the layer parts take 3 * 4 * 3 + 3 * 4 * 1 = 48 numbers, the
  // transposed values 3 * 4 = 12 and the weight block 2 * 3 = 6. So transposedAt is 48, weightsAt
  // is 60 and need ends at 66.
  const std::uint64_t transposedAt = need, weightsAt = need + widest * count;
  need = weightsAt + widestWeights;
  // The buffer only grows and is not cleared, so it still holds numbers from the call before; a
  // part must be written before it is read.
  if (context.block.size() < need) context.block.resize(need);
  double* const buffer = context.block.data();
  constexpr std::uint64_t kNet = 0, kValue = 1, kDelta = 2;
  const auto part = [&](std::size_t layer, std::uint64_t which) {
    std::uint64_t offset = 0;
    for (std::size_t l = 1; l < layer; ++l) offset += 3 * count * m_dense[l].size;
    return buffer + offset + which * count * m_dense[layer].size;
  };
  // A layer's values: the input columns of the rows, or a block part.
  const auto valuesOf = [&](std::size_t l) { return l == 0 ? rows : part(l, kValue); };
  // The input values sit inside the data rows with the targets behind them, so their stride is the
  // full row length. Later layers are packed.
  const auto strideOf = [&](std::size_t l) { return l == 0 ? stride : m_dense[l].size; };
  for (std::size_t l = 1; l < layers; ++l) {
    const DenseLayer& from = m_dense[l - 1];
    const DenseLayer& to = m_dense[l];
    const LayerAction& a = m_actions[l - 1];
    const double* w = parameters + from.firstConnection;
    double* z = part(l, kNet);
    double* v = part(l, kValue);
    if (to.size >= kKitUnits)
      denseColumnBlockProduct(w, static_cast<std::int64_t>(to.size), static_cast<std::int64_t>(from.size),
                              valuesOf(l - 1), static_cast<std::int64_t>(strideOf(l - 1)), n,
                              static_cast<std::int64_t>(to.size), z);
    else
      Rows(z, n, size(l)).noalias() =
          ConstRows(valuesOf(l - 1), n, size(l - 1), Eigen::OuterStride<>(static_cast<Eigen::Index>(strideOf(l - 1)))) *
          Weights(w, size(l - 1), size(l));
    // The net inputs give way to the activation's slopes there.
    const double* bias = parameters + k + to.firstNeuron;
    // Slopes are computed now and kept in z, so the backward pass only multiplies. TANH goes
    // through the routine for whole blocks; other functions run unit by unit, with x saved before
    // its cell in z is overwritten.
    if (a.function->getFunctionType() == NN::TANH) {
      scaledTanhRows(bias, to.size, count, z, v);
    } else {
      for (std::uint64_t r = 0; r < count; ++r)
        for (std::uint64_t j = 0; j < to.size; ++j) {
          const double x = z[r * to.size + j] + bias[j];
          v[r * to.size + j] = a.function->run(x);
          z[r * to.size + j] = a.function->runDer(x);
        }
    }
    if (a.isOutput && !a.scalings.empty())
      for (std::uint64_t r = 0; r < count; ++r)
        for (std::uint64_t j = 0; j < to.size; ++j) {
          const NN::ScalingFunc& s = a.scalings[j];
          double& x = v[r * to.size + j];
          x = x / (s.normHigh - s.normLow) * (s.origHigh - s.origLow);
        }
  }
  {
    const std::size_t l = layers - 1;
    const LayerAction& a = m_actions[l - 1];
    const std::uint64_t outs = m_dense[l].size;
    const double* targets = rows + m_dense.front().size;
    const double* v = part(l, kValue);
    const double* z = part(l, kNet);  // the slopes
    double* d = part(l, kDelta);
    // The error is measured on the scaled output, while z holds the slope before scaling; by the
    // chain rule the ratio joins the two.
    double squares = 0;
    for (std::uint64_t r = 0; r < count; ++r)
      for (std::uint64_t j = 0; j < outs; ++j) {
        const double e = targets[r * stride + j] - v[r * outs + j];
        squares += e * e;
        const double ratio = a.scalings.empty() ? 1.0 : a.scalings[j].ratio();
        d[r * outs + j] = z[r * outs + j] * (e * ratio);
      }
    if (errorSum != nullptr) *errorSum += 0.5 * squares;
  }
  // Hidden deltas are the next layer's deltas times the transposed weights, then times the slopes:
  // (count x next) by (next x size) gives count x size. construct demands three layers, so layers
  // - 2 is at least 1.
  for (std::size_t l = layers - 2; l >= 1; --l) {
    double* d = part(l, kDelta);
    Rows(d, n, size(l)).noalias() = Rows(part(l + 1, kDelta), n, size(l + 1)) *
                                    Weights(parameters + m_dense[l].firstConnection, size(l), size(l + 1)).transpose();
    const double* z = part(l, kNet);  // the slopes
    for (std::uint64_t i = 0; i < count * m_dense[l].size; ++i) d[i] *= z[i];
  }
  // A layer's weight gradient is its values, transposed, times the next layer's deltas. It is
  // subtracted because the deltas are negative derivatives.
  for (std::size_t l = 0; l + 1 < layers; ++l) {
    const DenseLayer& from = m_dense[l];
    const DenseLayer& to = m_dense[l + 1];
    const double* d = part(l + 1, kDelta);
    const double* values = valuesOf(l);
    const std::uint64_t vs = strideOf(l);
    double* g = gradient + from.firstConnection;
    if (to.size >= kKitUnits) {
      // The weight gradient's row i sums the block's deltas weighted by the
      // values of unit i: those values transposed, one contiguous run per unit.
      double* t = buffer + transposedAt;
      for (std::uint64_t r = 0; r < count; ++r)
        for (std::uint64_t i = 0; i < from.size; ++i) t[i * count + r] = values[r * vs + i];
      double* block = buffer + weightsAt;
      denseColumnBlockProduct(d, static_cast<std::int64_t>(to.size), n, t, n, static_cast<std::int64_t>(from.size),
                              static_cast<std::int64_t>(to.size), block);
      // The product lands in a scratch block first, because `gradient` already holds the sums of
      // earlier blocks and must be added to, not replaced.
      for (std::uint64_t i = 0; i < from.size * to.size; ++i) g[i] -= block[i];
    } else {
      Eigen::Map<RowMajor>(g, size(l), size(l + 1)).noalias() -=
          ConstRows(values, n, size(l), Eigen::OuterStride<>(static_cast<Eigen::Index>(vs))).transpose() *
          Weights(d, n, size(l + 1));
    }
    // A bias acts like a weight on a constant input of 1, so its entry takes the plain sum of the
    // unit's deltas over the block.
    double* gb = gradient + k + to.firstNeuron;
    for (std::uint64_t r = 0; r < count; ++r)
      for (std::uint64_t j = 0; j < to.size; ++j) gb[j] -= d[r * to.size + j];
  }
}

// Weights come first and the biases after them, so the bias of neuron 0 sits at position k.
// setParameters reads the same order and needs parameterCount() numbers.
void Model::getParameters(std::vector<double>& out) const {
  out.resize(parameterCount());
  for (const Connection& c : m_connections) out[c.index] = c.weight;
  const std::uint64_t k = m_connections.size();
  for (const Neuron& n : m_neurons) out[k + n.index] = n.bias;
}

void Model::setParameters(const double* p) {
  for (Connection& c : m_connections) c.weight = p[c.index];
  const std::uint64_t k = m_connections.size();
  for (Neuron& n : m_neurons) n.bias = p[k + n.index];
}

// Returns the outputs row by row, rowCount times the output count. A row is claimed once and fills
// its own slice of the result, and a job has its own context, so the jobs need no lock. With
// jobCount 0 the result is left at zeros.
std::vector<double> Model::predict(const double* inputs, std::uint64_t rowCount, std::uint64_t jobCount,
                                   qtk::allocator& allocator) const {
  const std::uint64_t outs = outputCount(), in = inputCount();
  std::vector<double> result(rowCount * outs, 0.0);
  if (jobCount == 0) return result;
  // jobCount jobs, even for fewer rows or none (the idle ones find the rows taken),
  // each claiming rows one at a time and polling the cancel flag after every
  // 1,000 of its rows (the runner polls as it starts)
  std::atomic<std::uint64_t> next{0};
  const auto& out = m_layers.back()->neurons;
  constexpr const char* kPredictJob = "NN_MLP::Model::PredictJob";
  runRanges(jobCount, jobCount, RangeJobTexts{kPredictJob, fixedDetails(kPredictJob), nullptr, &allocator},
            [&](std::uint64_t, std::uint64_t, std::uint64_t) {
              OneWayContext context(m_neurons.size(), allocator);
              std::uint64_t counter = 0;
              // fetch_add hands out a row number once. A job stops when its number passes the end,
              // so the counter may finish above rowCount.
              for (std::uint64_t r = next.fetch_add(1); r < rowCount; r = next.fetch_add(1)) {
                if (++counter > kPollRows - 1) {
                  kibPollCancel();
                  counter = 0;
                }
                runForward(inputs + r * in, context);
                for (std::uint64_t k = 0; k < outs; ++k) result[r * outs + k] = context.values[out[k]->index];
              }
            });
  return result;
}

// Computes the mean error and its gradient at state.point, with one job per context. Without rows
// it returns at once and leaves the state untouched.
int Model::BatchUpdater::updateObjective(State& state) {
  if (m_rowCount == 0) return 0;
  // The graph route reads its weights from the connections, so they must hold the point first; the
  // dense route reads `point` directly. The model is left at the last point evaluated.
  m_model.setParameters(state.point.data());
  const std::uint64_t dim = m_model.parameterCount();
  // Private slices spare the jobs any locking, at a cost of jobs * dim numbers: 8 jobs and 10,000
  // parameters take 80,000 doubles.
  const std::uint64_t jobs = m_contexts.size();
  // each job's gradient slice and error sum, in the run's allocator
  std::vector<Buffer, qtk::stl_allocator<Buffer>> slices(jobs, Buffer(dim, 0.0, m_allocator), m_allocator);
  Buffer sums(jobs, 0.0, m_allocator);
  const std::uint64_t in = m_model.inputCount(), stride = in + m_model.outputCount();
  const double* point = state.point.data();
  const bool dense = m_model.isDense();
  // Every job claims rows one at a time from one shared counter, so which
  // rows a job sums, and the last bits of the sums, follow the scheduling.
  // A dense network takes the claimed rows in blocks for its matrix
  // products: a run of consecutive rows in place, other rows gathered into
  // the context's block of rows.
  std::atomic<std::uint64_t> next{0};
  constexpr const char* kBatchJob = "ZFN_KIB::NN_MLP::Model::BatchJob";
  runRanges(jobs, jobs, RangeJobTexts{kBatchJob, fixedDetails(kBatchJob), nullptr, &m_allocator},
            [&](std::uint64_t, std::uint64_t, std::uint64_t j) {
              // (the runner polls the cancel flag as the job starts)
              TwoWayContext& context = m_contexts[j];
              double* slice = slices[j].data();
              double* sum = &sums[j];
              std::uint64_t counter = 0, runBegin = 0, held = 0;
              bool gathering = false;
              // Hands the held rows to the matrix code, in place if they form one run and from the
              // gathered copy otherwise, then resets for the next block.
              const auto flush = [&] {
                if (held == 0) return;
                const double* rows = gathering ? context.rows.data() : m_data + runBegin * stride;
                m_model.accumulateBlockDense(point, rows, stride, held, context, slice, sum);
                held = 0;
                gathering = false;
              };
              for (std::uint64_t r = next.fetch_add(1); r < m_rowCount; r = next.fetch_add(1)) {
                if (++counter > kPollRows - 1) {
                  kibPollCancel();
                  counter = 0;
                }
                const double* row = m_data + r * stride;
                if (!dense) {
                  m_model.accumulateGradient(row, row + in, context, slice, sum);
                  continue;
                }
                // Rows 0, 1, 2 are only counted (runBegin 0, held 3). If row 5 comes next, it is
                // not 0 + 3, so the three rows are copied to context.rows and row 5 goes to slot
                // 3. From then on rows are copied until the flush, even consecutive ones.
                if (held == 0) {
                  runBegin = r;
                } else if (!gathering && r != runBegin + held) {
                  context.rows.resize(kBlockRows * stride);
                  std::copy(m_data + runBegin * stride, m_data + (runBegin + held) * stride, context.rows.begin());
                  gathering = true;
                }
                if (gathering)
                  std::copy(row, row + stride, context.rows.begin() + static_cast<std::ptrdiff_t>(held * stride));
                if (++held == kBlockRows) flush();
              }
              // The last block is often short; without this flush its rows would be missing from
              // the gradient and the error.
              flush();
            });
  // The slices are summed first and divided once by the total row count, so the mean does not
  // depend on how many rows a job happened to take.
  state.gradient.assign(dim, 0.0);
  state.value = 0;
  for (std::uint64_t j = 0; j < jobs; ++j) {
    for (std::uint64_t i = 0; i < dim; ++i) state.gradient[i] += slices[j][i];
    state.value += sums[j];
  }
  const double n = static_cast<double>(m_rowCount);
  for (double& g : state.gradient) g /= n;
  state.value /= n;
  // Both receive one value per call, the error at this point and not the best so far.
  if (m_lastError != nullptr) *m_lastError = state.value;
  if (m_errorHistory != nullptr) m_errorHistory->push_back(state.value);
  return 0;
}

// Mini-batch descent with momentum over shuffled rows, using the graph route. The error of the
// fresh network counts as the first best, so a maxIteration of 0 returns that network. The result
// is true if the error settled and false if the iterations ran out; either way the best parameters
// seen are put back.
bool Model::stochasticTrain(const double* rows, std::uint64_t rowCount, double learningRate, double momentum,
                            std::uint64_t miniBatchSize, std::uint64_t maxIteration, std::int32_t init,
                            double* bestError, std::vector<double>* errorHistory) {
  initNetwork(init);
  // the context, the row errors, the gradient, the velocity and the row
  // order live in the network's allocator
  qtk::allocator& a = *m_allocator;
  TwoWayContext context(m_neurons.size(), a);
  Buffer rowErrors(rowCount, 0.0, a);
  double minE = 0, maxE = 0;
  double best = calculateError(rows, rowCount, context, rowErrors.data(), minE, maxE);
  double previous = best;
  std::vector<double> bestParams;
  getParameters(bestParams);
  const std::uint64_t dim = parameterCount(), k = m_connections.size();
  Buffer gradient(dim, 0.0, a), velocity(dim, 0.0, a);
  std::vector<std::uint64_t, qtk::stl_allocator<std::uint64_t>> perm(rowCount, 0, a);
  const std::uint64_t in = inputCount(), stride = in + outputCount();
  std::uint64_t cancelCounter = 0;
  bool result = false;
  const std::uint64_t batch = std::max<std::uint64_t>(1, miniBatchSize);
  for (std::uint64_t e = 0; maxIteration > 0;) {
    // The shuffle starts from the identity order, and position i swaps with one from i to the end.
    // With 5 rows, i = 2 and r = 7, 7 % 3 = 1 swaps positions 2 and 3.
    std::iota(perm.begin(), perm.end(), 0);
    qtk::mt19937 g(clockSeed());
    for (std::uint64_t i = 0; i < rowCount; ++i) {
      std::uint32_t r = g();
      if (r == 0xffffffffu) r = 0;
      std::swap(perm[i], perm[i + r % (rowCount - i)]);
    }
    // A third of the spread between the row errors. If that is not positive, as when the rows have
    // equal errors, 1 takes its place so that the division below stays defined.
    double step = (maxE - minE) / 3.0;
    if (!(step > 0)) step = 1;
    // The rate falls with the epoch: a learningRate of 0.1 is used as 0.1 at e = 0 and as 0.1 /
    // 11, about 0.009, at e = 1.
    const double rate = learningRate / (static_cast<double>(e) * 100.0 * learningRate + 1.0);
    for (std::uint64_t b = 0; b < rowCount; b += batch) {
      const std::uint64_t end = std::min(rowCount, b + batch), len = end - b;
      double mean = 0;
      // rowErrors dates from the last full evaluation, not from the batches just trained, and is
      // indexed by original row, hence the lookup through perm.
      for (std::uint64_t i = b; i < end; ++i) mean += rowErrors[perm[i]];
      mean /= static_cast<double>(len);
      // 1 to 3 passes; a NaN error (a diverged network) gives one.
      const double repF = std::trunc((mean - minE) / step);
      // Batches with larger errors are trained more often. With errors from 0 to 3 the step is 1,
      // so a batch mean of 2.4 gives 2 passes and one of 0.7 gives 1. Comparing before the cast
      // keeps NaN and huge values out of the conversion to int.
      const int reps = !(repF >= 1) ? 1 : (repF >= 3 ? 3 : static_cast<int>(repF));
      for (int rep = 0; rep < reps; ++rep) {
        std::fill(gradient.begin(), gradient.end(), 0.0);
        for (std::uint64_t i = b; i < end; ++i) {
          if (++cancelCounter > 999) {
            kibPollCancel();
            cancelCounter = 0;
          }
          const double* row = rows + perm[i] * stride;
          accumulateGradient(row, row + in, context, gradient.data(), nullptr);
        }
        // The sum is divided by the real length, as the last batch may be shorter. Velocity
        // carries over between passes, batches and epochs: 0.1 with momentum 0.9, a sum of 2 over
        // 4 rows and a rate of 0.1 becomes 0.09 + 0.05 = 0.14.
        for (std::uint64_t m = 0; m < dim; ++m) {
          velocity[m] = velocity[m] * momentum + gradient[m] / static_cast<double>(len) * rate;
        }
        for (Connection& c : m_connections) c.weight -= velocity[c.index];
        for (Neuron& n : m_neurons) n.bias -= velocity[k + n.index];
      }
    }
    // Also refreshes rowErrors, minE and maxE, on which the next epoch's pass counts are based.
    const double mean = calculateError(rows, rowCount, context, rowErrors.data(), minE, maxE);
    if (errorHistory != nullptr) errorHistory->push_back(mean);
    // A NaN mean compares false and so does not replace the stored best.
    if (mean < best) {
      getParameters(bestParams);
      best = mean;
    }
    // Stops at an error below 0.001, or when an epoch changed it by less than 0.1 percent without
    // making it worse: from 0.5 to 0.4998 the change of 0.0002 is under 0.0005.
    if (std::fabs(mean) < 0.001 || (mean <= previous && 0.001 * previous > std::fabs(mean - previous))) {
      result = true;
      break;
    }
    ++e;
    previous = mean;
    if (e == maxIteration) break;
  }
  // The last epoch may be worse than an earlier one, so the network does not simply keep its
  // latest weights.
  setParameters(bestParams.data());
  if (bestError != nullptr) *bestError = best;
  return result;
}

}  // namespace NN_MLP
}  // namespace ZFN_KIB
