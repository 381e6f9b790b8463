// Base of the table converters: tables of a store read from a wide stream
// (to) and written into one (from). Converters borrow the streams they are
// given: they never open, close or own them, and they put the stream's format
// flags, fill and precision back before they return.
#pragma once

#include <istream>
#include <ostream>

#include "core_common/CoreAllocator.h"
#include "vedivodo/rm_vedivodo.h"

namespace RM {

template <class CharT>
class Converter {
public:
  CORE_MEMMGR_OPERATORS
  Converter() = default;
  virtual ~Converter() = default;
  // Reads tables from the stream into the store; the number of tables read.
  virtual CoreSizeType to(std::basic_istream<CharT>& stream, VedivodO& model) = 0;
  // Writes all tables of the store; the number of tables written.
  virtual CoreSizeType from(std::basic_ostream<CharT>& stream, VedivodO& model) = 0;

private:
  Converter(const Converter&);
  Converter& operator=(const Converter&);
};

// Keeps a stream's format flags, fill character and precision for a scope.
template <class CharT>
class StreamStateKeeper {
public:
  explicit StreamStateKeeper(std::basic_ios<CharT>& s)
      : m_s(s), m_flags(s.flags()), m_fill(s.fill()), m_precision(s.precision()) {}
  ~StreamStateKeeper() {
    m_s.flags(m_flags);
    m_s.fill(m_fill);
    m_s.precision(m_precision);
  }
  StreamStateKeeper(const StreamStateKeeper&) = delete;
  StreamStateKeeper& operator=(const StreamStateKeeper&) = delete;

private:
  std::basic_ios<CharT>& m_s;
  std::ios_base::fmtflags m_flags;
  CharT m_fill;
  std::streamsize m_precision;
};

}  // namespace RM
