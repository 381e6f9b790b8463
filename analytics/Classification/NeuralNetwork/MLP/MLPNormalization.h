// Normalization of the continuous input columns of a network: two points
// (orig, norm) per column, normalized(v) = (v - low.orig) / (high.orig -
// low.orig) * (high.norm - low.norm) + low.norm. NORMALIZATION 0 none,
// 1 Student-t (centred, divided by max(sd, 1)), 2 scaling onto [0, 1].
#pragma once

#include <cstdint>
#include <memory>

namespace ZFN_KIB {
namespace NN {

struct NormArg {
  double orig = 0;
  double norm = 0;
};

inline double normalizeValue(double v, double origLow, double normLow, double origHigh, double normHigh) {
  return (v - origLow) / (origHigh - origLow) * (normHigh - normLow) + normLow;
}

class NormalizationBase {
public:
  virtual ~NormalizationBase() = default;
  // Points of count values values[0], values[stride], ...; false on failure.
  virtual bool normalize(const double* values, std::uint64_t count, std::uint64_t stride, NormArg& low,
                         NormArg& high) const = 0;
};

class NoneNormalization final : public NormalizationBase {
public:
  bool normalize(const double*, std::uint64_t, std::uint64_t, NormArg& low, NormArg& high) const override;
};

class StudentTNormalization final : public NormalizationBase {
public:
  bool normalize(const double* values, std::uint64_t count, std::uint64_t stride, NormArg& low,
                 NormArg& high) const override;
};

class ScalingNormalization final : public NormalizationBase {
public:
  ScalingNormalization(double lower, double upper) : m_lower(lower), m_upper(upper) {}
  bool normalize(const double* values, std::uint64_t count, std::uint64_t stride, NormArg& low,
                 NormArg& high) const override;
  // The same rule over a known range (the output scaling of regression).
  static void pointsOf(double minimum, double maximum, double lower, double upper, NormArg& low, NormArg& high);

private:
  double m_lower;
  double m_upper;
};

// By NORMALIZATION; raises "normalization is invalid" for another value.
std::unique_ptr<NormalizationBase> createNormalization(std::int32_t kind);

}  // namespace NN
}  // namespace ZFN_KIB
