/*
 * Supplies the engine's version and build details as wide strings, and combines them into a
 * readable version line and a JSON object. The values come from three sources: macros that the
 * build may override, literals in this code, and the fields of the Z3RK_AppProperties singleton.
 * Small getters wrap each source, and the combined forms are built from those getters, so a value
 * changed in one place shows up in every form that uses it. The strings are assembled anew on each
 * call.
 */
#include "core_version/CoreVersion.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>

#include "core_common/CoreSingleton.h"

// Values supplied by the build; the defaults below serve local builds.
#ifndef Z3RK_BUILD_BRANCH
#define Z3RK_BUILD_BRANCH "z3rk_main"
#endif
#ifndef Z3RK_BUILD_USER
// An override of this or the other Z3RK_ values must be a quoted narrow string literal, because it
// is passed to w() as const char*.
#define Z3RK_BUILD_USER "builder"
#endif
#ifndef Z3RK_BUILD_MACHINE
#define Z3RK_BUILD_MACHINE "build-host"
#endif
#ifndef Z3RK_LATEST_CHANGE
#define Z3RK_LATEST_CHANGE "builder"
#endif
#ifndef Z3RK_PATCH_INFO
#define Z3RK_PATCH_INFO "no correction"
#endif
#ifndef Z3RK_COPYRIGHT
#define Z3RK_COPYRIGHT "Copyright (c) the engine authors"
#endif
#ifndef Z3RK_COMPANY
#define Z3RK_COMPANY "the engine authors"
#endif
#ifndef Z3RK_PRODUCT_VERSION
#define Z3RK_PRODUCT_VERSION "Engine 13.0 SP00"
#endif
#ifndef Z3RK_PLATFORM_RELEASE
#define Z3RK_PLATFORM_RELEASE "7.50"
#endif
#ifndef Z3RK_PLATFORM_CHANGELIST
#define Z3RK_PLATFORM_CHANGELIST "0"
#endif
#ifndef Z3RK_COMPONENT_NAME
#define Z3RK_COMPONENT_NAME "Z3RK"
#endif

namespace CORE {

namespace {
CoreString w(const char* s) { return coreCharWiden(s); }
// The properties are read from the singleton at each call, so getters based on it show its state
// at that moment, unlike the values fixed at compile time.
Z3RK_AppProperties& record() { return Singleton<Z3RK_AppProperties>::Instance(); }

// Build date "Mmm dd yyyy" and time "hh:mm:ss" of this unit.
const char* const kBuildDate = __DATE__;
// Both values are fixed when this source is compiled. Rebuilding only other sources leaves the
// reported build time as it was.
const char* const kBuildTime = __TIME__;
}  // namespace

CoreString getP4BranchString() { return w(Z3RK_BUILD_BRANCH); }
CoreString getYoqSPLevelString() { return L"00"; }
CoreString getYoqReleaseString() { return L"13.0"; }
CoreString getSharedLibraryVersionString() { return L"13.9"; }
CoreStringNoMemMgr getJExtLibVersionString() { return L"0.7.0"; }
CoreString getBuildDateString() { return w(kBuildDate); }
CoreString getBuildTimeString() { return w(kBuildTime); }
CoreString getBuildTimestampString() { return getBuildDateString() + L" " + getBuildTimeString(); }

CoreString getVersionString() {
  // With the default macros the result reads "z3rk_main SP00, builder, Mmm dd yyyy hh:mm:ss,
  // Unicode; 13.9", with the date and time filled in.
  return getP4BranchString() + L" SP" + getYoqSPLevelString() + L", " + w(Z3RK_BUILD_USER) + L", " +
         getBuildTimestampString() + L", Unicode; " + getSharedLibraryVersionString();
}

CoreInt getBuildTimeEpoch() {
  static const char* const months = "JanFebMarAprMayJunJulAugSepOctNovDec";
  std::tm tmv{};
  char mon[4] = {kBuildDate[0], kBuildDate[1], kBuildDate[2], 0};
  const char* p = std::strstr(months, mon);
  // Each month name takes three characters and only its first is a capital, so a match starts at a
  // multiple of 3: "Mar" is found at offset 6 and gives 2, as tm_mon counts from 0.
  tmv.tm_mon = p ? static_cast<int>((p - months) / 3) : 0;
  // The day sits at offset 4 and the year at offset 7. A day below 10 is padded with a space,
  // which atoi skips, and atoi stops at the first character that is not a digit, so the fields
  // need not be cut out.
  tmv.tm_mday = std::atoi(kBuildDate + 4);
  tmv.tm_year = std::atoi(kBuildDate + 7) - 1900;
  tmv.tm_hour = std::atoi(kBuildTime);
  tmv.tm_min = std::atoi(kBuildTime + 3);
  tmv.tm_sec = std::atoi(kBuildTime + 6);
  // A negative value lets mktime work out whether daylight saving applies. It reads the fields as
  // local time in the time zone of the running process.
  tmv.tm_isdst = -1;
  return static_cast<CoreInt>(std::mktime(&tmv));
}

CoreString getZoboReleaseString() { return w(Z3RK_PLATFORM_RELEASE); }
CoreString getZoboChangeListVersionString() { return w(Z3RK_PLATFORM_CHANGELIST); }
CoreString getCompanyNameString() { return w(Z3RK_COMPANY); }
bool isDebugBuild() {
#ifdef NDEBUG
  // Decided by NDEBUG as it was set when this source was compiled, not by the settings of the
  // calling code.
  return false;
#else
  return true;
#endif
}
CoreString getPlatformVersionString() { return L"linuxx86_64"; }
CoreString getCommentString() { return record().COMMENT; }
CoreString getFileDescriptionString() { return record().DESCRIPTION; }
CoreString getInternalNameString() { return record().INTERNAL_NAME; }
CoreString getCopyrightString() { return w(Z3RK_COPYRIGHT); }
CoreString getOriginalFilenameString() { return record().FILENAME; }
CoreString getProductNameString() { return record().PRODUCTNAME; }
CoreString getProductVersionString() { return w(Z3RK_PRODUCT_VERSION); }
CoreString getBuildMachineString() { return w(Z3RK_BUILD_MACHINE); }
CoreString getLatestChangeString() { return w(Z3RK_LATEST_CHANGE); }
CoreString getOptIDString() { return record().OPT_ID; }
CoreString getInterfaceString() { return record().ITF_NO; }
CoreString getDUVComponentString() { return record().DUVCOMPONENT; }
CoreString getZukrSCName() { return w(Z3RK_COMPONENT_NAME); }
CoreString getZukrSPPatchLevel() { return L"0"; }
CoreString getPatchInfoString() { return w(Z3RK_PATCH_INFO); }

CoreString getZukrSCVersion() {
  CoreString r = getYoqReleaseString();
  // Keeps the part before the dot and fills it with zeros on the right to three characters: "13.0"
  // becomes "13" and then "130". Text without a dot is kept whole, and longer text is not
  // shortened.
  auto dot = r.find(L'.');
  if (dot != CoreString::npos) r.erase(dot);
  while (r.size() < 3) r += L'0';
  return r;
}

CoreString getZukrSPVersion() {
  // Padding goes on the left here, so the level keeps its numeric value: "00" becomes "000", and
  // getZukrSPName then returns "SP000".
  CoreString l = getYoqSPLevelString();
  while (l.size() < 3) l.insert(l.begin(), L'0');
  return l;
}

CoreString getZukrSPName() { return L"SP" + getZukrSPVersion(); }

}  // namespace CORE

namespace CORE_EXT {

using namespace CORE;

// One member line of the JSON form. Values are escaped as JSON strings: a
// quote, a backslash or a control character copied as it stands would end
// the string early and leave the host a text no JSON reader takes.
void addValue(CoreString& output, const CoreChar* name, const CoreString& value, bool isLast) {
  output += L"  \"";
  // The name is written without escaping, so it must not contain quotes, backslashes or control
  // characters. The names passed below are plain literals.
  output += name;
  output += L"\":\"";
  for (CoreChar c : value) {
    switch (c) {
      case L'"':
        output += L"\\\"";
        break;
      case L'\\':
        output += L"\\\\";
        break;
      case L'\n':
        output += L"\\n";
        break;
      case L'\r':
        output += L"\\r";
        break;
      case L'\t':
        output += L"\\t";
        break;
      default:
        // The cast matters where wchar_t is signed: a negative value becomes a large unsigned one
        // and is copied as a character instead of being taken for a control code.
        if (static_cast<unsigned>(c) < 0x20) {
          wchar_t buf[8];
          std::swprintf(buf, 8, L"\\u%04x", static_cast<unsigned>(c));
          output += buf;
        } else {
          output += c;
        }
    }
  }
  output += L"\"";
  // JSON allows no comma after the last member, so exactly the final call for an object must pass
  // isLast as true.
  if (!isLast) output += L",";
  output += L"\n";
}

CoreString getVersionStringPlain() { return getOriginalFilenameString() + L" " + getVersionString(); }

CoreString getVersionStringJSON() {
  CoreString o = L"{\n";
  addValue(o, L"version", getVersionString(), false);
  addValue(o, L"platform", getPlatformVersionString(), false);
  addValue(o, L"engine_release", getYoqReleaseString(), false);
  addValue(o, L"sp_level", getYoqSPLevelString(), false);
  addValue(o, L"interface", getInterfaceString(), false);
  addValue(o, L"p4_branch", getP4BranchString(), false);
  addValue(o, L"latest_change", getLatestChangeString(), false);
  // The flag is written as "X" or a single space, not as a JSON boolean, since addValue puts every
  // value in quotes.
  addValue(o, L"debug_build", isDebugBuild() ? CoreString(L"X") : CoreString(L" "), false);
  addValue(o, L"build_timestamp", getBuildTimestampString(), false);
  // The number is also sent as a quoted string. std::to_string yields narrow text, which has to be
  // widened first.
  addValue(o, L"build_time_epoch", coreCharWiden(std::to_string(getBuildTimeEpoch()).c_str()), false);
  addValue(o, L"build_machine", getBuildMachineString(), false);
  addValue(o, L"file_description", getFileDescriptionString(), false);
  addValue(o, L"opt_id", getOptIDString(), false);
  addValue(o, L"internal_name", getInternalNameString(), false);
  addValue(o, L"original_filename", getOriginalFilenameString(), false);
  addValue(o, L"product_name", getProductNameString(), false);
  addValue(o, L"product_version", getProductVersionString(), false);
  addValue(o, L"copyright", getCopyrightString(), false);
  addValue(o, L"zobo_release", getZoboReleaseString(), false);
  addValue(o, L"duv_component", getDUVComponentString(), false);
  addValue(o, L"zukr_sc_name", getZukrSCName(), false);
  addValue(o, L"zukr_sc_version", getZukrSCVersion(), false);
  addValue(o, L"zukr_sp_name", getZukrSPName(), false);
  addValue(o, L"zukr_sp_version", getZukrSPVersion(), false);
  // Carries the closing true. A member added after this one must take it over, and this call must
  // then pass false.
  addValue(o, L"zukr_sp_patchlevel", getZukrSPPatchLevel(), true);
  o += L"}";
  return o;
}

}  // namespace CORE_EXT
