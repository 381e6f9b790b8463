// Objectives of the second boosted-tree engine, chosen by name:
// "reg:linear" (least squares), "binary:logistic" and "multi:softmax".
// Each gives the gradients of the loss per row, the link from raw scores to
// outputs and its inverse, and the check of a dependent value. Instances are
// shared and stateless.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "qtk/containers.h"

#include "Classification/GBT/GBTArgs.h"

namespace ZFN_KIB {
namespace gbt {

struct Data;

struct Gradients {
  double grad = 0.0;
  double hess = 0.0;
};

class Obj {
public:
  virtual ~Obj() = default;
  // Link in place over a raw-score vector (groups of nclass for softmax).
  virtual void F2y(std::uint32_t nclass, Values& values) const = 0;
  virtual double y2F(double value) const = 0;
  // Gradients of the rows at positions [begin, end) of `rows`; F holds K
  // scores per position, out K entries per row id.
  virtual void calcGradient(const Data& data, const RowList& rows, const qtk::vector<double>& F, std::uint32_t nclass,
                            std::size_t begin, std::size_t end, std::span<Gradients> out) const = 0;
  virtual bool validateY(double y, std::uint32_t nclass) const = 0;
  virtual const char* getLoss() const = 0;
  virtual const char* getErrMsg() const = 0;
};

// The registered objective of that name, or null.
const Obj* findObjective(const std::string& name);

}  // namespace gbt
}  // namespace ZFN_KIB
