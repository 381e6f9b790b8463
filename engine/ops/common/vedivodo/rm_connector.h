// Base of the data-set connectors: tables of a store go out under a name
// (put) and come in from a name (get). The file connector and the
// function-module connectors derive from it.
#pragma once

#include "vedivodo/rm_vedivodo.h"

namespace RM {

class Connector {
public:
  Connector() = default;
  virtual ~Connector() = default;
  Connector(const Connector&) = delete;
  Connector& operator=(const Connector&) = delete;
  virtual bool put(const CoreString& name, VedivodO& rm) = 0;
  virtual bool get(const CoreString& name, VedivodO& rm) = 0;
};

}  // namespace RM
