// Type codes of catalogue kinds, text comparison and reference counting.
#include "KoltTypes/KoltTypes.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "KoltUtils/RefCountable.h"

namespace KoltTypes {

TypeDefinition typeForCatalogueKind(int valueType, int sqlType) noexcept {
  switch (valueType) {
    case 1073:
      return TypeDefinition(TYPE_INT);
    case 1100:
      return TypeDefinition(TYPE_DOUBLE);
    case 1083:
      return TypeDefinition(TYPE_STRING);
    default:
      break;
  }
  switch (sqlType) {
    case 2003:
      return TypeDefinition(TYPE_INT);
    case 2007:
      return TypeDefinition(TYPE_DOUBLE);
    case 2009:
    case 2011:
    case 2026:
      return TypeDefinition(TYPE_STRING);
    default:
      return TypeDefinition(0);
  }
}

TypeDefinition typeForPatternLetter(std::string_view letter) noexcept {
  if (letter == "I") return TypeDefinition(TYPE_INT);
  if (letter == "D") return TypeDefinition(TYPE_DOUBLE);
  if (letter == "S") return TypeDefinition(TYPE_STRING);
  if (letter == "L") return TypeDefinition(TYPE_LONGDATE);
  if (letter == "G") return TypeDefinition(GEOMETRY_CODE);
  if (letter == "F8_19_0") return TypeDefinition(TYPE_FIXED8, 0, 19);
  return TypeDefinition(0);
}

}  // namespace KoltTypes

namespace KoltUtils {

int compareCESU8(std::string_view a, std::string_view b, bool flag) noexcept {
  (void)flag;
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;  // memcmp compares unsigned bytes
  if (c != 0) return c < 0 ? -1 : 1;
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

namespace {
std::atomic<std::uint64_t> g_errorReleases{0};
}

RefObj::~RefObj() = default;

void RefObj::handleErrorRelease(const void* object) noexcept {
  g_errorReleases.fetch_add(1, std::memory_order_relaxed);
  std::fprintf(stderr, "zfnhost: release of object %p whose reference count is already 0\n", object);
}

std::uint64_t RefObj::errorReleaseCount() noexcept { return g_errorReleases.load(std::memory_order_relaxed); }

RefCountable_TS::~RefCountable_TS() = default;

void RefCountable_TS::destroy() const noexcept { delete this; }

void RefCountable_TS::releaseImp() const noexcept {
  std::int32_t cur = m_refs.load(std::memory_order_relaxed);
  do {
    if (cur <= 0) {
      RefObj::handleErrorRelease(this);
      return;
    }
  } while (!m_refs.compare_exchange_weak(cur, cur - 1, std::memory_order_acq_rel, std::memory_order_relaxed));
  if (cur == 1 && m_destroyAtZero) destroy();
}

}  // namespace KoltUtils
