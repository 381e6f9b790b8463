// The control record of the gradient-boosted trees: every part of the engine
// (learner, booster, grower, pruner, objectives) reads its settings from one
// GBDTCtrlArgs built by the driver of the call, and the task kind that the
// category coding derives from the label.
#pragma once

#include "Utilities/Kits/Constants.h"

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <qtk/containers.h>

namespace ZFN_KIB {
namespace gbdt {

// The null marker and separators of the model's text blocks (KIBNULLSTR,
// KIBDELIMITER, KIBTYPEDELIMITER): Utilities/Kits/Constants.h.

// Ties between candidate splits and comparisons with a split threshold.
inline constexpr double kTieEps = 2.220446049250313e-14;
// Binary class 1 from this probability on.
inline constexpr double kBinaryThreshold = 0.4999999999999778;

// Feature values: a NaN marks a missing value (a NULL cell), which takes its
// split's default branch. A cell that holds a NaN, in a table to train on
// or to predict, is no missing value: it is read as this NaN of a bit
// pattern of its own, no value below a threshold, and goes right.
inline constexpr std::uint64_t kNanCellBits = 0x7ff80000000ca11cull;
inline double nanCell() { return std::bit_cast<double>(kNanCellBits); }
inline bool isNanCell(double v) { return std::bit_cast<std::uint64_t>(v) == kNanCellBits; }
// A missing value: a NaN other than a NaN cell.
inline bool isMissing(double v) { return v != v && !isNanCell(v); }

// The working vectors of a run, in the allocator the run works in.
using Doubles = qtk::vector<double>;
using Columns = qtk::vector<Doubles>;
using Indices = qtk::vector<std::uint64_t>;

enum class GBDTTask : std::uint8_t { Binary = 1, MultiClass = 2, Regression = 3 };

struct GBDTLearnArgs {
  Doubles* importance = nullptr;    // one slot per input feature column, or null
  Indices* featureIndex = nullptr;  // coded column -> input feature column, or null
  std::uint8_t defaultSplitDir = 0;
  std::int32_t seed = 0;
  std::uint32_t foldNum = 0;
  std::string boosterName = "gbtree";
  std::string objective = "reg:linear";
  std::vector<std::string> metrics;
};

struct GBDTBoostArgs {
  std::int32_t iterNum = 10;
  std::int32_t maxTreeDepth = 6;
  double learningRate = 0.3;
  double minSplitLoss = 0;
  double alpha = 0;
  double lambda = 1;
  double maxWInSplit = 0;
  double minLeafSampleWeight = 1;
  double rowSampleRate = 1;
  double colSampleRateSplit = 1;
  double colSampleRateTree = 1;
  double scalePosW = 1;
  double baseScore = 0.5;
};

struct GBDTPredictArgs {
  std::uint8_t verbose = 0;
  std::uint8_t predMargin = 0;
  std::int32_t ntreeLimit = 0;
};

struct GBDTCtrlArgs {
  std::int32_t numThreads = 1;
  std::uint32_t numClass = 0;
  std::uint32_t numFeature = 0;
  GBDTLearnArgs* learnArgs = nullptr;
  GBDTBoostArgs* boostArgs = nullptr;
  GBDTPredictArgs* predictArgs = nullptr;
};

}  // namespace gbdt
}  // namespace ZFN_KIB
