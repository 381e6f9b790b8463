/*
 * Runs the common start of a business function: begin line, allocator and type checks, ending in
 * the memory scope the caller must hold during its work. openFunction drives the rest, and the
 * FunctionArea keeps its allocator between calls.
 */
#include "access/doqFunctionEntry.h"

#include "access/doqCommon.h"
#include "frame/doqAllocators.h"

namespace businessFunctions {

qtk::allocator& FunctionArea::allocator() {
  if (m_made == AllocatorMade::AtLoad) return loadTimeAllocator(m_allocatorName);
  // Concurrent first calls wait here until one has made the allocator. If making it throws, the
  // flag stays unset and the next call tries again.
  std::call_once(m_once, [this] { m_allocator = createDOQChildAllocator(m_allocatorName); });
  return *m_allocator;
}

void TypeCheck::run(const Verifier& verifier) const {
  // The flag picks the overload, not a null test, so a null table still raises the table's error.
  if (m_isTable)
    verifier.verify(m_table, m_pattern);
  else
    verifier.verify(m_column, m_pattern);
}

void TypeCheck::runCells() const {
  if (m_finite) refuseNonFiniteCells(m_column, m_finiteRows);
}

void checkTypes(std::initializer_list<TypeCheck> checks) {
  const Verifier verifier;
  for (const TypeCheck& check : checks) check.run(verifier);
  // A second pass, so cells are read only after every column has passed its null and type check.
  for (const TypeCheck& check : checks) check.runCells();
}

CallMemory openFunction(FunctionArea& area, std::initializer_list<TypeCheck> checks, BeginLine order,
                        std::source_location where) {
  // In this order a failed check raises before the begin line is written and before the area's
  // allocator is requested.
  if (order == BeginLine::AfterChecks) checkTypes(checks);
  if (traceEnabled(area.topic(), area.beginLevel()))
    traceWrite(area.topic(), area.beginLevel(), where.file_name(), static_cast<int>(where.line()), area.beginText());
  qtk::allocator& memory = area.allocator();
  if (order == BeginLine::BeforeChecks) {
    // The verifier works in the function's allocator.
    const CallMemory checking(memory);
    checkTypes(checks);
  }
  return CallMemory(memory);
}

}  // namespace businessFunctions
