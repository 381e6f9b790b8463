// The planning kernel's view of host tables: the interfaces through which a
// kernel reads input tables and appends to output tables (slot orders fixed
// by the kernel), and its 16-byte integer type. Shared by the planning-kernel
// wrapper (which implements them) and the kernels (which call them).
#pragma once

#include <cstdint>

namespace ZamoxiMorvane {

// 16-byte fixed-point value, two 64-bit words.
struct Int16Type {
  uint64_t word[2];
};

class InputItabWrapperInterface {
public:
  virtual const char* getName() const = 0;
  virtual unsigned size() const = 0;
  virtual void readFromCol(unsigned rowIndex, unsigned colNo, const char* colName, const char*& value) = 0;
  virtual void readFromCol(unsigned rowIndex, unsigned colNo, const char* colName, int& value) = 0;
  virtual void readFromCol(unsigned rowIndex, unsigned colNo, const char* colName, long& value) = 0;
  virtual void readFromCol(unsigned rowIndex, unsigned colNo, const char* colName, Int16Type& value) = 0;
  virtual ~InputItabWrapperInterface() = default;
};

class SingleRowInputItabWrapperInterface {
public:
  virtual const char* getName() const = 0;
  virtual unsigned size() const = 0;
  virtual void readFromCol(unsigned rowIndex, unsigned colNo, const char* colName, const char*& value) = 0;
  virtual void readFromCol(unsigned rowIndex, unsigned colNo, const char* colName, int& value) = 0;
  virtual void readFromCol(unsigned rowIndex, unsigned colNo, const char* colName, long& value) = 0;
  virtual void readFromCol(unsigned rowIndex, unsigned colNo, const char* colName, Int16Type& value) = 0;
  virtual ~SingleRowInputItabWrapperInterface() = default;
};

class OutputItabWrapperInterface {
public:
  virtual const char* getName() const = 0;
  virtual unsigned appendToCol(unsigned colNo, const char* colName, const char* const& value) = 0;
  virtual unsigned appendToCol(unsigned colNo, const char* colName, const int& value) = 0;
  virtual unsigned appendToCol(unsigned colNo, const char* colName, const long& value) = 0;
  virtual unsigned appendToCol(unsigned colNo, const char* colName, const Int16Type& value) = 0;
  virtual ~OutputItabWrapperInterface() = default;
};

}  // namespace ZamoxiMorvane
