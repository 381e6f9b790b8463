// The opening every business function makes: its begin line on its trace
// topic, its named child allocator of the library allocator (made on the
// first call, once per process, and kept until the library is unloaded) and
// the type checks of its columns and output table, in the function's order.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <source_location>

#include "access/doqHost.h"
#include "access/doqVerifier.h"
#include "frame/doqAllocators.h"
#include "frame/doqDefines.h"
#include "qtk/allocator.h"

namespace businessFunctions {

// When a function's allocator is made: on the function's first call (most
// functions), or while the library loads (loadTimeAllocator).
enum class AllocatorMade { OnFirstCall, AtLoad };

// A function's trace topic, begin line (trace level 3 unless given) and
// allocator; one object per function, kept for the life of the library.
class FunctionArea {
public:
  constexpr FunctionArea(Topic topic, const char* beginText, const char* allocatorName,
                         AllocatorMade made = AllocatorMade::OnFirstCall, int beginLevel = 3)
      : m_topic(topic),
        m_beginText(beginText),
        m_allocatorName(allocatorName),
        m_made(made),
        m_beginLevel(beginLevel) {}
  FunctionArea(const FunctionArea&) = delete;
  FunctionArea& operator=(const FunctionArea&) = delete;

  Topic topic() const { return m_topic; }
  const char* beginText() const { return m_beginText; }
  int beginLevel() const { return m_beginLevel; }
  // The area's child allocator of the library allocator.
  qtk::allocator& allocator();

private:
  Topic m_topic;
  const char* m_beginText;
  const char* m_allocatorName;
  AllocatorMade m_made;
  int m_beginLevel;
  std::once_flag m_once;
  qtk::refcounted_handle<qtk::allocator> m_allocator;
};

// A numeric input column whose cells must also be finite numbers: a NaN or
// an infinity would only carry into every value the function derives from it.
struct Finite {
  const Col* column;
  uint32_t rows = UINT32_MAX;  // the rows the function reads
};

// A column or a table and the type pattern it must match (Verifier); for a
// Finite column, then its cells (refuseNonFiniteCells).
class TypeCheck {
public:
  TypeCheck(const Col* column, const char* pattern) : m_column(column), m_pattern(pattern) {}
  TypeCheck(Finite column, const char* pattern)
      : m_column(column.column), m_finite(true), m_finiteRows(column.rows), m_pattern(pattern) {}
  TypeCheck(const Tab* table, const char* pattern) : m_table(table), m_isTable(true), m_pattern(pattern) {}
  void run(const Verifier& verifier) const;
  // The cells of a Finite column.
  void runCells() const;

private:
  const Col* m_column = nullptr;
  const Tab* m_table = nullptr;
  bool m_isTable = false;
  bool m_finite = false;
  uint32_t m_finiteRows = 0;
  const char* m_pattern;
};

// Runs the type checks in order, then the cells of the Finite columns in
// order; the first that fails raises its error.
void checkTypes(std::initializer_list<TypeCheck> checks);

// Where a function writes its begin line: before its type checks (most do)
// or after them.
enum class BeginLine { BeforeChecks, AfterChecks };

// The opening: the begin line (with the caller's file and line), the area's
// allocator and the type checks. Returns the call's memory scope: while it
// lives, the area's allocator is the thread's call allocator.
[[nodiscard]] CallMemory openFunction(FunctionArea& area, std::initializer_list<TypeCheck> checks,
                                      BeginLine order = BeginLine::BeforeChecks,
                                      std::source_location where = std::source_location::current());

}  // namespace businessFunctions
