// Error records, trace topics and allocators of the business library.
// Every failure leaves the library as a host exception carrying one of the
// registered error records; each function area traces on its own topic.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "doqErrorData.inc"
#include "doqTopicData.inc"

namespace businessFunctions {

// Error records, in the order of the data file.
enum class Err : int {
#define DOQ_ERR_ENUM(NAME, CODE, TEXT) NAME,
  DOQ_ERRORS(DOQ_ERR_ENUM)
#undef DOQ_ERR_ENUM
      COUNT
};

// Trace topics, in the order of the data file.
enum class Topic : int {
#define DOQ_TOPIC_ENUM(OBJ, NAME) OBJ,
  DOQ_TOPICS(DOQ_TOPIC_ENUM)
#undef DOQ_TOPIC_ENUM
      COUNT
};

int errorNumber(Err e);
const char* errorName(Err e);
const char* errorTemplate(Err e);

// One named message argument: an integer or a text.
struct ErrArg {
  const char* name;
  bool isInt;
  int intValue;
  std::string text;
  ErrArg(const char* n, int v) : name(n), isInt(true), intValue(v) {}
  ErrArg(const char* n, std::string v) : name(n), isInt(false), intValue(0), text(std::move(v)) {}
  ErrArg(const char* n, const char* v) : name(n), isInt(false), intValue(0), text(v ? v : "") {}
};

// Raises the host exception for the record: "ERROR_CODE" first, then the
// named arguments in the given order.
[[noreturn]] void raiseError(const char* file, int line, Err e, std::initializer_list<ErrArg> args = {});
// Raises the host assertion error for a failed internal condition.
[[noreturn]] void raiseAssert(const char* file, int line, Err e, const char* expression);
// The same with the record's named message arguments (ERROR_CODE first).
[[noreturn]] void raiseAssert(const char* file, int line, Err e, const char* expression,
                              std::initializer_list<ErrArg> args);

bool traceEnabled(Topic t, int level);
void traceWrite(Topic t, int level, const char* file, int line, const std::string& text);

}  // namespace businessFunctions

#define DOQ_RAISE(ERR, ...) \
  ::businessFunctions::raiseError(__FILE__, __LINE__, ::businessFunctions::Err::ERR, ##__VA_ARGS__)

// Text is only built when the topic's level admits the line.
#define DOQ_TRACE(TOPIC, LEVEL, TEXT)                                                                        \
  do {                                                                                                       \
    if (::businessFunctions::traceEnabled(::businessFunctions::Topic::TOPIC, LEVEL))                         \
      ::businessFunctions::traceWrite(::businessFunctions::Topic::TOPIC, LEVEL, __FILE__, __LINE__, (TEXT)); \
  } while (0)
