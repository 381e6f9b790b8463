// The engine's abstract iterator and its envelope around a concrete iterator,
// the empty iterator, an iterator that maps the entries of a standard container
// (map entry -> pair of texts, or -> key text), and the base row predicate.
#pragma once

#include <stdexcept>
#include <utility>

#include "core_common/CoreAllocator.h"

namespace CORE {

template <class V>
class CoreIteratorImpl {
public:
  virtual ~CoreIteratorImpl() = default;
  // A new iterator at the same position, owned by the caller.
  virtual CoreIteratorImpl* clone() const = 0;
  virtual V& operator*() = 0;
  virtual void operator++() = 0;
  virtual bool ok() const = 0;
  virtual void reset() = 0;
};

// Owns one iterator; copies clone it, so each handle walks on its own.
template <class V>
class CoreIteratorHandle {
public:
  explicit CoreIteratorHandle(CoreIteratorImpl<V>* impl = nullptr) : m_impl(impl) {}
  CoreIteratorHandle(const CoreIteratorHandle& o) : m_impl(o.m_impl ? o.m_impl->clone() : nullptr) {}
  CoreIteratorHandle(CoreIteratorHandle&& o) noexcept : m_impl(o.m_impl) { o.m_impl = nullptr; }
  CoreIteratorHandle& operator=(CoreIteratorHandle o) noexcept {
    std::swap(m_impl, o.m_impl);
    return *this;
  }
  ~CoreIteratorHandle() { delete m_impl; }
  V& operator*() { return **m_impl; }
  CoreIteratorHandle& operator++() {
    if (m_impl) ++*m_impl;
    return *this;
  }
  bool ok() const { return m_impl && m_impl->ok(); }
  void reset() {
    if (m_impl) m_impl->reset();
  }

private:
  CoreIteratorImpl<V>* m_impl;
};

// Forwards every operation to the concrete iterator it holds.
template <class V, class It>
class CoreIterImplEnvelop : public CoreIteratorImpl<V> {
public:
  explicit CoreIterImplEnvelop(const It& it) : m_internal(it) {}
  CORE_MEMMGR_OPERATORS
  CoreIteratorImpl<V>* clone() const override { return new CoreIterImplEnvelop(m_internal); }
  V& operator*() override { return *m_internal; }
  void operator++() override { ++m_internal; }
  bool ok() const override { return m_internal.ok(); }
  void reset() override { m_internal.reset(); }

private:
  It m_internal;
};

// Never stands on a value.
template <class V>
class CoreEmptyIterator {
public:
  V& operator*() { throw std::logic_error("CoreEmptyIterator has no value"); }
  void operator++() {}
  bool ok() const { return false; }
  void reset() {}
};

// Map entry (key string, value string) -> pair of their wide texts.
struct StringPairToCharPair {
  using value_type = std::pair<const wchar_t*, const wchar_t*>;
  template <class Entry>
  value_type operator()(const Entry& e) const {
    return value_type(e.first.c_str(), e.second.c_str());
  }
};

// Map entry -> the wide text of its key.
struct FirstStringToCharPtr {
  using value_type = const wchar_t*;
  template <class Entry>
  value_type operator()(const Entry& e) const {
    return e.first.c_str();
  }
};

// Presents an element as it is.
template <class T>
struct ElementAsIs {
  using value_type = T;
  value_type operator()(const T& e) const { return e; }
};

// Walks a container (not owned; it must outlive the iterator) and presents each
// element through the mapping. The mapped value is kept inside the iterator:
// the reference from operator* is valid until the next operation on it.
template <class Container, class Mapping>
class MappedIterator {
public:
  using value_type = typename Mapping::value_type;
  explicit MappedIterator(const Container& c) : m_container(&c), m_iter(c.begin()) {}
  value_type& operator*() {
    if (!ok()) throw std::logic_error("MappedIterator at its end");
    m_value = Mapping()(*m_iter);
    return m_value;
  }
  void operator++() {
    if (ok()) ++m_iter;
  }
  bool ok() const { return m_iter != m_container->end(); }
  void reset() { m_iter = m_container->begin(); }

private:
  const Container* m_container;
  typename Container::const_iterator m_iter;
  value_type m_value{};
};

// A standard container's elements as they are, through the engine iterator.
template <class Container>
using STL2CoreIteratorAdaptor = MappedIterator<Container, ElementAsIs<typename Container::value_type>>;

// Base predicate over rows: accepts every row.
template <class Row>
class CorePredicate {
public:
  virtual ~CorePredicate() = default;
  virtual bool isTrue(const Row&) const { return true; }
};

}  // namespace CORE
