// The 54 exported wrappers "<NAME>__Wrapper": count the call, check the
// argument count, take references on the call's objects, run the area method
// and hand the output table back into the host's cell.
#include "KoltCommonObjects/ColumnBase.h"
#include "KoltCommonObjects/InternalTable.h"
#include "ZFN/ZFNCatalog.h"
#include "frame/DOQObj.h"
#include "zfnhost/Export.h"

extern ZFNExecutionCountCallback IncrementExecutionCount_CB;

namespace {

constexpr int kMaxArgs = 20;

// Local handles and values of one call, made from the host's cells; the
// handles drop their references when the call ends (last argument first).
struct WrapperArgs {
  void** cells;
  int count;
  int outIndex = -1;
  int ints[kMaxArgs] = {};
  businessFunctions::TableHandle tab[kMaxArgs];
  businessFunctions::ColumnHandle col[kMaxArgs];

  WrapperArgs(void** c, const char* kinds) : cells(c), count(static_cast<int>(std::char_traits<char>::length(kinds))) {
    for (int i = 0; i < count; ++i) {
      switch (kinds[i]) {
        case 'c':
          col[i] = businessFunctions::ColumnHandle(*static_cast<KoltCommonObjects::ColumnBase**>(cells[i]));
          break;
        case 't':
          tab[i] = businessFunctions::TableHandle(*static_cast<KoltCommonObjects::InternalTable**>(cells[i]));
          break;
        case 'o':
          tab[i] = businessFunctions::TableHandle(*static_cast<KoltCommonObjects::InternalTable**>(cells[i]));
          outIndex = i;
          break;
        default:
          ints[i] = *static_cast<int32_t*>(cells[i]);
      }
    }
  }
  ~WrapperArgs() {
    for (int i = count; i-- > 0;) {
      if (i != outIndex) tab[i] = nullptr;
      col[i] = nullptr;
    }
  }
  // After a normal return: the cell's old reference goes, the handle's
  // reference moves into the cell.
  void handBack() {
    auto** slot = static_cast<KoltCommonObjects::InternalTable**>(cells[outIndex]);
    if (*slot != nullptr) (*slot)->release();
    *slot = tab[outIndex].detach();
  }
};

}  // namespace

#define DOQ_ARG_COL(i) args.col[i]
#define DOQ_ARG_TAB(i) args.tab[i]
#define DOQ_ARG_OUT(i) args.tab[i]
#define DOQ_ARG_INT(i) args.ints[i]

#define DOQ_WRAPPER_FN(IDX, NAME, COUNT, KINDS)                                         \
  ZFN_EXPORT int NAME##__Wrapper(void* area, void** cells, int32_t count) {             \
    if (IncrementExecutionCount_CB != nullptr) IncrementExecutionCount_CB(area, #NAME); \
    if (count != COUNT) return 1;                                                       \
    WrapperArgs args(cells, KINDS);                                                     \
    IDOQ* itf = static_cast<IDOQ*>(area);                                               \
    DOQ_CALL_##NAME(itf);                                                               \
    args.handBack();                                                                    \
    return 0;                                                                           \
  }
DOQ_WRAPPERS(DOQ_WRAPPER_FN)
#undef DOQ_WRAPPER_FN
