// The transformation reader of the JSON tree scorer: one transformation slot
// (value mapping or discretization, or none) and one null indicator (flag,
// null code from "MapMissingTo") per model field, and the loading of a
// field's rows from its input column into plain doubles:
//   - value-mapped fields give their codes; a value the mapping does not know
//     gets code -1; a missing cell gets the null code when the indicator is
//     set, else NaN;
//   - discretized continuous fields give their bin codes the same way;
//   - continuous fields without a transformation keep their values (integers
//     converted), missing cells NaN.
// Rows are loaded range by range by the scoring jobs, so a field is never
// copied whole.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace KoltCommonObjects {
class ColumnBase;
}

namespace ZFN_KIB {

class TransformationBase;

class TransFromJsonVisitor {
public:
  explicit TransFromJsonVisitor(std::size_t fields);
  ~TransFromJsonVisitor();
  TransFromJsonVisitor(const TransFromJsonVisitor&) = delete;
  TransFromJsonVisitor& operator=(const TransFromJsonVisitor&) = delete;

  std::size_t size() const noexcept { return m_slots.size(); }
  // Replaces the field's transformation (none: the values are used as they are).
  void setTransformation(std::size_t field, std::unique_ptr<TransformationBase> transformation);
  const TransformationBase* getTransformation(std::size_t field) const;
  // (true, code): missing cells of the field get the code; (false, -1): NaN.
  void setNullIndicator(std::size_t field, std::pair<bool, std::int32_t> indicator);
  std::pair<bool, std::int32_t> getNullIndicator(std::size_t field) const;

  // Rows [first, end) of the field from its column into out[0 .. end - first).
  void load(std::size_t field, const KoltCommonObjects::ColumnBase* column, std::size_t first, std::size_t end,
            double* out) const;

private:
  struct Slot {
    std::unique_ptr<TransformationBase> transformation;
    bool hasNullCode = false;
    std::int32_t nullCode = -1;
  };
  std::vector<Slot> m_slots;
};

}  // namespace ZFN_KIB
