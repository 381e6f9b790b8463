// A view: the rows of one table ordered by a key, as a set (one row per key
// value), a multiset (equal keys in table order) or a vector sorted once. A
// registered view observes its table and rebuilds itself on every change
// notice. Views are made and kept by the table store.
#pragma once

#include <iosfwd>
#include <set>
#include <vector>

#include "core_common/CoreIterator.h"
#include "vedivodo/rm_key.h"

namespace RM {

// The order shared by the set, the multiset and the binary search on the vector. It keeps only a
// pointer, so the key must outlive the sorter and each container holding a copy of it.
class ViewSorter {
public:
  enum ENTRY_ORDER : int { DUPLICATES = 0, NO_DUPLICATES = 1 };
  explicit ViewSorter(const Key* key) : m_pKey(key) {}
  bool operator()(const PRowWithIndex& a, const PRowWithIndex& b) const;

private:
  const Key* m_pKey;
};

// Compares on a single column. The sort direction is already contained in cmpFct, which is a less
// or a greater function of Field.
struct CompareRowsByField {
  CoreSizeType idx;
  FieldCompareFunction cmpFct;
  bool operator()(const PRowWithIndex& a, const PRowWithIndex& b) const {
    return (a.first->fieldAt(idx).*cmpFct)(b.first->fieldAt(idx));
  }
};

// Exactly one of the three container pointers is non-null after construction, and it is what
// identifies the kind of view. The view owns that container, hence no copying.
class View : public CORE::ObserverWithPointers {
  friend class VedivodO;

public:
  CORE_MEMMGR_OPERATORS
  using PRowSet = std::set<PRowWithIndex, ViewSorter>;
  using PRowDupSet = std::multiset<PRowWithIndex, ViewSorter>;
  using PRowVector = std::vector<PRowWithIndex>;
  enum ContainerType : int { Vec = 0, Set = 1, MultiSet = 2 };

  // Carries an iterator for each container kind, but only the one selected by m_contType is
  // meaningful. When a registered view rebuilds, its containers are cleared and iterators taken
  // earlier become invalid.
  class iterator {
  public:
    explicit iterator(const View& view) : m_contType(view.containerType()) {}
    const Row& operator*() const { return *entry().first; }
    const Row* operator->() const { return entry().first; }
    iterator& operator++();
    iterator& operator=(const iterator& other);
    iterator(const iterator& other) = default;
    bool operator==(const iterator& other) const;
    bool operator!=(const iterator& other) const { return !(*this == other); }
    // The row's position in the table when the view was last filled, not its position in the view.
    CoreSizeType getIndexOfRowInTable() const { return entry().second; }

  private:
    friend class View;
    const PRowWithIndex& entry() const;
    ContainerType m_contType;
    PRowVector::const_iterator m_VecIterator{};
    PRowSet::const_iterator m_Iterator{};
    PRowDupSet::const_iterator m_DupIterator{};
  };

  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // Adding key columns here changes the order under an already filled container, while a changed
  // key type only affects isEqual().
  Key& getKey() { return m_Key; }
  const Key& getKey() const { return m_Key; }
  const Table* getTable() const { return m_pTable; }
  CoreSizeType getNbOfRows() const;
  bool isDuplicatesAllowed() const { return !m_p_Rows; }
  bool isEqual(const Row& a, const Row& b) const;
  iterator begin() const;
  iterator end() const;
  iterator findRow(const Row& row, bool exact) const;
  ContainerType containerType() const { return m_p_VecRows ? Vec : m_p_Rows ? Set : MultiSet; }

protected:
  View(const Table& table, const Key& key, ViewSorter::ENTRY_ORDER entryOrder, bool doRegister,
       const CORE::CorePredicate<Row>* filter);
  void clear();
  void update(const CORE::Observable* subject) override;

private:
  void fill(const CORE::CorePredicate<Row>* filter);
  void hierarchicalSort(PRowVector::iterator first, PRowVector::iterator last, CoreSizeType depth);

  Key m_Key;
  const Table* m_pTable;
  PRowSet* m_p_Rows = nullptr;
  PRowDupSet* m_p_DupRows = nullptr;
  PRowVector* m_p_VecRows = nullptr;
  // Points at m_Key of this same object, and the set and multiset hold copies that point there
  // too.
  ViewSorter m_sorter;
};

std::wostream& operator<<(std::wostream& os, const View& view);

}  // namespace RM
