// The frame of change-point detection: the codes of search method, penalty
// and segment cost, the run's configuration and summary, and the detector
// interface. A detector is made for one run by the driver, solved once for a
// cost and a penalty, and read through getSummary().
//
// Change-point positions: a value c means that a new segment starts at sample
// c of the sampled series (from 0); several series lie series after series in
// one vector (sample k of series s at s * sampleCount + k).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/containers.h>

namespace qtk {
class allocator;
}

namespace ZFN_KIB::cpd {

enum class Solver : std::int32_t { Opt = 0, Pelt = 1, AdpPelt = 2, PrunedDP = 3 };
enum class Penalty : std::int32_t { AIC = 0, BIC = 1, mBIC = 2, Oracle = 3, Custom = 4 };
enum class Cost : std::int32_t {
  Normal_MSE = 0,
  Normal_RBF = 1,
  Normal_MHLB = 2,
  Normal_MV = 3,
  Normal_M = 4,
  Linear = 5,
  Poisson = 6,
  Exponential = 7,
  Gamma = 8,
  NegBinomial = 9
};

// The names of the codes ("" for a code outside the list); the position of a
// name in its list is its code.
const std::vector<std::string>& solverNames();
const std::vector<std::string>& penaltyNames();
const std::vector<std::string>& costNames();
std::string to_string(Solver s);
std::string to_string(Penalty p);
std::string to_string(Cost c);

struct DetectionConfig {
  Solver solver = Solver::Pelt;
  Cost cost = Cost::Normal_MSE;
  Penalty penalty = Penalty::AIC;
  std::uint64_t sampleCount = 0;    // n, samples per series
  std::span<const double> samples;  // seriesCount x n values, series after series (not owned)
  double penalisationFactor = 0.0;
  double customPenalty = 2.0;
  std::uint64_t minSize = 2;  // first sampled row
  std::uint64_t minSep = 1;   // sampling stride
  double penaltyLow = 0.01;   // RANGED_PENALITIES
  double penaltyHigh = 100.0;
  std::uint64_t maxIteration = 40;
  double dispersion = 1.0;                      // Gamma shape, NegBinomial dispersion
  std::uint64_t maxK = 1;                       // PrunedDP: change-point counts 0 .. maxK - 1
  const std::vector<double>* metric = nullptr;  // Normal_MHLB metric; none: derived from the data
};

struct DetectionSummary {
  explicit DetectionSummary(qtk::allocator& a) : changePoints(qtk::stl_allocator<std::uint64_t>(a)) {}
  qtk::vector<std::uint64_t> changePoints;
  double totalLoss = 0.0;
  double penalisationFactor = 0.0;
  double optimalPenalty = 0.0;
  std::uint64_t iterations = 0;
  std::uint64_t kMax = 0;
};

class DetectionBase {
public:
  virtual ~DetectionBase() = default;
  // Runs the search; fills the summary. Raises
  // ERR_KIB_CPDETECTION_PARAMETER_MISMATCH for a cost or penalty the method
  // does not support and ERR_KIB_COMM_CANCEL when the transaction is
  // cancelled.
  virtual void solve(const Cost& cost, const Penalty& penalty) = 0;
  virtual DetectionSummary& getSummary() = 0;
};

// The common state of the detectors of search method S.
template <class S>
class Detection : public DetectionBase {
public:
  Detection(const DetectionConfig& config, qtk::allocator& allocator)
      : m_config(config), m_summary(allocator), m_allocator(allocator) {}
  void solve(const Cost& cost, const Penalty& penalty) override;
  DetectionSummary& getSummary() override;

  const DetectionConfig& config() const { return m_config; }
  DetectionSummary& summary() { return m_summary; }

protected:
  DetectionConfig m_config;
  DetectionSummary m_summary;
  qtk::allocator& m_allocator;
};

// Raises ERR_KIB_CPDETECTION_PARAMETER_MISMATCH (VAL method, VAL parameter)
// after the trace line.
[[noreturn]] void raiseMismatch(const std::string& method, const std::string& parameter);
// Raises that mismatch where the search method does not take the cost or
// the penalty; the driver asks it before it takes the samples' memory.
void refuseUnsupported(Solver solver, Cost cost, Penalty penalty);

}  // namespace ZFN_KIB::cpd
