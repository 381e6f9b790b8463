/*
 * Turns columns first to last-1 of a table into the SimpleColumnInfo entries from which
 * transform() in ConvVisitor.cpp creates and sets up coders. fetchCommon builds the list and asks
 * the subclass's convColBaseType2AttriType for a default type per column; parameter rows or a mask
 * then change some of those defaults. The later steps find an entry by column number minus first,
 * so fetchCommon has to run before them with the same range. Cut points are gathered in parameter
 * row order and sorted last.
 */
#include "Utilities/ColumnEncoding/ColsInfoHandle.h"

#include <algorithm>
#include <string>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

constexpr int kTypeInt = KoltTypes::TYPE_INT;
constexpr int kTypeString = KoltTypes::TYPE_STRING;

bool isOtherNumeric(int code) { return KoltTypes::isDoubleCode(code); }

// Being noreturn, it lets the type conversions below end on this call without a return value.
[[noreturn]] void raiseUnsupported(const ColumnBase* column) {
  KIB_RAISE(ERR_KIB_COMM_UNSUPPORTED_COL_TYPE, "COL", column->getName());
}

// The rows of the parameter table whose name (column 0) is `name`, in order.
template <class F>
void forEachParamRow(const InternalTable* params, std::string_view name, F&& f) {
  // A null table or one with fewer than three columns counts as having no parameters, so the
  // defaults stand and the callbacks can read columns 1 and 2 without checking the count.
  if (!params || params->getColumnCount() < 3) return;
  kibTraceParameterLookup(name, 1, params);  // CONTINUOUS_COL and CATEGORY_COL: column numbers in INTARGS
  const ColumnBase* names = params->getColumn(0);
  const std::uint32_t rows = params->size();
  std::string text;
  for (std::uint32_t r = 0; r < rows; ++r) {
    if (!names->isValid(r)) continue;
    text.clear();
    names->get(r, text);
    if (text == name) f(r);
  }
}

}  // namespace

// Both ends are tested before the cast, so 0 and 7 raise. Attri2IntRep::create calls this to raise
// for a type it has no coder for.
SimpleAttributeType convUInt2AttributeType(unsigned n) {
  if (n >= 1 && n <= 6) return static_cast<SimpleAttributeType>(n);
  KIB_TRACE(TRACE_KIB_PREPROCESS_DATA, 1) << "can not convert this type: " << n << "to AttributeType!";
  KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "AttributeType conversion failed. Check trace for details.");
}

FetchColsInfoBase::~FetchColsInfoBase() = default;

void FetchColsInfoBase::sortAllRegion() {
  for (SimpleColumnInfo& e : m_infos) std::sort(e.cuts.begin(), e.cuts.end());
}

void FetchColsInfoBase::fetchCommon(int first, int last, const InternalTable* data) {
  // A reversed range gives no entries instead of wrapping to a huge unsigned count: first 5 and
  // last 3 yield 0.
  const std::size_t n = last > first ? static_cast<std::size_t>(last - first) : 0;
  m_infos.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const ColumnBase* col = data->getColumn(static_cast<std::size_t>(first) + i);
    SimpleColumnInfo& e = m_infos[i];
    // index is the position in the table, not in m_infos: with first 2 and last 5, entries 0, 1, 2
    // carry indexes 2, 3, 4.
    e.index = static_cast<std::uint32_t>(first + static_cast<int>(i));
    e.type = convColBaseType2AttriType(col);
    e.name.assign(col->getName().data(), col->getName().size());
  }
}

// ---- ContColsHandle ------------------------------------------------------------

SimpleAttributeType ContColsHandle::convColBaseType2AttriType(const ColumnBase* column) const {
  const int t = column->getValueType();
  if (t == kTypeInt) return DISCRETE_INT;
  if (t == kTypeString) return DISCRETE_STRING;
  if (isOtherNumeric(t)) return CONT_DOUBLE_NORANGE;
  raiseUnsupported(column);
}

void ContColsHandle::fetchColsInfo(int first, int last, const InternalTable* data) {
  fetchCommon(first, last, data);
  sortAllRegion();
}

void ContColsHandle::fetchColsInfo(int first, int last, const InternalTable* data, const InternalTable* params) {
  fetchCommon(first, last, data);
  getContInfoFromArgsTab(first, last, params);
  // Sorting has to follow the parameter rows, since these append cuts in whatever order the table
  // lists them.
  sortAllRegion();
}

void ContColsHandle::getContInfoFromArgsTab(int first, int last, const InternalTable* params) {
  // Rows with a null cut wait until all cuts are in, so the outcome doesn't depend on row order. A
  // double column with both a null row and a cut of 1.5 raises either way; handled at once, a null
  // row coming first would pass unnoticed.
  std::vector<std::size_t> unranged;
  forEachParamRow(params, "CONTINUOUS_COL", [&](std::uint32_t r) {
    const ColumnBase* ic = params->getColumn(1);
    const ColumnBase* dc = params->getColumn(2);
    if (!ic->isValid(r)) KIB_RAISE(ERR_KIB_PREPROCESS_PARAM_INVALID, "COL", ic->getName(), "ROW", r + 1);
    std::int32_t p = 0;
    ic->get(r, p);
    // A column outside the range is skipped without an error, which also keeps p - first a valid
    // index into m_infos.
    if (p < first || p >= last) return;
    const std::size_t k = static_cast<std::size_t>(p - first);
    SimpleColumnInfo& e = m_infos[k];
    if (!dc->isValid(r)) {
      unranged.push_back(k);
      return;
    }
    // The first cut switches the column to its ranged type and further cuts are just added. A
    // string column reaches the default and raises.
    switch (e.type) {
      case DISCRETE_INT:
        e.type = CONT_INT_RANGE;
        break;
      case CONT_DOUBLE_NORANGE:
        e.type = CONT_DOUBLE_RANGE;
        break;
      case CONT_DOUBLE_RANGE:
      case CONT_INT_RANGE:
        break;
      default:
        KIB_RAISE(ERR_KIB_PREPROCESS_PARAM_CONTINUOUS, "COL_NUM", e.name);
    }
    double cut = 0.0;
    dc->get(r, cut);
    e.cuts.push_back(cut);
  });
  // By now a column that also got a cut has a ranged type, so it falls through to the raise, as a
  // string column does.
  for (std::size_t k : unranged) {
    SimpleColumnInfo& e = m_infos[k];
    if (e.type == DISCRETE_INT)
      e.type = CONT_INT_NORANGE;
    else if (e.type != CONT_DOUBLE_NORANGE)
      KIB_RAISE(ERR_KIB_PREPROCESS_PARAM_CONTINUOUS, "COL_NUM", e.name);
  }
}

// ---- CategoryColsHandle ----------------------------------------------------------

SimpleAttributeType CategoryColsHandle::convColBaseType2AttriType(const ColumnBase* column) const {
  // Integers start out continuous here, the reverse of ContColsHandle, because CATEGORY_COL rows
  // or the mask pick out the categorical ones.
  const int t = column->getValueType();
  if (t == kTypeInt) return CONT_INT_NORANGE;
  if (t == kTypeString) return DISCRETE_STRING;
  if (isOtherNumeric(t)) return CONT_DOUBLE_NORANGE;
  raiseUnsupported(column);
}

void CategoryColsHandle::fetchColsInfo(int first, int last, const InternalTable* data) {
  fetchCommon(first, last, data);
}

void CategoryColsHandle::fetchColsInfo(int first, int last, const InternalTable* data, const InternalTable* params) {
  fetchCommon(first, last, data);
  getCategoryInfoFromArgsTab(first, last, params);
}

void CategoryColsHandle::fetchColsInfo(int first, int last, const InternalTable* data, std::vector<bool> mask) {
  fetchCommon(first, last, data);
  // mask[i] belongs to column first + i. Surplus mask entries are ignored, and columns beyond a
  // short mask keep their default.
  const std::size_t n = std::min(mask.size(), m_infos.size());
  for (std::size_t i = 0; i < n; ++i)
    if (mask[i]) m_infos[i].type = DISCRETE_INT;
}

void CategoryColsHandle::getCategoryInfoFromArgsTab(int first, int last, const InternalTable* params) {
  forEachParamRow(params, "CATEGORY_COL", [&](std::uint32_t r) {
    const ColumnBase* ic = params->getColumn(1);
    if (!ic->isValid(r)) KIB_RAISE(ERR_KIB_PREPROCESS_PARAM_INVALID, "COL", ic->getName(), "ROW", r + 1);
    std::int32_t p = 0;
    ic->get(r, p);
    if (p < first || p >= last) return;
    SimpleColumnInfo& e = m_infos[static_cast<std::size_t>(p - first)];
    // A string column is categorical already, so naming it changes nothing; a double column
    // raises.
    if (e.type == CONT_INT_NORANGE)
      e.type = DISCRETE_INT;
    else if (e.type != DISCRETE_STRING)
      KIB_RAISE(ERR_KIB_PREPROCESS_PARAM_CATEGORY, "COL_NUM", e.name);
  });
}

// ---- Conv2BinaryHandle ------------------------------------------------------------

SimpleAttributeType Conv2BinaryHandle::convColBaseType2AttriType(const ColumnBase* column) const {
  const int t = column->getValueType();
  if (t == kTypeInt) return DISCRETE_INT;
  if (t == kTypeString) return DISCRETE_STRING;
  raiseUnsupported(column);
}

// The parameter table is ignored, as no type here can be changed by one. The other fetchColsInfo
// overloads are the empty base versions and leave the list as it was.
void Conv2BinaryHandle::fetchColsInfo(int first, int last, const InternalTable* data, const InternalTable*) {
  fetchCommon(first, last, data);
}

}  // namespace ZFN_KIB
