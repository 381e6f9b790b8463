// The data rows of LDACLASSIFY and LDAPROJECT: an INTEGER ID and numeric
// features; a row with a NULL ID is left out, a NULL feature is read as 0
// (both traced at level 2 on the caller's topic).
#pragma once

#include <cstdint>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>

#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace LDA {

// Appends the IDs and, per kept row, the features of columns 1 .. features
// (then 1.0 with appendOne: the constant column of the scores).
template <class Topic, class Ids, class Values>
void readDataRows(const KoltCommonObjects::InternalTable* data, std::size_t features, Topic& topic, Ids& ids,
                  Values& values, bool appendOne) {
  const std::uint64_t rows = data->getColumn(0)->size64();
  ids.reserve(rows);
  values.reserve(rows * (features + (appendOne ? 1 : 0)));
  for (std::uint64_t i = 0; i < rows; ++i) {
    std::int32_t id = 0;
    if (!data->getColumn(0)->get(i, id)) {
      KIB_TRACE(topic, 2) << "Warning: Data(0, " << i << "), data with NULL ID will not be process.";
      continue;
    }
    ids.push_back(id);
    for (std::size_t j = 1; j <= features; ++j) {
      double v = 0;
      if (!data->getColumn(j)->get(i, v)) {
        v = 0;
        KIB_TRACE(topic, 2) << "Warning: Data(" << j << ", " << i << "), NULL in InputData table will be set as 0.";
      }
      values.push_back(v);
    }
    if (appendOne) values.push_back(1.0);
  }
}

}  // namespace LDA
}  // namespace ZFN_KIB
