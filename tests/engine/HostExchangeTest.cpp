// Host data exchange, with the tests playing the calling application: the
// records, callback registration and option sections, messages and progress,
// the connector facade, the dictionary, binary table transfer with its row
// fields and packed decimals (against Python's decimal, data/ExchangeFixtures.py),
// and the table-store object interface.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "SessionTestScope.h"
#include "core_common/CoreUtfConverter.h"
#include "vedivodo/rm_fileconnector.h"
#include "vedivodo/rm_koblconnector.h"
#include "vedivodo_extlib/vedivodo_extlib_binaryconnectorimpl.h"
#include "vedivodo_extlib/vedivodo_extlib_callbackconnection.h"
#include "vedivodo_extlib/vedivodo_extlib_rmitf.h"

namespace host_exchange_test {

using namespace RM_EXT;
using CORE::CoreString;

// Fills a fixed-size text field whose size is in bytes: a 66-byte field takes 33 units. The rest
// is zeroed, but text that fills the field leaves no terminator, so a reader must stop at the
// field's end as well.
void u16(char* field, std::size_t size, const std::u16string& s) {
  std::memset(field, 0, size);
  std::memcpy(field, s.data(), std::min(size, 2 * s.size()));
}
// Reads up to the first zero unit or the end of the field, so a completely filled field is read
// correctly. memcpy is used because a char field need not be aligned for char16_t.
std::u16string fromU16(const char* field, std::size_t size) {
  std::u16string s;
  for (std::size_t k = 0; k + 1 < size; k += 2) {
    char16_t c;
    std::memcpy(&c, field + k, 2);
    if (!c) break;
    s += c;
  }
  return s;
}

// The application: answers option requests from a table of sections, records
// what it was sent, offers one function module and doubles the numbers it gets.
struct Application {
  // Section name to its options; each option is a name, a type letter and a text value.
  std::map<std::string, std::vector<std::pair<std::u16string, std::pair<char16_t, std::u16string>>>> sections;
  std::vector<std::pair<int, std::string>> requests;                         // operation, section
  // One entry for each entry in requests, at the same index, because option() adds to both on each
  // call.
  std::vector<std::vector<std::pair<std::u16string, std::u16string>>> sent;  // per request: name, s_val
  std::vector<int> percentages;
  bool connected = false;
  bool failCall = false;
  int metadataCalls = 0;
  // The signature that metadata() hands out. It is copied at the time of the call, so a test may
  // still change these lists after registration, until the module is first looked up.
  std::vector<FunctionMetadataEntry> importFields, exportFields, tableFields;
  std::vector<std::vector<unsigned char>> rowsReceived;

  // Records the request first, then answers. Only GET_PARAMETER for a known section gets a table;
  // anything else gets null. The table is newly allocated and no pointer to it is kept here, so it
  // belongs to the receiver.
  static OptionTable* option(OptionType op, const char* section, const OptionTable* request, void* user) {
    auto* app = static_cast<Application*>(user);
    app->requests.emplace_back(op, section);
    std::vector<std::pair<std::u16string, std::u16string>> got;
    for (int i = 0; i < request->optionSize; ++i) {
      got.emplace_back(fromU16(request->options[i].name, 66), fromU16(request->options[i].s_val, 512));
      if (op == PROGRESS && fromU16(request->options[i].name, 66) == u"percentage")
        app->percentages.push_back(request->options[i].i_val);
    }
    app->sent.push_back(got);
    if (op != GET_PARAMETER) return nullptr;
    auto it = app->sections.find(section);
    if (it == app->sections.end()) return nullptr;
    auto* t = new OptionTable(static_cast<std::int32_t>(it->second.size()));
    u16(t->sect, 66, std::u16string(it->first.begin(), it->first.end()));
    for (std::size_t i = 0; i < it->second.size(); ++i) {
      Option& o = t->options[i];
      u16(o.name, 66, it->second[i].first);
      o.swtch = it->second[i].second.first;
      u16(o.s_val, 512, it->second[i].second.second);
      o.i_val = 42;
      o.f_val = 2.5;
    }
    return t;
  }
  static bool isConnected(void* user) { return static_cast<Application*>(user)->connected; }
  // Builds one signature entry. Offset and length are in bytes, so a C field of length 8 holds
  // four characters.
  static FunctionMetadataEntry field(const char16_t* table, int index, const char16_t* name, char16_t type, int offset,
                                     int length, int decimals = 0) {
    FunctionMetadataEntry e{};
    u16(e.tableName, 62, table);
    e.fieldIndex = index;
    u16(e.fieldName, 62, name);
    e.fieldType = type;
    e.fieldOffset = offset;
    e.fieldLength = length;
    e.fieldDecimal = decimals;
    return e;
  }
  // Counts each lookup, including those for unknown modules, which lets a test tell a cached
  // signature from a repeated question. Only Z_DOUBLE is known; any other name gives null.
  static FunctionMetadata* metadata(const char* name, void* user, bool& last) {
    auto* app = static_cast<Application*>(user);
    EXPECT_TRUE(last);
    ++app->metadataCalls;
    if (std::string(name) != "Z_DOUBLE") return nullptr;
    auto* m = new FunctionMetadata(static_cast<std::int32_t>(app->importFields.size()),
                                   static_cast<std::int32_t>(app->exportFields.size()),
                                   static_cast<std::int32_t>(app->tableFields.size()));
    std::copy(app->importFields.begin(), app->importFields.end(), m->importSignature);
    std::copy(app->exportFields.begin(), app->exportFields.end(), m->exportSignature);
    std::copy(app->tableFields.begin(), app->tableFields.end(), m->tableSignature);
    return m;
  }
  // Z_DOUBLE: table NUMS (I at 0, C of 4 units at 4) comes back with each
  // number doubled; EXPORT gets the IMPORT number plus one.
  static FunctionData* data(const char*, const FunctionData* in, void* user, bool&) {
    // The user pointer given at registration leads back to this object. failCall makes the whole
    // call fail with a null result.
    auto* app = static_cast<Application*>(user);
    if (app->failCall) return nullptr;
    // Slot 0 is EXPORT and slot 1 is NUMS, whatever order the tables were sent in.
    auto* out = new FunctionData(2);
    std::int32_t imported = 0;
    for (int t = 0; t < in->tableSize; ++t) {
      const FunctionDataTable& e = in->tables[t];
      const std::u16string name = fromU16(e.tableName, 62);
      // The number is taken only if IMPORT has exactly one row; otherwise it stays 0 and EXPORT
      // returns 1.
      if (name == u"IMPORT" && e.rowSize == 1) std::memcpy(&imported, e.rows[0], 4);
      if (name != u"NUMS") continue;
      FunctionDataTable& o = out->tables[1];
      u16(o.tableName, 62, u"NUMS");
      o.initTable(e.rowLength, e.rowSize);
      for (int r = 0; r < e.rowSize; ++r) {
        // Keeps the raw bytes as sent, before doubling, so tests can check the row length.
        app->rowsReceived.emplace_back(e.rows[r], e.rows[r] + e.rowLength);
        // The whole row is copied first, so the label comes back unchanged and only the leading
        // four-byte number is replaced. The number goes through memcpy because row bytes carry no
        // alignment promise.
        std::memcpy(o.rows[r], e.rows[r], static_cast<std::size_t>(e.rowLength));
        std::int32_t v;
        std::memcpy(&v, o.rows[r], 4);
        v *= 2;
        std::memcpy(o.rows[r], &v, 4);
      }
    }
    FunctionDataTable& ex = out->tables[0];
    u16(ex.tableName, 62, u"EXPORT");
    ex.initTable(4, 1);
    const std::int32_t plusOne = imported + 1;
    std::memcpy(ex.rows[0], &plusOne, 4);
    return out;
  }
  // Passes this object as the user pointer of all four callbacks, so it has to stay alive and in
  // place for as long as they may be called.
  void registerIn() { setAndActivateBinaryCallbacks(&metadata, this, &data, this, &option, this, &isConnected, this); }
};

struct Exchange : ::testing::Test {
  SessionTestScope scope{L"exchange"};
  Application app;
  CORE::CoreSuperVisor& sv() { return scope.superVisor(); }
  // The default "<unset>" keeps a missing key apart from one that is set to empty text; a null
  // value becomes empty text.
  std::wstring profile(const wchar_t* section, const wchar_t* key) {
    const wchar_t* v = sv().getProfileValue(section, key, L"<unset>");
    return v ? v : L"";
  }
};

// The records are shared with the calling application in binary form, so a changed size would
// shift fields for one side. The test also fixes the empty states: a count of zero has no table
// array, and a table has no rows before initTable.
TEST(ExchangeRecords, SizesAndOwnership) {
  EXPECT_EQ(sizeof(FunctionMetadataEntry), 144u);
  EXPECT_EQ(sizeof(FunctionMetadata), 48u);
  EXPECT_EQ(sizeof(FunctionDataTable), 80u);
  EXPECT_EQ(sizeof(FunctionData), 16u);
  EXPECT_EQ(sizeof(Option), 600u);
  EXPECT_EQ(sizeof(OptionTable), 80u);
  FunctionData none(0);
  EXPECT_EQ(none.tables, nullptr);
  FunctionDataTable t;
  EXPECT_EQ(t.rows, nullptr);
  EXPECT_EQ(t.rowSize, 0);
  t.initTable(8, 3);
  EXPECT_NE(t.rows[2], nullptr);
}

// Registration alone triggers the fetch: "init" is read first, and its entries name the further
// sections to ask for.
TEST_F(Exchange, RegistrationFetchesTheListedSections) {
  app.sections["init"] = {{u"Section1", {u'S', u"general"}},
                          {u"Section2", {u'S', u"init"}},
                          {u"Section", {u'S', u"ignored"}},
                          {u"sectionX", {u'S', u"extra"}}};
  app.sections["general"] = {{u"Limit", {u'I', u""}},   {u"Gap", {u'F', u""}},   {u"On", {u'B', u"X"}},
                             {u"Off", {u'B', u"x"}},    {u"Name", {u'S', u"n"}}, {u"#1", {u'S', u"first"}},
                             {u"#2", {u'S', u"second"}}};
  app.sections["extra"] = {{u"A", {u'S', u"a"}}};
  MessageCapture cap(scope.msgMgr());
  app.registerIn();
  EXPECT_EQ(profile(L"general", L"sInvokeMode"), L"binary");
  // init, then general and extra (Section2 names init itself, Section is too short).
  ASSERT_EQ(app.requests.size(), 3u);
  EXPECT_EQ(app.requests[0], std::make_pair(int(GET_PARAMETER), std::string("init")));
  EXPECT_EQ(app.requests[1].second, "general");  // keys in order: sSection, sSection1, sSection2, ssectionX
  EXPECT_EQ(app.requests[2].second, "extra");
  EXPECT_TRUE(cap.contains("skipping wrong section entry sSection (ignored)"));
  EXPECT_EQ(profile(L"general", L"nLimit"), L"42");
  EXPECT_EQ(profile(L"general", L"fGap"), L"2.5");
  // The defaults are the opposite of the expected values, so the checks pass only if both flags
  // were really stored. Only a capital "X" means true.
  EXPECT_EQ(sv().getProfileValue(L"general", L"bOn", false), true);
  EXPECT_EQ(sv().getProfileValue(L"general", L"bOff", true), false);
  EXPECT_EQ(profile(L"general", L"sName"), L"n");
  EXPECT_EQ(profile(L"general", L"1"), L"first");
  EXPECT_EQ(profile(L"general", L"2"), L"second");
  EXPECT_EQ(profile(L"general", L"nCount"), L"2");
  // A one-character text name is a list element too: key 0.
  EXPECT_EQ(profile(L"extra", L"0"), L"a");
  EXPECT_EQ(profile(L"extra", L"nCount"), L"1");
  // The connection is the supervisor's channel; tables are refused while the application is connected.
  app.connected = true;
  // The supervisor asks the application through the isConnected callback, so flipping the flag
  // takes effect at once.
  EXPECT_TRUE(sv().isKWIBConnected());
  RM::FileConnector fc;
  EXPECT_FALSE(fc.get(L"/nonexistent", RM::VedivodO::current()));
  EXPECT_TRUE(cap.contains("since KWIB is connected"));
  app.connected = false;
  // A second registration replaces the callbacks and fails on the channel.
  Application other;
  bool threw = false;
  // The channel can be set once per supervisor. The error is thrown as a wide string pointer, so
  // the handler has to catch that type; any other exception would escape and fail the test.
  try {
    other.registerIn();
  } catch (const wchar_t* text) {
    threw = std::wstring(text) == L"CoreCommunication already set";
  }
  EXPECT_TRUE(threw);
  EXPECT_TRUE(other.requests.empty());  // no second fetch
}

TEST_F(Exchange, MessagesProgressAndTexts) {
  app.registerIn();
  // Drops what registration itself requested, so the indices below start at the first message.
  app.requests.clear();
  app.sent.clear();
  CallbackConnection& conn = scope.session->getSessionSingleton<CallbackConnection>();
  CORE::CoreGuiMsgParams params;
  params << L"one" << L"two" << L"three";
  conn.sendMsg(L"scope", L"CLS", CORE::CoreGuiMsg(777, L"text"), CORE::GUIMSG_WARN_LEVEL, params);
  ASSERT_EQ(app.sent.size(), 1u);
  std::vector<std::u16string> names;
  for (auto& p : app.sent[0]) names.push_back(p.first);
  // The options arrive sorted by name, not in the order they were set, and message parameters are
  // numbered from p0001.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"arbgb", u"msglvl", u"msgnr", u"msgtxt", u"p0001", u"p0002", u"p0003",
                                                u"scope"}));
  EXPECT_EQ(app.requests[0], std::make_pair(int(MESSAGE), std::string("message")));
  // Progress: the share of the optimize time used, within 0 to 100.
  conn.sendProgress(3);
  sv().setOptimizeTime(100);
  conn.sendProgress(4);
  ASSERT_EQ(app.percentages.size(), 2u);
  EXPECT_EQ(app.percentages[0], 100);
  EXPECT_GE(app.percentages[1], 0);
  EXPECT_LE(app.percentages[1], 100);
  // Texts longer than their fields are cut with a warning, never dropped.
  MessageCapture cap(scope.msgMgr());
  CORE::OptionValues v;
  // A value field of 512 bytes holds 256 units, one of them for the terminator. 255 characters
  // therefore just fit, while 300 are cut to 255.
  const std::wstring w255(255, L'a'), w300(300, L'b');
  v.setValue(L"exact", w255.c_str());
  v.setValue(L"long", w300.c_str());
  v.setValue(std::wstring(40, L'n').c_str(), L"x");
  conn.sendOption(std::wstring(40, L's').c_str(), v, false);
  const auto& last = app.sent.back();
  // The positions follow the sorted names: "exact", "long", then the row of n.
  EXPECT_EQ(last[0].second.size(), 255u);  // "exact"
  EXPECT_EQ(last[1].second, std::u16string(255, u'b'));
  // The name field has 66 bytes, or 33 units, and 32 letters remain of the 40.
  EXPECT_EQ(last[2].first.size(), 32u);
  EXPECT_EQ(app.requests.back().second, std::string(40, 's'));  // the argument is the whole name
  EXPECT_TRUE(cap.contains("cut to 33 characters"));
  EXPECT_TRUE(cap.contains("cut to 255 characters"));
  conn.sendSysInfo(9);
  EXPECT_EQ(app.requests.back(), std::make_pair(int(SYS_INFO), std::string("opt_sys_info")));
  names.clear();
  for (auto& p : app.sent.back()) names.push_back(p.first);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"cpu_time", u"current_memory", u"nr", u"peak_memory", u"real_time"}));
}

TEST_F(Exchange, ConnectionWithoutRegistration) {
  CallbackConnection& conn = scope.session->getSessionSingleton<CallbackConnection>();
  // The connection regards itself as connected even without callbacks; the supervisor says no,
  // since no registration has made it the channel.
  EXPECT_TRUE(conn.isKWIBConnected());
  EXPECT_FALSE(sv().isKWIBConnected());
  EXPECT_FALSE(conn.isStop());
  MessageCapture cap(scope.msgMgr());
  EXPECT_EQ(conn.getFuMoSignature(L"X"), nullptr);
  EXPECT_TRUE(cap.contains("<CallbackConnection> missing metadata-callback, exiting"));
  // Without an option callback nothing is sent and nothing reported, names
  // and texts too long for their fields included.
  MessageCapture quiet(scope.msgMgr());
  CORE::OptionValues v;
  v.setValue(std::wstring(40, L'n').c_str(), std::wstring(300, L'b').c_str());
  conn.sendOption(std::wstring(40, L's').c_str(), v, false);
  EXPECT_FALSE(quiet.contains("cut to"));
}

// The mode is compared with its exact case: only "binary" selects the binary connector. "invoke"
// selects Krpc quietly, while an unset mode or "Binary" also ends at Krpc but reports an
// incompatible mode.
TEST(ExchangeFacade, Kinds) {
  struct Case {
    const wchar_t* mode;
    RM::KoblConnectorInterface::KoblConnectorType type;
    bool incompatible;
  };
  for (const Case& c :
       {Case{nullptr, RM::KoblConnectorInterface::Krpc, true}, Case{L"Binary", RM::KoblConnectorInterface::Krpc, true},
        Case{L"invoke", RM::KoblConnectorInterface::Krpc, false},
        Case{L"binary", RM::KoblConnectorInterface::Binary, false}}) {
    // The connector is a session singleton, so each case needs its own session to have it chosen
    // anew.
    SessionTestScope s(L"facade");
    if (c.mode) s.superVisor().setProfileValue(L"general", L"sInvokeMode", c.mode);
    // The capture must start before the connector is first requested, because the messages checked
    // below come from that request.
    MessageCapture cap(s.msgMgr());
    RM::KoblConnector& k = s.session->getSessionSingleton<RM::KoblConnector>();
    EXPECT_EQ(k.getConnectorType(), c.type);
    EXPECT_EQ(cap.contains("Incompatible invoke mode"), c.incompatible);
    if (c.type == RM::KoblConnectorInterface::Krpc) {
      EXPECT_TRUE(cap.contains("must not be called"));
      EXPECT_FALSE(k.hasFunction(L"X"));
    }
  }
}

struct Transfer : Exchange {
  // The base class has opened the session by the time this member is initialised, so it refers to
  // that session's table store.
  RM::VedivodO& rm = RM::VedivodO::current();
  void SetUp() override {
    app.importFields = {Application::field(u"IMPORT", 0, u"COUNT", u'I', 0, 4)};
    app.exportFields = {Application::field(u"EXPORT", 0, u"RESULT", u'I', 0, 4)};
    // The fields are deliberately out of order, and two of them claim index 0. One of these is
    // dropped with a message, which leaves two columns. A row takes 12 bytes: four for the number
    // and eight for the label.
    app.tableFields = {Application::field(u"NUMS", 1, u"LABEL", u'C', 4, 8),
                       Application::field(u"NUMS", 0, u"V", u'I', 0, 4),
                       Application::field(u"NUMS", 0, u"DUP", u'I', 0, 4)};
    app.registerIn();
  }
  RM::KoblConnector& facade() { return scope.session->getSessionSingleton<RM::KoblConnector>(); }
};

TEST_F(Transfer, OneCallSendsAndReceives) {
  MessageCapture cap(scope.msgMgr());
  RM::KoblConnector& k = facade();
  ASSERT_EQ(k.getConnectorType(), RM::KoblConnectorInterface::Binary);
  ASSERT_TRUE(k.getInterface(L"Z_DOUBLE", rm));
  EXPECT_TRUE(cap.contains("Duplicate column index in table NUMS of function module Z_DOUBLE"));
  RM::Table* nums = rm.getTable(L"NUMS");
  ASSERT_NE(nums, nullptr);
  ASSERT_EQ(nums->getNbOfColumns(), 2u);
  for (int i = 1; i <= 3; ++i) {
    RM::Row& r = nums->addRow();
    r.set(0, CORE::CoreInt(i));
    // Seven characters for a field of four: the text is sent as "ABCD" and the cut is reported.
    r.set(1, L"ABCDEFG");
  }
  rm.getTable(L"IMPORT")->addRow().set(0, CORE::CoreInt(41));
  ASSERT_TRUE(k.put(L"Z_DOUBLE", rm));
  EXPECT_TRUE(cap.contains("too long (7) - will be truncated to 4 chars"));
  // written as an error
  bool asError = false;
  // contains() looks at the text alone, so the level has to be found by going through the entries.
  for (const auto& e : cap.entries)
    asError = asError || (e.text.find("too long (7)") != std::string::npos && e.level == CORE::MSGMGR_ERROR_LEVEL);
  EXPECT_TRUE(asError);
  ASSERT_EQ(app.rowsReceived.size(), 3u);
  EXPECT_EQ(app.rowsReceived[0].size(), 12u);
  // The sent rows were replaced by what came back.
  ASSERT_EQ(nums->getNbOfRows(), 3u);
  // The third row was sent as 3 and comes back as 6. The number 41 in IMPORT returns as 42 in
  // EXPORT.
  EXPECT_EQ(nums->getRow(2).getInt(0), 6);
  EXPECT_STREQ(nums->getRow(0).getString(1), L"ABCD");
  ASSERT_EQ(rm.getTable(L"EXPORT")->getNbOfRows(), 1u);
  EXPECT_EQ(rm.getTable(L"EXPORT")->getRow(0).getInt(0), 42);
  EXPECT_EQ(app.metadataCalls, 1);  // the signature is cached
  RM::StringSet names;
  // The three names are IMPORT, EXPORT and NUMS.
  EXPECT_TRUE(k.getTableNames(L"Z_DOUBLE", rm, names));
  EXPECT_EQ(names.size(), 3u);
  // A failed call keeps the rows that were to be sent.
  app.failCall = true;
  EXPECT_FALSE(k.put(L"Z_DOUBLE", rm));
  EXPECT_EQ(nums->getNbOfRows(), 3u);
  // EXPORT is emptied even though the call fails, so the 42 from the earlier call cannot be
  // mistaken for a new result.
  EXPECT_EQ(rm.getTable(L"EXPORT")->getNbOfRows(), 0u);
  // An unknown module changes nothing and asks again next time.
  EXPECT_FALSE(k.put(L"Z_NONE", rm));
  EXPECT_FALSE(k.put(L"Z_NONE", rm));
  // One lookup for Z_DOUBLE and two for Z_NONE: a signature is cached only when it was found.
  EXPECT_EQ(app.metadataCalls, 3);
}

// One IMPORT and one EXPORT field whose entries carry no table name (the
// application need not fill it there): the columns take the field names, as
// for any IMPORT or EXPORT field; a one-field TABLES table names its column.
TEST_F(Transfer, OneFieldImportAndExportColumnsTakeTheFieldNames) {
  // Replacing the lists after SetUp works because no module has been looked up yet.
  app.importFields = {Application::field(u"", 0, u"COUNT", u'I', 0, 4)};
  app.exportFields = {Application::field(u"Z_DOUBLE", 0, u"RESULT", u'I', 0, 4)};
  app.tableFields = {Application::field(u"NUMS", 0, u"V", u'I', 0, 4)};
  MessageCapture cap(scope.msgMgr());
  RM::KoblConnector& k = facade();
  ASSERT_TRUE(k.getInterface(L"Z_DOUBLE", rm));
  ASSERT_NE(rm.getTable(L"IMPORT"), nullptr);
  EXPECT_EQ(rm.getTable(L"IMPORT")->getIndexOf(L"COUNT"), 0u);
  // The only column of NUMS is named after the table, not after its field V.
  EXPECT_EQ(rm.getTable(L"NUMS")->getIndexOf(L"NUMS"), 0u);
  rm.getTable(L"IMPORT")->addRow().set(0, CORE::CoreInt(41));
  ASSERT_TRUE(k.put(L"Z_DOUBLE", rm));
  EXPECT_FALSE(cap.contains("doesn't contain the needed column"));
  ASSERT_NE(rm.getTable(L"EXPORT"), nullptr);
  EXPECT_EQ(rm.getTable(L"EXPORT")->getIndexOf(L"RESULT"), 0u);
  ASSERT_EQ(rm.getTable(L"EXPORT")->getNbOfRows(), 1u);
  EXPECT_EQ(rm.getTable(L"EXPORT")->getRow(0).getInt(0), 42);
}

TEST_F(Transfer, FieldsOutsideTheRowAreNotTouched) {
  // The entry for W claims two bytes at offset 2, which gives a row of four bytes. Type 8 is an
  // eight-byte integer, though, and would run up to byte 10.
  app.tableFields = {Application::field(u"NUMS", 0, u"V", u'I', 0, 4),
                     Application::field(u"NUMS", 1, u"W", u'8', 2, 2)};
  RM::KoblConnector& k = facade();
  ASSERT_TRUE(k.getInterface(L"Z_DOUBLE", rm));
  rm.getTable(L"NUMS")->addRow().set(0, CORE::CoreInt(5));
  MessageCapture cap(scope.msgMgr());
  ASSERT_TRUE(k.put(L"Z_DOUBLE", rm));
  EXPECT_TRUE(cap.contains("lies outside the row of 4 bytes"));
  // The row is still sent, with W reported and left out.
  ASSERT_EQ(app.rowsReceived.size(), 1u);
  EXPECT_EQ(app.rowsReceived[0].size(), 4u);
}

// Single fields, and packed decimals against Python's decimal module.
TEST(BinaryFields, PackAndUnpack) {
  SessionTestScope scope(L"fields");
  RM::RowStructure rs;
  // The column order matters: the helpers below use 0 for INT, 1 for REAL and 2 for STRING.
  rs.addColumn(RM::Column(L"I", RM::INT));
  rs.addColumn(RM::Column(L"R", RM::REAL));
  rs.addColumn(RM::Column(L"S", RM::STRING));
  RM::Table& t = RM::VedivodO::current().createTable(L"F", rs, 4);
  RM::Row& row = t.addRow();
  unsigned char buf[64];
  // Writes the column matching the type letter into a zeroed buffer and returns the entry, so the
  // same description can be used for reading back.
  auto pack = [&](char16_t type, int length, int decimals) {
    std::memset(buf, 0, sizeof buf);
    const FunctionMetadataEntry e = Application::field(u"F", 0, u"X", type, 0, length, decimals);
    const RM::FIELD_TYPE ft = BinaryConnectorImpl::fieldTypeOf(e, false);
    BinaryConnectorImpl::extractRmField(buf, e, row, ft == RM::INT ? 0 : (ft == RM::REAL ? 1 : 2));
    return e;
  };
  auto unpack = [&](const FunctionMetadataEntry& e) {
    const RM::FIELD_TYPE ft = BinaryConnectorImpl::fieldTypeOf(e, false);
    BinaryConnectorImpl::fillRmField(buf, e, row, ft == RM::INT ? 0 : (ft == RM::REAL ? 1 : 2));
  };
  MessageCapture cap(scope.msgMgr());
  // 4294967296 is 2 to the power of 32, so it does not fit a four-byte field. The field holds zero
  // and the value is reported.
  row.set(0, CORE::CoreInt(4294967296LL));
  pack(u'I', 4, 0);
  EXPECT_EQ(std::vector<unsigned char>(buf, buf + 4), std::vector<unsigned char>(4, 0));
  EXPECT_TRUE(cap.contains("too big for CoreInt32"));
  row.set(0, CORE::CoreInt(-4294967297LL));
  pack(u'I', 4, 0);
  EXPECT_TRUE(cap.contains("CoreInt -4294967297 too big"));
  row.set(0, CORE::CoreInt(1) << 40);
  auto e8 = pack(u'8', 8, 0);
  // The column is reset before reading back, so the check can succeed only with the value from the
  // buffer.
  row.set(0, CORE::CoreInt(0));
  unpack(e8);
  EXPECT_EQ(row.getInt(0), CORE::CoreInt(1) << 40);
  // The two-byte type is read without a sign: -1 is stored as FF FF and returns as 65535.
  row.set(0, CORE::CoreInt(-1));
  auto es = pack(u's', 2, 0);
  EXPECT_EQ(buf[0], 0xFF);
  unpack(es);
  EXPECT_EQ(row.getInt(0), 65535);
  // N: negatives keep their digits; unpacking reads 64 bits.
  row.set(0, CORE::CoreInt(42));
  auto en = pack(u'N', 8, 0);
  EXPECT_EQ(fromU16(reinterpret_cast<char*>(buf), 8), u"0042");
  row.set(0, CORE::CoreInt(-5));
  pack(u'N', 8, 0);
  EXPECT_EQ(fromU16(reinterpret_cast<char*>(buf), 8), u"-005");
  unpack(en);
  EXPECT_EQ(row.getInt(0), -5);
  row.set(0, CORE::CoreInt(12345678901234LL));
  // 40 bytes give 20 places, enough for a number that is far beyond 32 bits.
  auto eLong = pack(u'N', 40, 0);
  row.set(0, CORE::CoreInt(0));
  unpack(eLong);
  EXPECT_EQ(row.getInt(0), 12345678901234LL);
  // C: blank padded, cut with a message, trailing blanks dropped on the way back.
  row.set(2, L"AB");
  auto ec = pack(u'C', 10, 0);
  EXPECT_EQ(fromU16(reinterpret_cast<char*>(buf), 10), u"AB   ");
  // Overwrites the column so that "AB" can only come from the buffer; its three padding blanks are
  // gone.
  row.set(2, L"zz");
  unpack(ec);
  EXPECT_STREQ(row.getString(2), L"AB");
  // A column of another type than the letter: reported, field untouched.
  row.set(1, 3.0);
  FunctionMetadataEntry wrong = Application::field(u"F", 0, u"X", u'I', 0, 4);
  std::memset(buf, 0x11, 4);
  BinaryConnectorImpl::extractRmField(buf, wrong, row, 1);
  EXPECT_EQ(buf[0], 0x11);
  EXPECT_TRUE(cap.contains("field type for F->X is 2, expected INT: 1"));

  // Packed decimals: fixtures of data/ExchangeFixtures.py (Python decimal).
  std::ifstream in(std::string(ZFN_ENGINE_TEST_DATA) + "/packed_decimal_fixtures.tsv");
  ASSERT_TRUE(in.good());
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // text, fieldLength, fieldDecimal, hex bytes or "-", decoded text
    std::vector<std::string> f;
    std::size_t pos = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', pos);
      // For the last part tab is npos, and the count then reaches beyond the end of the line;
      // substr cuts it to what is left.
      f.push_back(line.substr(pos, tab - pos));
      if (tab == std::string::npos) break;
      pos = tab + 1;
    }
    ASSERT_EQ(f.size(), 5u) << line;
    const CoreString text = CORE::coreCharWiden(f[0].c_str());
    const int length = std::stoi(f[1]), decimals = std::stoi(f[2]);
    unsigned char field[16];
    // The result says whether the number fits the field; "-" in the fixture stands for one that
    // does not. The field buffer has 16 bytes, so no fixture may ask for more.
    const bool fits = BinaryConnectorImpl::StringToRawBcd(text.c_str(), text.size(), field, length, decimals);
    if (f[3] == "-") {
      EXPECT_FALSE(fits) << line;
    } else {
      EXPECT_TRUE(fits) << line;
      std::string hex;
      // The length counts bytes, and each byte gives two hex digits.
      for (int k = 0; k < length; ++k) {
        char h[3];
        std::snprintf(h, 3, "%02X", field[k]);
        hex += h;
      }
      EXPECT_EQ(hex, f[3]) << line;
      CoreString back;
      // The decoded text has its own fixture column, so it is not assumed to match the spelling of
      // the input.
      BinaryConnectorImpl::RawBcdToString(field, length, decimals, back);
      EXPECT_EQ(std::string(CORE::coreCharNarrow(back.c_str()).c_str()), f[4]) << line;
    }
    ++checked;
  }
  // Guards against a fixture file that is nearly empty and would let the loop prove nothing.
  EXPECT_GT(checked, 20);
}

TEST(TableStoreInterface, WrappersFollowTheStore) {
  SessionTestScope scope(L"itf");
  VedivodO* v = createVedivodOInstance();
  RM::VedivodO& store = RM::VedivodO::current();
  RowStructure* rs = v->createRowStructure();
  EXPECT_EQ(rs->addColumn("A", INT), 0u);
  // A repeated name still adds a column, though the returned index is 0 both times. The second
  // column is therefore reached by index 1, not by name.
  EXPECT_EQ(rs->addColumn("A", STRING), 0u);
  EXPECT_EQ(rs->getNbOfColumns(), 2u);
  // An index out of range gives a column without a name.
  EXPECT_EQ(rs->getColumn(5).name, nullptr);
  Table* t = v->createTable("T", rs);
  ASSERT_NE(t, nullptr);
  // A table name can be used once; the second attempt gives null and leaves the first table in
  // place.
  EXPECT_EQ(v->createTable("T", rs), nullptr);
  Row* r = t->addRow();
  r->set(0, static_cast<int64type>(4294967296LL));
  r->set(1, "abcdef");
  // A value too large for 32 bits is limited to the largest one, 2147483647; dropping the upper
  // bits would have given 0.
  EXPECT_EQ(r->getInt32(0), 2147483647);
  // Four bytes hold three characters and the terminator. getStringSize reports the full six, so a
  // caller can size its buffer from it.
  char small[4];
  EXPECT_STREQ(r->getString(1, small, 4), "abc");
  EXPECT_EQ(r->getStringSize(1), 6u);
  t->addRow();
  EXPECT_NE(t->getRow(1), nullptr);
  // The index after the last row gives null.
  EXPECT_EQ(t->getRow(2), nullptr);
  // A table made in the store directly is counted and wrapped on request.
  RM::RowStructure plain;
  plain.addColumn(RM::Column(L"X", RM::REAL));
  store.createTable(L"DIRECT", plain, 1);
  // The count is that of the store: T made through the interface and DIRECT made beside it.
  EXPECT_EQ(v->getNbOfTables(), 2u);
  EXPECT_TRUE(v->hasTable("DIRECT"));
  Table* d = v->getTable("DIRECT");
  ASSERT_NE(d, nullptr);
  // A table deleted behind the interface: its wrapper holds no table any more.
  store.deleteTable(CoreString(L"DIRECT"));
  // The wrapper pointer stays usable after its table is gone: it reports no rows and returns null
  // for new or existing ones.
  EXPECT_EQ(d->getNbOfRows(), 0u);
  EXPECT_EQ(d->addRow(), nullptr);
  EXPECT_EQ(d->getRow(0), nullptr);
  v->deleteRowStructure(const_cast<RowStructure*>(t->getRowStructure()));  // not ours: nothing
  v->deleteTable("T", true);
  EXPECT_FALSE(store.hasTable(L"T"));
  // Asking for a deleted table has to be harmless; the result is not used.
  v->getTable("T");
  store.createTable(L"LEFT", plain, 1);
  // Deleting the instance empties the store, including LEFT, which was never requested through the
  // interface.
  deleteVedivodOInstance(v);
  EXPECT_EQ(store.getNbOfTables(), 0u);
}

// The two exports as a caller takes them: from the built library.
TEST(TableStoreInterface, ExportsOfTheLibrary) {
  // RTLD_LOCAL keeps the library's symbols out of the global scope, so the test reaches them only
  // through dlsym.
  void* lib = ::dlopen(ZFN_Z3RK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << ::dlerror();
  using Create = VedivodO* (*)(TestVedivodOTraceCallback, void*, TestVedivodOAllocateCallback, void*,
                               TestVedivodODeallocateCallback, void*);
  using Delete = void (*)(VedivodO*);
  auto create = reinterpret_cast<Create>(::dlsym(lib, "CreateTestVedivodO"));
  auto destroy = reinterpret_cast<Delete>(::dlsym(lib, "DeleteTestVedivodO"));
  ASSERT_NE(create, nullptr);
  ASSERT_NE(destroy, nullptr);
  EXPECT_EQ(::dlsym(lib, "setAndActivateBinaryCallbacks"), nullptr);  // internal
  int allocs = 0;
  // The allocator must convert to a plain function pointer, which a lambda can do only without
  // captures. A static pointer lets it reach the counter all the same.
  static int* s_allocs = nullptr;
  s_allocs = &allocs;
  auto alloc = [](std::size_t n, const void*, void*) -> void* {
    ++*s_allocs;
    return std::malloc(n);
  };
  auto dealloc = [](void* p, std::size_t, const void*, void*) { std::free(p); };
  VedivodO* v = create(nullptr, nullptr, alloc, nullptr, dealloc, nullptr);
  ASSERT_NE(v, nullptr);
  // The first instance still exists on this thread, so a second create returns null.
  EXPECT_EQ(create(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);  // one session per thread
  RowStructure* rs = v->createRowStructure();
  rs->addColumn("N", INT);
  Table* t = v->createTable("TAB", rs);
  // A thousand rows make the table grow well beyond a small start, and the last row must still
  // hold its own number.
  for (int i = 0; i < 1000; ++i) t->addRow()->set(0, static_cast<int64type>(i));
  EXPECT_EQ(t->getRow(999)->getInt(0), 999);
  EXPECT_GT(allocs, 0);
  // The instance has to go before the library is unloaded, since its code lives there.
  destroy(v);
  ::dlclose(lib);
}

}  // namespace host_exchange_test
