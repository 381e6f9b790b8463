// Configuration access to the host's spatial metadata (reference systems and
// units), handed to spatial::SpatialLib::create.
#pragma once

#include "spatial/SpatialLib.h"
#include "zfnhost/Export.h"

namespace KoltConfig {

class ZFNHOST_API SpatialMetadata {
public:
  // A new reference to the metadata provider (release with decRef()).
  static spatial::MetadataProvider* getMetadataProvider();
};

}  // namespace KoltConfig
