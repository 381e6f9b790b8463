// Activation functions of the neural networks (codes 1 to 13, the values of
// HIDDEN_LAYER_ACTIVE_FUNC and OUTPUT_LAYER_ACTIVE_FUNC), the linear output
// scaling of a network, the column data type codes of the networks' tables
// and their internal-error raise.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

#include <qtk/allocator.h>

#include "Utilities/ColumnEncoding/SimpleVectorMem.h"

namespace ZFN_KIB {
namespace NN {

enum FunctionType : std::int32_t {
  FUNCTION_NONE = 0,
  TANH = 1,
  LINEAR = 2,
  SIGMOID_ASYMMETRIC = 3,
  SIGMOID_SYMMETRIC = 4,
  GAUSSIAN_ASYMMETRIC = 5,
  GAUSSIAN_SYMMETRIC = 6,
  ELLIOT_ASYMMETRIC = 7,
  ELLIOT_SYMMETRIC = 8,
  SIN_ASYMMETRIC = 9,
  SIN_SYMMETRIC = 10,
  COS_ASYMMETRIC = 11,
  COS_SYMMETRIC = 12,
  RELU = 13,
};

// A code outside 1 to 13 as FUNCTION_NONE.
FunctionType toFunctionType(std::int64_t code);

// TANH is kTanhHeight * scaledTanh(x), 1.7159 tanh(2x / 3); its slope
// 1.14393 / cosh^2(2x / 3) from t = scaledTanh(x) is 1.14393 (1 - t^2)
// (0 beyond |x| = 50), which spares a batch of rows the second function.
constexpr double kTanhHeight = 1.7159;
constexpr double kTanhSlopeHeight = 1.14393;
constexpr double kTanhFlat = 50;
inline double scaledTanh(double x) { return std::tanh(2.0 * x / 3.0); }
inline double scaledTanhSlope(double x, double t) {
  return std::fabs(x) > kTanhFlat ? 0 : kTanhSlopeHeight * (1.0 - t * t);
}

// A stateless activation: run(x) is the neuron's output for the net input
// x, runDer(x) its derivative at x. needValueMap: the range is bounded, so
// regression targets are scaled onto it.
class Function {
public:
  virtual ~Function() = default;
  virtual double run(double x) const = 0;
  virtual double runDer(double x) const = 0;
  virtual FunctionType getFunctionType() const = 0;
  virtual double getLowerBound() const = 0;
  virtual double getUpperBound() const = 0;
  virtual bool needValueMap() const = 0;
};

// The function of a code, made in `allocator`; empty for a code outside 1 to 13.
KibInPtr<Function> createFunction(FunctionType code, qtk::allocator& allocator = qtk::allocator::adaptor_allocator());

// The linear map of one value: two points (origLow, normLow) and
// (origHigh, normHigh). An output neuron's value is multiplied by
// (origHigh - origLow) / (normHigh - normLow), nothing added.
struct ScalingFunc {
  double origLow = 0;
  double normLow = 0;
  double origHigh = 0;
  double normHigh = 0;
  double ratio() const { return (origHigh - origLow) / (normHigh - normLow); }
};

// Column data type of the networks: 0 integer, 2 double, 1 every other host
// type (text).
enum ColDataType : std::int32_t { COL_INTEGER = 0, COL_STRING = 1, COL_DOUBLE = 2 };
std::int32_t convertToColDataType(int hostType);

// Traces the message on the neural-network topic and raises
// ERR_KIB_COMM_INTERNAL_ERR with it.
[[noreturn]] void throwInternalError(std::string_view message);
// The same with ERR_KIB_CLASSIFY_INVALID_MODEL.
[[noreturn]] void throwInvalidModel(std::string_view message);

}  // namespace NN
}  // namespace ZFN_KIB
