// The file connector's table text writer into any wide stream, as far as the
// store's table traces need it: a comment line, then one block per table
// (its name, its structure and its rows, as tables print themselves).
#pragma once

#include <iosfwd>
#include <vector>

#include "vedivodo/rm_vedivodo.h"

namespace RM {

class FileConnector {
public:
  FileConnector() = default;
  ~FileConnector() = default;
  FileConnector(const FileConnector&) = delete;
  FileConnector& operator=(const FileConnector&) = delete;
  // The named tables in the order of the names; a name without a table is
  // reported at error level and left out. The number of tables written.
  CoreSizeType writeStream(std::wostream& os, const std::vector<CoreString>& tableNames, VedivodO& relatiom);
};

}  // namespace RM
