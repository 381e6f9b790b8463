// Metrics of the second boosted-tree engine's parameter search, chosen by
// name ("RMSE", "MAE", "NLL", "ERROR_RATE", "AUC" and their "Multi_" forms);
// the multi-class forms report the plain name. Larger is better only for
// "AUC". Instances are shared and stateless.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Classification/GBT/GBTArgs.h"

namespace ZFN_KIB {
namespace gbt {

struct Data;

class Metric {
public:
  virtual ~Metric() = default;
  // preds: the linked predictions by position, K per position for the
  // multi-class forms; labels y[rows[i]].
  virtual double eval(const Data& data, const RowList& rows, std::span<const double> preds) const = 0;
  virtual const char* getName() const = 0;
};

const Metric* findMetric(const std::string& name);

}  // namespace gbt
}  // namespace ZFN_KIB
