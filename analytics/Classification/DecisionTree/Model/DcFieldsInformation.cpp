/*
 * Keeps the fields in parallel arrays, where one position holds the name, the continuous flag, the
 * value list and the null indicator of one field. A map turns a field id into that position.
 * Fields enter through append(), which grows the arrays together. Lookups by id go through
 * position(), so an id that is not indexed yields a neutral default instead of an error.
 */
#include "Classification/DecisionTree/Model/DcFieldsInformation.h"

namespace ZFN_KIB {

// A function-local static, so the references handed out by the name and value lookups stay valid
// after the call.
const std::string& DcFieldsInformation::unknownText() {
  static const std::string text = "$Unknown$";
  return text;
}

void DcFieldsInformation::useAllocator(qtk::allocator& a) {
  m_index = Index(Index::allocator_type(a));
  m_names = qtk::vector<std::string>(qtk::stl_allocator<std::string>(a));
  m_continuous = std::vector<bool, qtk::stl_allocator<bool>>(qtk::stl_allocator<bool>(a));
  m_values = qtk::vector<KibInPtr<ValueList>>(qtk::stl_allocator<KibInPtr<ValueList>>(a));
  m_nullIndicators = qtk::vector<std::pair<bool, std::int32_t>>(qtk::stl_allocator<std::pair<bool, std::int32_t>>(a));
}

void DcFieldsInformation::append(std::int32_t id, std::string name, bool continuous, KibInPtr<ValueList> values,
                                 std::pair<bool, std::int32_t> nullIndicator) {
  const auto position = static_cast<unsigned>(m_names.size());
  // emplace leaves an existing id alone. Adding id 7 twice fills positions 0 and 1, but 7 still
  // maps to 0; the second entry counts in size() and is not reached by id.
  m_index.emplace(id, position);
  m_names.push_back(std::move(name));
  m_continuous.push_back(continuous);
  m_values.push_back(std::move(values));
  m_nullIndicators.push_back(nullIndicator);
}

void DcFieldsInformation::addField(std::int32_t id, std::string name, bool continuous,
                                   const std::vector<std::string>* values,
                                   std::pair<bool, std::int32_t> nullIndicator) {
  KibInPtr<ValueList> list;
  if (values) {
    qtk::allocator& a = m_names.get_allocator().get_allocator();
    list = kibMakeIn<ValueList>(a, values->begin(), values->end(), qtk::stl_allocator<std::string>(a));
  }
  append(id, std::move(name), continuous, std::move(list), nullIndicator);
}

int DcFieldsInformation::position(std::int32_t id) const {
  const auto it = m_index.find(id);
  return it == m_index.end() ? -1 : static_cast<int>(it->second);
}

const std::string& DcFieldsInformation::getFieldName(std::int32_t id) const {
  const int p = position(id);
  return p < 0 ? unknownText() : m_names[static_cast<unsigned>(p)];
}

bool DcFieldsInformation::isContinuous(std::int32_t id) const {
  const int p = position(id);
  return p >= 0 && m_continuous[static_cast<unsigned>(p)];
}

const DcFieldsInformation::ValueList* DcFieldsInformation::getFieldValues(std::int32_t id) const {
  const int p = position(id);
  return p < 0 ? nullptr : m_values[static_cast<unsigned>(p)].get();
}

const std::string& DcFieldsInformation::getFieldValue(std::int32_t id, std::int32_t code) const {
  const auto* values = getFieldValues(id);
  // The sign test has to come before the cast, as code -1 would turn into a huge index. With 3
  // values, codes 0 to 2 reach the list.
  if (values == nullptr || code < 0 || static_cast<std::size_t>(code) >= values->size()) return unknownText();
  return (*values)[static_cast<std::size_t>(code)];
}

std::pair<bool, std::int32_t> DcFieldsInformation::getNullIndicator(std::int32_t id) const {
  const int p = position(id);
  return p < 0 ? std::pair<bool, std::int32_t>(false, -1) : m_nullIndicators[static_cast<unsigned>(p)];
}

void DcFieldsInformation::setNullIndicator(std::int32_t id, std::pair<bool, std::int32_t> indicator) {
  const int p = position(id);
  if (p >= 0) m_nullIndicators[static_cast<unsigned>(p)] = indicator;
}

}  // namespace ZFN_KIB
