/*
 * Turns a table of an ID column and a geometry column into a new table of the IDs and the two
 * coordinates of each point. Shape and NULL checks come first, then the IDs are copied as a block,
 * then each geometry is read through the spatial library. The caller gets either the full table or
 * a raised error, since the working table is returned only after its last row is filled.
 */
#include "ClusterAnalysis/Dbscan/GeoPointTable.h"

#include <string>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltConfig/SpatialMetadata.h>
#include <spatial/SpatialLib.h>

#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

// Releases one reference of a spatial object on every exit.
template <class T>
struct GeoSpatialRef {
  T* p;
  explicit GeoSpatialRef(T* q) : p(q) {}
  ~GeoSpatialRef() {
    if (p) p->decRef();
  }
  // A copy would release the same reference twice.
  GeoSpatialRef(const GeoSpatialRef&) = delete;
  GeoSpatialRef& operator=(const GeoSpatialRef&) = delete;
};

}  // namespace

qtk::smartptr_handle<InternalTable> geoPointTable(const InternalTable* data) {
  if (data == nullptr) KIB_RAISE(ERR_KIB_COMM_NULL_POINTER, "PARA", "DATA");
  const std::string name = data->getName().empty() ? std::string("TrainingTable") : std::string(data->getName());
  // NULLs are refused before the columns are looked at; the error names the
  // table only.
  const std::uint64_t rows = data->getColumnCount() > 0 ? data->getColumn(0)->size64() : 0;
  // The first column sets the row count; a column of another length is refused with the same error
  // as a NULL cell.
  for (std::size_t c = 0; c < data->getColumnCount(); ++c) {
    const ColumnBase* column = data->getColumn(c);
    if (column->hasNulls() || column->size64() != rows) impl_kib::raiseNullsOfTable(name);
  }
  if (data->getColumnCount() != 2 || data->getColumn(1)->getValueType() != KoltTypes::GEOMETRY_CODE) {
    // A table with a single column has no second column to name, so the error then carries the
    // table name.
    const ColumnBase* bad = data->getColumnCount() > 1 ? data->getColumn(1) : nullptr;
    KIB_RAISE(ERR_KIB_COMM_UNSUPPORTED_COL_TYPE, "COL", bad ? std::string(bad->getName()) : name);
  }
  const ColumnBase* ids = data->getColumn(0);
  const ColumnBase* geo = data->getColumn(1);
  const std::uint64_t n = ids->size64();

  qtk::smartptr_handle<InternalTable> work;
  work.adopt(InternalTable::create(std::string_view(data->getName())));
  ColumnBase* id = ColumnBase::create("ID", ids->getTypeDefinition());
  work->addColumnNoAddRef(id);
  ColumnBase* xs = ColumnBase::create("X", KoltTypes::TypeDefinition(KoltTypes::TYPE_DOUBLE));
  work->addColumnNoAddRef(xs);
  ColumnBase* ys = ColumnBase::create("Y", KoltTypes::TypeDefinition(KoltTypes::TYPE_DOUBLE));
  work->addColumnNoAddRef(ys);
  if (!id->resize(n) || !xs->resize(n) || !ys->resize(n) || !ids->writeTo(0, n, *id, 0))
    KIB_RAISE(ERR_KIB_CLUSTER_PREPROCESS, "TAB", name, "APPEND", "the working table could not be filled.");

  // Destructors run in reverse order: the library is released first, then the provider and the
  // context it was created from.
  GeoSpatialRef context(spatial::getTulmContext());
  GeoSpatialRef provider(KoltConfig::SpatialMetadata::getMetadataProvider());
  GeoSpatialRef lib(spatial::SpatialLib::create(provider.p, context.p));
  if (lib.p == nullptr) KIB_RAISE(ERR_KIB_COMM_NULL_POINTER, "PARA", "SpatialLib");
  UnifiedTable::Geometry g;
  for (std::uint64_t r = 0; r < n; ++r) {
    // isPoint() sees g only after get() has succeeded; the first row, r = 0, is reported as row 1.
    if (!geo->get(r, g) || !lib.p->isPoint(g))
      KIB_RAISE(ERR_KIB_CLUSTER_PREPROCESS, "TAB", name, "APPEND",
                "row " + std::to_string(r + 1) + " holds an empty or non-point geometry.");
    xs->set(r, lib.p->x(g));
    ys->set(r, lib.p->y(g));
  }
  work->resize(n);
  return work;
}

}  // namespace ZFN_KIB
