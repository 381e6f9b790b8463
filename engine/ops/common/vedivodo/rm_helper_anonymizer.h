// The anonymizer: rewrites tables of a store in place so that a dump of a
// planning application can be handed on without the names and identifiers
// of persons, locations, resources and other business objects.
//
// Four column operations, each on one column of one named table (described
// by an AnonymizeParams record): a fixed text; the text of another column of
// the same row between a prefix and a suffix; a replacement (prefix, running
// number, suffix) per distinct value, the same wherever the value occurs
// (the value map, kept by the anonymizer for all operations it runs); and a
// random rotation of the sphere applied to a latitude/longitude pair of
// columns (the angles come from the system's random source, so no two calls
// can be told apart by their time). applyValueMapToWholeVedivodo carries the
// value map into every text column of the store.
//
// The recipes (one entry point per application) run fixed lists of these
// operations; AnonymizeAnyVedivodoData runs nine of them, each with an
// anonymizer of its own. A recipe that meets the replacements an earlier one
// wrote (the common part of KIRO, NERB and LUMA) maps them onto themselves, so
// they stay as the first recipe wrote them.
#pragma once

#include <map>
#include <utility>

#include "core_common/CoreAllocator.h"
#include "vedivodo/rm_vedivodo.h"

namespace RMHelper {

using CORE::CoreDouble;
using CORE::CoreSizeType;
using CORE::CoreString;

class AnonymizeParams {
public:
  CORE_MEMMGR_OPERATORS
  AnonymizeParams(const CoreString& rTableName, bool tableIsOptional)
      : m_tableName(rTableName), m_tableIsOptional(tableIsOptional) {}
  AnonymizeParams& mandatoryColumn(const CoreString& c) {
    m_columnName = c;
    m_columnIsOptional = false;
    return *this;
  }
  AnonymizeParams& optionalColumn(const CoreString& c) {
    m_columnName = c;
    m_columnIsOptional = true;
    return *this;
  }
  AnonymizeParams& prefix(const CoreString& p) {
    m_prefix = p;
    return *this;
  }
  AnonymizeParams& suffix(const CoreString& s) {
    m_suffix = s;
    return *this;
  }
  AnonymizeParams& fixedValue(const CoreString& v) {
    m_fixedValue = v;
    m_fixedValueIsSet = true;
    return *this;
  }
  AnonymizeParams& latitudeLongitude(const CoreString& lat, const CoreString& lon) {
    m_latitude = lat;
    m_longitude = lon;
    return *this;
  }
  AnonymizeParams& sourceColumn(const CoreString& c) {
    m_sourceColumnName = c;
    m_sourceColumnIsOptional = false;
    return *this;
  }
  AnonymizeParams& optionalSourceColumn(const CoreString& c) {
    m_sourceColumnName = c;
    m_sourceColumnIsOptional = true;
    return *this;
  }
  AnonymizeParams& applyValueMap() {
    m_applyValueMap = true;
    return *this;
  }

  const CoreString m_tableName;
  bool m_tableIsOptional;
  CoreString m_columnName;
  bool m_columnIsOptional = false;
  CoreString m_prefix = L"<";
  CoreString m_suffix = L">";
  CoreString m_fixedValue;
  bool m_fixedValueIsSet = false;
  CoreString m_latitude;
  CoreString m_longitude;
  CoreString m_sourceColumnName;
  bool m_sourceColumnIsOptional = false;
  bool m_applyValueMap = false;
};

struct mandatoryTable : AnonymizeParams {
  explicit mandatoryTable(const CoreString& t) : AnonymizeParams(t, false) {}
};
struct optionalTable : AnonymizeParams {
  explicit optionalTable(const CoreString& t) : AnonymizeParams(t, true) {}
};

class RmAnonymizer {
public:
  using prefixSuffixNumberMap =
      std::map<std::pair<CoreString, CoreString>, CORE::CoreUInt64, std::less<std::pair<CoreString, CoreString>>,
               CORE::CoreAllocator<std::pair<const std::pair<CoreString, CoreString>, CORE::CoreUInt64>>>;
  using stringMap = std::map<CoreString, CoreString, std::less<CoreString>,
                             CORE::CoreAllocator<std::pair<const CoreString, CoreString>>>;

  CORE_MEMMGR_OPERATORS
  RmAnonymizer(RM::VedivodO& rVedivodO, bool skipMandatoryChecks);
  virtual ~RmAnonymizer() = default;
  RmAnonymizer(const RmAnonymizer&) = delete;
  RmAnonymizer& operator=(const RmAnonymizer&) = delete;

  // Performs the operation the record describes; true when a field changed.
  virtual bool anonymizeColumnData(const AnonymizeParams& rParams);
  virtual bool overwriteColumnByAnother(RM::Table& rTable, const CoreSizeType& rSourceColumnIndex,
                                        const CoreSizeType& rColumnIndex, const CoreString& rPrefix,
                                        const CoreString& rSuffix);
  virtual bool overwriteColumnByFixedString(RM::Table& rTable, const CoreSizeType& rColumnIndex,
                                            const CoreString& rString);
  virtual bool overwriteColumnByMappedValues(RM::Table& rTable, const CoreSizeType& rColumnIndex,
                                             const CoreString& rPrefix, const CoreString& rSuffix,
                                             bool applyValueMapOnly);
  virtual void clearValueMap();
  virtual bool rotateLatitudeLongitudeColumns(RM::Table& rTable, const CoreSizeType& rLatitudeColumnIndex,
                                              const CoreSizeType& rLongitudeColumnIndex);
  virtual void getColumnIndexWithErrorHandling(CoreSizeType& rColumnIndex, const RM::Table& rTable,
                                               const CoreString& rColumnName, bool columnIsOptional);
  virtual void writeErrorMessage(const CoreString& rErrorText);

  bool fillStringWithFieldValue(CoreString& rString, const RM::Row& rRow, const RM::Table& rTable,
                                const CoreSizeType& rColumnIndex, const CoreString& rPrefix, const CoreString& rSuffix);
  bool fillStringWithFieldValue(CoreString& rString, const RM::Row& rRow, const CoreString& rTableName,
                                const CoreString& rColumnName, bool withBracket);
  bool applyValueMapToWholeVedivodo();

  void setEulerAngles(CoreDouble angleAlpha, CoreDouble angleBeta, CoreDouble angleGamma);
  void rotateCoordinatesByEulerAnglesZXZ(double& rCoordinateX, double& rCoordinateY, double& rCoordinateZ) const;
  static void convertGeoToCartesianCoordinates(double& rCoordinateX, double& rCoordinateY, double& rCoordinateZ,
                                               CoreDouble latitude, CoreDouble longitude);
  static void convertCartesianToGeoCoordinates(double& rLatitude, double& rLongitude, double coordinateX,
                                               double coordinateY, double coordinateZ);

  RM::VedivodO& getVedivodO() { return m_rVedivodO; }
  bool getSkipMandatoryChecks() const { return m_skipMandatoryChecks; }
  void setSkipMandatoryChecks(bool skip) { m_skipMandatoryChecks = skip; }
  const stringMap& getValueMap() const { return m_entryMap; }

protected:
  // Three numbers in [0, 1) from the system's random source, for the angles.
  virtual void drawRotation(double& first, double& second, double& third);

private:
  bool targetIsText(const RM::Table& rTable, CoreSizeType column);

  RM::VedivodO& m_rVedivodO;
  CoreDouble m_sinAlpha = 0, m_cosAlpha = 1, m_sinBeta = 0, m_cosBeta = 1, m_sinGamma = 0, m_cosGamma = 1;
  bool m_skipMandatoryChecks;
  prefixSuffixNumberMap m_counterPerPrefixSuffix;
  stringMap m_entryMap;
};

// The dump extensions recipes exist for: "in", "rm", "4rm", "dat", "dmp", "out".
bool CheckAnonymizeFileExtension(const CoreString& rFileExtension);

// The recipes: true when a field of the store changed. A non-empty extension
// that the recipe does not know makes it do nothing. Without an anonymizer
// the recipe runs one of its own over the current session's store.
bool AnonymizeGORNVedivodoData(bool anonymizePersonalDataOnly, const CoreString& rFileExtension,
                               RmAnonymizer* pAnonymizer);
bool AnonymizeBELMVedivodoData(const CoreString& rFileExtension, RmAnonymizer* pAnonymizer);
bool AnonymizeFASKVedivodoData(const CoreString& rFileExtension, RmAnonymizer* pAnonymizer);
bool AnonymizeHUDEVedivodoData(const CoreString& rFileExtension, RmAnonymizer* pAnonymizer);
bool AnonymizeWUBRVedivodoData(const CoreString& rFileExtension, RmAnonymizer* pAnonymizer);
bool AnonymizeResponseVedivodoData(const CoreString& rFileExtension, RmAnonymizer* pAnonymizer);
bool AnonymizeJOLKVedivodoData(const CoreString& rFileExtension, RmAnonymizer* pAnonymizer);
bool AnonymizeKIROVedivodoData(const CoreString& rFileExtension, RmAnonymizer* pAnonymizer);
bool AnonymizeLUMAVedivodoData(const CoreString& rFileExtension, RmAnonymizer* pAnonymizer);
bool AnonymizeNERBVedivodoData(const CoreString& rFileExtension, RmAnonymizer* pAnonymizer);
// Response, KIRO, GORN, BELM, WUBR, FASK, NERB, LUMA and JOLK in this order,
// each with an anonymizer of its own over the current session's store;
// pAnonymizer is not used.
bool AnonymizeAnyVedivodoData(const CoreString& rFileExtension, RmAnonymizer* pAnonymizer);

}  // namespace RMHelper
