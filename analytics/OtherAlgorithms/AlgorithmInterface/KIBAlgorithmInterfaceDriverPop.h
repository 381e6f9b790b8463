// ALGORITHMINTERFACE and ALGORITHMINTERFACEFIXED: the library's fixed
// self-description of 107 functions (this library's and the business
// library's) in six tables: category (16 rows), function (107), tableType
// (475), funTableType (523), argsRow (196) and tableColumn (389). The rows
// are data (catalogue/AlgorithmInterface/data/*.tsv, turned into AlgorithmInterfaceData.inc by
// gen_algorithm_interface.py); the writer copies them by column position
// into the first 5, 8, 5, 3, 7 and 6 columns of the six tables and leaves
// the null markers (-2, -2.0, "@_@") null. Tables narrower than that are
// refused before anything is written.
#pragma once

#include <cstddef>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBAlgorithmInterfaceDriverPop {
public:
  static constexpr std::size_t kTables = 6;

  explicit KIBAlgorithmInterfaceDriverPop(KoltCommonObjects::InternalTable* const (&tables)[kTables]);
  void execute();

  // Row and column counts of table t (0 category ... 5 tableColumn).
  static std::size_t rowCount(std::size_t t);
  static std::size_t columnCount(std::size_t t);

private:
  KoltCommonObjects::InternalTable* m_tables[kTables];
};

}  // namespace ZFN_KIB
