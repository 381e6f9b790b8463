// Reads a stored GLM model (MODEL, COEFFICIENT and VCOV tables as the
// estimation writes them) into GLMPredArgs, the covariate map (name ->
// kind, first design column, levels), the excluded columns, the coefficient
// names and vectors. A model the tables do not describe consistently (an
// unknown or missing family or link, an ordinal model without its levels, a
// coefficient or covariance entry the names ask for but the tables lack) is
// refused with ERR_KIB_GLM_INCONSISTENT_TABLE; an unknown or missing solver
// name reads as IRLS.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Regression/GLM/GLMPredArgs.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

struct GLMCovariate {
  std::int8_t kind = GLM_COLUMN_DOUBLE_CONTINUOUS;  // 2, 10 or 1
  std::uint64_t offset = 0;                         // first design column
  std::vector<std::string> levels;                  // without the reference level
};

class GLMModelReader {
public:
  // Names used in error messages (a placeholder for an empty name); the
  // coefficient and covariance vectors live in `alloc`.
  GLMModelReader(qtk::allocator& alloc, std::string modelName, std::string coeffName, std::string vcovName,
                 std::string dataName)
      : coefficients(alloc),
        covariance(alloc),
        m_modelName(std::move(modelName)),
        m_coeffName(std::move(coeffName)),
        m_vcovName(std::move(vcovName)),
        m_dataName(std::move(dataName)) {}

  void readModel(const KoltCommonObjects::InternalTable* model, GLMPredArgs& args) const;
  void readCoeff(const KoltCommonObjects::InternalTable* coeff, GLMPredArgs& args);
  void readVCM(const KoltCommonObjects::InternalTable* vcov, const GLMPredArgs& args);

  std::map<std::string, GLMCovariate> covariates;  // byte-wise name order
  std::vector<std::string> excluded;
  std::vector<std::string> names;  // coefficient order
  GLMVector coefficients;
  GLMVector covariance;  // full symmetric, coefficient order

private:
  [[noreturn]] void inconsistent(const std::string& a, const std::string& b) const;

  std::string m_modelName, m_coeffName, m_vcovName, m_dataName;
};

}  // namespace ZFN_KIB
