// The 11 exported wrappers "<NAME>__Wrapper": count the call, check the
// argument count, take references on the call's tables, run the area method
// and hand the output tables back into the host's slots.
#include "KoltCommonObjects/InternalTable.h"
#include "ZFN/ZFNCatalog.h"
#include "zfn_zamoxi_wrapper_component.h"
#include "zfnhost/Export.h"

extern ZFNExecutionCountCallback IncrementExecutionCount_CB;

namespace ZFNZAMOXIWrapper {
namespace {

constexpr int kMaxArgs = 16;

// Local handles and values of one call, made from the host's slots; the
// handles drop their references when the call ends.
struct WrapperArgs {
  void** cells;
  int count;
  const char* kinds;
  int ints[kMaxArgs] = {};
  int* rcs[kMaxArgs] = {};
  IZFNZAMOXIWrapper::TableHandle tab[kMaxArgs];

  WrapperArgs(void** c, const char* k)
      : cells(c), count(static_cast<int>(std::char_traits<char>::length(k))), kinds(k) {
    for (int i = 0; i < count; ++i) {
      switch (kinds[i]) {
        case 't':
        case 'o':
          tab[i] = IZFNZAMOXIWrapper::TableHandle(*static_cast<KoltCommonObjects::InternalTable**>(cells[i]));
          break;
        case 'r':
          rcs[i] = *static_cast<int**>(cells[i]);  // the slot holds the address of the host's integer
          break;
        default:
          ints[i] = *static_cast<int32_t*>(cells[i]);
      }
    }
  }
  // After a normal return: each output slot's old reference goes, the
  // handle's reference moves into the slot.
  void handBack() {
    for (int i = 0; i < count; ++i) {
      if (kinds[i] != 'o') continue;
      auto** slot = static_cast<KoltCommonObjects::InternalTable**>(cells[i]);
      if (*slot != nullptr) (*slot)->release();
      *slot = tab[i].detach();
    }
  }
};

}  // namespace
}  // namespace ZFNZAMOXIWrapper

#define ZAMOXI_ARG_IN(i) args.tab[i]
#define ZAMOXI_ARG_INOUT(i) args.tab[i]
#define ZAMOXI_ARG_OUT(i) args.tab[i]
#define ZAMOXI_ARG_RC(i) args.rcs[i]
#define ZAMOXI_ARG_IV(i) args.ints[i]

#define ZAMOXI_WRAPPER_FN(IDX, NAME, COUNT, KINDS)                                      \
  ZFN_EXPORT int NAME##__Wrapper(void* area, void** cells, int32_t count) {             \
    if (IncrementExecutionCount_CB != nullptr) IncrementExecutionCount_CB(area, #NAME); \
    if (count != COUNT) return 1;                                                       \
    ZFNZAMOXIWrapper::WrapperArgs args(cells, KINDS);                                   \
    IZFNZAMOXIWrapper* itf = static_cast<IZFNZAMOXIWrapper*>(area);                     \
    ZAMOXI_CALL_##NAME(itf);                                                            \
    args.handBack();                                                                    \
    return 0;                                                                           \
  }
ZAMOXI_WRAPPERS(ZAMOXI_WRAPPER_FN)
#undef ZAMOXI_WRAPPER_FN
