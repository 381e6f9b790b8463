// Area methods of the library's self-description: ALGORITHMINTERFACE
// (tables of any column types, filled by position) and
// ALGORITHMINTERFACEFIXED (the declared columns) share one body.
#include "frame/KIBObj.h"
#include "OtherAlgorithms/AlgorithmInterface/KIBAlgorithmInterfaceDriverPop.h"
#include <KoltCommonObjects/InternalTable.h>

#include "dispatch/KIBMethodFrame.h"

namespace {

// Fills six description tables through one driver, for two public entries that differ in how their
// table columns are declared. Both entries forward their handles unchanged to the helper, which
// gathers the raw pointers in an array and runs the driver under the guard.
void runAlgorithmInterface(KIBTableHandle& category, KIBTableHandle& function, KIBTableHandle& tableType,
                           KIBTableHandle& funTableType, KIBTableHandle& argsRow, KIBTableHandle& tableColumn) {
  ZFN_KIB::kibRunGuarded([&] {
    // The driver tells the tables apart only by their place in this array, and all six have the
    // same type, so a swapped pair would still compile.
    KoltCommonObjects::InternalTable* const tables[] = {category.get(),     function.get(), tableType.get(),
                                                        funTableType.get(), argsRow.get(),  tableColumn.get()};
    // Declared after the array, so the pointers outlive the driver.
    ZFN_KIB::KIBAlgorithmInterfaceDriverPop driver(tables);
    driver.execute();
  });
}

}  // namespace

void CKIB::ALGORITHMINTERFACE(KIBTableHandle& category, KIBTableHandle& function, KIBTableHandle& tableType,
                              KIBTableHandle& funTableType, KIBTableHandle& argsRow,
                              KIBTableHandle& tableColumn) const {
  runAlgorithmInterface(category, function, tableType, funTableType, argsRow, tableColumn);
}

void CKIB::ALGORITHMINTERFACEFIXED(KIBTableHandle& category, KIBTableHandle& function, KIBTableHandle& tableType,
                                   KIBTableHandle& funTableType, KIBTableHandle& argsRow,
                                   KIBTableHandle& tableColumn) const {
  runAlgorithmInterface(category, function, tableType, funTableType, argsRow, tableColumn);
}
