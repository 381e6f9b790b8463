// Spatial stand-in: the host's spatial library as far as the plug-ins use it,
// the coordinates of a point geometry read from a table cell.
//
//   spatial::TulmContext* context = spatial::getTulmContext();
//   spatial::MetadataProvider* provider = KoltConfig::SpatialMetadata::getMetadataProvider();
//   spatial::SpatialLib* lib = spatial::SpatialLib::create(provider, context);
//   if (lib->isPoint(g)) { double x = lib->x(g), y = lib->y(g); }
//   lib->decRef(); provider->decRef(); context->decRef();
//
// Every object handed out carries one reference for the caller, released
// with decRef(); the library keeps its own references to the context and the
// provider it was created with.
#pragma once

#include <atomic>
#include <cstdint>

#include "KoltTypes/Geometry.h"
#include "zfnhost/Export.h"

namespace spatial {

// Thread-safe reference count; the last decRef() deletes the object.
class ZFNHOST_API RefCounted {
public:
  void addRef() const noexcept { m_refs.fetch_add(1, std::memory_order_relaxed); }
  void decRef() const noexcept;
  std::int32_t refCount() const noexcept { return m_refs.load(std::memory_order_acquire); }

  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

protected:
  RefCounted() noexcept = default;
  virtual ~RefCounted();

private:
  mutable std::atomic<std::int32_t> m_refs{1};
};

// The spatial context of the running statement.
class ZFNHOST_API TulmContext : public RefCounted {};

// Reference systems and units known to the host (the stand-in knows the
// plain planar one only).
class ZFNHOST_API MetadataProvider : public RefCounted {};

// A new reference to the spatial context.
ZFNHOST_API TulmContext* getTulmContext();

// Geometry functions over a context and a metadata provider.
class ZFNHOST_API SpatialLib : public RefCounted {
public:
  // A new library object holding references to both; null when either is null.
  static SpatialLib* create(MetadataProvider* provider, TulmContext* context);

  // True for a non-empty point.
  bool isPoint(const UnifiedTable::Geometry& g) const noexcept;
  // The coordinates of a point; NaN for an empty or non-point geometry.
  double x(const UnifiedTable::Geometry& g) const noexcept;
  double y(const UnifiedTable::Geometry& g) const noexcept;

private:
  SpatialLib(MetadataProvider* provider, TulmContext* context) noexcept;
  ~SpatialLib() override;
  MetadataProvider* m_provider;
  TulmContext* m_context;
};

}  // namespace spatial
