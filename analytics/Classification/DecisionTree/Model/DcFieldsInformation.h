// Read-only summary of the fields of a prepared tree-learning container,
// asked by field id: the column's name, whether it is continuous (a
// discretized field whose codes are bins, or a raw continuous field), the
// text of a category code or cut point and how nulls were coded. It keeps
// copies, so it stays valid when the container changes afterwards.
//
// The learner side fills it from its container with create(); the scorers and
// tests may fill it field by field with addField().
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/containers.h>

#include "Utilities/ColumnEncoding/SimpleVectorMem.h"

namespace ZFN_KIB {

class KIBDataContainer;

class DcFieldsInformation {
public:
  // A field's texts: its categories in code order, or its cut points.
  using ValueList = qtk::vector<std::string>;

  // Empty, its members in the library's allocator until create().
  DcFieldsInformation() = default;
  explicit DcFieldsInformation(qtk::allocator& a) { useAllocator(a); }

  // Fills the summary from the container's current fields (defined with the
  // container); the summary's members then live in the container's
  // allocator.
  void create(const KIBDataContainer& container);

  // Appends one field; the first entry made for an id stays.
  void addField(std::int32_t id, std::string name, bool continuous, const std::vector<std::string>* values,
                std::pair<bool, std::int32_t> nullIndicator);

  const std::string& getFieldName(std::int32_t id) const;
  bool isContinuous(std::int32_t id) const;
  // Null when the id is not indexed or the field has no value list.
  const ValueList* getFieldValues(std::int32_t id) const;
  // Entry `code` of the value list, or "$Unknown$".
  const std::string& getFieldValue(std::int32_t id, std::int32_t code) const;
  // (has nulls, null code); (false, -1) for an id that is not indexed.
  std::pair<bool, std::int32_t> getNullIndicator(std::int32_t id) const;
  // Changes the null indicator of an indexed id (nothing otherwise).
  void setNullIndicator(std::int32_t id, std::pair<bool, std::int32_t> indicator);
  // Position of the id, or -1.
  int position(std::int32_t id) const;
  std::size_t size() const { return m_names.size(); }

  static const std::string& unknownText();

private:
  using Index = std::map<std::int32_t, unsigned, std::less<std::int32_t>,
                         qtk::stl_allocator<std::pair<const std::int32_t, unsigned>>>;
  // Empties the members and makes them anew in a.
  void useAllocator(qtk::allocator& a);
  void append(std::int32_t id, std::string name, bool continuous, KibInPtr<ValueList> values,
              std::pair<bool, std::int32_t> nullIndicator);

  Index m_index;
  qtk::vector<std::string> m_names;
  std::vector<bool, qtk::stl_allocator<bool>> m_continuous;
  qtk::vector<KibInPtr<ValueList>> m_values;
  qtk::vector<std::pair<bool, std::int32_t>> m_nullIndicators;
};

}  // namespace ZFN_KIB
