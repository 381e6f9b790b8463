/*
 * Stores each exception's message as its own copy made through the adaptor allocator; the pointer
 * from what() is valid only while that exception object lives and is unchanged.
 */
#include "frame/ZFNKIBException.h"

namespace ZFN_KIB {

namespace {
qtk::string adaptorCopy(std::string_view text) {
  return qtk::string(text, qtk::stl_allocator<char>(qtk::allocator::adaptor_allocator()));
}
}  // namespace

ZFNKIBNonFatalException::ZFNKIBNonFatalException(const qtk::string& message)
    : m_text(adaptorCopy(std::string_view(message.data(), message.size()))) {}

ZFNKIBNonFatalException::ZFNKIBNonFatalException(std::string_view message) : m_text(adaptorCopy(message)) {}

// Rebuilds the text through adaptorCopy, so the copy names its allocator explicitly and shares no
// buffer with the source.
ZFNKIBNonFatalException::ZFNKIBNonFatalException(const ZFNKIBNonFatalException& other)
    : tulm::ZFNTech::ZFNNonFatalException(other),
      m_text(adaptorCopy(std::string_view(other.m_text.data(), other.m_text.size()))) {}

ZFNKIBNonFatalException::~ZFNKIBNonFatalException() = default;

const char* ZFNKIBNonFatalException::what() const noexcept { return m_text.c_str(); }

}  // namespace ZFN_KIB
