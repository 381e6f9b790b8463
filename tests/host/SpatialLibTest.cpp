// The spatial stand-in: counted context, metadata provider and library; the
// coordinates of a point geometry; empty geometries are not points.
#include <gtest/gtest.h>

#include <cmath>

#include "KoltConfig/SpatialMetadata.h"
#include "spatial/SpatialLib.h"

namespace spatial_lib_test {

// Follows the reference counts of a spatial library object and the two objects it depends on, and
// checks which texts and geometries count as points. The library takes a reference to the provider
// and the context on creation and gives both back when it is destroyed. The test then drops the
// references it got from the getters.
TEST(SpatialLib, PointsGiveTheirCoordinates) {
  spatial::TulmContext* context = spatial::getTulmContext();
  spatial::MetadataProvider* provider = KoltConfig::SpatialMetadata::getMetadataProvider();
  ASSERT_NE(context, nullptr);
  ASSERT_NE(provider, nullptr);
  // Other holders may exist, so counts are compared with this starting value and not with fixed
  // numbers.
  const std::int32_t contextRefs = context->refCount(), providerRefs = provider->refCount();
  spatial::SpatialLib* lib = spatial::SpatialLib::create(provider, context);
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(context->refCount(), contextRefs + 1);  // the library holds both
  EXPECT_EQ(provider->refCount(), providerRefs + 1);

  const UnifiedTable::Geometry p(3.25, -1.0), empty;
  EXPECT_TRUE(lib->isPoint(p));
  EXPECT_EQ(lib->x(p), 3.25);
  EXPECT_EQ(lib->y(p), -1.0);
  EXPECT_FALSE(lib->isPoint(empty));
  // NaN compares unequal even to itself, so isnan is needed here.
  EXPECT_TRUE(std::isnan(lib->x(empty)));
  EXPECT_TRUE(std::isnan(lib->y(empty)));
  EXPECT_EQ(spatial::SpatialLib::create(nullptr, context), nullptr);

  lib->decRef();
  EXPECT_EQ(context->refCount(), contextRefs);
  EXPECT_EQ(provider->refCount(), providerRefs);
  provider->decRef();
  context->decRef();
}

TEST(SpatialLib, GeometryCellTexts) {
  UnifiedTable::Geometry g;
  EXPECT_TRUE(UnifiedTable::parseGeometryText(" POINT (1 2.5) ", g));
  EXPECT_EQ(g.x, 1.0);
  EXPECT_EQ(g.y, 2.5);
  // g still holds the point parsed above, so parsing must set the empty flag on a used object.
  EXPECT_TRUE(UnifiedTable::parseGeometryText("POINT EMPTY", g));
  EXPECT_TRUE(g.empty);
  // A point needs exactly two coordinates and nothing after the bracket; other shapes are refused
  // even when empty.
  for (const char* bad : {"", "POINT (1)", "POINT (1 2) x", "LINESTRING (0 0, 1 1)", "POLYGON EMPTY"})
    EXPECT_FALSE(UnifiedTable::parseGeometryText(bad, g)) << bad;
}

}  // namespace spatial_lib_test
