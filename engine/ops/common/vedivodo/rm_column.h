// A column of a table: a name and the type of its cells.
#pragma once

#include <iosfwd>

#include "vedivodo/rm_field.h"

namespace RM {

class Column {
public:
  Column() = default;
  Column(const CoreString& name, FIELD_TYPE type) : m_Name(name), m_Type(type) {}
  Column(const Column&) = default;
  Column& operator=(const Column& other) {
    if (this != &other) {
      m_Name = other.m_Name;
      m_Type = other.m_Type;
    }
    return *this;
  }
  void setName(const CoreString& name) { m_Name = name; }
  void setType(FIELD_TYPE type) { m_Type = type; }
  const CoreString& getName() const { return m_Name; }
  FIELD_TYPE getType() const { return m_Type; }
  const wchar_t* getTypeAsString() const { return fieldTypeName(m_Type); }
  bool operator==(const Column& o) const { return m_Type == o.m_Type && m_Name == o.m_Name; }
  bool operator!=(const Column& o) const { return !(*this == o); }
  // A strict order: by type number, then by name.
  bool operator<(const Column& o) const { return m_Type != o.m_Type ? m_Type < o.m_Type : m_Name < o.m_Name; }

private:
  CoreString m_Name;
  FIELD_TYPE m_Type = INITIAL;
};

// "<name> <<type>> "
std::wostream& operator<<(std::wostream& os, const Column& column);

}  // namespace RM
