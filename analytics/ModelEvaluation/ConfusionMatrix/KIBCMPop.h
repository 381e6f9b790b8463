// Driver of CONFUSIONMATRIX and CONFUSIONMATRIX_ANY: DATA (ID, actual label,
// predicted label), PARAMETERS (BETA, default 1, > 0) in; the confusion
// matrix in long form (actual class, predicted class, count; every pair of
// classes) and the classification report (class, recall, precision,
// F-measure, support) out. Labels of any text type are read as texts, other
// labels as exact integers; the class columns are written as texts when the
// actual-label column is text, else as integers.
#pragma once

#include <string>
#include <vector>

namespace KoltCommonObjects {
class InternalTable;
}
namespace qtk {
class allocator;
}

namespace ZFN_KIB {

class KIBCMPop {
public:
  KIBCMPop(qtk::allocator& allocator, const KoltCommonObjects::InternalTable* data,
           const KoltCommonObjects::InternalTable* parameters, KoltCommonObjects::InternalTable* matrix,
           KoltCommonObjects::InternalTable* report)
      : m_allocator(allocator), m_data(data), m_parameters(parameters), m_matrix(matrix), m_report(report) {}
  void execute();

private:
  qtk::allocator& m_allocator;
  void writeNametoTable(const std::vector<std::string>& names, bool text) const;

  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_parameters;
  KoltCommonObjects::InternalTable* m_matrix;
  KoltCommonObjects::InternalTable* m_report;
};

}  // namespace ZFN_KIB
