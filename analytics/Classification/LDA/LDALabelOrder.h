// The class order of the discriminant model tables (PRIOR and CLASSIFIER):
// by label text; integer labels shorter text first, then bytewise (so 9, 10,
// 100 come in numeric order, and -1 after 9 and before 10); other labels
// bytewise, a proper prefix first.
#pragma once

#include <string>

namespace ZFN_KIB {
namespace LDA {

inline bool labelBefore(const std::string& a, const std::string& b, bool integerLabels) {
  if (integerLabels && a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace LDA
}  // namespace ZFN_KIB
