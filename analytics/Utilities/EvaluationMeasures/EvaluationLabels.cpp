/*
 * Reads label and ID columns as texts, doubles or 64-bit integers. labelKind picks the form from
 * the column type, and cellText applies it to one cell for all the text readers. The numeric
 * readers first try one bulk read of the whole range and fall back to reading cell by cell. Each
 * reader exists for standard containers and for a given allocator, with shared templates keeping
 * the two variants alike.
 */
#include "Utilities/EvaluationMeasures/EvaluationLabels.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <sstream>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltUtils/BitVector.h>

#include "services/KIBTableTypeVerifier.h"

namespace ZFN_KIB {
namespace ModelEvaluation {

// The letter depends on code and scale together, so a decimal column can count as Integer or
// Number. Whatever is neither 'S' nor 'I' is treated as Number.
LabelKind labelKind(const KoltCommonObjects::ColumnBase* column) {
  const auto& def = column->getTypeDefinition();
  const char letter = columnTypeLetter(def.code, def.scale);
  if (letter == 'S') return LabelKind::Text;
  if (letter == 'I') return LabelKind::Integer;
  return LabelKind::Number;
}

namespace {

// v with 17 significant digits ("%.17g") into buf; returns its length.
std::size_t formatNumber(double v, char (&buf)[40]) {
  // snprintf returns the length it needed, which equals the length written only if the text fits.
  // The longest form, such as -1.2345678901234567e-308, has 24 characters, so 40 are enough.
  return static_cast<std::size_t>(std::snprintf(buf, sizeof(buf), "%.17g", v));
}

}  // namespace

// Shares formatNumber with cellText, so a double turned into text here matches the label text of a
// Number cell with the same value.
std::string numberText(double v) {
  char buf[40];
  return std::string(buf, formatNumber(v, buf));
}

// Not fit as a key: 1234567 and 1234568 both become "1.23457e+06".
std::string streamText(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

namespace {

// The text of one cell into `out` (NULL reads as the empty text).
template <class Text>
void cellText(const KoltCommonObjects::ColumnBase* column, LabelKind kind, std::uint64_t row, Text& out) {
  switch (kind) {
    case LabelKind::Text:
      out.clear();
      column->get(row, out);
      return;
    case LabelKind::Integer: {
      std::int64_t v = 0;
      column->get(row, v);
      char buf[24];
      // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
      // out of room. to_chars writes no terminator, hence the explicit length.
      const auto end = std::to_chars(buf, buf + sizeof(buf), v).ptr;
      out.assign(buf, static_cast<std::size_t>(end - buf));
      return;
    }
    case LabelKind::Number:
      break;
  }
  double d = 0;
  column->get(row, d);
  char buf[40];
  out.assign(buf, formatNumber(d, buf));
}

// `out` must arrive with n zeros: in the cell loop a row whose get returns false is skipped and
// keeps its zero.
template <class Vector>
void fillDoubles(const KoltCommonObjects::ColumnBase* column, std::uint64_t n, Vector& out) {
  KoltUtils::BitVector nulls;
  if (n != 0 && column->getNative(0, n, out.data(), sizeof(double), nulls)) return;
  for (std::uint64_t r = 0; r < n; ++r) {
    double d = 0;
    if (column->get(r, d)) out[r] = d;
  }
}

// `narrow` has n entries, `out` n zeros.
template <class Narrow, class Vector>
void fillIntegers(const KoltCommonObjects::ColumnBase* column, std::uint64_t n, Narrow& narrow, Vector& out) {
  if (n != 0) {
    KoltUtils::BitVector nulls;
    // The bulk read asks for 32-bit values, which are then widened. If it is refused, the loop
    // below reads 64-bit values. std::copy runs over all of `narrow`, so that list must not be
    // longer than `out`.
    if (column->getNative(0, n, narrow.data(), sizeof(std::int32_t), nulls)) {
      std::copy(narrow.begin(), narrow.end(), out.begin());
      return;
    }
  }
  for (std::uint64_t r = 0; r < n; ++r) {
    std::int64_t v = 0;
    if (column->get(r, v)) out[r] = v;
  }
}

}  // namespace

std::string labelText(const KoltCommonObjects::ColumnBase* column, std::uint64_t row) {
  std::string s;
  cellText(column, labelKind(column), row, s);
  return s;
}

void labelText(const KoltCommonObjects::ColumnBase* column, std::uint64_t row, qtk::string& out) {
  cellText(column, labelKind(column), row, out);
}

std::vector<std::string> labelTexts(const KoltCommonObjects::ColumnBase* column, std::uint64_t n) {
  std::vector<std::string> out;
  out.reserve(n);
  for (std::uint64_t r = 0; r < n; ++r) out.push_back(labelText(column, r));
  return out;
}

std::vector<double> readDoubles(const KoltCommonObjects::ColumnBase* column, std::uint64_t n) {
  std::vector<double> out(n, 0.0);
  fillDoubles(column, n, out);
  return out;
}

std::vector<std::int64_t> readIntegers(const KoltCommonObjects::ColumnBase* column, std::uint64_t n) {
  std::vector<std::int64_t> out(n, 0);
  std::vector<std::int32_t> narrow(n);
  fillIntegers(column, n, narrow, out);
  return out;
}

qtk::vector<qtk::string> labelTexts(const KoltCommonObjects::ColumnBase* column, std::uint64_t n,
                                    qtk::allocator& allocator) {
  // The kind is the same for the whole column, so it is determined once and not per row.
  const LabelKind kind = labelKind(column);
  qtk::vector<qtk::string> out{qtk::stl_allocator<qtk::string>(allocator)};
  out.reserve(n);
  for (std::uint64_t r = 0; r < n; ++r) {
    // Each text is created with the allocator first and filled in place, so its characters come
    // from the same allocator as the list.
    out.emplace_back(qtk::stl_allocator<char>(allocator));
    cellText(column, kind, r, out.back());
  }
  return out;
}

qtk::vector<double> readDoubles(const KoltCommonObjects::ColumnBase* column, std::uint64_t n,
                                qtk::allocator& allocator) {
  qtk::vector<double> out(n, 0.0, qtk::stl_allocator<double>(allocator));
  fillDoubles(column, n, out);
  return out;
}

qtk::vector<std::int64_t> readIntegers(const KoltCommonObjects::ColumnBase* column, std::uint64_t n,
                                       qtk::allocator& allocator) {
  qtk::vector<std::int64_t> out(n, 0, qtk::stl_allocator<std::int64_t>(allocator));
  qtk::vector<std::int32_t> narrow(n, 0, qtk::stl_allocator<std::int32_t>(allocator));
  fillIntegers(column, n, narrow, out);
  return out;
}

}  // namespace ModelEvaluation
}  // namespace ZFN_KIB
