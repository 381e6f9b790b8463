#include "core_supervisor/CoreProfileHelpers.h"

#include "core_common/CoreConverter.h"
#include "core_common/CoreSession.h"
#include "core_supervisor/CoreSuperVisor.h"

namespace CORE {

CoreOptions& currentProfile() { return CoreSession::getSession().getSessionSingleton<CoreSuperVisor>(); }

namespace {
template <class T>
void setDefault(const wchar_t* section, const wchar_t* parameter, T value) {
  CoreOptions& o = currentProfile();
  if (!o.hasProfileValue(section, parameter)) o.setProfileValue(section, parameter, value);
}

// Walks P1, P2, ... while the key exists.
template <class F>
void walkNumbered(const CoreString& section, const CoreString& prefix, F&& read) {
  CoreOptions& o = currentProfile();
  for (CoreInt n = 1; n < COREINT_MAX; ++n) {
    CoreChar num[24];
    CItoa(n, num, 24, 1);
    const CoreString key = prefix + num;
    if (!o.hasProfileValue(section.c_str(), key.c_str())) break;
    read(o, key);
  }
}
}  // namespace

void setProfileValueAsDefault(const wchar_t* s, const wchar_t* p, const wchar_t* v) { setDefault(s, p, v); }
void setProfileValueAsDefault(const wchar_t* s, const wchar_t* p, bool v) { setDefault(s, p, v); }
void setProfileValueAsDefault(const wchar_t* s, const wchar_t* p, CoreInt v) { setDefault(s, p, v); }
void setProfileValueAsDefault(const wchar_t* s, const wchar_t* p, CoreDouble v) { setDefault(s, p, v); }

void deleteProfileValue(const wchar_t* section, const wchar_t* parameter) {
  CoreOptions& o = currentProfile();
  if (o.hasProfileValue(section, parameter))
    o.setProfileValue(section, parameter, static_cast<const CoreChar*>(nullptr));
}

void deleteProfileSection(const wchar_t* section) {
  CoreOptions& o = currentProfile();
  CoreStringList names;
  for (CoreOptions::ValueIterator it = o.getValueIterator(section); it.ok(); ++it) names.emplace_back(it.key());
  for (const CoreString& n : names) deleteProfileValue(section, n.c_str());
}

CoreBoolVector getNumberedBoolProfileValues(const CoreString& section, const CoreString& prefix) {
  CoreBoolVector v;
  walkNumbered(section, prefix, [&](CoreOptions& o, const CoreString& key) {
    v.push_back(o.getProfileValue(section.c_str(), key.c_str(), false));
  });
  return v;
}

CoreIntVector getNumberedIntProfileValues(const CoreString& section, const CoreString& prefix) {
  CoreIntVector v;
  walkNumbered(section, prefix, [&](CoreOptions& o, const CoreString& key) {
    v.push_back(o.getProfileValue(section.c_str(), key.c_str(), CoreInt(0), COREINT_MIN, COREINT_MAX));
  });
  return v;
}

CoreDoubleVector getNumberedDoubleProfileValues(const CoreString& section, const CoreString& prefix) {
  CoreDoubleVector v;
  walkNumbered(section, prefix, [&](CoreOptions& o, const CoreString& key) {
    v.push_back(o.getProfileValue(section.c_str(), key.c_str(), 0.0, COREDOUBLE_MIN, COREDOUBLE_MAX));
  });
  return v;
}

CoreStringList getNumberedStringProfileValues(const CoreString& section, const CoreString& prefix) {
  CoreStringList v;
  walkNumbered(section, prefix, [&](CoreOptions& o, const CoreString& key) {
    const CoreChar* t = o.getProfileValue(section.c_str(), key.c_str(), L"");
    v.emplace_back(t ? t : L"");
  });
  return v;
}

CoreInt readMessageLimitFromBlackboard(CoreInt defaultMessageLimit) {
  const CoreInt v =
      currentProfile().getProfileValue(L"general", L"nMsgLimit", defaultMessageLimit, COREINT_MIN, COREINT_MAX);
  return v <= 0 ? COREINT_MAX : v;
}

}  // namespace CORE
