// A list of row positions (the order of a sorted column, or the rows a new
// column is built from), with its inverse order on request.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace KoltCommonObjects {

template <class T = unsigned>
class SortedVector {
public:
  SortedVector() = default;
  SortedVector(std::initializer_list<T> rows) : m_rows(rows) {}
  explicit SortedVector(std::vector<T> rows) : m_rows(std::move(rows)) {}

  std::size_t size() const noexcept { return m_rows.size(); }
  bool empty() const noexcept { return m_rows.empty(); }
  T operator[](std::size_t i) const noexcept { return m_rows[i]; }
  T& operator[](std::size_t i) noexcept { return m_rows[i]; }
  void push_back(T row) {
    m_rows.push_back(row);
    m_inv.clear();
  }
  void resize(std::size_t n) {
    m_rows.resize(n);
    m_inv.clear();
  }
  void clear() noexcept {
    m_rows.clear();
    m_inv.clear();
  }
  const T* data() const noexcept { return m_rows.data(); }
  typename std::vector<T>::const_iterator begin() const noexcept { return m_rows.begin(); }
  typename std::vector<T>::const_iterator end() const noexcept { return m_rows.end(); }
  const std::vector<T>& positions() const noexcept { return m_rows; }

  // The inverse order: inv[rows[i]] = i; `length` receives its length (the
  // largest listed row + 1; unlisted rows hold T(-1)).
  const T* getInvSorted(std::size_t& length) const {
    if (m_inv.empty() && !m_rows.empty()) {
      std::size_t n = 0;
      for (T r : m_rows)
        if (static_cast<std::size_t>(r) + 1 > n) n = static_cast<std::size_t>(r) + 1;
      m_inv.assign(n, static_cast<T>(-1));
      for (std::size_t i = 0; i < m_rows.size(); ++i) m_inv[static_cast<std::size_t>(m_rows[i])] = static_cast<T>(i);
    }
    length = m_inv.size();
    return m_inv.data();
  }

private:
  std::vector<T> m_rows;
  mutable std::vector<T> m_inv;
};

}  // namespace KoltCommonObjects
