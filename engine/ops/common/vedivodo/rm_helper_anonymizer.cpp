/*
 * Overwrites text and coordinate cells of a table store in place. A request enters through
 * anonymizeColumnData, which resolves table and column names to indexes and hands over to one of
 * four column operations. The three text operations compare before they write, so they can tell
 * whether a cell changed; the rotation turns latitude and longitude pairs by one random rotation
 * per call. The value map and its counters live as long as the anonymizer, so the order of
 * requests decides which number a value gets. applyValueMapToWholeVedivodo uses what earlier
 * mappings have collected and has to come after them.
 */
#include "vedivodo/rm_helper_anonymizer.h"

#include <sys/random.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "core_common/CoreGuid.h"
#include "vedivodo/rm_messages.h"

namespace RMHelper {

using namespace RM;

namespace {
const wchar_t* const kAnonymizerSrc = L"vedivodo/rm_helper_anonymizer";
const double kAnonymizerPi = 3.141592653589793;

CoreString anonymizerDecimal(CORE::CoreInt v) { return CoreString(std::to_wstring(v).c_str()); }

// The text of a field without frame (no text: empty).
CoreString anonymizerPlainText(const Row& row, CoreSizeType p) {
  const CORE::CoreChar* s = row.getString(p);
  return s ? CoreString(s) : CoreString();
}
}  // namespace

// The extension is expected without its dot. An empty one gives false here, while the recipes take
// an empty extension as no filter at all.
bool CheckAnonymizeFileExtension(const CoreString& e) {
  return e == L"in" || e == L"rm" || e == L"4rm" || e == L"dat" || e == L"dmp" || e == L"out";
}

// The store is held by reference and must outlive the anonymizer. The flag silences reports about
// missing mandatory tables and columns; an operation on them is still not carried out, and wrong
// column types are still reported.
RmAnonymizer::RmAnonymizer(VedivodO& rVedivodO, bool skipMandatoryChecks)
    : m_rVedivodO(rVedivodO), m_skipMandatoryChecks(skipMandatoryChecks) {}

void RmAnonymizer::writeErrorMessage(const CoreString& rErrorText) {
  RMMessage(CORE::MSGMGR_ERROR_LEVEL, kAnonymizerSrc) << L"<ANONYMIZATION> error: " << rErrorText;
}

// A missing column leaves rColumnIndex at CORESIZETYPE_UNDEFINED whether or not it is reported, so
// the caller has to test the index before using it.
void RmAnonymizer::getColumnIndexWithErrorHandling(CoreSizeType& rColumnIndex, const Table& rTable,
                                                   const CoreString& rColumnName, bool columnIsOptional) {
  rColumnIndex = rTable.getIndexOf(rColumnName);
  if (rColumnIndex == CORE::CORESIZETYPE_UNDEFINED && !columnIsOptional && !m_skipMandatoryChecks)
    writeErrorMessage(L"anonymizeColumnData(): Column '" + rColumnName + L"' of table '" + rTable.getName() +
                      L"' does not exist");
}

// Called by the three text operations before their loops, so a column of another type is refused
// before a cell is written. The column index must already be a valid one.
bool RmAnonymizer::targetIsText(const Table& rTable, CoreSizeType column) {
  const FIELD_TYPE t = rTable.getTableStructure().getColumnAt(column).getType();
  if (t == STRING) return true;
  writeErrorMessage(L"anonymizeColumnData(): Column '" + rTable.getTableStructure().getColumnAt(column).getName() +
                    L"' of table '" + rTable.getName() + L"': Unsupported column type " + anonymizerDecimal(t));
  return false;
}

// The record may have several fields set; the order of the tests decides: coordinates first, then
// the fixed text, then the source column, and the value map when none of these is given.
bool RmAnonymizer::anonymizeColumnData(const AnonymizeParams& p) {
  Table* table = m_rVedivodO.getTable(p.m_tableName);
  if (!table) {
    if (!p.m_tableIsOptional && !m_skipMandatoryChecks)
      writeErrorMessage(L"anonymizeColumnData(): Table with name '" + p.m_tableName + L"' does not exist");
    return false;
  }
  // An empty table ends the request before column names are looked up, so missing columns of an
  // empty table are not reported.
  if (table->getNbOfRows() == 0) return false;
  const CoreSizeType none = CORE::CORESIZETYPE_UNDEFINED;
  // One of the two names is enough to choose the rotation. The other is then looked up as a
  // mandatory column too, so half a pair ends in a report instead of falling through to the text
  // operations.
  if (!p.m_latitude.empty() || !p.m_longitude.empty()) {
    CoreSizeType lat = none, lon = none;
    getColumnIndexWithErrorHandling(lat, *table, p.m_latitude, false);
    if (lat == none) return false;
    getColumnIndexWithErrorHandling(lon, *table, p.m_longitude, false);
    if (lon == none) return false;
    return rotateLatitudeLongitudeColumns(*table, lat, lon);
  }
  CoreSizeType column = none;
  getColumnIndexWithErrorHandling(column, *table, p.m_columnName, p.m_columnIsOptional);
  if (column == none) return false;
  // The flag is tested and not the text, because an empty fixed text is a valid request.
  if (p.m_fixedValueIsSet) return overwriteColumnByFixedString(*table, column, p.m_fixedValue);
  if (p.m_sourceColumnName.empty())
    return overwriteColumnByMappedValues(*table, column, p.m_prefix, p.m_suffix, p.m_applyValueMap);
  CoreSizeType source = none;
  getColumnIndexWithErrorHandling(source, *table, p.m_sourceColumnName, p.m_sourceColumnIsOptional);
  if (source == none) return false;
  return overwriteColumnByAnother(*table, source, column, p.m_prefix, p.m_suffix);
}

bool RmAnonymizer::fillStringWithFieldValue(CoreString& rString, const Row& rRow, const Table& rTable,
                                            const CoreSizeType& rColumnIndex, const CoreString& rPrefix,
                                            const CoreString& rSuffix) {
  // The text is built up in rString from the prefix on, so each failing exit has to clear it;
  // otherwise the caller would be left with a lone prefix. An INT cell of 42 with "<" and ">"
  // gives "<42>".
  rString = rPrefix;
  const Column& c = rTable.getTableStructure().getColumnAt(rColumnIndex);
  switch (c.getType()) {
    case STRING:
      rString += anonymizerPlainText(rRow, rColumnIndex);
      break;
    case INT:
      rString += anonymizerDecimal(rRow.getInt(rColumnIndex));
      break;
    case RAW: {
      const RawSizePair raw = rRow.getRawSizePair(rColumnIndex);
      // The 16 bytes are what CoreGuid16 reads from the pointer, so the length has to be checked
      // before the conversion.
      if (!raw.first || raw.second != 16) {
        writeErrorMessage(L"fillStringWithFieldValue(): Column '" + c.getName() + L"' of table '" + rTable.getName() +
                          L"': Unsupported RAW field length");
        rString.clear();
        return false;
      }
      rString += CoreString(CORE::CoreGuid16(raw.first));
      break;
    }
    default:
      writeErrorMessage(L"fillStringWithFieldValue(): Column '" + c.getName() + L"' of table '" + rTable.getName() +
                        L"': Unsupported column type " + anonymizerDecimal(c.getType()));
      rString.clear();
      return false;
  }
  rString += rSuffix;
  return true;
}

bool RmAnonymizer::fillStringWithFieldValue(CoreString& rString, const Row& rRow, const CoreString& rTableName,
                                            const CoreString& rColumnName, bool withBracket) {
  const Table* t = m_rVedivodO.getTable(rTableName);
  if (!t) {
    writeErrorMessage(L"fillStringWithFieldValue(): Table '" + rTableName + L"' does not exist in VedivodO'");
    rString.clear();
    return false;
  }
  // The index comes from the named table but is applied to rRow, so the row must have that table's
  // column layout.
  const CoreSizeType p = t->getIndexOf(rColumnName);
  if (p == CORE::CORESIZETYPE_UNDEFINED) {
    writeErrorMessage(L"fillStringWithFieldValue(): Column '" + rColumnName + L"' of table '" + rTableName +
                      L"' does not exist in VedivodO");
    rString.clear();
    return false;
  }
  return fillStringWithFieldValue(rString, rRow, *t, p, withBracket ? L"<" : L"", withBracket ? L">" : L"");
}

bool RmAnonymizer::overwriteColumnByFixedString(Table& rTable, const CoreSizeType& rColumnIndex,
                                                const CoreString& rString) {
  if (!targetIsText(rTable, rColumnIndex)) return false;
  bool changed = false;
  for (CoreSizeType r = 0; r < rTable.getNbOfRows(); ++r) {
    Row& row = rTable.getRow(r);
    // A cell without text compares as empty here, so giving it an empty text counts as no change.
    if (anonymizerPlainText(row, rColumnIndex) != rString) {
      row.set(rColumnIndex, rString);
      changed = true;
    }
  }
  return changed;
}

bool RmAnonymizer::overwriteColumnByAnother(Table& rTable, const CoreSizeType& rSourceColumnIndex,
                                            const CoreSizeType& rColumnIndex, const CoreString& rPrefix,
                                            const CoreString& rSuffix) {
  if (!targetIsText(rTable, rColumnIndex)) return false;
  bool changed = false;
  CoreString text;
  // Source and target are read from the same row. As long as they are different columns, a second
  // run builds the same texts and reports no change; with the same column the frame would be added
  // again, "<A>" becoming "<<A>>".
  for (CoreSizeType r = 0; r < rTable.getNbOfRows(); ++r) {
    Row& row = rTable.getRow(r);
    if (!fillStringWithFieldValue(text, row, rTable, rSourceColumnIndex, rPrefix, rSuffix)) return false;
    if (anonymizerPlainText(row, rColumnIndex) != text) {
      row.set(rColumnIndex, text);
      changed = true;
    }
  }
  return changed;
}

bool RmAnonymizer::overwriteColumnByMappedValues(Table& rTable, const CoreSizeType& rColumnIndex,
                                                 const CoreString& rPrefix, const CoreString& rSuffix,
                                                 bool applyValueMapOnly) {
  if (!targetIsText(rTable, rColumnIndex)) return false;
  bool changed = false;
  for (CoreSizeType r = 0; r < rTable.getNbOfRows(); ++r) {
    Row& row = rTable.getRow(r);
    const CoreString old = anonymizerPlainText(row, rColumnIndex);
    // Empty cells stay empty and use up no number.
    if (old.empty()) continue;
    // This test has to come before the operator[] below, which would insert a missing value and so
    // give it a number.
    if (applyValueMapOnly && !m_entryMap.count(old)) continue;
    CoreString& replacement = m_entryMap[old];
    // An empty replacement means the entry was just inserted, since a finished one contains at
    // least its number. A known value keeps its first replacement, even when this call has another
    // prefix. With "<" and ">", a column A, B, A becomes <1>, <2>, <1>; a later column with B, C
    // becomes <2>, <3>.
    if (replacement.empty()) {
      // Numbers run separately for each pair of prefix and suffix. A new counter starts at zero
      // and is raised before use, so the first number is 1.
      CORE::CoreUInt64& counter = m_counterPerPrefixSuffix[std::make_pair(rPrefix, rSuffix)];
      ++counter;
      replacement = rPrefix + CoreString(std::to_wstring(counter).c_str()) + rSuffix;
    }
    if (old != replacement) {
      row.set(rColumnIndex, replacement);
      changed = true;
    }
  }
  return changed;
}

// Both maps have to go together: with the counters alone reset, new values would get numbers that
// remaining entries already use.
void RmAnonymizer::clearValueMap() {
  m_entryMap.clear();
  m_counterPerPrefixSuffix.clear();
}

// Goes through the STRING columns of all tables and replaces cells whose whole text is a key of
// the map; a key inside a longer text is not found. Each cell is looked up once per call, so
// replacements are not chained.
bool RmAnonymizer::applyValueMapToWholeVedivodo() {
  if (m_entryMap.empty()) return false;
  std::vector<CoreString> names;
  m_rVedivodO.getTableNames(names);
  bool changed = false;
  for (const CoreString& name : names) {
    Table* t = m_rVedivodO.getTable(name);
    const RowStructure& rs = t->getTableStructure();
    for (CoreSizeType c = 0; c < rs.getNbOfColumns(); ++c) {
      if (rs.getColumnAt(c).getType() != STRING) continue;
      for (CoreSizeType r = 0; r < t->getNbOfRows(); ++r) {
        Row& row = t->getRow(r);
        const CORE::CoreChar* s = row.getString(c);
        if (!s) continue;
        const auto it = m_entryMap.find(CoreString(s));
        if (it != m_entryMap.end() && it->second != it->first) {
          row.set(c, it->second);
          changed = true;
        }
      }
    }
  }
  return changed;
}

// ---------------------------------------------------------------- rotation

void RmAnonymizer::drawRotation(double& first, double& second, double& third) {
  std::uint64_t bits[3] = {0, 0, 0};
  // The comparison with the full size catches an error as well as a short read; in both cases all
  // three numbers are drawn again from the other source.
  if (::getrandom(bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) {
    std::random_device device;  // the system's source through another door
    for (auto& b : bits) b = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }
  // Dropping 11 of 64 bits leaves 53, as many as a double holds exactly, so the result cannot
  // round up to 1. For example, 2^63 becomes 2^52 and then 0.5.
  first = static_cast<double>(bits[0] >> 11) * 0x1.0p-53;
  second = static_cast<double>(bits[1] >> 11) * 0x1.0p-53;
  third = static_cast<double>(bits[2] >> 11) * 0x1.0p-53;
}

// Angles are in radians. Sines and cosines are kept so that the rotation of many rows computes
// them once; until the first call the members describe the identity.
void RmAnonymizer::setEulerAngles(CoreDouble a, CoreDouble b, CoreDouble g) {
  m_sinAlpha = std::sin(a);
  m_cosAlpha = std::cos(a);
  m_sinBeta = std::sin(b);
  m_cosBeta = std::cos(b);
  m_sinGamma = std::sin(g);
  m_cosGamma = std::cos(g);
}

// Multiplies by the matrix built from the stored sines and cosines. All three results are computed
// before x, y and z are overwritten, because each needs the old values. With alpha at 90 degrees
// and the others 0, (1, 0, 0) becomes (0, -1, 0), that is longitude 0 moves to -90.
void RmAnonymizer::rotateCoordinatesByEulerAnglesZXZ(double& x, double& y, double& z) const {
  const double sa = m_sinAlpha, ca = m_cosAlpha, sb = m_sinBeta, cb = m_cosBeta, sg = m_sinGamma, cg = m_cosGamma;
  const double nx = (ca * cg - sa * cb * sg) * x + (sa * cg + ca * cb * sg) * y + sb * sg * z;
  const double ny = (-ca * sg - sa * cb * cg) * x + (ca * cb * cg - sa * sg) * y + sb * cg * z;
  const double nz = sa * sb * x - ca * sb * y + cb * z;
  x = nx;
  y = ny;
  z = nz;
}

// Takes degrees and gives a point on the unit sphere: latitude 0 and longitude 90 become (0, 1,
// 0), up to rounding.
void RmAnonymizer::convertGeoToCartesianCoordinates(double& x, double& y, double& z, CoreDouble latitude,
                                                    CoreDouble longitude) {
  const double phi = kAnonymizerPi * latitude / 180.0;
  const double lambda = kAnonymizerPi * longitude / 180.0;
  x = std::cos(phi) * std::cos(lambda);
  y = std::cos(phi) * std::sin(lambda);
  z = std::sin(phi);
}

// atan2 copes with a zero divisor, so the poles need no special case. Longitudes come back between
// -180 and 180: 200 going in returns as -160 without a rotation.
void RmAnonymizer::convertCartesianToGeoCoordinates(double& latitude, double& longitude, double x, double y, double z) {
  latitude = std::atan2(z, std::sqrt(x * x + y * y)) * 180.0 / kAnonymizerPi;
  longitude = std::atan2(y, x) * 180.0 / kAnonymizerPi;
}

bool RmAnonymizer::rotateLatitudeLongitudeColumns(Table& rTable, const CoreSizeType& rLat, const CoreSizeType& rLon) {
  if (rTable.getNbOfRows() == 0) return false;
  const RowStructure& rs = rTable.getTableStructure();
  // Both columns are checked before the first write, so a wrong type cannot leave a table with one
  // column rotated.
  for (CoreSizeType c : {rLat, rLon}) {
    if (rs.getColumnAt(c).getType() != REAL) {
      writeErrorMessage(L"rotateLatitudeLongitudeColumns(): Column '" + rs.getColumnAt(c).getName() + L"' of table '" +
                        rTable.getName() + L"': Unsupported column type " +
                        anonymizerDecimal(rs.getColumnAt(c).getType()));
      return false;
    }
  }
  // The angles are drawn once for the whole table, so its points keep their distances on the
  // sphere to each other. Another call draws new angles, and its points no longer fit those of
  // this one.
  double first = 0, second = 0, third = 0;
  drawRotation(first, second, third);
  // Spreads [0, 1) over [-pi, pi): 0.5 gives angle 0 and 0.75 gives pi/2.
  const double gamma = (2 * first - 1) * kAnonymizerPi;
  const double beta = (2 * second - 1) * kAnonymizerPi;
  const double alpha = (2 * third - 1) * kAnonymizerPi;
  setEulerAngles(alpha, beta, gamma);
  for (CoreSizeType r = 0; r < rTable.getNbOfRows(); ++r) {
    Row& row = rTable.getRow(r);
    const double lat = row.getReal(rLat), lon = row.getReal(rLon);
    // A pair at zero is left as it is, which keeps rows without a position recognizable.
    if (std::fabs(lat) <= 1e-6 && std::fabs(lon) <= 1e-6) continue;
    double x, y, z;
    convertGeoToCartesianCoordinates(x, y, z, lat, lon);
    rotateCoordinatesByEulerAnglesZXZ(x, y, z);
    double nlat, nlon;
    convertCartesianToGeoCoordinates(nlat, nlon, x, y, z);
    // Such a result looks like a row without a position and would be skipped by a later rotation;
    // it is reported but still written.
    if (std::fabs(nlat) <= 1e-6 && std::fabs(nlon) <= 1e-6)
      RMMessage(CORE::MSGMGR_WARN_LEVEL, kAnonymizerSrc) << L"Nonzero geo coordinate is mapped to zero geo coordinate.";
    row.set(rLat, nlat);
    row.set(rLon, nlon);
  }
  return true;
}

}  // namespace RMHelper
