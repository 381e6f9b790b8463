#include "kernels/doqCyclesKernel.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "frame/doqAllocators.h"

namespace businessFunctions {

CycleSum::CycleSum(const double* amplitude, const double* length, const double* start, const double* function,
                   uint32_t m) {
  // The cycles that take part in the folding: finite amplitude, length and
  // start (a NaN length is no key, and a non-finite value would only carry
  // its NaN into the whole wave); the others stay as they are written.
  DOQUnorderedMap<double, uint32_t> distinct;
  uint32_t waving = 0;
  for (uint32_t k = 0; k < m; ++k) {
    if (length[k] == 0.0) continue;
    if (function[k] != 0 && function[k] != 1) {
      m_badFunction = k;
      return;
    }
    if (std::isfinite(amplitude[k]) && std::isfinite(length[k]) && std::isfinite(start[k])) {
      distinct.emplace(length[k], 0);
      ++waving;
    }
  }
  // Folding pays where lengths repeat: two terms per length against one per cycle.
  const bool fold = 2 * distinct.size() < waving;
  for (uint32_t k = 0; k < m; ++k) {
    if (length[k] == 0.0) {
      if (fold)
        m_constant += amplitude[k];
      else
        m_cycles.push_back({amplitude[k], 0.0, 0.0, Term::Constant});
      continue;
    }
    const bool cosine = function[k] == 1;
    auto it = distinct.find(length[k]);
    if (!fold || it == distinct.end() || !std::isfinite(amplitude[k]) || !std::isfinite(start[k])) {
      m_cycles.push_back({amplitude[k], length[k], start[k], cosine ? Term::Cosine : Term::Sine});
      continue;
    }
    if (it->second == 0) {
      m_waves.push_back({length[k], start[k], 0, 0});
      it->second = static_cast<uint32_t>(m_waves.size());
    }
    Wave& w = m_waves[it->second - 1];
    // sin(x - p) = sin x cos p - cos x sin p; cos(x - p) = cos x cos p + sin x sin p.
    const double p = kCycleTwoPi * (start[k] - w.t0) / w.length;
    const double s = std::sin(p), c = std::cos(p);
    if (cosine) {
      w.P += amplitude[k] * s;
      w.Q += amplitude[k] * c;
    } else {
      w.P += amplitude[k] * c;
      w.Q -= amplitude[k] * s;
    }
  }
}

double CycleSum::at(double t) const {
  double sum = m_constant;
  for (const Wave& w : m_waves) {
    const double x = kCycleTwoPi * (t - w.t0) / w.length;
    sum += w.P * std::sin(x) + w.Q * std::cos(x);
  }
  for (const Cycle& c : m_cycles) {
    if (c.term == Term::Constant) {
      sum += c.amplitude;
      continue;
    }
    const double x = kCycleTwoPi * (t - c.start) / c.length;
    sum += c.amplitude * (c.term == Term::Cosine ? std::cos(x) : std::sin(x));
  }
  return sum;
}

uint64_t CycleSum::termsPerTime() const { return 2 * m_waves.size() + m_cycles.size() + 1; }

}  // namespace businessFunctions
