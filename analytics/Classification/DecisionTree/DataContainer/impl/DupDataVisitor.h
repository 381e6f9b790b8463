// Copy the columns of a host table into the container's fields: the argument
// of a visit points to the int index of the column to copy. The null-check
// form records null cells and may take a row list or a row range.
#pragma once

#include <KoltCommonObjects/InternalTable.h>

#include "../KIBDataContainer.h"

namespace ZFN_KIB {

class DupDataVisitor : public KIBDataContainerVisitor {
public:
  explicit DupDataVisitor(const KoltCommonObjects::InternalTable* table) : m_table(table) {}
  void visit(ContinuousField<int>* f, void* a) override;
  void visit(ContinuousField<double>* f, void* a) override;
  void visit(CategoricalField<int>* f, void* a) override;
  void visit(CategoricalField<std::string>* f, void* a) override;
  void visit(OrdinalField<int>* f, void* a) override;
  void visit(OrdinalField<std::string>* f, void* a) override;

private:
  const KoltCommonObjects::InternalTable* m_table;
};

class DupDataNullCheckVisitor : public KIBDataContainerVisitor {
public:
  explicit DupDataNullCheckVisitor(const KoltCommonObjects::InternalTable* table,
                                   const std::uint64_t* listFirst = nullptr, const std::uint64_t* listLast = nullptr,
                                   std::uint64_t rangeFirst = 0, std::uint64_t rangeLast = 0)
      : m_table(table),
        m_listFirst(listFirst),
        m_listLast(listLast),
        m_rangeFirst(rangeFirst),
        m_rangeLast(rangeLast) {}
  void visit(ContinuousField<int>* f, void* a) override;
  void visit(ContinuousField<double>* f, void* a) override;
  void visit(CategoricalField<int>* f, void* a) override;
  void visit(CategoricalField<std::string>* f, void* a) override;
  void visit(OrdinalField<int>* f, void* a) override;
  void visit(OrdinalField<std::string>* f, void* a) override;

private:
  const KoltCommonObjects::InternalTable* m_table;
  const std::uint64_t* m_listFirst;
  const std::uint64_t* m_listLast;
  std::uint64_t m_rangeFirst;
  std::uint64_t m_rangeLast;
};

}  // namespace ZFN_KIB
