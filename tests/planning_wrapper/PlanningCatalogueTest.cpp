// The planning wrapper's frame through the real loader: identity, factory
// refusals, the catalogue's counts and sample rows, introspection refusals,
// the exports, and wrapper argument-count refusals.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "PlanningTestSupport.h"
#include "ZFN/ZFNCatalog.h"
#include "ZFN/ZFNClassFactory.h"

namespace planning_catalogue_test {

using planning_test_support::PlanningTest;

namespace {

// The library opened a second time for its raw exports.
struct RawLibrary {
  // RTLD_NOW resolves every undefined symbol during the open, so a library with a missing
  // dependency gives a null handle here and not a failure at some later call. RTLD_LOCAL keeps its
  // symbols out of later global lookups.
  void* handle = ::dlopen(ZFNZAMOXI_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ~RawLibrary() {
    // Gives back only the reference this object took. Function pointers got through symbol() must
    // not be used after this point unless something else still holds the library open.
    if (handle) ::dlclose(handle);
  }
  template <class F>
  F symbol(const char* name) const {
    // The compiler can't check F against the exported function, so the caller must name the exact
    // signature. A name that isn't exported comes back as null.
    return reinterpret_cast<F>(::dlsym(handle, name));
  }
};

// The order matters: position i here goes with kRows[i], kArgs[i] and the catalogue entry whose
// index is i + 1. MRP_ORDER_CREATE at position 5 is therefore index 6.
const char* const kNames[] = {"TEST_INTEGER_COPY",      "HELLO_WORLD",         "ECHO",
                              "APS_COM_VERSION_GET",    "APS_HELLO_WORLD",     "MRP_ORDER_CREATE",
                              "QJV_PEG_CAT_GET_ORDERS", "QJV_ORDER_GET_DATA",  "QJV_RESID_GET_ORDERS",
                              "QJV_RESOURCE_GET",       "QJV_CAPA_PROFILE_GET"};
// Description rows per function, which outnumber its arguments because a table's columns have rows
// too. TEST_INTEGER_COPY has 2 arguments but 4 rows.
const uint16_t kRows[] = {4, 2, 4, 37, 2, 285, 199, 194, 108, 43, 75};
// Arguments per wrapper call; the argument-count test below passes one more and one fewer than
// these.
const size_t kArgs[] = {2, 1, 2, 10, 1, 16, 11, 9, 7, 9, 10};

}  // namespace

TEST_F(PlanningTest, CatalogueHasElevenFunctionsWithTheirRowCounts) {
  const auto& cat = plugin->catalogue();
  // Must stop the test on failure, since the loop uses the catalogue's size to index the three
  // fixed arrays and a longer catalogue would read past them.
  ASSERT_EQ(cat.size(), 11u);
  for (size_t i = 0; i < cat.size(); ++i) {
    SCOPED_TRACE(kNames[i]);
    EXPECT_EQ(cat[i].index, i + 1);
    EXPECT_EQ(cat[i].name, kNames[i]);
    EXPECT_EQ(cat[i].paramRowCount, kRows[i]);
    // The announced row count and the rows actually collected are separate values, so both are
    // held to the same figure.
    EXPECT_EQ(cat[i].rows.size(), kRows[i]);
    EXPECT_EQ(cat[i].parameters.size(), kArgs[i]);
    EXPECT_EQ(cat[i].hostAttr, 1);
    EXPECT_EQ(cat[i].signatureKind, 1);
    EXPECT_EQ(cat[i].propertyCount, 0);
    EXPECT_EQ(cat[i].functionTag, "tideStore_write_function");
    EXPECT_NE(plugin->wrapper(kNames[i]), nullptr);
  }
  // Only the length is pinned, so a new build string of 16 characters still passes.
  EXPECT_EQ(plugin->buildVersion().size(), 16u);
}

TEST_F(PlanningTest, CatalogueSampleRows) {
  struct Case {
    const char* fn;
    size_t row;  // from 1
    const char* dir;
    int16_t code, second, t1, t2, fifth, len;
    const char* text;
  };
  const Case cases[] = {
      {"TEST_INTEGER_COPY", 1, "IN", 225, 0, 0, 0, 0, 1, "InputTable"},
      {"TEST_INTEGER_COPY", 2, "I/O", 224, 0, 1073, 2003, 0, 0, "INTEGER_NUMBER"},
      {"HELLO_WORLD", 2, "I/O", 224, 0, 1083, 2009, 0, 100, "CHAR100"},
      {"ECHO", 4, "I/O", 224, 0, 1083, 2011, 0, 100, "CHAR100"},
      {"APS_COM_VERSION_GET", 11, "OUT", 26, 22, 0, 2003, 0, 0, "EV_RC/EV_RC"},
      {"APS_COM_VERSION_GET", 19, "IN", 22, 0, 0, 2003, 0, 0, "IV_GET_ET_VERSION"},
      {"APS_COM_VERSION_GET", 24, "OUT", 26, 22, 0, 2003, 0, 0, "EV_RELEASE_BUILD_PATCH/EV_RELEASE_BUILD_PATCH"},
      {"MRP_ORDER_CREATE", 12, "OUT", 225, 0, 0, 0, 0, 7, "ET_RC"},
      {"MRP_ORDER_CREATE", 16, "I/O", 224, 0, 1115, 2062, 0, 0, "ERROR_TIME"},
      {"MRP_ORDER_CREATE", 285, "I/O", 224, 0, 1073, 2003, 0, 0, "RC"},
      {"MRP_ORDER_CREATE", 54, "I/O", 224, 0, 1066, 2004, 19, 0, "WUBR_GROUPNO"},
      {"QJV_RESOURCE_GET", 31, "IN", 225, 0, 0, 0, 0, 12, "ET_ALT_MODES"},
      {"QJV_RESOURCE_GET", 39, "I/O", 224, 0, 1083, 2009, 0, 1, "MAIN_RESOURCE"},
      {"QJV_CAPA_PROFILE_GET", 48, "I/O", 224, 0, 1066, 2005, 29, 0, "CAPA_SUPPLY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fn) + " row " + std::to_string(c.row));
    // Rows are numbered from 1 but stored from 0: row 285 of MRP_ORDER_CREATE, its last, is
    // element 284.
    const auto& r = entry(c.fn).rows.at(c.row - 1);
    EXPECT_EQ(r.direction, c.dir);
    EXPECT_EQ(r.typeCode, c.code);
    EXPECT_EQ(r.scalarTag, c.second);
    EXPECT_EQ(r.valueType, c.t1);
    EXPECT_EQ(r.sqlType, c.t2);
    EXPECT_EQ(r.spare1, c.fifth);
    EXPECT_EQ(r.size, c.len);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.spare2 + r.spare3 + r.spare4 + r.spareFlag, 0);
  }
}

TEST_F(PlanningTest, IntrospectionRefusesUnknownIndexesAndNames) {
  RawLibrary lib;
  auto introspect = lib.symbol<ZFNIntrospectAppFuncFn>("IntrospectAppFunc");
  ASSERT_NE(introspect, nullptr);
  // 77 marks an output as not yet written, so a refused call that touches the row count or index
  // shows up.
  uint16_t outIndex = 77, rows = 77, props = 77;
  // A non-null marker that is never called; finding null afterwards proves that the refusal wrote
  // it.
  ZFNParamFn paramFn = reinterpret_cast<ZFNParamFn>(1);
  ZFNPropFn propFn = nullptr;
  int32_t a = 77, b = 77;
  const char* tag = "unchanged";
  const char* name = "unchanged";
  // The two values just outside the valid range of 1 to 11. With a first argument of 1 the lookup
  // goes by index and the name is an output.
  for (uint16_t index : {0, 12}) {
    introspect(1, &name, index, &outIndex, &rows, &paramFn, &a, &b, &props, &propFn, &tag);
    EXPECT_EQ(paramFn, nullptr);
    EXPECT_STREQ(name, "unchanged");
    EXPECT_EQ(rows, 77);
  }
  // One name lacks its last letter and the other is in lower case, so the match must be whole and
  // case-sensitive. Here the first argument is 0 and the name is the input.
  for (const char* wrong : {"QJV_RESOURCE_GE", "qjv_resource_get"}) {
    const char* n = wrong;
    // Set again because the previous refusal left null, which would satisfy the check without a
    // new write.
    paramFn = reinterpret_cast<ZFNParamFn>(1);
    introspect(0, &n, 0, &outIndex, &rows, &paramFn, &a, &b, &props, &propFn, &tag);
    EXPECT_EQ(paramFn, nullptr);
    EXPECT_EQ(outIndex, 77);
  }
  // The highest valid index, using the same variables: the values that refusals left alone are now
  // overwritten.
  introspect(1, &name, 11, &outIndex, &rows, &paramFn, &a, &b, &props, &propFn, &tag);
  EXPECT_STREQ(name, "QJV_CAPA_PROFILE_GET");
  EXPECT_EQ(rows, 75);
  // Row 286 of MRP_ORDER_CREATE does not exist: null texts and zeros.
  introspect(1, &name, 6, &outIndex, &rows, &paramFn, &a, &b, &props, &propFn, &tag);
  const char *dir = "x", *text = "x";
  int16_t v[6] = {1, 1, 1, 1, 1, 1};
  int32_t w[3] = {1, 1, 1};
  uint8_t f = 1;
  // The row function belongs to the function last looked up, index 6, so 286 is one past its 285
  // rows. The non-zero starting values show that the zeros are really written.
  paramFn(286, &dir, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &w[0], &w[1], &w[2], &f, &text);
  EXPECT_EQ(dir, nullptr);
  EXPECT_EQ(text, nullptr);
  for (int16_t x : v) EXPECT_EQ(x, 0);
  EXPECT_EQ(w[0] + w[1] + w[2] + f, 0);
  // No function has properties.
  const char *key = "x", *value = "x";
  propFn(1, &key, &value);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(value, nullptr);
}

TEST_F(PlanningTest, FactoryAndExportsFollowTheFrame) {
  RawLibrary lib;
  for (const char* name : kNames) EXPECT_NE(::dlsym(lib.handle, (std::string(name) + "__Wrapper").c_str()), nullptr);
  for (const char* name : {"CreateZFNClassFactory", "IntrospectAppFunc", "IntrospectZFN", "IntrospectZFNType",
                           "GetBuildVersionString", "Set_IncrementExecutionCount_Callback", "TRACE_ZFN_ZAMOXI_WRAPPER"})
    EXPECT_NE(::dlsym(lib.handle, name), nullptr) << name;
  auto create = lib.symbol<ZFNCreateClassFactoryFn>("CreateZFNClassFactory");
  auto introspectZfn = lib.symbol<ZFNIntrospectFn>("IntrospectZFN");
  uint8_t clsid[16], iid[16];
  introspectZfn(clsid, iid);
  ZFNID cls, itf;
  // The ids arrive as raw bytes and are copied into ZFNID objects, which avoids reading a byte
  // array through an unrelated type.
  std::memcpy(&cls, clsid, 16);
  std::memcpy(&itf, iid, 16);
  void* factory = reinterpret_cast<void*>(0x1);
  // The interface id stands in for a wrong class id. The next call has the right class id and a
  // wrong interface id, and the two refusals treat the output pointer differently.
  EXPECT_EQ(create(itf, ZFNClassFactory_IID, &factory), 1);  // another class id: untouched
  EXPECT_EQ(factory, reinterpret_cast<void*>(0x1));
  EXPECT_EQ(create(cls, itf, &factory), 1);  // another interface id: null
  EXPECT_EQ(factory, nullptr);
  // Everything below dereferences the factory, so a failure has to end the test here.
  ASSERT_EQ(create(cls, ZFNClassFactory_IID, &factory), 0);
  auto* f = static_cast<IZFNClassFactory_Internal*>(factory);
  void* base = reinterpret_cast<void*>(0x2);
  void* area = reinterpret_cast<void*>(0x2);
  // CreateInstance expects the interface id, so the class id is refused and the base pointer keeps
  // its marker.
  EXPECT_EQ(f->CreateInstance(cls, &base, &area), 1);
  EXPECT_EQ(base, reinterpret_cast<void*>(0x2));
  ASSERT_EQ(f->CreateInstance(itf, &base, &area), 0);
  // Takes the address of the area pointer and sets it to null, so the caller keeps no stale
  // pointer.
  EXPECT_EQ(f->DropInstance(itf, &area), 0);
  EXPECT_EQ(area, nullptr);
  // The caller owns the factory. It is deleted while lib still holds the library open, as lib is
  // destroyed only at the end of the scope.
  delete f;
}

TEST_F(PlanningTest, WrongArgumentCountIsRefusedAfterOneCount) {
  for (size_t i = 0; i < 11; ++i) {
    SCOPED_TRACE(kNames[i]);
    // Counts are compared as a difference, so earlier calls to the same wrapper don't matter.
    const uint64_t before = plugin->executionCount(kNames[i]);
    auto* wrapper = plugin->wrapper(kNames[i]);
    // Every cell points at a slot holding one table: no reference may change.
    KoltCommonObjects::InternalTable* table = planning_test_support::tableFor(entry(kNames[i]).parameters[0], 1);
    // One slot more than the function takes, so the call with too many arguments still gets valid
    // cells.
    std::vector<KoltCommonObjects::InternalTable*> slots(kArgs[i] + 1, table);
    std::vector<void*> cells;
    // Must iterate by reference: the cells keep the addresses of the vector's own elements, and
    // slots must not be resized afterwards.
    for (auto& slot : slots) cells.push_back(&slot);
    const int32_t refs = table->getReferenceCount();
    // For HELLO_WORLD, which takes 1 argument, these two calls pass 2 and then 0.
    EXPECT_EQ(wrapper(plugin->area(), cells.data(), static_cast<int32_t>(kArgs[i] + 1)), 1);
    EXPECT_EQ(wrapper(plugin->area(), cells.data(), static_cast<int32_t>(kArgs[i] - 1)), 1);
    // Refused calls are counted too, one each, hence the 2.
    EXPECT_EQ(plugin->executionCount(kNames[i]), before + 2);
    EXPECT_EQ(table->getReferenceCount(), refs);
    // Released once, because the slots are plain copies of one pointer and hold no references of
    // their own.
    zfnhost::releaseTable(table);
  }
}

}  // namespace planning_catalogue_test
