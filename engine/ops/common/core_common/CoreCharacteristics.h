// An object described by characteristic/value pairs, and the engine iterator
// over its pairs.
#pragma once

#include <vector>

#include "core_common/CoreIterator.h"
#include "core_common/CoreString.h"

namespace CORE {

struct CoreCharObj {
  using CharValuePairs = std::vector<CoreCharValuePair>;
  using CharValuePairIterator = STL2CoreIteratorAdaptor<CharValuePairs>;

  // The pairs from the first one on; the object must outlive the iterator.
  operator CharValuePairIterator() const { return CharValuePairIterator(m_cvps); }

  CharValuePairs m_cvps;
};

}  // namespace CORE
