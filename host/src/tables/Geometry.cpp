#include "KoltTypes/Geometry.h"

#include <cstdio>
#include <string>

namespace UnifiedTable {

bool parseGeometryText(std::string_view text, Geometry& out) noexcept {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text == "POINT EMPTY") {
    out = Geometry();
    return true;
  }
  const std::string t(text);
  double x = 0.0, y = 0.0;
  char tail = 0;
  if (std::sscanf(t.c_str(), "POINT (%lf %lf)%c", &x, &y, &tail) != 2) return false;
  out = Geometry(x, y);
  return true;
}

}  // namespace UnifiedTable
