// Column descriptions for coding a table: position, coder kind, name and, for
// ranged continuous columns, cut points.
//
//   ContColsHandle      integer columns categorical unless named in
//                       "CONTINUOUS_COL" rows (with a cut point, or null)
//   CategoryColsHandle  integer columns continuous unless named in
//                       "CATEGORY_COL" rows (or set in a mask)
//   Conv2BinaryHandle   integer and string columns only, all categorical
#pragma once

#include <cstdint>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/containers.h>
#include <qtk/string.h>

#include "Utilities/ColumnEncoding/Attri2Int.h"

namespace KoltCommonObjects {
class InternalTable;
class ColumnBase;
}  // namespace KoltCommonObjects

namespace ZFN_KIB {

struct SimpleColumnInfo {
  std::uint32_t index = 0;
  SimpleAttributeType type = DISCRETE_INT;
  qtk::string name;
  qtk::vector<double> cuts;
};

// n as a SimpleAttributeType (1 to 6); any other number raises the internal error.
SimpleAttributeType convUInt2AttributeType(unsigned n);

class FetchColsInfoBase : public qtk::non_copyable {
public:
  explicit FetchColsInfoBase(qtk::allocator& a) : m_alloc(&a) {}
  virtual ~FetchColsInfoBase();

  virtual void fetchColsInfo(int first, int last, const KoltCommonObjects::InternalTable* data,
                             const KoltCommonObjects::InternalTable* params) = 0;
  virtual void fetchColsInfo(int, int, const KoltCommonObjects::InternalTable*) {}
  virtual void fetchColsInfo(int, int, const KoltCommonObjects::InternalTable*, std::vector<bool>) {}
  virtual SimpleAttributeType convColBaseType2AttriType(const KoltCommonObjects::ColumnBase* column) const = 0;

  qtk::vector<SimpleColumnInfo>& infos() noexcept { return m_infos; }
  const qtk::vector<SimpleColumnInfo>& infos() const noexcept { return m_infos; }
  void sortAllRegion();

protected:
  void fetchCommon(int first, int last, const KoltCommonObjects::InternalTable* data);

  qtk::vector<SimpleColumnInfo> m_infos;
  qtk::allocator* m_alloc;
};

class ContColsHandle : public FetchColsInfoBase {
public:
  using FetchColsInfoBase::FetchColsInfoBase;
  void fetchColsInfo(int first, int last, const KoltCommonObjects::InternalTable* data,
                     const KoltCommonObjects::InternalTable* params) override;
  void fetchColsInfo(int first, int last, const KoltCommonObjects::InternalTable* data) override;
  using FetchColsInfoBase::fetchColsInfo;
  SimpleAttributeType convColBaseType2AttriType(const KoltCommonObjects::ColumnBase* column) const override;
  void getContInfoFromArgsTab(int first, int last, const KoltCommonObjects::InternalTable* params);
};

class CategoryColsHandle : public FetchColsInfoBase {
public:
  using FetchColsInfoBase::FetchColsInfoBase;
  void fetchColsInfo(int first, int last, const KoltCommonObjects::InternalTable* data,
                     const KoltCommonObjects::InternalTable* params) override;
  void fetchColsInfo(int first, int last, const KoltCommonObjects::InternalTable* data) override;
  void fetchColsInfo(int first, int last, const KoltCommonObjects::InternalTable* data,
                     std::vector<bool> mask) override;
  SimpleAttributeType convColBaseType2AttriType(const KoltCommonObjects::ColumnBase* column) const override;
  void getCategoryInfoFromArgsTab(int first, int last, const KoltCommonObjects::InternalTable* params);
};

class Conv2BinaryHandle : public FetchColsInfoBase {
public:
  using FetchColsInfoBase::FetchColsInfoBase;
  void fetchColsInfo(int first, int last, const KoltCommonObjects::InternalTable* data,
                     const KoltCommonObjects::InternalTable* params) override;
  using FetchColsInfoBase::fetchColsInfo;
  SimpleAttributeType convColBaseType2AttriType(const KoltCommonObjects::ColumnBase* column) const override;
};

}  // namespace ZFN_KIB
