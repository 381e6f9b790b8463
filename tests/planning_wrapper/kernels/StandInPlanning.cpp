// Stand-in of the planning package: every operation appends its ET_RC rows
// (and ET_ALT_MODES rows in QJV_RESOURCE_GET) and stores the return code.
#include "StandInKernel.h"
#include "api_kernels.h"

namespace {

using In = ZamoxiMorvane::InputItabWrapperInterface;
using Single = ZamoxiMorvane::SingleRowInputItabWrapperInterface;
using Out = ZamoxiMorvane::OutputItabWrapperInterface;

// The common opening: script steps, return code, ET_RC rows.
void common(Single& com, int* pRc, Out& etRc) {
  // A scripted throw leaves before() ahead of any write, so the return code and ET_RC are then
  // untouched.
  const auto s = standin_kernel::Script::current();
  s.before(&com);
  const char* sim = nullptr;
  com.readFromCol(0, 3, "SIMVERSION", sim);
  // A null text becomes an empty string, and the copy no longer depends on the view's buffer while
  // the rows are appended.
  const std::string simVersion = sim ? sim : "";
  s.store(pRc, 0);
  // Passing true adds ERROR_TIME as column 3, which moves RC from column 5 to column 6.
  for (int r = 0; r < s.rows; ++r) standin_kernel::appendRcRow(etRc, simVersion.c_str(), true);
  // With the default single row, the unequal script leaves SIMVERSION with two values and the
  // other columns with one.
  s.after(etRc, "SIMVERSION");
}

// Apart from APS_HELLO_WORLD, the operations run through common(), and inputs other than the first
// are left unread.
class PlanningPackage final : public IQZVYOQMorvaneInterface_10 {
public:
  int APS_HELLO_WORLD(QuvexHandle&, Out& out) override {
    const auto s = standin_kernel::Script::current();
    s.before<In>(nullptr);
    for (int r = 0; r < s.rows; ++r) out.appendToCol(0, "CHAR100", "Hello World");
    s.after(out, "CHAR100");
    return 0;
  }
  // The four unnamed outputs get no rows; only ET_RC and the return code show that the call
  // arrived.
  int MRP_ORDER_CREATE(QuvexHandle&, Single& com, int* pRc, Out& etRc, In&, In&, In&, In&, In&, In&, Single&, In&,
                       Single&, Out&, Out&, Out&, Out&) override {
    common(com, pRc, etRc);
    return 0;
  }
  int QJV_PEG_CAT_GET_ORDERS(QuvexHandle&, Single& com, int* pRc, Out& etRc, In&, In&, Single&, Single&, Out&, Out&,
                             Out&, Out&) override {
    common(com, pRc, etRc);
    return 0;
  }
  int QJV_ORDER_GET_DATA(QuvexHandle&, Single& com, int* pRc, Out& etRc, In&, Single&, Out&, Out&, Out&,
                         Out&) override {
    common(com, pRc, etRc);
    return 0;
  }
  int QJV_RESID_GET_ORDERS(QuvexHandle&, Single& com, int* pRc, Out& etRc, In&, Single&, Out&, Out&) override {
    common(com, pRc, etRc);
    return 0;
  }
  int QJV_RESOURCE_GET(QuvexHandle&, Single& com, int* pRc, Out& etRc, In&, In&, In&, Single&, Out& etRes,
                       Out& altModes) override {
    common(com, pRc, etRc);
    // From here one row goes into each table whatever rows=N says: rows=0 empties ET_RC but not
    // these two. The unequal step has already run on ET_RC, so it doesn't touch them.
    etRes.appendToCol(0, "RESID", "RES1");
    unsigned c = 0;
    altModes.appendToCol(c++, "ACTID", "ACT1");
    altModes.appendToCol(c++, "MODE_NO", 1);
    altModes.appendToCol(c++, "RESID", "RES1");
    altModes.appendToCol(c++, "MODE_PRIORITY", "A");
    altModes.appendToCol(c++, "PROC_TIME", 60);
    altModes.appendToCol(c++, "MAX_SHORT_BREAK", 0);
    altModes.appendToCol(c++, "INTERRUPTABLE_BY_SHIFT", "X");
    altModes.appendToCol(c++, "MAIN_RESOURCE", "X");
    altModes.appendToCol(c++, "TSTREAM_RESOURCE", "");
    // The two demand columns are passed as long, the other numbers in this row as int.
    altModes.appendToCol(c++, "CAPACITY_DEMAND", 5L);
    altModes.appendToCol(c++, "BUCKET_DEMAND", 0L);
    altModes.appendToCol(c++, "COVERS_NEXT", "");
    return 0;
  }
  int QJV_CAPA_PROFILE_GET(QuvexHandle&, Single& com, int* pRc, Out& etRc, In&, In&, In&, Single&, Out&, Out&,
                           Out&) override {
    common(com, pRc, etRc);
    return 0;
  }
};

}  // namespace

// C linkage keeps the exported name unmangled, so it can be looked up by that plain name. The
// package is a function-local static, built once on the first call, and the library keeps
// ownership: callers must not delete the pointer.
extern "C" __attribute__((visibility("default"))) IQZVYOQMorvaneInterface_10* getMorvaneInterface_10() {
  static PlanningPackage package;
  return standin_kernel::Script::factoryAnswer(package);
}
