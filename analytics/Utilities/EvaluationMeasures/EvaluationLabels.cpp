#include "Utilities/EvaluationMeasures/EvaluationLabels.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltUtils/BitVector.h>

#include "services/KIBTableTypeVerifier.h"

namespace ZFN_KIB {
namespace ModelEvaluation {

LabelKind labelKind(const KoltCommonObjects::ColumnBase* column) {
  const auto& def = column->getTypeDefinition();
  const char letter = columnTypeLetter(def.code, def.scale);
  if (letter == 'S') return LabelKind::Text;
  if (letter == 'I') return LabelKind::Integer;
  return LabelKind::Number;
}

std::string numberText(double v) {
  char buf[40];
  std::snprintf(buf, sizeof(buf), "%.17g", v);
  return buf;
}

std::string streamText(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

std::string labelText(const KoltCommonObjects::ColumnBase* column, std::uint64_t row) {
  switch (labelKind(column)) {
    case LabelKind::Text: {
      std::string s;
      column->get(row, s);
      return s;
    }
    case LabelKind::Integer: {
      std::int64_t v = 0;
      column->get(row, v);
      return std::to_string(v);
    }
    case LabelKind::Number:
      break;
  }
  double d = 0;
  column->get(row, d);
  return numberText(d);
}

std::vector<std::string> labelTexts(const KoltCommonObjects::ColumnBase* column, std::uint64_t n) {
  std::vector<std::string> out;
  out.reserve(n);
  for (std::uint64_t r = 0; r < n; ++r) out.push_back(labelText(column, r));
  return out;
}

std::vector<double> readDoubles(const KoltCommonObjects::ColumnBase* column, std::uint64_t n) {
  std::vector<double> out(n, 0.0);
  KoltUtils::BitVector nulls;
  if (n != 0 && column->getNative(0, n, out.data(), sizeof(double), nulls)) return out;
  for (std::uint64_t r = 0; r < n; ++r) {
    double d = 0;
    if (column->get(r, d)) out[r] = d;
  }
  return out;
}

std::vector<std::int64_t> readIntegers(const KoltCommonObjects::ColumnBase* column, std::uint64_t n) {
  std::vector<std::int64_t> out(n, 0);
  if (n != 0) {
    std::vector<std::int32_t> narrow(n);
    KoltUtils::BitVector nulls;
    if (column->getNative(0, n, narrow.data(), sizeof(std::int32_t), nulls)) {
      std::copy(narrow.begin(), narrow.end(), out.begin());
      return out;
    }
  }
  for (std::uint64_t r = 0; r < n; ++r) {
    std::int64_t v = 0;
    if (column->get(r, v)) out[r] = v;
  }
  return out;
}

}  // namespace ModelEvaluation
}  // namespace ZFN_KIB
