// The output tables of ALS_ANY, as its catalogue row lays them out: one set a
// call.
#pragma once

#include "ServiceTestTables.h"

namespace als_output_tables {

struct AlsOut {
  kibtest::TableHandle meta =
      kibtest::makeTable("MODEL_METADATA", {{"ROW_INDEX", 73, {}}, {"METADATA_CONTENT", 83, {}}});
  kibtest::TableHandle map = kibtest::makeTable("MODEL_MAP", {{"ID", 73, {}}, {"MAP", 83, {}}});
  kibtest::TableHandle factors = kibtest::makeTable("MODEL_FACTORS", {{"FACTOR_ID", 73, {}}, {"FACTOR", 100, {}}});
  kibtest::TableHandle iter =
      kibtest::makeTable("ITER_INFO", {{"ITERATION", 83, {}}, {"COST", 83, {}}, {"RMSE", 83, {}}});
  kibtest::TableHandle stats = kibtest::makeTable("STATISTICS", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}});
  kibtest::TableHandle cv = kibtest::makeTable(
      "CV_PARAMETERS",
      {{"PARAM_NAME", 83, {}}, {"INT_VALUE", 73, {}}, {"DOUBLE_VALUE", 100, {}}, {"STRING_VALUE", 83, {}}});
};

}  // namespace als_output_tables
