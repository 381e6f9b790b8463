// VALIDATEKMEANS: the exact Euclidean silhouette of a clustering given as a
// data table (ID, attributes) and a class table (ID, cluster number). Rows
// are joined by ID; an ID without a partner in the other table, or repeated
// in the class table, is refused.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBkmeansValidateDriverPop {
public:
  KIBkmeansValidateDriverPop(const KoltCommonObjects::InternalTable* data,
                             const KoltCommonObjects::InternalTable* classes,
                             const KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* result)
      : m_data(data), m_classes(classes), m_params(params), m_result(result) {}
  void execute();

private:
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_classes;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
};

}  // namespace ZFN_KIB
