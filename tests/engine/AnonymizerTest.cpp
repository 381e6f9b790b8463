// The anonymizer and its recipes: the four column operations, the value map
// (one per store, also across recipes), the rotation against scipy's
// Rotation.from_euler("ZXZ") (data/AnonymizerFixtures.py) and the recipes'
// extension filter.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SessionTestScope.h"
#include "vedivodo/rm_helper_anonymizer.h"

namespace anonymizer_test {

using namespace RMHelper;
using namespace RM;

struct Anonymizer : ::testing::Test {
  SessionTestScope scope{L"anonymizer"};
  VedivodO& rm = VedivodO::current();
  Table& table(const wchar_t* name, std::initializer_list<std::pair<const wchar_t*, FIELD_TYPE>> columns) {
    RowStructure s;
    for (const auto& [n, t] : columns) s.addColumn(Column(n, t));
    return rm.createTable(name, s, 4);
  }
  static std::wstring text(const Table& t, CoreSizeType r, CoreSizeType c) {
    return t.getRow(r).getString(c) ? t.getRow(r).getString(c) : L"<null>";
  }
};

TEST_F(Anonymizer, ColumnOperations) {
  Table& t = table(L"T", {{L"NAME", STRING}, {L"ID", INT}, {L"G", RAW}, {L"R", REAL}, {L"B", BOOL}});
  const CORE::CoreByte guid[16] = {0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  for (int i = 0; i < 3; ++i) {
    Row& r = t.addRow();
    r.set(0, i == 1 ? L"B" : L"A");
    r.set(1, CoreInt(10 + i));
    r.set(2, guid, 16);
  }
  RmAnonymizer a(rm, false);
  MessageCapture cap(scope.msgMgr());
  EXPECT_TRUE(a.anonymizeColumnData(mandatoryTable(L"T").mandatoryColumn(L"NAME").sourceColumn(L"ID")));
  EXPECT_EQ(text(t, 2, 0), L"<12>");
  EXPECT_TRUE(a.anonymizeColumnData(mandatoryTable(L"T").mandatoryColumn(L"NAME").sourceColumn(L"G")));
  EXPECT_EQ(text(t, 0, 0), L"<DEADBEEF0102030405060708090A0B0C>");
  EXPECT_FALSE(a.anonymizeColumnData(mandatoryTable(L"T").mandatoryColumn(L"NAME").sourceColumn(L"R")));
  EXPECT_TRUE(
      cap.contains("<ANONYMIZATION> error: fillStringWithFieldValue(): Column 'R' of table 'T': Unsupported "
                   "column type 2"));
  // Fixed text: a second run changes nothing.
  EXPECT_TRUE(a.anonymizeColumnData(mandatoryTable(L"T").mandatoryColumn(L"NAME").fixedValue(L"x")));
  EXPECT_FALSE(a.anonymizeColumnData(mandatoryTable(L"T").mandatoryColumn(L"NAME").fixedValue(L"x")));
  // A text operation on a column that holds no text is refused.
  EXPECT_FALSE(a.anonymizeColumnData(mandatoryTable(L"T").mandatoryColumn(L"ID").fixedValue(L"x")));
  EXPECT_EQ(t.getRow(0).getInt(1), 10);
  // Missing tables and columns: reported when mandatory, silent when optional.
  EXPECT_FALSE(a.anonymizeColumnData(mandatoryTable(L"NONE").mandatoryColumn(L"X").fixedValue(L"")));
  EXPECT_TRUE(cap.contains("anonymizeColumnData(): Table with name 'NONE' does not exist"));
  EXPECT_FALSE(a.anonymizeColumnData(optionalTable(L"T").optionalColumn(L"NOPE").fixedValue(L"")));
  EXPECT_FALSE(cap.contains("Column 'NOPE'"));
  EXPECT_FALSE(a.anonymizeColumnData(optionalTable(L"T").mandatoryColumn(L"NOPE").fixedValue(L"")));
  EXPECT_TRUE(cap.contains("anonymizeColumnData(): Column 'NOPE' of table 'T' does not exist"));
  // A table without rows: false, nothing reported.
  table(L"EMPTY", {{L"A", STRING}});
  const auto before = cap.entries.size();
  EXPECT_FALSE(a.anonymizeColumnData(mandatoryTable(L"EMPTY").mandatoryColumn(L"MISSING").fixedValue(L"")));
  EXPECT_EQ(cap.entries.size(), before);
}

TEST_F(Anonymizer, ValueMapIsOnePerAnonymizer) {
  Table& t = table(L"T", {{L"V", STRING}});
  for (const wchar_t* v : {L"A", L"B", L"A", L"", L"C"}) t.addRow().set(0, v);
  t.addRow();  // no text
  Table& u = table(L"U", {{L"W", STRING}, {L"OTHER", STRING}});
  u.addRow().set(0, L"B");
  u.addRow().set(0, L"D");
  u.getRow(0).set(1, L"A");
  RmAnonymizer a(rm, false);
  EXPECT_TRUE(a.anonymizeColumnData(mandatoryTable(L"T").mandatoryColumn(L"V")));
  EXPECT_EQ(text(t, 0, 0), L"<1>");
  EXPECT_EQ(text(t, 1, 0), L"<2>");
  EXPECT_EQ(text(t, 2, 0), L"<1>");
  EXPECT_EQ(text(t, 3, 0), L"");
  EXPECT_EQ(text(t, 5, 0), L"<null>");
  // The same value keeps its replacement under another prefix; a new pair counts from 1.
  EXPECT_TRUE(a.anonymizeColumnData(mandatoryTable(L"U").mandatoryColumn(L"W").prefix(L"<PCAL")));
  EXPECT_EQ(text(u, 0, 0), L"<2>");
  EXPECT_EQ(text(u, 1, 0), L"<PCAL1>");
  EXPECT_TRUE(a.applyValueMapToWholeVedivodo());
  EXPECT_EQ(text(u, 0, 1), L"<1>");
  // Existing replacements only.
  RmAnonymizer fresh(rm, false);
  EXPECT_FALSE(fresh.anonymizeColumnData(mandatoryTable(L"U").mandatoryColumn(L"OTHER").applyValueMap()));
  EXPECT_FALSE(fresh.applyValueMapToWholeVedivodo());
  // AnonymizeAny runs every recipe with an anonymizer of its own: WUBR's
  // whole-store pass carries its PROGR values into other tables; the common
  // part, run by KIRO, NERB and LUMA, maps KIRO's replacements onto themselves;
  // a caller's anonymizer is not used.
  rm.deleteViewsAndTables();
  Table& progrp = table(L"ET_PROGRP", {{L"PROGR", STRING}});
  progrp.addRow().set(0, L"P1");
  Table& elsewhere = table(L"ELSEWHERE", {{L"REF", STRING}});
  elsewhere.addRow().set(0, L"P1");
  table(L"ET_INEXKEY", {{L"EXKEY", STRING}}).addRow().set(0, L"secret");
  table(L"ET_ARC", {{L"TTYPE", STRING}}).addRow().set(0, L"t");
  Table& stops = table(L"ET_TOR_STOP", {{L"UNLOCODE", STRING}});
  stops.addRow().set(0, L"DEHAM");
  stops.addRow().set(0, L"NLRTM");
  stops.addRow().set(0, L"DEHAM");
  RmAnonymizer callers(rm, false);
  EXPECT_TRUE(AnonymizeAnyVedivodoData(L"", &callers));
  EXPECT_EQ(text(progrp, 0, 0), L"PGR1");
  EXPECT_EQ(text(elsewhere, 0, 0), L"PGR1");
  EXPECT_EQ(text(stops, 0, 0), L"<1>");
  EXPECT_EQ(text(stops, 1, 0), L"<2>");
  EXPECT_EQ(text(stops, 2, 0), L"<1>");
  EXPECT_FALSE(callers.applyValueMapToWholeVedivodo());  // its value map stayed empty
}

TEST_F(Anonymizer, RotationAgainstScipy) {
  std::ifstream in(std::string(ZFN_ENGINE_TEST_DATA) + "/anonymizer_rotation_fixtures.tsv");
  ASSERT_TRUE(in.good());
  RmAnonymizer a(rm, false);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    double alpha, beta, gamma, lat, lon, elat, elon;
    f >> alpha >> beta >> gamma >> lat >> lon >> elat >> elon;
    a.setEulerAngles(alpha, beta, gamma);
    double x, y, z, nlat, nlon;
    RmAnonymizer::convertGeoToCartesianCoordinates(x, y, z, lat, lon);
    a.rotateCoordinatesByEulerAnglesZXZ(x, y, z);
    RmAnonymizer::convertCartesianToGeoCoordinates(nlat, nlon, x, y, z);
    EXPECT_NEAR(nlat, elat, 1e-9) << line;
    // Longitudes agree modulo 360; at a pole there is none to compare.
    if (std::fabs(elat) < 89.9999) {
      EXPECT_NEAR(std::remainder(nlon - elon, 360.0), 0.0, 1e-9) << line;
    }
    ++n;
  }
  EXPECT_EQ(n, 36);
}

// One rotation per call: distances between the points of a call are kept,
// (0, 0) stays, and two calls choose different rotations.
TEST_F(Anonymizer, RotationKeepsDistances) {
  Table& t = table(L"ET_LOC", {{L"COORD_Y", REAL}, {L"COORD_X", REAL}, {L"NAME", STRING}});
  const double pts[][2] = {{52.52, 13.405}, {48.85, 2.35}, {-33.87, 151.21}, {0.0, 0.0}, {40.7, -74.0}};
  for (const auto& p : pts) {
    Row& r = t.addRow();
    r.set(0, p[0]);
    r.set(1, p[1]);
  }
  auto chord = [](double lat1, double lon1, double lat2, double lon2) {
    double a[3], b[3];
    RmAnonymizer::convertGeoToCartesianCoordinates(a[0], a[1], a[2], lat1, lon1);
    RmAnonymizer::convertGeoToCartesianCoordinates(b[0], b[1], b[2], lat2, lon2);
    return std::hypot(a[0] - b[0], std::hypot(a[1] - b[1], a[2] - b[2]));
  };
  RmAnonymizer a(rm, false);
  ASSERT_TRUE(a.anonymizeColumnData(optionalTable(L"ET_LOC").latitudeLongitude(L"COORD_Y", L"COORD_X")));
  std::vector<std::pair<double, double>> first;
  for (CoreSizeType i = 0; i < t.getNbOfRows(); ++i) first.emplace_back(t.getRow(i).getReal(0), t.getRow(i).getReal(1));
  EXPECT_EQ(first[3].first, 0.0);
  EXPECT_EQ(first[3].second, 0.0);
  for (int i : {0, 1, 2, 4})
    for (int j : {0, 1, 2, 4})
      EXPECT_NEAR(chord(first[i].first, first[i].second, first[j].first, first[j].second),
                  chord(pts[i][0], pts[i][1], pts[j][0], pts[j][1]), 1e-9);
  EXPECT_GT(std::fabs(first[0].first - pts[0][0]) + std::fabs(first[0].second - pts[0][1]), 1e-6);
  ASSERT_TRUE(a.anonymizeColumnData(optionalTable(L"ET_LOC").latitudeLongitude(L"COORD_Y", L"COORD_X")));
  // Within the same second the second call still draws other angles: the
  // relative position of point 0 to the original differs.
  EXPECT_GT(std::fabs(t.getRow(0).getReal(0) - first[0].first), 1e-9);
  // Coordinates in a column that is not REAL are refused.
  EXPECT_FALSE(a.anonymizeColumnData(optionalTable(L"ET_LOC").latitudeLongitude(L"COORD_Y", L"NAME")));
}

TEST_F(Anonymizer, RecipesFilterByExtension) {
  EXPECT_TRUE(CheckAnonymizeFileExtension(L"4rm"));
  EXPECT_FALSE(CheckAnonymizeFileExtension(L""));
  EXPECT_FALSE(CheckAnonymizeFileExtension(L"DMP"));
  EXPECT_FALSE(CheckAnonymizeFileExtension(L".dmp"));
  Table& peg = table(L"ET_PEGAREA", {{L"PRODUCTION_CALENDAR", STRING}, {L"MATERIAL_NR", STRING}, {L"PEGAREA", STRING}});
  for (const wchar_t* c : {L"cal-a", L"cal-b", L"cal-a"}) {
    Row& r = peg.addRow();
    r.set(0, c);
    r.set(2, L"PA");
  }
  Table& ts = table(L"ET_TIMESTREAMS", {{L"TSTREAMID", STRING}});
  ts.addRow().set(0, L"cal-b");
  ts.addRow().set(0, L"other");
  for (auto recipe : {&AnonymizeBELMVedivodoData, &AnonymizeHUDEVedivodoData, &AnonymizeWUBRVedivodoData,
                      &AnonymizeResponseVedivodoData, &AnonymizeJOLKVedivodoData, &AnonymizeKIROVedivodoData,
                      &AnonymizeLUMAVedivodoData, &AnonymizeNERBVedivodoData})
    EXPECT_FALSE(recipe(L"dmp", nullptr));
  EXPECT_FALSE(AnonymizeGORNVedivodoData(false, L"dmp", nullptr));
  EXPECT_EQ(text(peg, 0, 0), L"cal-a");
  EXPECT_TRUE(AnonymizeFASKVedivodoData(L"dmp", nullptr));
  EXPECT_EQ(text(peg, 0, 0), L"<PCAL1>");
  EXPECT_EQ(text(peg, 1, 0), L"<PCAL2>");
  EXPECT_EQ(text(peg, 0, 1), L"<PA>");
  EXPECT_EQ(text(ts, 0, 0), L"<PCAL2>");
  EXPECT_EQ(text(ts, 1, 0), L"other");
  // GORN with personal data only touches RES_NAME and RESOURCE.
  Table& act = table(L"ET_ACT", {{L"RESOURCE", STRING}, {L"LOCFROM", STRING}});
  Row& r = act.addRow();
  r.set(0, L"Smith");
  r.set(1, L"Berlin");
  EXPECT_TRUE(AnonymizeGORNVedivodoData(true, L"in", nullptr));
  EXPECT_EQ(text(act, 0, 0), L"");
  EXPECT_EQ(text(act, 0, 1), L"Berlin");
}

}  // namespace anonymizer_test
