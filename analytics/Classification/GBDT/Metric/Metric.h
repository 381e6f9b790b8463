// The evaluation metrics of the boosted trees, created by name ("RMSE",
// "MAE", "NLL", "ERROR_RATE" with an optional "@threshold", "AUC" and their
// "Multi_" forms): each scores predictions against a matrix's labels.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Classification/GBDT/GBDTCtrlArgs.h"

namespace ZFN_KIB {
namespace gbdt {

struct MetaInfo;

class Metric {
public:
  virtual ~Metric() = default;
  // Scratch memory comes from the allocator of preds.
  virtual double eval(const Doubles& preds, const MetaInfo& info) const = 0;
  virtual std::string getName() const = 0;
};

// The metric registered under the part of fullName before its first "@",
// created from the full name; null for an unknown name.
std::unique_ptr<Metric> createMetric(std::string_view fullName);

}  // namespace gbdt
}  // namespace ZFN_KIB
