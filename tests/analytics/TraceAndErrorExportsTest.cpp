// The built plug-in exports every error record function and every trace
// topic under its name.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "services/kibDefines.h"

#ifdef ZFNKIB_LIBRARY_PATH

namespace trace_and_error_exports_test {

namespace {
struct Library {
  // RTLD_NOW makes an unresolved symbol fail the load here, not at a later call; RTLD_LOCAL keeps
  // the plug-in's symbols out of global lookup, so the test reaches them through this handle.
  void* handle = dlopen(ZFNKIB_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ~Library() {
    // A failed dlopen leaves the handle null, and the destructor still runs when an ASSERT returns
    // early.
    if (handle) dlclose(handle);
  }
};
}  // namespace

TEST(TraceAndErrorExports, AllRecordsAndTopicsResolveByName) {
  Library lib;
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  std::size_t count = 0;
  const ZFN_KIB::KibErrorRecordInfo* recs = ZFN_KIB::kibErrorRecords(count);
  ASSERT_EQ(count, 247u);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string symbol = std::string("ZFN_KIB__") + recs[i].name;
    void* fn = dlsym(lib.handle, symbol.c_str());
    ASSERT_NE(fn, nullptr) << symbol;
    // The symbol is a function returning a reference to its record, so it must be called while lib
    // is still open.
    auto record = reinterpret_cast<qtk::impl::ErrorCodeImpl& (*)()>(fn);
    EXPECT_EQ(record().number, recs[i].number);
    EXPECT_STREQ(record().name, recs[i].name);
  }
  const ZFN_KIB::KibTraceTopicInfo* topics = ZFN_KIB::kibTraceTopics(count);
  ASSERT_EQ(count, 107u);
  for (std::size_t i = 0; i < count; ++i) {
    // Here dlsym yields the address of the topic object itself, so it is cast and read, not
    // called.
    auto* topic = static_cast<Diagnose::TraceTopic*>(dlsym(lib.handle, topics[i].symbol));
    ASSERT_NE(topic, nullptr) << topics[i].symbol;
    EXPECT_STREQ(topic->getName(), topics[i].topic->getName());
  }
}

}  // namespace trace_and_error_exports_test

#endif
