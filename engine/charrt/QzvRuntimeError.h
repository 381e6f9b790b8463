// The failure the 16-bit runtime reports to its caller where a stand-alone
// program of the runtime would end: a library never ends the process that
// loaded it, so the operation that cannot go on throws this instead, with the
// text the program would have left on its way out.
#pragma once

#include <stdexcept>

namespace charrt {

class QzvRuntimeError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

}  // namespace charrt
