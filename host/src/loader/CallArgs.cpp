// Argument cells of one call (see PluginLoader.h).
#include <deque>

#include "KoltCommonObjects/ColumnBase.h"
#include "KoltCommonObjects/InternalTable.h"
#include "qtk/string.h"
#include "zfnhost/PluginLoader.h"

namespace zfnhost {

// Text cells point at these strings. A deque leaves its elements in place when it grows at the
// end, whereas a vector could move them and leave earlier cells dangling.
struct CallArgs::Texts {
  std::deque<qtk::string> texts;  // stable addresses
};

CallArgs::CallArgs() : m_texts(std::make_unique<Texts>()) {}

CallArgs::~CallArgs() {
  // Each table and column cell owns one reference on what it holds now.
  for (auto& c : m_cells) {
    // An argument may be null on entry or after the call, and then there is nothing to release.
    if (c.ptr == nullptr) continue;
    if (c.kind == Kind::Table)
      static_cast<KoltCommonObjects::InternalTable*>(c.ptr)->release();
    else if (c.kind == Kind::Column)
      static_cast<KoltCommonObjects::ColumnBase*>(c.ptr)->release();
  }
}

// The cell takes over the caller's reference, since no reference is added here and the destructor
// releases one. The returned index is what table() expects later.
size_t CallArgs::addTable(KoltCommonObjects::InternalTable* table) {
  m_cells.push_back({Kind::Table, table, 0});
  return m_cells.size() - 1;
}

size_t CallArgs::addText(const std::string& text) {
  m_texts->texts.emplace_back(std::string_view(text));
  m_cells.push_back({Kind::Text, &m_texts->texts.back(), 0});
  return m_cells.size() - 1;
}

size_t CallArgs::addColumn(KoltCommonObjects::ColumnBase* column) {
  m_cells.push_back({Kind::Column, column, 0});
  return m_cells.size() - 1;
}

size_t CallArgs::addInt(int32_t value) {
  m_cells.push_back({Kind::Int, nullptr, value});
  return m_cells.size() - 1;
}

// An in/out integer is reached through one more pointer than a plain one: argv() passes the
// address of ptr, and ptr leads to value.
size_t CallArgs::addIntOut(int32_t initial) {
  m_cells.push_back({Kind::IntOut, nullptr, initial});
  Cell& c = m_cells.back();
  c.ptr = &c.value;  // the cell holds a pointer to the host's slot
  return m_cells.size() - 1;
}

KoltCommonObjects::InternalTable* CallArgs::table(size_t k) const {
  // A wrong index or a cell of another kind gives null instead of a miscast pointer.
  if (k >= m_cells.size() || m_cells[k].kind != Kind::Table) return nullptr;
  return static_cast<KoltCommonObjects::InternalTable*>(m_cells[k].ptr);
}

// Reads back the slot that an IntOut argument points to; an index past the end gives 0.
int32_t CallArgs::intValue(size_t k) const {
  if (k >= m_cells.size()) return 0;
  return m_cells[k].value;
}

// Tables, columns and texts are passed as the address of their pointer, so a callee can replace
// the pointer and table() then sees the new one. The array is rebuilt on each call, so call this
// after the last add.
void** CallArgs::argv() {
  m_argv.clear();
  for (auto& c : m_cells)
    m_argv.push_back(c.kind == Kind::Int ? static_cast<void*>(&c.value) : static_cast<void*>(&c.ptr));
  return m_argv.data();
}

}  // namespace zfnhost
