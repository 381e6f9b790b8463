// The JSON scorer's transformation reader: codes and loads the rows of one
// model field from its input column.
#include "Classification/DecisionTree/Model/TransFromJsonVisitor.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltUtils/BitVector.h>

#include "Classification/DecisionTree/DataContainer/Transformation.h"

using KoltCommonObjects::ColumnBase;

namespace ZFN_KIB {

namespace {

// The range check comes first, so isNull is not asked about a row past the column's end; a column
// shorter than the requested range simply reads as missing cells there.
bool isNullCell(const ColumnBase* col, std::size_t row) { return row >= col->size64() || col->isNull(row); }

}  // namespace

TransFromJsonVisitor::TransFromJsonVisitor(std::size_t fields) : m_slots(fields) {}
// Defaulted here, where Transformation.h is included: the header only forward declares
// TransformationBase, and unique_ptr needs the complete type to delete it.
TransFromJsonVisitor::~TransFromJsonVisitor() = default;

void TransFromJsonVisitor::setTransformation(std::size_t field, std::unique_ptr<TransformationBase> transformation) {
  // at() throws std::out_of_range for a field not below size(). The previous transformation is
  // destroyed by the assignment, so a pointer taken earlier from getTransformation dangles after
  // this call.
  m_slots.at(field).transformation = std::move(transformation);
}

const TransformationBase* TransFromJsonVisitor::getTransformation(std::size_t field) const {
  return m_slots.at(field).transformation.get();
}

void TransFromJsonVisitor::setNullIndicator(std::size_t field, std::pair<bool, std::int32_t> indicator) {
  Slot& s = m_slots.at(field);
  s.hasNullCode = indicator.first;
  s.nullCode = indicator.second;
}

std::pair<bool, std::int32_t> TransFromJsonVisitor::getNullIndicator(std::size_t field) const {
  const Slot& s = m_slots.at(field);
  return {s.hasNullCode, s.nullCode};
}

void TransFromJsonVisitor::load(std::size_t field, const ColumnBase* col, std::size_t first, std::size_t end,
                                double* out) const {
  const Slot& s = m_slots.at(field);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double missing = s.hasNullCode ? static_cast<double>(s.nullCode) : nan;
  // A field without a transformation gives a null tr; each dynamic_cast then yields null too, and
  // control falls through to the plain number path.
  const TransformationBase* tr = s.transformation.get();
  if (const auto* sm = dynamic_cast<const ValueMapping<std::string>*>(tr)) {
    std::string v;
    for (std::size_t r = first; r < end; ++r) {
      if (isNullCell(col, r) || !col->get(r, v))
        out[r - first] = missing;
      else
        out[r - first] = static_cast<double>(sm->codeOf(v));
    }
    return;
  }
  // Number columns are read in bulk; NULL cells (and rows past the
  // column's end) are marked in the bit vector.
  KoltUtils::BitVector nulls;
  if (const auto* im = dynamic_cast<const ValueMapping<int>*>(tr)) {
    std::vector<std::int32_t> ints(end - first);
    const bool bulk = col->getNative(first, end, ints.data(), sizeof(std::int32_t), nulls);
    std::int32_t v = 0;
    for (std::size_t r = first; r < end; ++r) {
      // Bits count from the start of the range: with first = 100, row 105 is bit 5. Without a bulk
      // read each cell is checked and fetched singly.
      const bool valid = bulk ? !nulls.test(r - first) : (!isNullCell(col, r) && col->get(r, v));
      if (bulk) v = ints[r - first];
      out[r - first] = valid ? static_cast<double>(im->codeOf(v)) : missing;
    }
    return;
  }
  const auto* disc = dynamic_cast<const DiscretizationInfo*>(tr);
  // out doubles as the read buffer. For a discretized field the raw values land in it, and the
  // last loop copies each into v before overwriting it with its code.
  const bool bulk = col->getNative(first, end, out, sizeof(double), nulls);
  if (bulk && disc == nullptr) {
    // Plain numbers: the values stand as read (a NaN stays NaN); only the
    // NULL cells, read as 0, become NaN.
    const auto* words = nulls.data();
    // Only set bits are visited, since word &= word - 1 clears the lowest one. Bit 3 of word 1
    // marks out[bits + 3].
    constexpr std::size_t bits = KoltUtils::BitVector::BITS;
    for (std::size_t w = 0; w < nulls.wordCount(); ++w)
      for (auto word = words[w]; word != 0; word &= word - 1)
        out[w * bits + static_cast<std::size_t>(__builtin_ctzll(word))] = nan;
    return;
  }
  double v = 0.0;
  for (std::size_t r = first; r < end; ++r) {
    bool valid;
    if (bulk) {
      v = out[r - first];
      // A NaN value counts as missing, so regionOf is not called with one.
      valid = !nulls.test(r - first) && !std::isnan(v);
    } else {
      valid = !isNullCell(col, r) && col->get(r, v) && !std::isnan(v);
    }
    if (!valid)
      out[r - first] = disc ? missing : nan;
    else
      out[r - first] = disc ? static_cast<double>(disc->regionOf(v)) : v;
  }
}

}  // namespace ZFN_KIB
