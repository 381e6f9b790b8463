// The predefined run-information types generated from the data file: counts
// per prefix and category, sample rows, unique variables and queries through them.
#include <gtest/gtest.h>

#include <cwchar>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "SessionTestScope.h"
#include "core_common/CoreRunInfo.h"

namespace run_info_types_test {

using namespace CORE;

TEST(RunInfoTypes, CountsPerCategory) {
  // Stops here on a wrong count, before the loop walks the table. The expected counts per category
  // below add up to the same 327.
  ASSERT_EQ(g_nPredefinedRunInfoTypes, 327u);
  std::map<int, int> perCategory;
  // A category seen for the first time starts at zero in the map.
  for (std::size_t i = 0; i < g_nPredefinedRunInfoTypes; ++i) ++perCategory[g_predefinedRunInfoTypes[i]->category];
  // category -> count, as listed for the types the engine records or a chart names
  const std::map<int, int> expected{{1, 22}, {2, 84},  {3, 41},  {4, 24},  {5, 23}, {7, 60},
                                    {12, 9}, {14, 17}, {15, 27}, {17, 14}, {19, 6}};
  // Comparing whole maps also fails on a category that is not expected at all.
  EXPECT_EQ(perCategory, expected);
}

TEST(RunInfoTypes, SampleRows) {
  struct Row {
    const RunInfoType* type;
    int category;
    ValueType vt;
    const wchar_t* name;
  };
  // The variable's name does not determine the rest of the row: riSOP_nNbExternalReceipts is
  // recorded as "nNbProcurements", and riAdd_fVorpexFirstNodeBound is in category 2, whereas the
  // other riAdd rows here are in category 3. Rows should be checked against the data file, not
  // derived from the prefix.
  const Row rows[] = {
      {&ri_nCPU_TIME, 2, ValueType::INT, L"nCPU_TIME"},
      {&ri_nCPU_TIME_MS, 2, ValueType::INT, L"nCPU_TIME_MS"},
      {&ri_bSuccess, 2, ValueType::BOOL, L"bSuccess"},
      {&ri_tracefile, 2, ValueType::STRING, L"tracefile"},
      {&ri_sVorpexSolver, 2, ValueType::STRING, L"sVorpexSolver"},
      {&ri_fInterimObjectiveFunctionValue, 1, ValueType::DOUBLE, L"fInterimObjFnctnValue"},
      {&ri_nTotalDemandProgress, 1, ValueType::INT, L"Demands left"},
      {&riAdd_nVorpex_Nodes, 3, ValueType::INT, L"nVorpex_Nodes"},
      {&riAdd_nVorpex_Gap_Micro, 3, ValueType::INT, L"nVorpex_Gap_My"},
      {&riAdd_fVorpexFirstNodeBound, 2, ValueType::DOUBLE, L"fVorpexFirstNodeBound"},
      {&riMax_fVorpex_BiggestMatrixCoefficientFixedVar, 4, ValueType::DOUBLE, L"fVorpex_BiggestMatrixCoefFdVar"},
      {&riMax_fVorpex_ObjectiveRelativeGap, 4, ValueType::DOUBLE, L"fVorpex_ObjectiveRelativeGap"},
      {&riMin_fVorpex_SmallestConstraintRHS, 5, ValueType::DOUBLE, L"fVorpex_SmallestConstraintRHS"},
      {&riSOP_bTimeAggregation, 7, ValueType::BOOL, L"bAggregation"},
      {&riSOP_fLateDeliveryCostFactor, 14, ValueType::DOUBLE, L"fLateDeliveryCostFactor"},
      {&riSOP_fStorageResourceCapacityViolationCost, 15, ValueType::DOUBLE, L"fStorageResourceCapaViolCost"},
      {&riSOP_nNbExternalReceipts, 17, ValueType::INT, L"nNbProcurements"},
      {&riSOP_nMinimumResourceCapaUsageFulfillmentRate_Micro, 19, ValueType::INT, L"nMinCapaUsageFulfillmentRate_My"},
      {&riRME_nNumPlannedDemandsPro, 12, ValueType::INT, L"nNumPlannedDemandsPro"},
      {&riJOX_fCurrentTotalCostOfPerformedJobs, 1, ValueType::DOUBLE, L"Total cost of performed jobs"},
      {&riJOX_nCurrentSumProcessingDuration, 1, ValueType::INT, L"Total processing duration"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.type->category, r.category) << r.type->name;
    EXPECT_EQ(r.type->type, r.vt) << r.type->name;
    // Compares the characters, as two equal literals need not share an address.
    EXPECT_STREQ(r.type->name, r.name);
  }
  // First and last rows of the table keep the data file's order.
  EXPECT_EQ(g_predefinedRunInfoTypes[0], &ri_fInterimObjectiveFunctionBound);
  // Here the addresses count: the table points to the variables themselves and holds no copies.
  EXPECT_EQ(g_predefinedRunInfoTypes[g_nPredefinedRunInfoTypes - 1], &riJOX_nCurrentSumProcessingDuration);
}

TEST(RunInfoTypes, NoTwoTypesAreEqual) {
  // The comparator looks at what the pointers refer to. With plain pointer order the variables
  // would all differ and a duplicate would go unnoticed.
  std::set<const RunInfoType*, RunInfoTypePointerComp> distinct;
  for (std::size_t i = 0; i < g_nPredefinedRunInfoTypes; ++i) {
    const RunInfoType* t = g_predefinedRunInfoTypes[i];
    // Has to stop the test, because the length check that follows must not get a null pointer.
    ASSERT_NE(t->name, nullptr);
    EXPECT_GT(std::wcslen(t->name), 0u);
    // insert reports false when an equal type is already in the set, and the index then names the
    // later of the two.
    EXPECT_TRUE(distinct.insert(t).second) << "duplicate type " << i;
  }
}

TEST(RunInfoTypes, QueriesThroughPredefinedTypes) {
  SessionTestScope scope;
  auto& ri = scope.session->getSessionSingleton<CoreRunInformationManager>();
  // Two values for each condensing type, with the wanted maximum and minimum added second, so a
  // result that kept the first value would be noticed.
  ri.add(riMax_fVorpex_BiggestConstraintRHS, CoreDouble(3.0));
  ri.add(riMax_fVorpex_BiggestConstraintRHS, CoreDouble(8.5));
  ri.add(riMin_fVorpex_SmallestConstraintRHS, CoreDouble(3.0));
  ri.add(riMin_fVorpex_SmallestConstraintRHS, CoreDouble(0.25));
  ri.add(riAdd_fRM_FILE_READ_REAL_TIME, CoreDouble(1.5));
  ri.add(riAdd_fRM_FILE_READ_REAL_TIME, CoreDouble(2.0));
  ri.add(ri_sVorpex_SolutionStatus, L"optimal");
  EXPECT_DOUBLE_EQ(ri.getPerformanceRunInfoValue(riMax_fVorpex_BiggestConstraintRHS, CoreDouble(-1)), 8.5);
  EXPECT_DOUBLE_EQ(ri.getPerformanceRunInfoValue(riMin_fVorpex_SmallestConstraintRHS, CoreDouble(-1)), 0.25);
  // 1.5 + 2.0 = 3.5. The default of -1 lies outside the recorded values and would reveal a lookup
  // that found nothing.
  EXPECT_DOUBLE_EQ(ri.getPerformanceRunInfoValue(riAdd_fRM_FILE_READ_REAL_TIME, CoreDouble(-1)), 3.5);
  // A text in a latest-value category comes back as recorded, not as the default.
  EXPECT_STREQ(ri.getPerformanceRunInfoValue(ri_sVorpex_SolutionStatus, L"none"), L"optimal");
  // Category 7 is no performance category: the CoreInt query gives the undefined marker.
  EXPECT_EQ(ri.getPerformanceRunInfoValue(riSOP_nNbProducts, CoreInt(4)), std::numeric_limits<CoreInt>::min());
  // Nothing was recorded for this type; the bool query returns true, the same as the default
  // passed in.
  EXPECT_EQ(ri.getPerformanceRunInfoValue(riSOP_bExplanation, true), true);
}

}  // namespace run_info_types_test
