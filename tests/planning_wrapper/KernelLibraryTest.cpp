// Kernel libraries of the object store: symbols looked up through the
// library's cache give what the dynamic loader gives, for short and long
// names, found or not, and past the number of names the cache holds.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "System/SharedLibrary.h"
#include "zfnhost/PlanningFixture.h"

namespace kernel_library_test {

TEST(KernelLibrary, SymbolsAsTheLoaderGivesThemForEveryNameLength) {
  zfnhost::test::setKernelDirectory(ZFN_KERNEL_PATH);
  auto library = System::SharedLibrary::open("libQZVBAS", 2);
  ASSERT_NE(library, nullptr);
  void* loader = ::dlopen((std::string(ZFN_KERNEL_PATH) + "/libQZVBAS.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(loader, nullptr);
  void* factory = ::dlsym(loader, "getMorvaneInterface_8");
  ASSERT_NE(factory, nullptr);
  // Missing names of 1 to 80 bytes (the cache holds short names in place and
  // only so many of them), each asked twice, between asks for the factory.
  for (int length = 1; length <= 80; ++length) {
    const std::string missing = "zz_missing_" + std::string(static_cast<std::size_t>(length), 'q');
    const std::string name = missing.substr(0, static_cast<std::size_t>(length));
    for (int ask = 0; ask < 2; ++ask) {
      EXPECT_EQ(library->getSymbol(name.c_str()), nullptr) << name;
      EXPECT_EQ(library->getSymbol("getMorvaneInterface_8"), factory) << "after " << name;
    }
  }
  // A name that begins like the cached one is another name.
  EXPECT_EQ(library->getSymbol("getMorvaneInterface_"), nullptr);
  EXPECT_EQ(library->getSymbol("getMorvaneInterface_80"), nullptr);
  // A name in a reused buffer is read anew.
  char buffer[32] = "getMorvaneInterface_9";
  EXPECT_EQ(library->getSymbol(buffer), nullptr);
  buffer[20] = '8';
  EXPECT_EQ(library->getSymbol(buffer), factory);
  ::dlclose(loader);
}

}  // namespace kernel_library_test
