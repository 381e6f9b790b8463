// Run information: condensed performance values, observers, the JSON text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SessionTestScope.h"
#include "core_common/CoreJson.h"
#include "core_common/CoreRunInfo.h"

namespace run_info_json_test {

using namespace CORE;
using COREHelpers::JsonObject;

namespace {
// The category decides how repeated values condense: after adding 5, 7 and 9 the MAX type yields
// 9, the MIN type 5 and the LATEST type 9.
const RunInfoType maxNodes{RI_PERF_MAX, ValueType::INT, L"nMaxNodes"};
const RunInfoType minNodes{RI_PERF_MIN, ValueType::INT, L"nMinNodes"};
const RunInfoType lastNodes{RI_PERF_LATEST, ValueType::INT, L"nLastNodes"};
const RunInfoType fMax{RI_PERF_MAX, ValueType::DOUBLE, L"fMax"};
const RunInfoType sumText{RI_PERF_SUM, ValueType::STRING, L"sText"};

// Counts notifications only, so a test sees how many updates arrived whatever they carried.
struct Recorder : TypedObserver<CoreRunInfo> {
  void update(const CoreRunInfo&) override { ++n; }
  int n = 0;
};
}  // namespace

TEST(RunInfo, PerformanceValuesByCategory) {
  SessionTestScope scope;
  auto& ri = scope.session->getSessionSingleton<CoreRunInformationManager>();
  for (CoreInt v : {5, 7, 9}) {
    ri.add(riAdd_nVorpex_Nodes, v);
    ri.add(maxNodes, v);
    ri.add(minNodes, v);
    ri.add(lastNodes, v);
  }
  // 5 + 7 + 9 = 21. The second argument is the default, so -1 would mean that nothing was found.
  EXPECT_EQ(ri.getPerformanceRunInfoValue(riAdd_nVorpex_Nodes, CoreInt(-1)), 21);
  EXPECT_EQ(ri.getPerformanceRunInfoValue(maxNodes, CoreInt(-1)), 9);
  EXPECT_EQ(ri.getPerformanceRunInfoValue(minNodes, CoreInt(-1)), 5);
  EXPECT_EQ(ri.getPerformanceRunInfoValue(lastNodes, CoreInt(-1)), 9);
  // Same category, type and name text, another object.
  const RunInfoType sameName{RI_PERF_SUM, ValueType::INT, L"nVorpex_Nodes"};
  // The lookup goes by content and not by the address of the type object.
  EXPECT_EQ(ri.getPerformanceRunInfoValue(sameName, CoreInt(-1)), 21);
  // Nothing was recorded under this type, so the caller's default comes back.
  EXPECT_EQ(ri.getPerformanceRunInfoValue(ri_nCPU_TIME, CoreInt(-3)), -3);
  // A query whose value type differs from the type's own gives the undefined marker and not the
  // default, here for INT on a DOUBLE type and below for the reverse.
  EXPECT_EQ(ri.getPerformanceRunInfoValue(fMax, CoreInt(0)), COREINT_UNDEFINED);
  EXPECT_EQ(ri.getPerformanceRunInfoValue(maxNodes, 0.0), COREDOUBLE_UNDEFINED);
  ri.add(sumText, L"x");
  // A sum over texts yields an empty string, not the default.
  EXPECT_STREQ(ri.getPerformanceRunInfoValue(sumText, L"def"), L"");
  ri.add(fMax, std::numeric_limits<double>::quiet_NaN());
  // The NaN does not become the maximum, and the default 1.0 is not used either because a value
  // has been added.
  EXPECT_EQ(ri.getPerformanceRunInfoValue(fMax, 1.0), COREDOUBLE_MIN);
  ri.add(ri_tracefile, L"a.log");
  ri.add(ri_tracefile, L"a.log");
  auto all = ri.getAllRunInfos();
  EXPECT_EQ(all[all.size() - 1].getInfoValue().s, all[all.size() - 2].getInfoValue().s);
  // A category without records gives an empty list.
  EXPECT_TRUE(ri.getAllRunInfosForCategory(static_cast<Category>(7)).empty());
}

TEST(RunInfo, ObserversPerCategory) {
  SessionTestScope scope;
  auto& ri = scope.session->getSessionSingleton<CoreRunInformationManager>();
  Recorder r;
  ri.attach(r, RI_PERF_LATEST);
  // A second attach for the same category counts as a second registration: the one matching add
  // below gives two updates, while the category 3 add gives none.
  ri.attach(r, RI_PERF_LATEST);
  ri.add(ri_nCPU_TIME, CoreInt(1));
  ri.add(riAdd_nVorpex_Nodes, CoreInt(1));
  EXPECT_EQ(r.n, 2);
  // One detach without a category removes both registrations, so the count stays at 2.
  ri.detach(r);
  ri.add(ri_nCPU_TIME, CoreInt(1));
  EXPECT_EQ(r.n, 2);
}

TEST(Json, BuilderAndRunInfoText) {
  SessionTestScope scope;
  JsonObject empty;
  // An object without members gives an empty text, not a pair of braces.
  EXPECT_EQ(empty.getJsonString(), L"");
  JsonObject a(L"a", CoreInt(1));
  JsonObject b;
  // Adding a single pair to an empty object leaves that object a name-value pair.
  b += a;
  EXPECT_TRUE(b.isNameValuePair());
  a += JsonObject(L"b", L"x");
  // Adding an empty object changes nothing and leaves no stray comma.
  a += JsonObject();
  EXPECT_EQ(a.getJsonString(), L"{\"a\":1,\"b\":\"x\"}");
  JsonObject t;
  t += RunInfoType{RI_PERF_LATEST, ValueType::INT, L"nCPU_TIME"};
  EXPECT_EQ(t.getJsonString(), L"{\"RunInfoType\":{\"category\":2,\"name\":\"nCPU_TIME\"}}");
  // The name list is split at the commas and trimmed, then paired in order with the values: x gets
  // 3, y gets "z".
  auto named = COREHelpers::buildRootJsonObject<CoreInt, const CoreChar*>(L"R", L" x ,  y ", CoreInt(3), L"z");
  EXPECT_EQ(named.getJsonString(), L"{\"R\":{\"x\":3,\"y\":\"z\"}}");
  CoreRunInfo info(riAdd_nVorpex_Nodes, CoreInt(42), 1500);
  JsonObject j;
  j += info;
  EXPECT_EQ(j.getJsonString(),
            L"{\"RunInfo\":{\"RunInfoType\":{\"category\":3,\"name\":\"nVorpex_Nodes\"},\"time\":1500,\"value\":42}}");
  const RunInfoType flag{RI_PERF_LATEST, ValueType::BOOL, L"bFlag"};
  const RunInfoType real{RI_PERF_LATEST, ValueType::DOUBLE, L"fReal"};
  JsonObject jb, jd, jn;
  jb += CoreRunInfo(flag, true, 0);
  jd += CoreRunInfo(real, 0.1, 0);
  jn += CoreRunInfo(real, std::numeric_limits<double>::infinity(), 0);
  // Booleans are written as 1, and the brace in the search text makes sure that the number ends
  // there.
  EXPECT_NE(jb.getJsonString().find(L"\"value\":1}"), CoreString::npos);
  // expected: python3 '%.17g' % 0.1
  EXPECT_NE(jd.getJsonString().find(L"\"value\":0.10000000000000001}"), CoreString::npos);
  // JSON has no infinity, so null stands in for it.
  EXPECT_NE(jn.getJsonString().find(L"\"value\":null}"), CoreString::npos);
  // Texts are escaped.
  EXPECT_EQ(JsonObject(L"k\"", L"a\\b\n").getJsonString(), L"{\"k\\\"\":\"a\\\\b\\n\"}");
  // The null pointer is skipped: three entries give an array of two.
  std::vector<const RunInfoType*> types{&ri_nCPU_TIME, nullptr, &riAdd_nVorpex_Nodes};
  JsonObject arr = COREHelpers::toJsonMember(L"m", types);
  EXPECT_EQ(arr.getValue(), L"[{\"category\":2,\"name\":\"nCPU_TIME\"},{\"category\":3,\"name\":\"nVorpex_Nodes\"}]");
}

}  // namespace run_info_json_test
