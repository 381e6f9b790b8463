// The engine profile: sections of key/value texts (section and key names
// compare without regard to case) read back as text, boolean, integer or
// double with defaults and inclusive ranges.
#pragma once

#include <map>
#include <string>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreIterator.h"
#include "core_common/CoreRuntimeDefs.h"

namespace CORE {

// Section and key names in the order of RT::CaseLess; names, values and the
// maps' nodes come from the engine allocator.
struct ProfileNameLess {
  bool operator()(const CoreString& a, const CoreString& b) const {
    return RT::caseLess(a.data(), a.size(), b.data(), b.size());
  }
};
using ProfileValues =
    std::map<CoreString, CoreString, ProfileNameLess, CoreAllocator<std::pair<const CoreString, CoreString>>>;
using ProfileSections =
    std::map<CoreString, ProfileValues, ProfileNameLess, CoreAllocator<std::pair<const CoreString, ProfileValues>>>;
// Engine iterators over the profile: (key, value) texts of one section, and the
// section names, each in case-insensitive order.
using KeyValueIterator = CoreIteratorHandle<std::pair<const wchar_t*, const wchar_t*>>;
using SectionNameIterator = CoreIteratorHandle<const wchar_t*>;

// Walks the keys of one section (key(), value()) or the section names (key()).
class ProfileIterator {
public:
  ProfileIterator() = default;
  ProfileIterator(const ProfileValues* values) : m_values(values) { reset(); }
  ProfileIterator(const ProfileSections* sections) : m_sections(sections) { reset(); }
  bool ok() const { return m_values ? m_vit != m_values->end() : (m_sections ? m_sit != m_sections->end() : false); }
  void operator++() {
    if (m_values)
      ++m_vit;
    else if (m_sections)
      ++m_sit;
  }
  void reset() {
    if (m_values) m_vit = m_values->begin();
    if (m_sections) m_sit = m_sections->begin();
  }
  const wchar_t* key() const { return m_values ? m_vit->first.c_str() : m_sit->first.c_str(); }
  const wchar_t* value() const { return m_values ? m_vit->second.c_str() : nullptr; }

private:
  const ProfileValues* m_values = nullptr;
  const ProfileSections* m_sections = nullptr;
  ProfileValues::const_iterator m_vit;
  ProfileSections::const_iterator m_sit;
};

class CoreOptions {
public:
  using ValueIterator = ProfileIterator;
  using SectionIterator = ProfileIterator;
  virtual ~CoreOptions() = default;
  virtual const CoreChar* getProfileValue(const CoreChar* section, const CoreChar* key, const CoreChar* def) const = 0;
  virtual bool getProfileValue(const CoreChar* section, const CoreChar* key, bool def) const = 0;
  virtual CoreInt getProfileValue(const CoreChar* section, const CoreChar* key, CoreInt def, CoreInt minV,
                                  CoreInt maxV) const = 0;
  virtual CoreDouble getProfileValue(const CoreChar* section, const CoreChar* key, CoreDouble def, CoreDouble minV,
                                     CoreDouble maxV) const = 0;
  virtual bool hasProfileValue(const CoreChar* section, const CoreChar* key) const = 0;
  virtual void setProfileValue(const CoreChar* section, const CoreChar* key, const CoreChar* value) = 0;
  virtual void setProfileValue(const CoreChar* section, const CoreChar* key, bool value) = 0;
  virtual void setProfileValue(const CoreChar* section, const CoreChar* key, CoreInt value) = 0;
  virtual void setProfileValue(const CoreChar* section, const CoreChar* key, CoreDouble value) = 0;
  virtual CoreSizeType getNumOfProfileValues(const CoreChar* section) const = 0;
  virtual ValueIterator getValueIterator(const CoreChar* section) const = 0;
  virtual SectionIterator getSectionIterator() const = 0;
};

class CoreOptionManager : public CoreOptions {
public:
  CORE_MEMMGR_OPERATORS
  CoreOptionManager() = default;
  CoreOptionManager(const CoreOptionManager&) = delete;
  CoreOptionManager& operator=(const CoreOptionManager&) = delete;

  const CoreChar* getProfileValue(const CoreChar* section, const CoreChar* key, const CoreChar* def) const override;
  bool getProfileValue(const CoreChar* section, const CoreChar* key, bool def) const override;
  CoreInt getProfileValue(const CoreChar* section, const CoreChar* key, CoreInt def, CoreInt minV,
                          CoreInt maxV) const override;
  CoreDouble getProfileValue(const CoreChar* section, const CoreChar* key, CoreDouble def, CoreDouble minV,
                             CoreDouble maxV) const override;
  bool hasProfileValue(const CoreChar* section, const CoreChar* key) const override;
  void setProfileValue(const CoreChar* section, const CoreChar* key, const CoreChar* value) override;
  void setProfileValue(const CoreChar* section, const CoreChar* key, bool value) override;
  void setProfileValue(const CoreChar* section, const CoreChar* key, CoreInt value) override;
  void setProfileValue(const CoreChar* section, const CoreChar* key, CoreDouble value) override;
  CoreSizeType getNumOfProfileValues(const CoreChar* section) const override;
  ValueIterator getValueIterator(const CoreChar* section) const override;
  SectionIterator getSectionIterator() const override;
  // A section that does not exist gives the empty iterator.
  KeyValueIterator getKeyValueIterator(const CoreChar* section) const;
  SectionNameIterator getSectionNameIterator() const;

  // Reads an INI file (UTF-8, optional byte-order mark). Messages name the
  // supervisor's module; returns false only when the file cannot be read.
  bool readIniFile(const CoreChar* pcFileName, bool bClearContent);
  // Reads INI text that is already in memory (same rules; no open step).
  void readIniText(const std::wstring& text, const CoreChar* pcName, long long& nSections, long long& nValues);
  void clearContents() { m_sections.clear(); }

private:
  const CoreString* lookup(const CoreChar* section, const CoreChar* key) const;
  ProfileSections m_sections;
};

}  // namespace CORE
