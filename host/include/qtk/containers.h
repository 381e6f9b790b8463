// Containers of the host library: the standard containers over a qtk
// allocator (the adaptor allocator unless one is given). at() of vectors and
// maps raises qtk::out_of_range.
//
// Host choices: qtk::vector is std::vector with the allocator adaptor; the
// ordered map and set are std::map/std::set; the hash containers are the
// unordered standard containers; qtk_adp names the same types.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <queue>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "qtk/allocator.h"
#include "qtk/throw.h"

namespace qtk {

// Random-access iterator over contiguous elements (a plain pointer inside);
// made from a vector's iterators or a pointer.
template <class T>
class vector_iterator {
public:
  using iterator_category = std::random_access_iterator_tag;
  using iterator_concept = std::contiguous_iterator_tag;
  using value_type = std::remove_cv_t<T>;
  using difference_type = std::ptrdiff_t;
  using pointer = T*;
  using reference = T&;

  vector_iterator() noexcept = default;
  vector_iterator(T* p) noexcept : m_p(p) {}  // NOLINT
  template <class It,
            class = std::enable_if_t<std::contiguous_iterator<It> &&
                                     std::is_convertible_v<decltype(std::to_address(std::declval<It>())), T*>>>
  vector_iterator(It it) noexcept : m_p(std::to_address(it)) {}  // NOLINT
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>>>
  vector_iterator(const vector_iterator<U>& o) noexcept : m_p(o.operator->()) {}  // NOLINT

  T& operator*() const noexcept { return *m_p; }
  T* operator->() const noexcept { return m_p; }
  T& operator[](difference_type i) const noexcept { return m_p[i]; }
  vector_iterator& operator++() noexcept {
    ++m_p;
    return *this;
  }
  vector_iterator operator++(int) noexcept { return vector_iterator(m_p++); }
  vector_iterator& operator--() noexcept {
    --m_p;
    return *this;
  }
  vector_iterator operator--(int) noexcept { return vector_iterator(m_p--); }
  vector_iterator& operator+=(difference_type d) noexcept {
    m_p += d;
    return *this;
  }
  vector_iterator& operator-=(difference_type d) noexcept {
    m_p -= d;
    return *this;
  }
  friend vector_iterator operator+(vector_iterator a, difference_type d) noexcept { return a += d; }
  friend vector_iterator operator+(difference_type d, vector_iterator a) noexcept { return a += d; }
  friend vector_iterator operator-(vector_iterator a, difference_type d) noexcept { return a -= d; }
  friend difference_type operator-(vector_iterator a, vector_iterator b) noexcept { return a.m_p - b.m_p; }
  friend bool operator==(vector_iterator a, vector_iterator b) noexcept { return a.m_p == b.m_p; }
  friend auto operator<=>(vector_iterator a, vector_iterator b) noexcept { return a.m_p <=> b.m_p; }

private:
  T* m_p = nullptr;
};

// std::vector over a qtk allocator; at() raises qtk::out_of_range (index, 0, size).
template <class T>
class vector : public std::vector<T, stl_allocator<T>> {
  using base = std::vector<T, stl_allocator<T>>;

public:
  using base::base;
  using typename base::size_type;
  using base::operator=;
  vector() = default;
  vector(const base& b) : base(b) {}                 // NOLINT
  vector(base&& b) noexcept : base(std::move(b)) {}  // NOLINT

  typename base::reference at(size_type i) {
    if (i >= this->size()) impl::throw_out_of_range(__FILE__, __LINE__, i, 0, this->size());
    return (*this)[i];
  }
  typename base::const_reference at(size_type i) const {
    if (i >= this->size()) impl::throw_out_of_range(__FILE__, __LINE__, i, 0, this->size());
    return (*this)[i];
  }
};

template <class T>
using list = std::list<T, stl_allocator<T>>;
template <class T>
using deque = std::deque<T, stl_allocator<T>>;

template <class A, class B>
using pair = std::pair<A, B>;
using std::make_pair;
template <class Sig>
using function = std::function<Sig>;
template <class T = void>
using greater = std::greater<T>;
template <class T = void>
using less = std::less<T>;
template <class T, T v>
using integral_constant = std::integral_constant<T, v>;

// Base of classes whose objects must not be copied.
class non_copyable {
protected:
  non_copyable() = default;
  ~non_copyable() = default;

public:
  non_copyable(const non_copyable&) = delete;
  non_copyable& operator=(const non_copyable&) = delete;
};

}  // namespace qtk

namespace qtk_adp {

template <class T>
using vector = qtk::vector<T>;
using qtk::deque;
using qtk::list;

// Ordered map; at() of a missing key raises qtk::out_of_range
// "key does not exist in the map".
template <class K, class V, class Cmp = std::less<K>>
class map : public std::map<K, V, Cmp, qtk::stl_allocator<std::pair<const K, V>>> {
  using base = std::map<K, V, Cmp, qtk::stl_allocator<std::pair<const K, V>>>;

public:
  using base::base;
  using base::operator=;
  map() = default;

  V& at(const K& key) {
    auto it = this->find(key);
    if (it == this->end()) qtk::impl::throw_out_of_range(__FILE__, __LINE__, "key does not exist in the map");
    return it->second;
  }
  const V& at(const K& key) const {
    auto it = this->find(key);
    if (it == this->end()) qtk::impl::throw_out_of_range(__FILE__, __LINE__, "key does not exist in the map");
    return it->second;
  }
};

template <class K, class V, class Cmp = std::less<K>>
using multimap = std::multimap<K, V, Cmp, qtk::stl_allocator<std::pair<const K, V>>>;
template <class T, class Cmp = std::less<T>>
using set = std::set<T, Cmp, qtk::stl_allocator<T>>;
template <class T, class Cmp = std::less<T>>
using multiset = std::multiset<T, Cmp, qtk::stl_allocator<T>>;
template <class T, class H = std::hash<T>, class Eq = std::equal_to<T>>
using hash_set = std::unordered_set<T, H, Eq, qtk::stl_allocator<T>>;

// Hash map; at() of a missing key raises qtk::out_of_range
// "key does not exist in the map".
template <class K, class V, class H = std::hash<K>, class Eq = std::equal_to<K>>
class hash_map : public std::unordered_map<K, V, H, Eq, qtk::stl_allocator<std::pair<const K, V>>> {
  using base = std::unordered_map<K, V, H, Eq, qtk::stl_allocator<std::pair<const K, V>>>;

public:
  using base::base;
  using base::operator=;
  hash_map() = default;

  V& at(const K& key) {
    auto it = this->find(key);
    if (it == this->end()) qtk::impl::throw_out_of_range(__FILE__, __LINE__, "key does not exist in the map");
    return it->second;
  }
  const V& at(const K& key) const {
    auto it = this->find(key);
    if (it == this->end()) qtk::impl::throw_out_of_range(__FILE__, __LINE__, "key does not exist in the map");
    return it->second;
  }
};

template <class T, class Cmp = std::less<T>>
using priority_queue = std::priority_queue<T, qtk::vector<T>, Cmp>;

template <class T, class D = std::default_delete<T>>
using unique_ptr = std::unique_ptr<T, D>;
// The old single-owner pointer; the same as unique_ptr here.
template <class T>
using auto_ptr = std::unique_ptr<T>;

}  // namespace qtk_adp
