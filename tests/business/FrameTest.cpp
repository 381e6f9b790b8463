// Plug-in entry, catalogue, error records, trace topics and wrappers.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Diagnose/TraceTopic.h"
#include "DoqTestUtil.h"
#include "ZFN/ZFNCatalog.h"
#include "ZFN/ZFNClassFactory.h"
#include "frame/DOQObj.h"
#include "frame/doqDefines.h"

namespace frame_test {

extern "C" {
// These declarations are written by hand, and C linkage does not check parameter types at link
// time. A signature that drifts from its definition still links and then misbehaves at run time,
// so change both together.
int CreateZFNClassFactory(const ZFNID& clsid, const ZFNID& iid, void** factory);
void IntrospectAppFunc(int32_t byIndex, const char** name, uint16_t index, uint16_t* outIndex, uint16_t* rows,
                       ZFNParamFn* paramOut, int32_t* hostAttr, int32_t* signatureKind, uint16_t* propertyCount,
                       ZFNPropFn* propOut, const char** tag);
void Set_IncrementExecutionCount_Callback(ZFNExecutionCountCallback cb);
// The wrappers take the area as a plain void pointer, so the tests cast to IDOQ* first: the
// address of that base must be what arrives. Each cell holds the address of one argument variable,
// in parameter order.
int FEED__Wrapper(void* area, void** cells, int32_t count);
int MAX_MIN_VALUE__Wrapper(void* area, void** cells, int32_t count);
int LAG__Wrapper(void* area, void** cells, int32_t count);
int STOCKFLOW__Wrapper(void* area, void** cells, int32_t count);
int SEASONALSIMULATION__Wrapper(void* area, void** cells, int32_t count);
const qtk::impl::ErrorCodeImpl& businessFunctions__ERR_DOQ_COMM_INVALID_COL_VALUE();
const qtk::impl::ErrorCodeImpl& businessFunctions__ERR_DOQ_INVALID_COLUMN();
const qtk::impl::ErrorCodeImpl& businessFunctions__ERR_DOQ_DRIVER_INVALID_ORG_DRIVER();
extern rte::diag_topic TRACE_DOQLAG;
extern rte::diag_topic TRACE_DOQFORECASTAGENTS;
}

using namespace doqtest;

namespace {

struct Row {
  uint16_t index = 0, rows = 0, props = 0;
  ZFNParamFn param = nullptr;
  ZFNPropFn prop = nullptr;
  int32_t host1 = 0, host2 = 0;
  const char* tag = nullptr;
  const char* name = nullptr;
};

// A first argument of 1 selects the lookup by position, where the name is an output. With 0 the
// name is the input, as in LookupByName.
Row byIndex(uint16_t i) {
  Row r;
  IntrospectAppFunc(1, &r.name, i, &r.index, &r.rows, &r.param, &r.host1, &r.host2, &r.props, &r.prop, &r.tag);
  return r;
}

// The numeric fields start at values the tests do not expect, so a field the parameter function
// leaves unwritten shows up: a code that should be 0 would still read -1.
struct Param {
  const char* dir = nullptr;
  int16_t code = -1, second = -1, t1 = -1, t2 = -1, fifth = -1, len = -1;
  int32_t a = -1, b = -1, c = -1;
  uint8_t flag = 9;
  const char* text = nullptr;
};

Param param(ZFNParamFn fn, uint16_t pos) {
  Param p;
  fn(pos, &p.dir, &p.code, &p.second, &p.t1, &p.t2, &p.fifth, &p.len, &p.a, &p.b, &p.c, &p.flag, &p.text);
  return p;
}

}  // namespace

TEST(DoqCatalogue, CountsAndSampleRows) {
  Row first = byIndex(1);
  EXPECT_STREQ(first.name, "CYCLES");
  EXPECT_EQ(first.rows, 7);
  EXPECT_EQ(first.host1, 1);
  EXPECT_EQ(first.host2, 1);
  EXPECT_STREQ(first.tag, "");
  Row last = byIndex(54);
  EXPECT_STREQ(last.name, "YEARTODATE");
  EXPECT_EQ(last.rows, 4);
  EXPECT_EQ(byIndex(24).host2, 4);  // DELAY: table inputs
  EXPECT_EQ(byIndex(29).host2, 4);
  EXPECT_EQ(byIndex(44).host2, 4);
  EXPECT_EQ(byIndex(45).host2, 4);
  // Valid positions run from 1 to 54, so these are the nearest ones outside on either side.
  for (uint16_t bad : {0, 55}) {
    Row r;
    // A non-null marker that is never called. It proves that a failed lookup clears the pointer
    // and does not merely leave it alone.
    r.param = reinterpret_cast<ZFNParamFn>(1);
    IntrospectAppFunc(1, &r.name, bad, &r.index, &r.rows, &r.param, &r.host1, &r.host2, &r.props, &r.prop, &r.tag);
    EXPECT_EQ(r.param, nullptr);
    EXPECT_EQ(r.name, nullptr);
  }
}

TEST(DoqCatalogue, EveryRowCountMatchesItsParameterFunction) {
  int tables = 0;
  for (uint16_t i = 1; i <= 54; ++i) {
    Row r = byIndex(i);
    ASSERT_NE(r.param, nullptr);
    EXPECT_EQ(r.index, i);
    for (uint16_t p = 1; p <= r.rows; ++p) {
      Param q = param(r.param, p);
      ASSERT_NE(q.text, nullptr) << r.name << " row " << p;
      EXPECT_EQ(q.second, 0);
      EXPECT_EQ(q.fifth, 0);
      // Code 225 marks a table, and its len gives the number of column rows that follow. The outer
      // loop does not skip those rows, so they pass the general checks as well.
      if (q.code == 225) {
        ++tables;
        for (uint16_t k = 1; k <= q.len; ++k) EXPECT_STREQ(param(r.param, p + k).dir, "I/O");
      }
    }
    // One position past the end must clear the outputs. The text is null beforehand anyway, so it
    // is the code going from -1 to 0 that shows the function wrote them.
    Param beyond = param(r.param, r.rows + 1);
    EXPECT_EQ(beyond.text, nullptr);
    EXPECT_EQ(beyond.code, 0);
    const char* key = "x";
    const char* value = "x";
    r.prop(1, &key, &value);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(value, nullptr);
  }
  // The sum is 73: 54 outputs and 19 table inputs. Adding a function or a table input to the
  // catalogue changes it, along with the upper bound 54 used above.
  EXPECT_EQ(tables, 54 + 3 + 6 + 5 + 5);  // one output per function, plus the table inputs
}

TEST(DoqCatalogue, ExactTexts) {
  Param cyc = param(byIndex(1).param, 7);
  EXPECT_STREQ(cyc.dir, "I/O");
  EXPECT_STREQ(cyc.text, "CYCLE");
  EXPECT_EQ(cyc.t1, 1100);
  EXPECT_EQ(cyc.t2, 2007);
  Param flag = param(byIndex(3).param, 4);  // MAX_MIN_VALUE: the FLAG comes after the output table
  EXPECT_STREQ(flag.text, "FLAG");
  EXPECT_EQ(flag.code, 22);
  EXPECT_EQ(flag.t2, 2003);
  EXPECT_STREQ(param(byIndex(3).param, 3).text, "MAX_MIXVALUE");
  // Texts are compared character by character, so any change of spelling or case in the catalogue
  // fails here.
  EXPECT_STREQ(param(byIndex(18).param, 6).text, "REDEMPTIONREATE/REDEMPTIONREATE");
  EXPECT_STREQ(param(byIndex(27).param, 5).text, "PERIODFORECAST/FORECATPERIOD");
  EXPECT_STREQ(param(byIndex(28).param, 9).text, "DIAGNOTICS");
  Param s8 = param(byIndex(9).param, 1);
  EXPECT_STREQ(s8.text, "VALUE/YEAR");
  EXPECT_EQ(s8.t1, 1083);
  EXPECT_EQ(s8.len, 8);
  Param pat = param(byIndex(24).param, 6);  // DELAY's PAID pattern
  EXPECT_EQ(pat.code, 226);
  EXPECT_STREQ(pat.text, "[ID]+");
}

TEST(DoqCatalogue, LookupByName) {
  const char* name = "CYCLES";
  const char* before = name;
  Row r;
  IntrospectAppFunc(0, &name, 0, &r.index, &r.rows, &r.param, &r.host1, &r.host2, &r.props, &r.prop, &r.tag);
  EXPECT_EQ(r.index, 1);
  // This compares pointers, not texts: a lookup by name must leave the caller's own pointer in
  // place.
  EXPECT_EQ(name, before);
  // Names match by exact case, so the lower-case form finds nothing and the marker in param is
  // reset to null.
  const char* lower = "cycles";
  Row none;
  none.param = reinterpret_cast<ZFNParamFn>(1);
  IntrospectAppFunc(0, &lower, 0, &none.index, &none.rows, &none.param, &none.host1, &none.host2, &none.props,
                    &none.prop, &none.tag);
  EXPECT_EQ(none.param, nullptr);
}

TEST(DoqErrors, RecordsAreRegisteredOnceEvenUnderConcurrency) {
  std::vector<const qtk::impl::ErrorCodeImpl*> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&seen, i] { seen[i] = &businessFunctions__ERR_DOQ_COMM_INVALID_COL_VALUE(); });
  for (auto& t : threads) t.join();
  // Equal addresses mean that all eight callers got the same record object, not equal copies.
  for (auto* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(seen[0]->number, 73000058);
  EXPECT_STREQ(seen[0]->name, "ERR_DOQ_COMM_INVALID_COL_VALUE");
  EXPECT_STREQ(seen[0]->message_template, "DOQ error[$ERROR_CODE$]:Value of column $COL$ is invalid. $APPEND$.");
  EXPECT_EQ(qtk::impl::ErrorCodeImpl::registration_count(73000058), 1u);
  // Records that no function raises are still there.
  EXPECT_EQ(businessFunctions__ERR_DOQ_INVALID_COLUMN().number, 73000001);
  EXPECT_STREQ(businessFunctions__ERR_DOQ_INVALID_COLUMN().message_template, "Invalid column $COL$.");
  EXPECT_EQ(businessFunctions__ERR_DOQ_DRIVER_INVALID_ORG_DRIVER().number, 73000538);
}

TEST(DoqErrors, CountOfRecordsAndTopics) {
  int n = 0;
// Each list entry expands to one increment and its arguments are ignored, so n ends as the number
// of entries.
#define COUNT_ERR(NAME, CODE, TEXT) ++n;
  DOQ_ERRORS(COUNT_ERR)
#undef COUNT_ERR
  EXPECT_EQ(n, 70);
  int t = 0;
#define COUNT_TOPIC(OBJ, NAME) ++t;
  DOQ_TOPICS(COUNT_TOPIC)
#undef COUNT_TOPIC
  EXPECT_EQ(t, 45);
  EXPECT_STREQ(TRACE_DOQLAG.getName(), "ZFNDOQLAG");
  EXPECT_STREQ(TRACE_DOQFORECASTAGENTS.getName(), "ZFNDOQFORAgents");
}

TEST(DoqFactory, CreateAndQuery) {
  // The marker tells two refusals apart: an unknown class leaves the output untouched, while a
  // known class asked for the wrong interface sets it to null.
  void* f = reinterpret_cast<void*>(0x1);
  ZFNID other = DOQ_CLSID;
  // Flipping one bit gives an identifier that differs as little as possible from the real one.
  other.Data1 ^= 1;
  EXPECT_EQ(CreateZFNClassFactory(other, ZFNClassFactory_IID, &f), 1);
  EXPECT_EQ(f, reinterpret_cast<void*>(0x1));
  EXPECT_EQ(CreateZFNClassFactory(DOQ_CLSID, DOQ_IID, &f), 1);
  EXPECT_EQ(f, nullptr);
  ASSERT_EQ(CreateZFNClassFactory(DOQ_CLSID, ZFNClassFactory_IID, &f), 0);
  auto* factory = static_cast<IZFNClassFactory_Internal*>(f);
  void* base = reinterpret_cast<void*>(0x2);
  void* area = reinterpret_cast<void*>(0x3);
  // A refused CreateInstance keeps the caller's pointers, whereas a refused QueryInterface,
  // further down, clears both.
  EXPECT_EQ(factory->CreateInstance(ZFNClassFactory_IID, &base, &area), 1);
  EXPECT_EQ(base, reinterpret_cast<void*>(0x2));
  ASSERT_EQ(factory->CreateInstance(DOQ_IID, &base, &area), 0);
  auto* itf = static_cast<IDOQ*>(area);
  void *b2 = nullptr, *a2 = nullptr;
  EXPECT_EQ(itf->QueryInterface(DOQ_IID, &b2, &a2), 0);
  EXPECT_EQ(b2, base);
  EXPECT_EQ(a2, area);
  EXPECT_EQ(itf->QueryInterface(ZFNClassFactory_IID, &b2, &a2), 1);
  EXPECT_EQ(b2, nullptr);
  EXPECT_EQ(a2, nullptr);
  // The instance is dropped through the factory, so this has to come before the factory is
  // deleted.
  EXPECT_EQ(factory->DropInstance(DOQ_IID, &area), 0);
  EXPECT_EQ(area, nullptr);
  delete factory;
}

namespace {
// The callback is a plain function pointer and cannot capture anything, so it reports through
// these globals. A test must reset the counter before using it.
int g_calls = 0;
std::string g_lastName;
void countCall(void*, const char* name) {
  ++g_calls;
  g_lastName = name;
}
}  // namespace

TEST(DoqWrapper, WrongCountIsCountedAndRefused) {
  CDOQ area;
  Set_IncrementExecutionCount_Callback(&countCall);
  g_calls = 0;
  // All cells are null and there are only four, so a wrong count must be refused before any cell
  // is read. The call is still counted, hence two calls below.
  void* cells[4] = {};
  EXPECT_EQ(FEED__Wrapper(static_cast<IDOQ*>(&area), cells, 3), 1);
  EXPECT_EQ(FEED__Wrapper(static_cast<IDOQ*>(&area), cells, 5), 1);
  EXPECT_EQ(g_calls, 2);
  EXPECT_EQ(g_lastName, "FEED");
  // Unhooks the callback so that wrapper calls in later tests do not change the globals.
  Set_IncrementExecutionCount_Callback(nullptr);
}

TEST(DoqWrapper, NormalCallKeepsReferenceCountsAndFillsOutput) {
  CDOQ area;
  ColumnHandle prime = dcol("PRIME", {100});
  ColumnHandle in = dcol("IN", {10, 10});
  ColumnHandle out = dcol("OUT", {5, 30});
  TableHandle result = outTable({"OPENING", "CLOSING"});
  KoltCommonObjects::ColumnBase* cp = prime.get();
  KoltCommonObjects::ColumnBase* ci = in.get();
  KoltCommonObjects::ColumnBase* co = out.get();
  KoltCommonObjects::InternalTable* tr = result.get();
  const int before = tr->getReferenceCount();
  const int beforeCol = cp->getReferenceCount();
  // Cells point to the raw pointer variables, not to the objects, so the wrapper could replace a
  // pointer. The check on tr shows that it does not.
  void* cells[4] = {&cp, &ci, &co, &tr};
  EXPECT_EQ(FEED__Wrapper(static_cast<IDOQ*>(&area), cells, 4), 0);
  EXPECT_EQ(tr, result.get());
  EXPECT_EQ(tr->getReferenceCount(), before);
  EXPECT_EQ(cp->getReferenceCount(), beforeCol);
  // Worked by hand: 100 + 10 - 5 closes at 105, which opens the next row, and 105 + 10 - 30 closes
  // at 85.
  expectNear(values(result, 0), {100, 105}, 0);
  expectNear(values(result, 1), {105, 85}, 0);
}

TEST(DoqWrapper, ErrorLeavesCountsAndCellUnchanged) {
  CDOQ area;
  ColumnHandle v = dcol("VALUES", {1, 2});
  ColumnHandle pad = dcol("PAD", {0});
  ColumnHandle per = dcol("PERIOD", {1, 1});
  TableHandle result = outTable({"VALUE"});
  KoltCommonObjects::ColumnBase *a = v.get(), *b = pad.get(), *c = per.get();
  KoltCommonObjects::InternalTable* t = result.get();
  const int before = t->getReferenceCount();
  void* cells[4] = {&a, &b, &c, &t};
  // Unlike a wrong count, which returns 1, this error leaves the wrapper as an exception.
  // References taken during the call must be released on that path too.
  expectError([&] { LAG__Wrapper(static_cast<IDOQ*>(&area), cells, 4); }, 73000081);
  EXPECT_EQ(t, result.get());
  EXPECT_EQ(t->getReferenceCount(), before);
  // Only the handle v still holds the column.
  EXPECT_EQ(a->getReferenceCount(), 1);
}

TEST(DoqWrapper, IntegerFlagAfterOutputTable) {
  CDOQ area;
  ColumnHandle v = dcol("VALUE", {3, 9, -2});
  TableHandle result = outTable({"MAX_MIXVALUE"});
  KoltCommonObjects::ColumnBase* a = v.get();
  KoltCommonObjects::InternalTable* t = result.get();
  // An integer argument is passed as the address of the value itself, one level less than columns
  // and tables. Changing flag therefore affects the next call without rebuilding cells.
  int32_t flag = 1;
  void* cells[3] = {&a, &t, &flag};
  EXPECT_EQ(MAX_MIN_VALUE__Wrapper(static_cast<IDOQ*>(&area), cells, 3), 0);
  expectNear(values(result, 0), {9}, 0);
  flag = 0;
  EXPECT_EQ(MAX_MIN_VALUE__Wrapper(static_cast<IDOQ*>(&area), cells, 3), 0);
  // The same table is used again and holds one value afterwards, so the second call replaces the 9
  // and does not append to it.
  expectNear(values(result, 0), {-2}, 0);
}

TEST(DoqWrapper, NullColumnsAreAnInternalError) {
  CDOQ area;
  std::vector<KoltCommonObjects::ColumnBase*> cols(17, nullptr);
  KoltCommonObjects::InternalTable* t = nullptr;
  std::vector<void*> cells;
  // The loop takes references because the cells need the addresses of the vector's own elements;
  // cols must not be resized after this.
  for (auto& c : cols) cells.push_back(&c);
  cells.push_back(&t);
  // 17 columns and one table make the expected 18 cells, so the call passes the count check and
  // fails on the null pointers behind the cells.
  expectError([&] { STOCKFLOW__Wrapper(static_cast<IDOQ*>(&area), cells.data(), 18); }, 73000090);
}

}  // namespace frame_test
