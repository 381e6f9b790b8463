// Helpers of the catalogue-entry tests: the message of a call's non-fatal
// error, and the ID / SCORE / CONFIDENCE table the scoring entries fill.
#pragma once

#include <functional>
#include <string>

#include "../support/TraceCapture.h"

#include "ServiceTestTables.h"
#include "frame/ZFNKIBException.h"

namespace kibtest {

// The call's non-fatal error text; "<framework> TEXT" for another exception
// of the framework (its assertions), "<none>" when the call succeeds,
// "<other>" for any other exception.
inline std::string nonFatal(const std::function<void()>& f) {
  try {
    f();
  } catch (const tulm::ZFNTech::ZFNNonFatalException& e) {
    return e.what();
  } catch (const tulm::ZFNTech::ZFNBaseException2& e) {
    return std::string("<framework> ") + e.what();
  } catch (...) {
    return "<other>";
  }
  return "<none>";
}

using zfntest::inOrder;
using zfntest::traceOf;

inline TableHandle result3() {
  return makeTable("RESULT", {{"ID", 73, {}}, {"SCORE", 83, {}}, {"CONFIDENCE", 100, {}}});
}

}  // namespace kibtest
