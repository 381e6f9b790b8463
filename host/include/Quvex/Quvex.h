// The object store's side of a procedure call: the executor that a CALL
// statement binds, the handle of the running procedure, and the two errors
// that pass through a plug-in unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "qtk/exception.h"
#include "zfnhost/Export.h"

// Handle of the running procedure; handed on to every kernel operation.
class ZFNHOST_API QuvexHandle {
public:
  explicit QuvexHandle(std::string procedure);
  QuvexHandle(const QuvexHandle&) = delete;
  QuvexHandle& operator=(const QuvexHandle&) = delete;

  const std::string& procedure() const { return m_procedure; }
  // Records the catalogue function running now.
  void quvexOverwriteCurrentMethodName(const char* name);
  const std::string& currentMethodName() const { return m_method; }

private:
  std::string m_procedure;
  std::string m_method;
};

// Bound to a CALL statement's parameter; the object store calls execute once,
// on the thread of the statement's execution.
class ZFNHOST_API QuvexExecutor {
public:
  QuvexExecutor() = default;
  virtual ~QuvexExecutor();
  QuvexExecutor(const QuvexExecutor&) = delete;
  QuvexExecutor& operator=(const QuvexExecutor&) = delete;
  virtual void execute(QuvexHandle& handle) = 0;
};

// The object store's procedure error (host error record 1007, the text as
// given); errorNumber() is the number it was built from.
class ZFNHOST_API DbpError : public qtk::exception {
public:
  DbpError(int32_t errorNumber, const std::string& text);
  ~DbpError() override;
  [[noreturn]] void raise_self() const override;
  int32_t errorNumber() const { return m_number; }

private:
  int32_t m_number;
};

// A termination request of the object store (host error record 1008).
class ZFNHOST_API QuvexTerminateException : public qtk::exception {
public:
  QuvexTerminateException();
  ~QuvexTerminateException() override;
  [[noreturn]] void raise_self() const override;
};
