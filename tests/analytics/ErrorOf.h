// What a call raises, for tests of the error paths: the host exception's error
// number or its text as the host shows it, or the message of the library's
// non-fatal exception.
#pragma once

#include <string>

#include <qtk/exception.h>

#include "frame/ZFNKIBException.h"
#include "services/kibDefines.h"

namespace kibtest {

// The error number of the host exception that f() raises; 0 when it raises none.
template <class F>
int errorOf(F&& f) {
  try {
    f();
  } catch (const qtk::exception& e) {
    return e.error_no();
  }
  return 0;
}

// The text of the host exception that f() raises (ZFN_KIB::kibExceptionText);
// empty when it raises none.
template <class F>
std::string textOf(F&& f) {
  try {
    f();
  } catch (const qtk::exception& e) {
    return ZFN_KIB::kibExceptionText(e);
  }
  return "";
}

// The message of what f() raises: a host exception's text, or the message of
// the library's non-fatal exception (what the area methods raise); empty when
// it raises neither.
template <class F>
std::string messageOf(F&& f) {
  try {
    f();
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    return e.what();
  } catch (const qtk::exception& e) {
    return ZFN_KIB::kibExceptionText(e);
  }
  return "";
}

}  // namespace kibtest
