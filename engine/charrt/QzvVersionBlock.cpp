// Version block reader and the library's own version block.
#include "charrt/QzvVersionBlock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace charrt {

namespace {

constexpr char vbKMarker[] = "#[%]Qzv";
constexpr int vbKMarkerLen = 7;
// Longer entries are cut to this many bytes; the scan then looks for the marker again in the bytes
// that follow.
constexpr int vbKEntryMax = 126;
constexpr std::size_t vbKChunk = 8192;

// The library's own entries, kept in the binary as they are, so that the
// reader finds them in the library file too.
[[gnu::used]] const char vbKOwnFileVersion[] = "#[%]QzvFileVersion: 1.0.0";
[[gnu::used]] const char vbKOwnProductVersion[] = "#[%]QzvProductVersion: 1.0";
[[gnu::used]] const char vbKOwnPlatform[] = "#[%]QzvPlatform: linuxx86_64";
[[gnu::used]] const char vbKOwnSpecialBuild[] = "#[%]QzvSpecialBuild: release";
[[gnu::used]] const char vbKOwnCompatibility[] = "#[%]QzvCompatibilityLevel: 1";

// Skips the marker's length without checking it, so entry must begin with the marker. The result
// points into entry, or is null when the key differs.
const char* vbValueOf(const char* entry, const char* key) {
  std::size_t k = std::strlen(key);
  return std::strncmp(entry + vbKMarkerLen, key, k) == 0 ? entry + vbKMarkerLen + k : nullptr;
}

char* vbDup(const char* s) {
  std::size_t n = std::strlen(s);
  char* p = static_cast<char*>(std::malloc(n + 1));
  if (p) std::memcpy(p, s, n + 1);
  return p;
}

// The slot owns its text: a later non-empty duplicate frees and replaces the earlier one, while an
// empty one leaves it in place.
void vbReplace(char** slot, const char* value) {
  if (!*value) return;  // an empty value does not count
  std::free(*slot);
  *slot = vbDup(value);
}

// Holds the caller's own output pointers, so entries land there directly and complete() can end
// the scan before the end of the file. A null compat means the level was not asked for and is not
// waited for.
struct vbResult {
  char** text[4];
  int* release;
  int* compat;
  bool complete() const {
    for (char** t : text)
      if (!*t) return false;
    return !compat || *compat != -1;
  }
};

// Takes the entry without its marker; unknown keys are ignored. For "FileVersion: 1.0.0" the text
// is "1.0.0" and the release is 1, as strtol stops at the first dot.
void vbTakeEntry(const char* e, vbResult& r) {
  static const char* const keys[4] = {"FileVersion: ", "ProductVersion: ", "Platform: ", "SpecialBuild: "};
  for (int i = 0; i < 4; ++i) {
    if (const char* v = std::strncmp(e, keys[i], std::strlen(keys[i])) == 0 ? e + std::strlen(keys[i]) : nullptr) {
      vbReplace(r.text[i], v);
      if (i == 0 && *v && r.release) *r.release = static_cast<int>(std::strtol(v, nullptr, 10));
      return;
    }
  }
  static const char kCompat[] = "CompatibilityLevel: ";
  if (std::strncmp(e, kCompat, sizeof kCompat - 1) == 0 && r.compat)
    *r.compat = static_cast<int>(std::strtol(e + sizeof kCompat - 1, nullptr, 10));
}

}  // namespace

int GetQzvFileVersionEx(const char* filename, char** file, char** product, char** platform, char** build, int* release,
                        int* compatibility_level) {
  if (!file || !product || !platform || !build) return 0;
  if (!filename) {
    *file = vbDup(vbValueOf(vbKOwnFileVersion, "FileVersion: "));
    *product = vbDup(vbValueOf(vbKOwnProductVersion, "ProductVersion: "));
    *platform = vbDup(vbValueOf(vbKOwnPlatform, "Platform: "));
    *build = vbDup(vbValueOf(vbKOwnSpecialBuild, "SpecialBuild: "));
    if (release) *release = static_cast<int>(std::strtol(vbValueOf(vbKOwnFileVersion, "FileVersion: "), nullptr, 10));
    if (compatibility_level)
      *compatibility_level =
          static_cast<int>(std::strtol(vbValueOf(vbKOwnCompatibility, "CompatibilityLevel: "), nullptr, 10));
    return 1;
  }
  *file = *product = *platform = *build = nullptr;
  // Must be set before the scan, because complete() reads -1 as not found yet.
  if (compatibility_level) *compatibility_level = -1;
  std::FILE* f = std::fopen(filename, "rb");
  if (!f) return 0;
  vbResult r{{file, product, platform, build}, release, compatibility_level};
  static thread_local unsigned char buf[vbKChunk];
  char entry[vbKEntryMax + 1];
  // Both counters live outside the read loop, so a marker or an entry may straddle two chunks.
  int match = 0;     // bytes of the marker matched so far
  int copying = -1;  // bytes of the entry copied, -1 while searching
  bool done = false;
  std::size_t got = 0;
  while (!done && (got = std::fread(buf, 1, vbKChunk, f)) > 0) {
    for (std::size_t i = 0; i < got && !done; ++i) {
      unsigned char b = buf[i];
      if (copying >= 0) {
        if (b != 0) entry[copying++] = static_cast<char>(b);
        // At 126 bytes the terminator goes into the last element of entry. A zero right after the
        // marker gives an empty entry, which matches no key.
        if (b == 0 || copying == vbKEntryMax) {
          entry[copying] = 0;
          vbTakeEntry(entry, r);
          copying = -1;
          done = r.complete();
        }
        continue;
      }
      if (b == static_cast<unsigned char>(vbKMarker[match])) {
        if (++match == vbKMarkerLen) {
          match = 0;
          copying = 0;
        }
      } else {
        // '#' occurs only at the start of the marker, so a mismatch can restart only at the
        // current byte: in "##[%]Qzv" the second '#' sets match back to 1.
        match = b == static_cast<unsigned char>(vbKMarker[0]) ? 1 : 0;
      }
    }
  }
  std::fclose(f);
  if (done) return 1;
  bool texts = *file && *product && *platform && *build;
  // The whole file was read without a level, so the -1 becomes 0 and the call still succeeds.
  if (texts && compatibility_level && *compatibility_level == -1) {
    *compatibility_level = 0;
    return 1;
  }
  if (texts) return 1;
  // An incomplete set is released, so a failed call leaves the caller nothing to free.
  for (char** t : r.text) {
    std::free(*t);
    *t = nullptr;
  }
  return 0;
}

int GetQzvFileVersion(const char* filename, char** file, char** product, char** platform, char** build) {
  return GetQzvFileVersionEx(filename, file, product, platform, build, nullptr, nullptr);
}

}  // namespace charrt
