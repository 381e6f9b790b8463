// Eliminates one variable of each suitable two-term equality with unit
// coefficients before a solve, and computes the eliminated values afterwards.
#pragma once

#include <memory>

#include "vorpex/vorpex_model.h"

namespace VORPEX {

class DisaggregatorImpl;

class Disaggregator {
public:
  explicit Disaggregator(VorpexModel& model);
  ~Disaggregator();
  Disaggregator(const Disaggregator&) = delete;
  Disaggregator& operator=(const Disaggregator&) = delete;

  // Runs the whole elimination once.
  void disaggregate();
  // After a solve of the reduced model: brings the eliminated variables and
  // their equalities back and computes the variables' values.
  void restore();

private:
  std::unique_ptr<DisaggregatorImpl> m_pImpl;
};

}  // namespace VORPEX
