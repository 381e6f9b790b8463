// LDAPROJECT: projects DATA (INTEGER ID, p features) onto the first k
// discriminants of a PROJECTION_MODEL written by LDAFIT: (x - mean) . P_t.
// Model rows are taken by name, DISCRIMINANT_<i> by its number i and the mean
// from OVERALL_MEAN, so their order in the table does not matter. k is
// DISCRIMINANT_NUMBER (or MAX_COMPONENT), default and at most the number of
// discriminant rows. Rows in ascending ID order; a NULL ID leaves the row
// out, a NULL feature counts as 0.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace LDA {

class KIBLDAPROJECTPop {
public:
  // The driver makes its sub-allocator "KIBLDAPROJECTAllocator" once its
  // tables and parameters have passed their checks.
  KIBLDAPROJECTPop(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* model,
                   const KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* result)
      : m_data(data), m_model(model), m_params(params), m_result(result) {}
  void execute();

private:
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_model;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
};

}  // namespace LDA
}  // namespace ZFN_KIB
