#include "spatial/SpatialLib.h"

#include <cmath>
#include <limits>

#include "KoltConfig/SpatialMetadata.h"

namespace spatial {

namespace {

// One process-wide context and provider; each caller gets its own reference
// on top of the one the process keeps.
TulmContext* processContext() {
  static TulmContext* context = new TulmContext();
  return context;
}

MetadataProvider* processProvider() {
  static MetadataProvider* provider = new MetadataProvider();
  return provider;
}

}  // namespace

RefCounted::~RefCounted() = default;

void RefCounted::decRef() const noexcept {
  if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

TulmContext* getTulmContext() {
  TulmContext* c = processContext();
  c->addRef();
  return c;
}

SpatialLib* SpatialLib::create(MetadataProvider* provider, TulmContext* context) {
  if (provider == nullptr || context == nullptr) return nullptr;
  return new SpatialLib(provider, context);
}

SpatialLib::SpatialLib(MetadataProvider* provider, TulmContext* context) noexcept
    : m_provider(provider), m_context(context) {
  m_provider->addRef();
  m_context->addRef();
}

SpatialLib::~SpatialLib() {
  m_provider->decRef();
  m_context->decRef();
}

bool SpatialLib::isPoint(const UnifiedTable::Geometry& g) const noexcept {
  return !g.empty && !std::isnan(g.x) && !std::isnan(g.y);
}

double SpatialLib::x(const UnifiedTable::Geometry& g) const noexcept {
  return isPoint(g) ? g.x : std::numeric_limits<double>::quiet_NaN();
}

double SpatialLib::y(const UnifiedTable::Geometry& g) const noexcept {
  return isPoint(g) ? g.y : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace spatial

namespace KoltConfig {

spatial::MetadataProvider* SpatialMetadata::getMetadataProvider() {
  spatial::MetadataProvider* p = spatial::processProvider();
  p->addRef();
  return p;
}

}  // namespace KoltConfig
