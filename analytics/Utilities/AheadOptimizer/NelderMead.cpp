/*
 * Searches for the coordinates with the lowest model error by moving a simplex of d + 1 vertices,
 * each holding d coordinates and then its error. optimize builds the simplex around the start;
 * each later round replaces the worst vertex or shrinks the others toward the best. evaluate is
 * the path to the model, and clampTo bounds each new coordinate first. The running minimum and
 * maximum travel with the simplex, and reorderSimplex needs them to put the best and worst
 * vertices back into their slots before the next round.
 */
#include "Utilities/AheadOptimizer/NelderMead.h"

#include <cmath>
#include <ctime>

#include <Basis/Timer.h>

#include "Utilities/AheadOptimizer/ParkMillerRandom.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {

// Bounds lie flat as lower, upper pairs, so coordinate 1 uses entries 2 and 3; at() throws if the
// list is too short. A NaN fails both comparisons and is returned as it is.
double NelderMead::clampTo(std::size_t j, double v) const {
  const double lower = m_bounds.at(2 * j), upper = m_bounds.at(2 * j + 1);
  if (v > upper) return upper;
  if (v < lower) return lower;
  return v;
}

// The error overwrites the last element, so v must already have d + 1 elements. The model is
// handed the whole vertex, including the error left there by an earlier use.
double NelderMead::evaluate(Vertex& v, bool counted) {
  kibPollCancel();  // a fit is a pass over the series
  const double error = m_model->fit(v);
  v.back() = error;
  if (counted) ++evaluations;
  return error;
}

// The running values must already be reached by some vertex, or nothing is swapped. Errors 1, 3, 2
// with minimum 1 and maximum 3 become 3, 1, 2: the first pass moves the 1 into slot 1 and the
// second finds the 3 already in slot 0.
void NelderMead::reorderSimplex(std::vector<Vertex>& simplex, double& minimum, double& maximum) {
  for (std::size_t i = 0; i < simplex.size(); ++i)
    if (simplex[i].back() <= minimum) {
      minimum = simplex[i].back();
      std::swap(simplex[i], simplex[kBestSlot]);
    }
  for (std::size_t i = 0; i < simplex.size(); ++i)
    if (simplex[i].back() >= maximum) {
      maximum = simplex[i].back();
      std::swap(simplex[i], simplex[kWorstSlot]);
    }
}

void NelderMead::optimize(const std::vector<double>& start, int /*iterationLimit*/) {
  m_startTime = Basis::Timer::s_fMicroTimer();
  bestPoint.assign(start.begin(), start.end());
  const std::size_t d = start.size();
  const std::uint32_t p = m_model->getNumberOfForecastModelParameters();
  double gammaE = 2.0, rho = 0.5, sigma = 0.5;
  // For p = 4 this gives 1.5, 0.625 and 0.75; p = 2 gives the same values as the defaults. At p =
  // 1 sigma would be 0, and a shrink would collapse every vertex onto the best one.
  if (m_adaptive && p >= 2) {
    gammaE = 1.0 + 2.0 / p;
    rho = 0.75 - 1.0 / (2.0 * p);
    sigma = 1.0 - 1.0 / p;
  }

  std::vector<Vertex> simplex;
  simplex.reserve(d + 1);
  Vertex first(d + 1, 0.0);
  for (std::size_t j = 0; j < d; ++j) first[j] = clampTo(j, start[j]);
  double minimum = evaluate(first, true), maximum = minimum;
  bestValue = minimum;
  simplex.push_back(first);
  // A single vertex would leave the best slot, index 1, without an element.
  if (d == 0) {
    // nothing to move: the start is the answer
    stopCondition = kStopErrorDifference;
    return;
  }
  for (std::size_t i = 0; i < d; ++i) {
    Vertex v = first;
    // The raw start picks the direction, so the step leads toward 0.5 or beyond: with a step of
    // 0.1, 0.9 goes to 0.8 and 0.5 to 0.6.
    v[i] += start[i] <= 0.5 ? m_initialStep : -m_initialStep;
    v[i] = clampTo(i, v[i]);
    const double e = evaluate(v, true);
    minimum = std::min(minimum, e);
    maximum = std::max(maximum, e);
    if (e < bestValue) {
      bestValue = e;
      bestPoint.assign(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(d));
    }
    simplex.push_back(std::move(v));
  }
  reorderSimplex(simplex, minimum, maximum);

  Vertex centroid(d + 1, 0.0), trial(d + 1, 0.0), second(d + 1, 0.0);
  const std::size_t size = simplex.size();
  for (;;) {
    // centroid of all vertices but the worst (of all of them below 3)
    for (std::size_t j = 0; j < d; ++j) {
      double sum = 0.0;
      std::size_t count = 0;
      for (std::size_t k = 0; k < size; ++k) {
        if (size >= 3 && k == kWorstSlot) continue;
        sum += simplex[k][j];
        ++count;
      }
      centroid[j] = clampTo(j, sum / static_cast<double>(count));
    }
    // This refers to slot 0 itself, so the contraction below must read it before the slot is
    // overwritten.
    const Vertex& worst = simplex[kWorstSlot];
    // Reflection mirrors the worst vertex through the centroid: centroid 0.5 and worst 0.2 give
    // 0.8.
    for (std::size_t j = 0; j < d; ++j) trial[j] = clampTo(j, 2.0 * centroid[j] - worst[j]);
    const double fr = evaluate(trial, true);
    bool shrink = false;
    bool othersAbove = false;
    // Slots from 2 up hold neither the best nor the worst vertex. Beating one of them is enough to
    // accept the reflection.
    if (size >= 3)
      for (std::size_t k = 2; k < size; ++k) othersAbove = othersAbove || simplex[k].back() > fr;
    if (fr < minimum) {
      // Goes further the same way: with gammaE 1.5, trial 0.8 and centroid 0.5 the result is 1.25
      // before clamping.
      for (std::size_t j = 0; j < d; ++j) second[j] = clampTo(j, (1.0 + gammaE) * trial[j] - gammaE * centroid[j]);
      const double fe = evaluate(second, true);
      if (fe <= minimum && fe < fr) {
        simplex[kWorstSlot] = second;
        // The maximum drops to the new vertex's error so that the second pass of reorderSimplex
        // can climb from it to the true worst. With the old, higher value no remaining vertex
        // might match and slot 0 would keep the new point.
        maximum = fe;
      } else {
        simplex[kWorstSlot] = trial;
        maximum = fr;
      }
    } else if (fr == minimum || othersAbove) {
      simplex[kWorstSlot] = trial;
      maximum = fr;
    } else if (fr < maximum) {
      for (std::size_t j = 0; j < d; ++j) second[j] = clampTo(j, rho * trial[j] + (1.0 - rho) * centroid[j]);
      const double fo = evaluate(second, true);
      if (fo <= fr) {
        simplex[kWorstSlot] = second;
        maximum = fo;
      } else {
        shrink = true;
      }
    } else {
      // A NaN reflection error fails every comparison above and also ends up here. With rho 0.625,
      // worst 0.2 and centroid 0.5 the new coordinate is 0.3125, on the worst vertex's side.
      for (std::size_t j = 0; j < d; ++j) second[j] = clampTo(j, rho * worst[j] + (1.0 - rho) * centroid[j]);
      const double fi = evaluate(second, true);
      if (fi < maximum) {
        simplex[kWorstSlot] = second;
        maximum = fi;
      } else {
        shrink = true;
      }
    }
    if (shrink) {
      const Vertex best = simplex[kBestSlot];
      bool firstShrunk = true;
      for (std::size_t k = 0; k < size; ++k) {
        if (k == kBestSlot) continue;
        Vertex& v = simplex[k];
        for (std::size_t j = 0; j < d; ++j) v[j] = clampTo(j, best[j] + sigma * (v[j] - best[j]));
        // Shrink fits do not advance evaluations, so the count can be lower than the number of
        // fits made.
        const double e = evaluate(v, false);
        minimum = std::min(minimum, e);
        // Every error but the best is new, so the maximum restarts from the first shrunk vertex.
        maximum = firstShrunk ? e : std::max(maximum, e);
        firstShrunk = false;
      }
    }
    reorderSimplex(simplex, minimum, maximum);
    bestValue = simplex[kBestSlot].back();
    bestPoint.assign(simplex[kBestSlot].begin(), simplex[kBestSlot].begin() + static_cast<std::ptrdiff_t>(d));

    const std::uint64_t now = Basis::Timer::s_fMicroTimer();
    m_lastTime = now;
    elapsedTime = static_cast<double>(now - m_startTime);
    // The clock is read once per round, so at least one round runs and a slow fit can overrun the
    // budget.
    if (elapsedTime >= static_cast<double>(timeBudget)) {
      stopCondition = kStopExecutionTime;
      return;
    }
    if (evaluations <= 9) continue;
    const Vertex& w = simplex[kWorstSlot];
    const Vertex& b = simplex[kBestSlot];
    bool close = true;
    for (std::size_t j = 0; j < d && close; ++j) close = std::fabs(w[j] - b[j]) <= m_coordinateTolerance;
    // (errors that are not finite never meet the value test: such a search
    // ends by its coordinates or by the budget)
    if (std::fabs(w.back() - b.back()) < m_valueTolerance || close) {
      stopCondition = kStopErrorDifference;
      return;
    }
  }
}

// The word is made positive because the generator steps from 1 upward; the smallest int32 has no
// positive counterpart and becomes 1. The result depends on the clock reading alone, so equal
// readings give the same fraction of the range.
double NelderMead::getRandomNumber(double lower, double upper) {
  std::int32_t word = static_cast<std::int32_t>(std::clock());
  if (word == -1) word = static_cast<std::int32_t>(std::clock());
  if (word < 0) word = word == std::numeric_limits<std::int32_t>::min() ? 1 : -word;
  if (word == 0) word = 1;
  ParkMillerShuffle shuffle;
  shuffle.fill(word);
  return lower + std::fabs(upper - lower) * shuffle.peek();
}

// The point must already hold count elements, since at() does not grow it.
void NelderMead::getRandomPoint(std::vector<double>& point, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) point.at(i) = getRandomNumber(m_bounds.at(2 * i), m_bounds.at(2 * i + 1));
}

}  // namespace ZFN_KIB
