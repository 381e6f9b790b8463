/*
 * Supplies the activation functions of a neural network as small stateless classes behind the
 * Function interface, plus helpers that turn raw codes and host types into the networks' own enums
 * and raise errors. A raw code passes through toFunctionType, then createFunction, which picks the
 * class and makes it in the caller's allocator. From there run gives the neuron's output, runDer
 * its slope, and the bounds together with needValueMap tell a caller whether and onto which range
 * regression targets are scaled. Since the objects hold no data, calls do not depend on their
 * order.
 */
#include "Classification/NeuralNetwork/NNFunction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <KoltTypes/KoltTypes.h>

#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace NN {

namespace {

// Upper bound reported by the functions that grow without limit. It is the largest finite double,
// not infinity.
constexpr double kMaxDouble = std::numeric_limits<double>::max();

// Answers getFunctionType from the template argument, so a class's code is fixed where the class
// is declared. That code has to agree with the case that makes the class in createFunction, or an
// object would report a different function from the one asked for.
template <FunctionType Code>
class Activation : public Function {
public:
  FunctionType getFunctionType() const override { return Code; }
};

class Tanh final : public Activation<TANH> {
public:
  double run(double x) const override { return kTanhHeight * scaledTanh(x); }
  double runDer(double x) const override {
    // Past |x| = 50 the true slope is below 1e-28 and is taken as 0. The cut equals kTanhFlat, so
    // this agrees with scaledTanhSlope, which reaches the same slope from the tanh value.
    if (std::fabs(x) > 50) return 0;
    const double c = std::cosh(2.0 * x / 3.0);
    // The factor is 1.7159 * 2 / 3 rounded, the chain rule applied to run; at x = 0 cosh is 1 and
    // the slope is 1.14393.
    return 1.14393 / (c * c);
  }
  double getLowerBound() const override { return -1.7159; }
  double getUpperBound() const override { return 1.7159; }
  bool needValueMap() const override { return true; }
};

class Linear final : public Activation<LINEAR> {
public:
  double run(double x) const override { return x; }
  double runDer(double) const override { return 1; }
  double getLowerBound() const override { return std::numeric_limits<double>::min(); }
  double getUpperBound() const override { return kMaxDouble; }
  bool needValueMap() const override { return false; }
};

class SigmoidAsymmetric final : public Activation<SIGMOID_ASYMMETRIC> {
public:
  // Below -50 the quotient is under 1e-43, so 0 is returned without calling exp, whose result
  // would overflow for still smaller x. Large positive x needs no such branch: exp goes to 0 and
  // the result to 1. A NaN fails the comparison and passes through the formula.
  double run(double x) const override { return x < -50 ? 0 : 1.0 / (1.0 + std::exp(-2.0 * x)); }
  double runDer(double x) const override {
    if (x < -50) return 0;
    const double s = 1.0 / (1.0 + std::exp(-2.0 * x));
    // The slope follows from the output s itself: at x = 0, s is 0.5 and the slope 2 * 0.5 * 0.5 =
    // 0.5.
    return 2.0 * s * (1.0 - s);
  }
  double getLowerBound() const override { return 0; }
  double getUpperBound() const override { return 1; }
  bool needValueMap() const override { return true; }
};

class SigmoidSymmetric final : public Activation<SIGMOID_SYMMETRIC> {
public:
  // The asymmetric sigmoid stretched from 0..1 to -1..1, which is tanh(x); the same cut at -50
  // therefore gives the lower bound -1.
  double run(double x) const override { return x < -50 ? -1 : 2.0 / (1.0 + std::exp(-2.0 * x)) - 1.0; }
  double runDer(double x) const override {
    if (x < -50) return 0;
    const double s = 2.0 / (1.0 + std::exp(-2.0 * x)) - 1.0;
    return 1.0 - s * s;
  }
  double getLowerBound() const override { return -1; }
  double getUpperBound() const override { return 1; }
  bool needValueMap() const override { return true; }
};

class GaussianAsymmetric final : public Activation<GAUSSIAN_ASYMMETRIC> {
public:
  double run(double x) const override { return std::exp(-x * x); }
  // The slope is positive left of 0 and negative right of it, because the curve peaks at x = 0
  // with the value 1.
  double runDer(double x) const override { return std::exp(-x * x) * (-2.0 * x); }
  double getLowerBound() const override { return 0; }
  double getUpperBound() const override { return 1; }
  bool needValueMap() const override { return true; }
};

class GaussianSymmetric final : public Activation<GAUSSIAN_SYMMETRIC> {
public:
  double run(double x) const override { return 2.0 * std::exp(-x * x) - 1.0; }
  // Adding 1 to run(x) gives back 2 exp(-x^2), so the product is -4x exp(-x^2). A change to the
  // offset in run has to be repeated here.
  double runDer(double x) const override { return (run(x) + 1.0) * (-2.0 * x); }
  double getLowerBound() const override { return -1; }
  double getUpperBound() const override { return 1; }
  bool needValueMap() const override { return true; }
};

class ElliotAsymmetric final : public Activation<ELLIOT_ASYMMETRIC> {
public:
  // Approaches its bounds like a sigmoid but without exp. For x = 1 it gives 0.5 / 2 + 0.5 = 0.75,
  // and runDer gives 1 / (2 * 4) = 0.125.
  double run(double x) const override { return 0.5 * x / (1.0 + std::fabs(x)) + 0.5; }
  double runDer(double x) const override {
    const double d = 1.0 + std::fabs(x);
    return 1.0 / (2.0 * d * d);
  }
  double getLowerBound() const override { return 0; }
  double getUpperBound() const override { return 1; }
  bool needValueMap() const override { return true; }
};

class ElliotSymmetric final : public Activation<ELLIOT_SYMMETRIC> {
public:
  double run(double x) const override { return x / (1.0 + std::fabs(x)); }
  double runDer(double x) const override {
    const double d = 1.0 + std::fabs(x);
    return 1.0 / (d * d);
  }
  double getLowerBound() const override { return -1; }
  double getUpperBound() const override { return 1; }
  bool needValueMap() const override { return true; }
};

class SinAsymmetric final : public Activation<SIN_ASYMMETRIC> {
public:
  // Half the sine raised by 0.5, so -1..1 becomes 0..1. The function is periodic, so different net
  // inputs can share one output.
  double run(double x) const override { return 0.5 * std::sin(x) + 0.5; }
  double runDer(double x) const override { return 0.5 * std::cos(x); }
  double getLowerBound() const override { return 0; }
  double getUpperBound() const override { return 1; }
  bool needValueMap() const override { return true; }
};

class SinSymmetric final : public Activation<SIN_SYMMETRIC> {
public:
  double run(double x) const override { return std::sin(x); }
  double runDer(double x) const override { return std::cos(x); }
  double getLowerBound() const override { return -1; }
  double getUpperBound() const override { return 1; }
  bool needValueMap() const override { return true; }
};

class CosAsymmetric final : public Activation<COS_ASYMMETRIC> {
public:
  double run(double x) const override { return 0.5 * std::cos(x) + 0.5; }
  double runDer(double x) const override { return -0.5 * std::sin(x); }
  double getLowerBound() const override { return 0; }
  double getUpperBound() const override { return 1; }
  bool needValueMap() const override { return true; }
};

class CosSymmetric final : public Activation<COS_SYMMETRIC> {
public:
  double run(double x) const override { return std::cos(x); }
  double runDer(double x) const override { return -std::sin(x); }
  double getLowerBound() const override { return -1; }
  double getUpperBound() const override { return 1; }
  bool needValueMap() const override { return true; }
};

class ReLU final : public Activation<RELU> {
public:
  double run(double x) const override { return x > 0 ? x : 0; }  // NaN and -0.0 give 0
  // The kink at x = 0 has no derivative; it counts as the flat side and gives 0.
  double runDer(double x) const override { return x > 0 ? 1 : 0; }
  double getLowerBound() const override { return 0; }
  double getUpperBound() const override { return kMaxDouble; }
  // False although the lower bound is 0: the range is open above, so there is no finite interval
  // to scale targets onto.
  bool needValueMap() const override { return false; }
};

}  // namespace

FunctionType toFunctionType(std::int64_t code) {
  // The range is tested on the 64-bit value before the cast. A code such as 4294967297 thus
  // becomes FUNCTION_NONE instead of being cut down to 1, which is TANH.
  return code >= 1 && code <= 13 ? static_cast<FunctionType>(code) : FUNCTION_NONE;
}

// A new function needs its enum value, its class, a case here and a wider range in toFunctionType;
// without the last, its code is turned into FUNCTION_NONE before it gets here. Callers have to
// test the result, since FUNCTION_NONE takes the default branch and yields an empty pointer.
KibInPtr<Function> createFunction(FunctionType code, qtk::allocator& allocator) {
  switch (code) {
    case TANH:
      return kibMakeIn<Tanh>(allocator);
    case LINEAR:
      return kibMakeIn<Linear>(allocator);
    case SIGMOID_ASYMMETRIC:
      return kibMakeIn<SigmoidAsymmetric>(allocator);
    case SIGMOID_SYMMETRIC:
      return kibMakeIn<SigmoidSymmetric>(allocator);
    case GAUSSIAN_ASYMMETRIC:
      return kibMakeIn<GaussianAsymmetric>(allocator);
    case GAUSSIAN_SYMMETRIC:
      return kibMakeIn<GaussianSymmetric>(allocator);
    case ELLIOT_ASYMMETRIC:
      return kibMakeIn<ElliotAsymmetric>(allocator);
    case ELLIOT_SYMMETRIC:
      return kibMakeIn<ElliotSymmetric>(allocator);
    case SIN_ASYMMETRIC:
      return kibMakeIn<SinAsymmetric>(allocator);
    case SIN_SYMMETRIC:
      return kibMakeIn<SinSymmetric>(allocator);
    case COS_ASYMMETRIC:
      return kibMakeIn<CosAsymmetric>(allocator);
    case COS_SYMMETRIC:
      return kibMakeIn<CosSymmetric>(allocator);
    case RELU:
      return kibMakeIn<ReLU>(allocator);
    default:
      return nullptr;
  }
}

std::int32_t convertToColDataType(int hostType) {
  if (hostType == KoltTypes::TYPE_INT) return COL_INTEGER;
  if (hostType == KoltTypes::TYPE_DOUBLE) return COL_DOUBLE;
  return COL_STRING;
}

// The trace comes first because the raise leaves the function. The text is copied into a
// std::string since a string_view need not end in a null character. Being declared noreturn, the
// function must not fall off its end, so KIB_RAISE has to leave it.
void throwInternalError(std::string_view message) {
  KIB_TRACE(TRACE_KIB_NEURALNETWORK, 1) << message;
  KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string(message));
}

void throwInvalidModel(std::string_view message) {
  KIB_TRACE(TRACE_KIB_NEURALNETWORK, 1) << message;
  KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL, "", std::string(message));
}

}  // namespace NN
}  // namespace ZFN_KIB
