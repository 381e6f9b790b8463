// The objectives of the boosted trees, created by name: each turns labels
// and current margins into gradient pairs, maps margins to outputs (F2y) and
// outputs to margins (y2F), and rejects labels it cannot learn.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Classification/GBDT/GBDTCtrlArgs.h"
#include "qtk/containers.h"

namespace ZFN_KIB {
namespace gbdt {

struct MetaInfo;

struct Gradients {
  double grad = 0;
  double hess = 0;
};
// One gradient pair per row and output group, from the run's allocator.
using GradientList = qtk::vector<Gradients>;

class Obj {
public:
  virtual ~Obj() = default;
  void configure(const GBDTCtrlArgs& args) { m_args = &args; }
  // Raises ERR_KIB_CLASSIFY_GBDT_INVALID_LOSS_FUNCTION for the first label
  // that validateY refuses.
  virtual void calcGradient(const qtk::vector<double>& preds, const MetaInfo& info, GradientList& gpair) const = 0;
  virtual void F2y(Doubles& values) const = 0;
  virtual double y2F(double v) const = 0;
  virtual bool validateY(double y) const = 0;
  virtual std::string getLoss() const = 0;
  virtual std::string getErrMsg() const = 0;

protected:
  [[noreturn]] void raiseInvalidLabel() const;
  const GBDTCtrlArgs* m_args = nullptr;
};

// The objective registered under `name` ("reg:linear", "reg:logistic",
// "binary:logistic", "banary:logitraw", "count:poisson", "multi:softmax"), or
// null for any other name.
std::unique_ptr<Obj> createObjective(std::string_view name);

}  // namespace gbdt
}  // namespace ZFN_KIB
