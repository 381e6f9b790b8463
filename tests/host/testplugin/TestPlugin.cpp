// A tiny plug-in of the function framework, built only for the host layer's
// tests. It speaks the whole protocol the way the real plug-ins do (class and
// interface ids, class factory, area object = ZFNBase + interface, catalogue
// with parameter and property functions, wrappers that count executions and
// hold tables in counted handles) and offers three functions:
//   ROW_SUMS     fills its given output table in place (ID and row sum); with
//                DELAY_MS it first waits in steps of 50 ms, reporting each
//                step through the host's progress hook when the parameter
//                table has a PROGRESS_INDICATOR_ID row;
//   SCALED_COPY  puts a new table into its output handle (ID and scaled values);
//   DIVIDE       takes two columns and an integer (X / Y + OFFSET), builds a
//                new output, then raises a non-fatal framework exception when
//                a divisor is 0; OFFSET -1, -2 and -3 raise a host exception,
//                a standard exception and an int instead.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "KoltCommonObjects/ColumnBase.h"
#include "KoltCommonObjects/InternalTable.h"
#include "KoltTypes/KoltTypes.h"
#include "ZFN/ZFNBase.h"
#include "ZFN/ZFNCatalog.h"
#include "ZFN/ZFNClassFactory.h"
#include "ZFN/ZFNException.h"
#include "ZFN/ZFNID.h"
#include "ZFN/ZFNProgressIndicator.h"
#include "qtk/exception.h"
#include "qtk/smartptr_handle.h"
#include "zfnhost/Export.h"

namespace {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using TableHandle = qtk::smartptr_handle<InternalTable>;
using ColumnHandle = qtk::smartptr_handle<ColumnBase>;

// {7E57C0DE-0001-4000-8000-00000000C1D1} and {7E57C0DE-0002-4000-8000-00000000A1EA}
constexpr ZFNID TEST_CLSID = {0x7E57C0DE, 0x0001, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC1, 0xD1}};
// QueryInterface compares against this id, the class factory is built with it, and IntrospectZFN
// copies out its 16 raw bytes, so all three must go on using the same constant.
constexpr ZFNID TEST_IID = {0x7E57C0DE, 0x0002, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA1, 0xEA}};

// Starts null, in which case countExecution calls nothing. Relaxed ordering is enough because the
// pointer is the whole message: no other data is published with it.
std::atomic<ZFNExecutionCountCallback> g_countCallback{nullptr};

class TestFailure : public tulm::ZFNTech::ZFNNonFatalException {
public:
  using ZFNNonFatalException::ZFNNonFatalException;
};

// The $OFFSET$ in the text pairs with the message argument named "OFFSET" that DIVIDE streams into
// the exception for offset -1; rename both together.
qtk::impl::ErrorCodeImpl g_offsetRefused = {1, "offset $OFFSET$ refused", &qtk::generic_category(), "TEST_ERR_OFFSET",
                                            nullptr};

// ---- the area object ----

class ITestArea {
public:
  virtual ~ITestArea() = default;
  // Returns 0 and sets both pointers on success, or returns 1 with both null for an id other than
  // TEST_IID.
  virtual int QueryInterface(const ZFNID& iid, void** base, void** itf) = 0;
  // The result is a reference to the handle itself, so a method can either fill the table it was
  // given, as ROW_SUMS does, or put another table into the handle, as the other two methods do.
  virtual void ROW_SUMS(const TableHandle& data, const TableHandle& params, TableHandle& result) const = 0;
  virtual void SCALED_COPY(const TableHandle& data, const TableHandle& params, TableHandle& result) const = 0;
  virtual void DIVIDE(const ColumnHandle& x, const ColumnHandle& y, int offset, TableHandle& result) const = 0;
};

// Reads a double parameter from a "SIDS" table; `fallback` when absent.
double doubleParam(const InternalTable* params, const char* name, double fallback) {
  // Values are read from the third column, so a table with fewer than three columns is treated
  // like a missing one and gives the fallback instead of an error.
  if (!params || params->getColumnCount() < 3) return fallback;
  ColumnBase* names = params->getColumn(0);
  ColumnBase* values = params->getColumn(2);
  for (uint64_t r = 0; r < params->size64(); ++r) {
    std::string n;
    double v = 0;
    // All three conditions must hold before the search ends. A row with the right name but a NULL
    // value is passed over: with the rows (SCALE, NULL) and (SCALE, 3) the result is 3, and with
    // the first row alone it is the fallback.
    if (names->get(r, n) && n == name && values->get(r, v)) return v;
  }
  return fallback;
}

// The text of a parameter's STRINGARGS cell; empty when absent.
std::string textParam(const InternalTable* params, const char* name) {
  // Text sits in the fourth column, one further than the doubles, hence the stricter column check.
  // As in doubleParam, a matching row whose cell is NULL does not stop the search.
  if (!params || params->getColumnCount() < 4) return {};
  for (uint64_t r = 0; r < params->size64(); ++r) {
    std::string n, v;
    if (params->getColumn(0)->get(r, n) && n == name && params->getColumn(3)->get(r, v)) return v;
  }
  return {};
}

// Must run before a method touches its data handle, since the methods dereference it without
// another null test. An empty table with enough columns passes.
void checkData(const InternalTable* data, size_t minColumns) {
  if (!data) throw TestFailure("input table DATA is missing");
  if (data->getColumnCount() < minColumns)
    throw TestFailure("input table DATA needs at least " + std::to_string(minColumns) + " columns");
}

// The two bases lie at different addresses within the object. The wrappers cast their void pointer
// straight to ITestArea, so they have to be given the pointer that QueryInterface puts in `itf`,
// not the one in `base`.
class CTestArea : public ZFNBase, public ITestArea {
public:
  using ZFNBaseType = ZFNBase;
  using InterfaceType = ITestArea;

  // The ZFNBase part starts zero (its members' initializers); the host fills it.
  CTestArea() = default;

  int QueryInterface(const ZFNID& iid, void** base, void** itf) override {
    *base = nullptr;
    *itf = nullptr;
    // Both outputs are already null here, so a refused id never leaves an old pointer behind for
    // the caller.
    if (iid != TEST_IID) return 1;
    *base = static_cast<ZFNBase*>(this);
    *itf = static_cast<ITestArea*>(this);
    return 0;
  }

  // In place: the given RESULT must have two columns; it receives one row per
  // input row (ID, SCALE * sum of the non-NULL values, NULL when all are NULL).
  void ROW_SUMS(const TableHandle& data, const TableHandle& params, TableHandle& result) const override {
    // The wait comes before the input checks, so a call with a bad table and a DELAY_MS still
    // waits and reports before it throws.
    waitAndReport(params.get());
    checkData(data.get(), 2);
    // Checked before clear(), so a call refused here or by checkData leaves the caller's rows as
    // they were.
    if (!result || result->getColumnCount() != 2) throw TestFailure("output table RESULT must have 2 columns");
    const double scale = doubleParam(params.get(), "SCALE", 1.0);
    InternalTable* out = result.get();
    // Old rows are dropped before resizing, so that a cell the loop does not set ends up NULL and
    // does not keep a value from an earlier call.
    out->clear();
    const uint64_t rows = data->size64();
    out->resize(rows);
    ColumnBase* id = data->getColumn(0);
    for (uint64_t r = 0; r < rows; ++r) {
      std::string key;
      if (id->get(r, key)) out->getColumn(0)->set(r, std::string_view(key));
      double sum = 0;
      bool any = false;
      // Column 0 is the ID, so summing starts at 1. With SCALE 2, the row (k, 1, NULL, 3) adds 1
      // and 3 and writes 8.
      for (size_t c = 1; c < data->getColumnCount(); ++c) {
        double v = 0;
        if (data->getColumn(c)->get(r, v)) {
          sum += v;
          any = true;
        }
      }
      // The flag separates a true sum of 0, which is written, from a row without a single value,
      // whose cell stays NULL.
      if (any) out->getColumn(1)->set(r, sum * scale);
    }
  }

  // DELAY_MS (a double) milliseconds in steps of 50 ms; each step reported
  // through the progress hook when the call names a PROGRESS_INDICATOR_ID.
  void waitAndReport(const InternalTable* params) const {
    const double delay = doubleParam(params, "DELAY_MS", 0.0);
    // Rounded up to whole steps: a DELAY_MS of 120 gives 2.4, hence 3 steps and a wait of about
    // 150 ms. The default 0 gives no steps, and the loop below does not run.
    const int steps = static_cast<int>(std::ceil(delay / 50.0));
    const std::string id = textParam(params, "PROGRESS_INDICATOR_ID");
    // Value-initialised on purpose: the zeros leave the callback null until the hook sets it, and
    // they supply the terminator for the strncpy calls below, which copy at most size - 1
    // characters.
    tulm::ZFNProgressIndicator indicator{};
    if (!id.empty() && progressHook()) {
      std::strncpy(indicator.component, "TEST", sizeof indicator.component - 1);
      std::strncpy(indicator.functionName, "ROW_SUMS", sizeof indicator.functionName - 1);
      std::strncpy(indicator.indicatorId, id.c_str(), sizeof indicator.indicatorId - 1);
      indicator.active = true;
      // The hook receives the indicator by address and can set its callback, which the loop then
      // uses. The cast is needed because this method is const and the hook is passed a non-const
      // object pointer.
      progressHook()(const_cast<CTestArea*>(this), &indicator);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int k = 1; k <= steps; ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // Without a callback the step has still been slept through; just the report is left out. The
      // total wait is therefore the same with and without progress.
      if (!indicator.callback) continue;
      const std::string message = "waited " + std::to_string(k * 50) + " ms";
      const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
      // The text gives the nominal time (k * 50) while the record carries the measured
      // microseconds, so the two differ slightly. The record points into `message`, which ends
      // with this iteration, so a callback that wants the text later must copy it.
      tulm::ZFNProgressRecord record{"", static_cast<uint32_t>(us.count()), k, steps, "n/a", message.c_str()};
      indicator.callback(&indicator, indicator.functionName, indicator.indicatorId, &record);
    }
  }

  // A new table: the ID column as it is, then SCALED_<name> = FACTOR * value
  // (doubles) for every further column.
  void SCALED_COPY(const TableHandle& data, const TableHandle& params, TableHandle& result) const override {
    checkData(data.get(), 2);
    const double factor = doubleParam(params.get(), "FACTOR", 2.0);
    // The new table is built in a local handle and assigned to `result` at the end, so an
    // exception on the way leaves the output handle with the table it came with.
    TableHandle fresh;
    fresh.adopt(InternalTable::create("RESULT"));
    const uint64_t rows = data->size64();
    ColumnBase* id = data->getColumn(0);
    // The NoAddRef form hands the clone's reference to the table, which is why nothing is released
    // here. The columns made below are passed over in the same way.
    fresh->addColumnNoAddRef(id->clone());
    for (size_t c = 1; c < data->getColumnCount(); ++c) {
      ColumnBase* src = data->getColumn(c);
      ColumnBase* col = ColumnBase::create("SCALED_" + std::string(src->getName()),
                                           KoltTypes::TypeDefinition(KoltTypes::TYPE_DOUBLE));
      // The table owns the column from here on; `col` stays usable in the loop because `fresh`
      // keeps the table alive.
      fresh->addColumnNoAddRef(col);
      for (uint64_t r = 0; r < rows; ++r) {
        double v = 0;
        if (src->get(r, v)) col->set(r, v * factor);
      }
    }
    // NULL inputs are skipped above, so a column ending in NULLs may have received fewer cells
    // than there are rows. The resize brings the table to the input's row count.
    fresh->resize(rows);
    result = fresh;
  }

  // A new table of X / Y + OFFSET; a divisor 0 raises a non-fatal exception
  // after the new table is already in the output handle.
  void DIVIDE(const ColumnHandle& x, const ColumnHandle& y, int offset, TableHandle& result) const override {
    if (!x || !y) throw TestFailure("input columns X and Y are needed");
    // The three refusals come before a table is created, so `result` still holds what the caller
    // passed. They differ in exception type, one for each kind of handler the host needs.
    if (offset == -1)
      throw qtk::exception(__FILE__, __LINE__, g_offsetRefused) << qtk::message_argument<int>("OFFSET", offset);
    if (offset == -2) throw std::invalid_argument("offset -2 refused");
    if (offset == -3) throw 42;
    TableHandle fresh;
    fresh.adopt(InternalTable::create("RESULT"));
    ColumnBase* q = ColumnBase::create("QUOTIENT", KoltTypes::TypeDefinition(KoltTypes::TYPE_DOUBLE));
    fresh->addColumnNoAddRef(q);
    // Assigned before the loop, unlike in SCALED_COPY, so that a division by zero is raised with a
    // new, partly filled table in the handle.
    result = fresh;
    for (uint64_t r = 0; r < x->size64(); ++r) {
      double a = 0, b = 0;
      // A NULL on either side leaves the quotient NULL, and it also skips the divisor test: the
      // pair (NULL, 0) does not throw.
      if (!x->get(r, a) || !y->get(r, b)) continue;
      // Rows are counted from 1 in the message, so a zero divisor at index 0 is reported as row 1.
      if (b == 0) throw TestFailure("division by zero in row " + std::to_string(r + 1));
      q->set(r, a / b + offset);
    }
    result->resize(x->size64());
  }
};

// ---- catalogue ----

#define PARAM_ROW(dir, code, text, size) \
  { dir, code, 0, 0, 0, 0, size, 0, 0, 0, 0, text }
// Twelve fields in the order that paramsOf hands out: direction, type code, scalar tag, value
// type, SQL type, a spare, size, three spares, the spare flag and the text.
#define COLUMN_ROW(vt, sql, size, name) \
  { "I/O", ZFN_TYPE_COLUMN, 0, vt, sql, 0, size, 0, 0, 0, 0, name }

// The number in a table row equals the count of rows after it that describe that table: DATA has 2
// and is followed by two patterns, PARAMETERS has 1 and is followed by one. Adding a column row
// means raising that number too.
const ParamDesc kRowSumsRows[] = {
    PARAM_ROW("IN", ZFN_TYPE_TABLE, "DATA", 2),
    PARAM_ROW("I/O", ZFN_TYPE_PATTERN, "[IS]/ispc_REFID:ID", 0),
    PARAM_ROW("I/O", ZFN_TYPE_PATTERN, "[ID]+/ispc_REFID:VALUES", 0),
    PARAM_ROW("IN", ZFN_TYPE_TABLE, "PARAMETERS", 1),
    PARAM_ROW("I/O", ZFN_TYPE_PATTERN, "SIDS", 0),
    PARAM_ROW("OUT", ZFN_TYPE_TABLE, "RESULT", 2),
    PARAM_ROW("I/O", ZFN_TYPE_DERIVED, "/ispc_ID:ID", 0),
    COLUMN_ROW(ZFN_VT_DOUBLE, ZFN_SQL_DOUBLE, 0, "SUM"),
};
// The last row carries the SCALED_ that SCALED_COPY puts in front of the column names; change the
// two together.
const ParamDesc kScaledCopyRows[] = {
    PARAM_ROW("IN", ZFN_TYPE_TABLE, "DATA", 2),
    PARAM_ROW("I/O", ZFN_TYPE_PATTERN, "[IS]/ispc_REFID:ID", 0),
    PARAM_ROW("I/O", ZFN_TYPE_PATTERN, "[ID]+/ispc_REFID:VALUES", 0),
    PARAM_ROW("IN", ZFN_TYPE_TABLE, "PARAMETERS", 1),
    PARAM_ROW("I/O", ZFN_TYPE_PATTERN, "SIDS", 0),
    PARAM_ROW("OUT", ZFN_TYPE_TABLE, "RESULT", 2),
    PARAM_ROW("I/O", ZFN_TYPE_DERIVED, "/ispc_ID:ID", 0),
    PARAM_ROW("I/O", ZFN_TYPE_DERIVED, "/ispc_I_TO_D_W/ispc_CN_PRFX:SCALED_/ispc_ID:VALUES", 0),
};
// Top-level columns ("NAME/PARAMETER") and an integer scalar (type code 22).
const ParamDesc kDivideRows[] = {
    {"IN", ZFN_TYPE_COLUMN, 0, ZFN_VT_DOUBLE, ZFN_SQL_DOUBLE, 0, 0, 0, 0, 0, 0, "VALUE/X"},
    {"IN", ZFN_TYPE_COLUMN, 0, ZFN_VT_DOUBLE, ZFN_SQL_DOUBLE, 0, 0, 0, 0, 0, 0, "VALUE/Y"},
    {"IN", 22, 0, 0, ZFN_SQL_INT, 0, 0, 0, 0, 0, 0, "OFFSET"},
    PARAM_ROW("OUT", ZFN_TYPE_TABLE, "RESULT", 1),
    COLUMN_ROW(ZFN_VT_DOUBLE, ZFN_SQL_DOUBLE, 0, "QUOTIENT"),
};

const PropDesc kRowSumsProps[] = {
    {"PARALLEL_BY_PARTITION_ENABLED_INTAB1", "DATA"},
    {"_MACRO_.functionParam.keys",
     "attributeName,optional,dataType,validValues,dependentAttributeName,"
     "dependentAttributeValue,description,dependencyDescription,defaultValue"},
    {"ROW_SUMS.general.displayName", "Row sums (2 Inputs, 1 Output)"},
    {"ROW_SUMS.general.description", "Sums the values of each row."},
    {"ROW_SUMS.tableParam.PARAMETERS.rows.sections", "SCALE,DELAY_MS,PROGRESS_INDICATOR_ID"},
    {"ROW_SUMS.tableParam.PARAMETERS.rows.SCALE.sections", "${_MACRO_.functionParam.keys}"},
    {"ROW_SUMS.tableParam.PARAMETERS.rows.SCALE.${_MACRO_.functionParam.keys}",
     "{|attributeName=SCALE|,|optional=Yes|,|dataType=Double|,|validValues=(0,+INF)|,"
     "|dependentAttributeName=null|,|dependentAttributeValue=null|,"
     "|description=Factor applied to every sum|,|dependencyDescription=null|,|defaultValue=1|}"},
    {"ROW_SUMS.tableParam.PARAMETERS.rows.DELAY_MS.sections", "${_MACRO_.functionParam.keys}"},
    {"ROW_SUMS.tableParam.PARAMETERS.rows.DELAY_MS.${_MACRO_.functionParam.keys}",
     "{|attributeName=DELAY_MS|,|optional=Yes|,|dataType=Double|,|validValues=[0,+INF)|,"
     "|dependentAttributeName=null|,|dependentAttributeValue=null|,"
     "|description=Milliseconds to wait first|,|dependencyDescription=null|,|defaultValue=0|}"},
    {"ROW_SUMS.tableParam.PARAMETERS.rows.PROGRESS_INDICATOR_ID.sections", "${_MACRO_.functionParam.keys}"},
    {"ROW_SUMS.tableParam.PARAMETERS.rows.PROGRESS_INDICATOR_ID.${_MACRO_.functionParam.keys}",
     "{|attributeName=PROGRESS_INDICATOR_ID|,|optional=Yes|,|dataType=Varchar|,|validValues=null|,"
     "|dependentAttributeName=null|,|dependentAttributeValue=null|,"
     "|description=Reports the wait through the progress hook|,|dependencyDescription=null|,|defaultValue=null|}"},
};
const PropDesc kScaledCopyProps[] = {{"ANY_PROCEDURE_NAME", "TEST_SCALED_COPY"}};

void paramsOf(const ParamDesc* rows, uint16_t count, uint16_t position, const char** direction, int16_t* typeCode,
              int16_t* scalarTag, int16_t* valueType, int16_t* sqlType, int16_t* spare1, int16_t* size, int32_t* spare2,
              int32_t* spare3, int32_t* spare4, uint8_t* spareFlag, const char** text) {
  // Positions count from 1. The cast makes position 0 wrap to 65535, so one comparison refuses
  // both ends: with 8 rows, position 8 becomes 7 and passes, while 9 becomes 8 and is refused.
  if (static_cast<uint16_t>(position - 1) >= count) {
    *direction = nullptr;
    *text = nullptr;
    *typeCode = *scalarTag = *valueType = *sqlType = *spare1 = *size = 0;
    *spare2 = *spare3 = *spare4 = 0;
    *spareFlag = 0;
    return;
  }
  const ParamDesc& r = rows[position - 1];
  *direction = r.direction;
  *typeCode = r.typeCode;
  *scalarTag = r.scalarTag;
  *valueType = r.valueType;
  *sqlType = r.sqlType;
  *spare1 = r.spare1;
  *size = r.size;
  *spare2 = r.spare2;
  *spare3 = r.spare3;
  *spare4 = r.spare4;
  *spareFlag = r.spareFlag;
  *text = r.text;
}

void propsOf(const PropDesc* props, uint16_t count, uint16_t position, const char** key, const char** value) {
  // DIVIDE has no properties and passes a null table with count 0, so each position ends here with
  // null key and value.
  if (props == nullptr || static_cast<uint16_t>(position - 1) >= count) {
    *key = nullptr;
    *value = nullptr;
    return;
  }
  *key = props[position - 1].key;
  *value = props[position - 1].value;
}

// Works on real arrays, not on pointers. That is why ENTRY_FUNCTIONS takes the property count as
// an argument of its own: entry 3 passes nullptr for the table.
#define N(a) static_cast<uint16_t>(sizeof(a) / sizeof((a)[0]))
// The catalogue stores plain function pointers, which cannot carry a table along, so each entry
// gets its own pair of functions with its tables compiled in. IDX becomes part of their names,
// which kCatalogue refers to.
#define ENTRY_FUNCTIONS(IDX, ROWS, PROPS, NPROPS)                                                                     \
  void Introspect_AppFunc##IDX##_Param(uint16_t p, const char** d, int16_t* t, int16_t* st, int16_t* vt, int16_t* sq, \
                                       int16_t* s1, int16_t* sz, int32_t* s2, int32_t* s3, int32_t* s4, uint8_t* sf,  \
                                       const char** x) {                                                              \
    paramsOf(ROWS, N(ROWS), p, d, t, st, vt, sq, s1, sz, s2, s3, s4, sf, x);                                          \
  }                                                                                                                   \
  void Introspect_AppFunc##IDX##_Prop(uint16_t p, const char** k, const char** v) { propsOf(PROPS, NPROPS, p, k, v); }

ENTRY_FUNCTIONS(1, kRowSumsRows, kRowSumsProps, N(kRowSumsProps))
ENTRY_FUNCTIONS(2, kScaledCopyRows, kScaledCopyProps, N(kScaledCopyProps))
ENTRY_FUNCTIONS(3, kDivideRows, nullptr, 0)

const AF_Desc kCatalogue[] = {
    {1, "ROW_SUMS", N(kRowSumsRows), Introspect_AppFunc1_Param, 1, 4, N(kRowSumsProps), Introspect_AppFunc1_Prop, ""},
    {2, "SCALED_COPY", N(kScaledCopyRows), Introspect_AppFunc2_Param, 1, 4, N(kScaledCopyProps),
     Introspect_AppFunc2_Prop, ""},
    {3, "DIVIDE", N(kDivideRows), Introspect_AppFunc3_Param, 1, 4, 0, Introspect_AppFunc3_Prop, ""},
};
constexpr uint16_t kEntries = N(kCatalogue);

void countExecution(void* area, const char* name) {
  // Loaded once into a local, so a callback cleared by another thread between the test and the
  // call cannot turn this into a call through null.
  ZFNExecutionCountCallback cb = g_countCallback.load(std::memory_order_relaxed);
  if (cb) cb(area, name);
}

}  // namespace

// ---- exports ----

ZFN_EXPORT int CreateZFNClassFactory(const ZFNID& clsid, const ZFNID& iid, void** factory) {
  // This return leaves *factory unwritten, while a wrong interface id below sets it to null; in
  // both cases the return code 1 is what tells the caller.
  if (clsid != TEST_CLSID) return 1;
  if (iid != ZFNClassFactory_IID) {
    *factory = nullptr;
    return 1;
  }
  *factory = static_cast<IZFNClassFactory_Internal*>(new CCFactory<CTestArea>(TEST_IID));
  return 0;
}

// Each buffer must have room for 16 bytes. The ids are copied as they lie in memory, so their
// integer parts come in the platform's byte order.
ZFN_EXPORT void IntrospectZFN(uint8_t* clsid16, uint8_t* iid16) {
  std::memcpy(clsid16, &TEST_CLSID, 16);
  std::memcpy(iid16, &TEST_IID, 16);
}

ZFN_EXPORT void IntrospectZFNType(uint8_t* type) { *type = 1; }

ZFN_EXPORT const char* GetBuildVersionString() { return "test-plugin-1"; }

ZFN_EXPORT void Set_IncrementExecutionCount_Callback(ZFNExecutionCountCallback cb) {
  g_countCallback.store(cb, std::memory_order_relaxed);
}

// Looks an entry up by position when byIndex is nonzero, and then writes *name; otherwise *name is
// the input and is compared exactly, including case. On a miss *paramFn is null and the remaining
// outputs are not written, so a caller must test *paramFn before using them.
ZFN_EXPORT void IntrospectAppFunc(int32_t byIndex, const char** name, uint16_t index, uint16_t* outIndex,
                                  uint16_t* paramRowCount, ZFNParamFn* paramFn, int32_t* hostAttr,
                                  int32_t* signatureKind, uint16_t* propertyCount, ZFNPropFn* propFn,
                                  const char** functionTag) {
  *paramFn = nullptr;
  const AF_Desc* row = nullptr;
  if (byIndex) {
    if (static_cast<uint16_t>(index - 1) >= kEntries) return;
    // Position picks the row while the reported index comes from the row itself, so the entries of
    // kCatalogue have to stay in index order, starting at 1.
    row = &kCatalogue[index - 1];
    *name = row->name;
  } else {
    for (const auto& r : kCatalogue)
      if (std::strcmp(r.name, *name) == 0) {
        row = &r;
        break;
      }
    if (!row) return;
  }
  *outIndex = row->index;
  *paramRowCount = row->paramRowCount;
  *paramFn = row->paramFn;
  *hostAttr = row->hostAttr;
  *signatureKind = row->signatureKind;
  *propertyCount = row->propertyCount;
  *propFn = row->propFn;
  *functionTag = row->functionTag;
}

// Wrappers: count, check the argument count, hold each table in a handle,
// call the method, hand the outputs back (the cell takes over the handle's
// reference after dropping its own).
namespace {

// An argument is the address of the caller's table pointer. Returning a reference lets handBack
// replace that pointer in place.
InternalTable*& cell(void** args, int k) { return *static_cast<InternalTable**>(args[k]); }

void handBack(void** args, int k, TableHandle& h) {
  InternalTable*& c = cell(args, k);
  // For an unchanged table, as in ROW_SUMS, the handle's own reference keeps it alive through this
  // release, and detach then passes that reference to the cell. For a new table, the old one loses
  // the cell's reference here. An empty cell has nothing to release.
  if (c) c->release();
  c = h.detach();
}

}  // namespace

ZFN_EXPORT int ROW_SUMS__Wrapper(void* area, void** args, int32_t count) {
  // Counting comes first, so a call refused for its argument count is counted as well.
  countExecution(area, "ROW_SUMS");
  if (count != 3) return 1;
  TableHandle data, params, result;
  data.reset_(cell(args, 0));
  params.reset_(cell(args, 1));
  result.reset_(cell(args, 2));
  // An exception passes straight through the wrapper and skips handBack: the caller's cell keeps
  // its pointer, and the handles drop their references as they go out of scope.
  static_cast<ITestArea*>(area)->ROW_SUMS(data, params, result);
  handBack(args, 2, result);
  return 0;
}

ZFN_EXPORT int SCALED_COPY__Wrapper(void* area, void** args, int32_t count) {
  countExecution(area, "SCALED_COPY");
  if (count != 3) return 1;
  TableHandle data, params, result;
  data.reset_(cell(args, 0));
  params.reset_(cell(args, 1));
  result.reset_(cell(args, 2));
  static_cast<ITestArea*>(area)->SCALED_COPY(data, params, result);
  // The cell now holds another table than before the call, so a caller must read its pointer again
  // and not use one it saved.
  handBack(args, 2, result);
  return 0;
}

ZFN_EXPORT int DIVIDE__Wrapper(void* area, void** args, int32_t count) {
  countExecution(area, "DIVIDE");
  if (count != 4) return 1;
  ColumnHandle x, y;
  TableHandle result;
  // Columns arrive directly in their cells rather than inside a table. They are inputs, so they
  // are held for the call and not handed back.
  x.reset_(*static_cast<ColumnBase**>(args[0]));
  y.reset_(*static_cast<ColumnBase**>(args[1]));
  const int offset = *static_cast<int*>(args[2]);
  result.reset_(cell(args, 3));
  static_cast<ITestArea*>(area)->DIVIDE(x, y, offset, result);
  // Not reached when DIVIDE throws on a zero divisor: the new table is then in `result` but not in
  // the caller's cell, and it goes away with the handle.
  handBack(args, 3, result);
  return 0;
}
