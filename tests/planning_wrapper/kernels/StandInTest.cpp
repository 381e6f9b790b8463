// Stand-in of the test package: TEST_INTEGER_COPY copies its input rows.
#include "StandInKernel.h"
#include "api_kernels.h"

namespace {

class TestPackage final : public ITESTMorvaneInterface_2 {
public:
  int TEST_INTEGER_COPY(QuvexHandle&, ZamoxiMorvane::InputItabWrapperInterface& in,
                        ZamoxiMorvane::OutputItabWrapperInterface& out) override {
    const auto s = standin_kernel::Script::current();
    s.before(&in);
    const unsigned n = in.size();
    // The input's size alone sets the number of copied rows; rows=N plays no part, and an empty
    // input copies nothing.
    for (unsigned r = 0; r < n; ++r) {
      int v = 0;
      in.readFromCol(r, 0, "INTEGER_NUMBER", v);
      out.appendToCol(0, "INTEGER_NUMBER", v);
    }
    s.after(out, "INTEGER_NUMBER");
    return 0;
  }
};

}  // namespace

// The noifc script is checked at each call, so the answer can change between calls while the
// package stays the same object.
extern "C" __attribute__((visibility("default"))) ITESTMorvaneInterface_2* getMorvaneInterface_2() {
  static TestPackage package;
  return standin_kernel::Script::factoryAnswer(package);
}
