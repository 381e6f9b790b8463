// The live run-information stream on 127.0.0.1 (ephemeral ports only): the
// example's Python client reads and checks it (header, 27 chart records, run
// infos), early, late and final clients receive the same bytes as the ".ri"
// file; a closed client is dropped once, a client that never reads is dropped
// without holding the recorder; other addresses need a token; the records the
// observer writes equal the JSON builder's.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SessionTestScope.h"
#include "core_common/CoreRunInfoObserver.h"

namespace run_info_stream_test {

using namespace CORE;

// The exact 95 bytes a client gets ahead of the history; the tests compare it byte by byte, so it
// must change together with the server's answer.
const std::string kHeader =
    "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-type: text/html\r\nAccess-Control-Allow-Origin: *\r\n\r\n";
const std::string kClient = std::string(ZFN_ENGINE_EXAMPLES) + "/optimizer/runinfo_client.py";

// Polls the condition every 2 ms. It is checked before the clock, so it runs at least once, and it
// may run many times: a condition with side effects repeats them.
bool waitFor(const std::function<bool()>& done, int ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, so a missing file
// shows up as a failed comparison.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct TempDir {
  TempDir() {
    // mkdtemp writes the final name into this buffer, so it has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zfn_stream_XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string path;
};

// A client socket on 127.0.0.1.
struct Client {
  explicit Client(CoreInt port, int rcvbuf = 0) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The small buffer is set before connect because the window the peer may fill is agreed during
    // the handshake. Zero keeps the system's size.
    if (rcvbuf) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    // A receive that gets nothing for 30 seconds fails, so a stuck server ends a read loop instead
    // of hanging the test run.
    timeval tv{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Client() { close(); }
  // Resetting fd makes a second call harmless. Without it the destructor could close a descriptor
  // number that has since been given to another socket.
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  // Without MSG_NOSIGNAL, writing to a connection the server has already dropped would raise
  // SIGPIPE and end the whole test process.
  void send(const std::string& s) { (void)::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }
  // recv may deliver fewer bytes than asked for, hence the loop. It never takes more than n, so
  // what follows the header stays in the socket for a later readAll. The result is shorter if the
  // server closes or the timeout strikes.
  std::string read(std::size_t n) {
    std::string out;
    char buf[4096];
    while (out.size() < n) {
      const ssize_t r = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
      if (r <= 0) break;
      out.append(buf, static_cast<std::size_t>(r));
    }
    return out;
  }
  // Returns once the server closes the connection, or after the timeout. Tests therefore end the
  // observer first, or have this run in a thread while the session ends.
  std::string readAll() {
    std::string out;
    char buf[1 << 16];
    for (;;) {
      const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
      if (r <= 0) break;
      out.append(buf, static_cast<std::size_t>(r));
    }
    return out;
  }
  int fd;
  bool connected;
};

// The example's client in a process of its own, output in files.
struct PythonClient {
  PythonClient(CoreInt port, const std::string& dir, const std::string& name) : out(dir + "/" + name + ".out") {
    // Both paths are set before the fork, so parent and child hold the same names.
    save = dir + "/" + name + ".bin";
    pid = ::fork();
    if (pid == 0) {
      // From here to _exit only the child runs. Its standard output and error share one file,
      // which a failing assertion can print. If python3 cannot be started, the child leaves with
      // 127 and must not return into the test code.
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(o, 1);
      ::dup2(o, 2);
      const std::string p = std::to_string(port);
      ::execl("/usr/bin/python3", "python3", kClient.c_str(), "--port", p.c_str(), "--save", save.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  bool connected() const { return readFile(out).find("connected") != std::string::npos; }
  // Blocks until the client process has ended and collects it. The result is its exit code, 127 if
  // python3 could not be started, or -1 if a signal ended it.
  int wait() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string out, save;
  pid_t pid;
};

// Port 0 lets the system pick a free port, so parallel runs do not collide. The default limit is
// 64 * 1,048,576 = 67,108,864, far above what these tests queue.
RunInfoStreamSettings local(CoreInt queueLimit = 64LL << 20) {
  RunInfoStreamSettings s;
  s.firstPort = 0;
  s.queueLimit = queueLimit;
  return s;
}

// Attaches the observer to 16 categories, each named once because a repeated attach would deliver
// each record twice. Category 16 is left out on purpose: kUnobserved relies on it.
void attach(SendRunInfoToNetworkObserver& o) {
  auto& m = CoreSession::getSession().getSessionSingleton<CoreRunInformationManager>();
  for (int c : {1, 2, 4, 5, 3, 14, 15, 7, 17, 19, 8, 9, 10, 11, 12, 13}) m.attach(o, static_cast<Category>(c));
}

CoreRunInformationManager& manager() {
  return CoreSession::getSession().getSessionSingleton<CoreRunInformationManager>();
}

// Counts by moving on one character after each hit, so overlapping hits count too. Each stream
// record starts with "^^", which makes this the number of records as long as no recorded text
// contains that mark.
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Counts the captured messages that contain the text; a message holding it twice counts once. The
// capture's mutex is taken here because other threads may log meanwhile, so a caller must not hold
// it already.
std::size_t messages(MessageCapture& capture, const std::string& part) {
  std::lock_guard<std::mutex> g(capture.lock);
  std::size_t n = 0;
  for (auto& e : capture.entries) n += e.text.find(part) != std::string::npos;
  return n;
}

// The port is read from the first matching message, or is -1 if no server reported one.
CoreInt portFromMessage(MessageCapture& capture) {
  std::lock_guard<std::mutex> g(capture.lock);
  for (auto& e : capture.entries) {
    const std::size_t at = e.text.find("opened server socket on: ");
    // The last colon is used because the fixed text and the address come before the port: a
    // message ending in ":40123" gives 40123.
    if (at != std::string::npos) return std::stoll(e.text.substr(e.text.rfind(':') + 1));
  }
  return -1;
}

const RunInfoType kUnobserved{static_cast<Category>(16), ValueType::INT, L"nNotObserved"};

// Each round adds three records, one each in categories 3, 1 and 2, all of them attached.
// recordSome(40) thus makes 120 records.
void recordSome(int n) {
  CoreRunInformationManager& m = manager();
  for (int i = 0; i < n; ++i) {
    m.add(riAdd_nVorpex_Nodes, static_cast<CoreInt>(i));
    // The i + 1 keeps the first round from dividing by zero: 100, 50, 33.3 and so on.
    m.add(ri_fInterimObjectiveFunctionValue, 100.0 / (i + 1));
    m.add(ri_bSuccess, i % 2 == 0);
  }
}

TEST(RunInfoStream, PythonClientsEarlyLateAndFinalReceiveTheHistoryFile) {
  TempDir dir;
  // Declared outside the session's block because the clients finish, and are waited for, only
  // after the session has closed the stream.
  std::optional<PythonClient> early, late;
  std::string finalBytes;
  std::thread finalReader;
  std::string timestamp;
  {
    // Held in an optional so that the session can be ended at a chosen point, after the capture
    // and before the files are read.
    std::optional<SessionTestScope> scope(std::in_place);
    CoreSuperVisor& sv = scope->superVisor();
    sv.setProfileValue(L"general", L"sInvokeMode", L"console");
    sv.setProfileValue(L"general", L"nRunInfoStreamPort", L"0");
    sv.setProfileValue(L"general", L"nSupportLevel", L"1");
    // Copies the path character by character, which is enough for the plain ASCII name made by
    // TempDir.
    sv.setProfileValue(L"general", L"sTraceDir", CoreString(dir.path.begin(), dir.path.end()).c_str());
    sv.setProfileValue(L"general", L"sTracePrefix", L"zfnstream");
    timestamp = RT::toUtf8(scope->session->getTimestamp());
    scope->msgMgr().setLevel(MSGMGR_DEBUG_LEVEL);
    std::optional<MessageCapture> captured(std::in_place, scope->msgMgr());
    MessageCapture& capture = *captured;
    registerSendRunInfoToNetworkObserver(true);
    const CoreInt port = portFromMessage(capture);
    ASSERT_GT(port, 0);
    early.emplace(port, dir.path, "early");
    // A connect can succeed before the server has dealt with the client. Waiting for the first
    // header makes sure this client is really there before the first run info is recorded.
    ASSERT_TRUE(waitFor([&] { return messages(capture, "Responding with HTTP-Header") == 1; }));
    recordSome(40);
    manager().add(kUnobserved, CoreInt(7));  // category 16: not streamed
    manager().add(ri_tracefile, L"trace \"quoted\" \\ path");
    late.emplace(port, dir.path, "late");
    ASSERT_TRUE(waitFor([&] { return messages(capture, "Responding with HTTP-Header") == 2; }));
    recordSome(10);
    // The reader thread takes over this client and deletes it after the last byte.
    auto* last = new Client(port);
    ASSERT_TRUE(last->connected);
    // The third header must be out before the session ends, or the last client might not have been
    // accepted when the stream closes.
    ASSERT_TRUE(waitFor([&] { return messages(capture, "Responding with HTTP-Header") == 3; }));
    // Reads in parallel with the closing session. The thread writes into finalBytes, which lives
    // outside this block and may be looked at only after the join.
    finalReader = std::thread([last, &finalBytes] {
      finalBytes = last->readAll();
      delete last;
    });
    // The capture is tied to the session's message manager and has to go before it.
    captured.reset();
    scope.reset();  // the session ends: the observer writes its file and closes the stream
  }
  finalReader.join();
  // Exit code 0 means that the client's own checks passed; otherwise its output is shown.
  ASSERT_EQ(early->wait(), 0) << readFile(early->out);
  ASSERT_EQ(late->wait(), 0) << readFile(late->out);
  const std::string ri = readFile(dir.path + "/zfnstream_runinfo_networkstream" + timestamp + ".ri");
  // 27 charts, three records for each of the 40 + 10 rounds, and the trace file record: 27 + 150 +
  // 1 = 178. The category 16 record is not among them.
  EXPECT_EQ(count(ri, "^^"), 27u + 3 * 50 + 1);
  // The client saves the stream without the HTTP header, whereas the plain socket further down has
  // it in front.
  EXPECT_EQ(readFile(early->save), ri);
  EXPECT_EQ(readFile(late->save), ri);  // a late client gets exactly the history
  EXPECT_EQ(finalBytes, kHeader + ri);
  const std::string out = readFile(early->out);
  EXPECT_NE(out.find("header ok"), std::string::npos);
  EXPECT_NE(out.find("charts 27"), std::string::npos);
  // The run infos without the charts: 150 + 1.
  EXPECT_NE(out.find("run infos 151"), std::string::npos);
  EXPECT_EQ(ri.find("nNotObserved"), std::string::npos);
  EXPECT_NE(ri.find("\"value\":\"trace \\\"quoted\\\" \\\\ path\""), std::string::npos);
}

TEST(RunInfoStream, TwoClientsSameBytesAClosedOneDroppedOnce) {
  SessionTestScope scope;
  MessageCapture capture(scope.msgMgr());
  auto* observer = new SendRunInfoToNetworkObserver(local());
  attach(*observer);
  const CoreInt port = observer->getServerSocket().getServerPort();
  ASSERT_GT(port, 0);
  Client x(port), y(port), z(port);
  // Connected sockets may still wait in the system's queue; the count rises only when the server
  // has taken them in.
  ASSERT_TRUE(waitFor([&] { return observer->getServerSocket().getNbOfClients() == 3; }));
  // Reading the header first proves that this client was served before it goes away.
  EXPECT_EQ(z.read(kHeader.size()), kHeader);
  z.close();
  recordSome(20);
  // Sends to the closed client fail once it is gone for good: it is dropped once.
  ASSERT_TRUE(waitFor([&] {
    // The first send after the close can still succeed, since the peer's reset arrives later. Each
    // poll therefore records one more value until a send fails and the client is dropped.
    manager().add(riAdd_nVorpex_Nodes, CoreInt(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return observer->getServerSocket().getNbOfClients() == 2;
  }));
  recordSome(5);
  // Taken before the delete, as the history belongs to the observer.
  const std::string history = observer->getMessageHistory();
  // The message may appear slightly later than the lower client count, so it is waited for as
  // well.
  EXPECT_TRUE(waitFor([&] { return messages(capture, "send failed: Socket error [error-code ") == 1; }));
  // Ends the stream, without which the readAll calls below would run into their timeout.
  delete observer;
  const std::string a = x.readAll(), b = y.readAll();
  EXPECT_EQ(a, kHeader + history);
  EXPECT_EQ(a, b);
  // Checked again after the shutdown: the dropped client must not be reported a second time.
  EXPECT_EQ(messages(capture, "send failed"), 1u);
}

TEST(RunInfoStream, ClientThatNeverReadsIsDroppedWithoutHoldingTheRecorder) {
  SessionTestScope scope;
  MessageCapture capture(scope.msgMgr());
  // A queue limit of 64 * 1024 = 65,536, small enough to overflow soon.
  auto* observer = new SendRunInfoToNetworkObserver(local(64 << 10));
  attach(*observer);
  const CoreInt port = observer->getServerSocket().getServerPort();
  // The small receive buffer leaves little room for data that is never read.
  Client idle(port, 4096);
  ASSERT_TRUE(waitFor([&] { return observer->getServerSocket().getNbOfClients() == 1; }));
  // About 3 MB of records: far beyond what the idle client's buffers and its
  // queue hold. Blocking sends would stop the recording here.
  recordSome(10000);
  EXPECT_TRUE(waitFor([&] { return observer->getServerSocket().getNbOfClients() == 0; }));
  // On Linux 11 is EAGAIN: the socket took no more data and the send did not wait.
  EXPECT_EQ(messages(capture, "send failed: Socket error [error-code 11]"), 1u);
  // A client that comes later still gets everything from the beginning, so dropping the idle one
  // cost no history.
  Client reader(port);
  ASSERT_TRUE(waitFor([&] { return observer->getServerSocket().getNbOfClients() == 1; }));
  const std::string history = observer->getMessageHistory();
  delete observer;
  EXPECT_EQ(reader.readAll(), kHeader + history);
}

TEST(RunInfoStream, OtherAddressesNeedAToken) {
  SessionTestScope scope;
  MessageCapture capture(scope.msgMgr());
  {
    RunInfoStreamSettings s = local();
    // All interfaces, but no token: the server must refuse to start. The observer itself remains
    // usable.
    s.address = "0.0.0.0";
    SendRunInfoToNetworkObserver o(s);
    EXPECT_FALSE(o.getServerSocket().getServerStatus());
    EXPECT_EQ(o.getServerSocket().getServerPort(), -1);
    EXPECT_EQ(messages(capture, "needs general/sRunInfoStreamToken; no server started"), 1u);
    // Without a server the history still grows.
    attach(o);
    recordSome(1);
    // 27 charts plus one round of three records.
    EXPECT_EQ(count(o.getMessageHistory(), "^^"), 30u);
    // A host name in place of the numeric loopback address starts no server either while the token
    // is empty.
    s.address = "localhost";
    SendRunInfoToNetworkObserver named(s);
    EXPECT_FALSE(named.getServerSocket().getServerStatus());
  }
  const std::string token = "s3cret-Token_42";
  RunInfoStreamSettings s = local();
  // Once a token is set, loopback clients have to present it too.
  s.token = token;
  auto* observer = new SendRunInfoToNetworkObserver(s);
  const CoreInt port = observer->getServerSocket().getServerPort();
  ASSERT_GT(port, 0);
  Client none(port), wrong(port), query(port), bearer(port);
  none.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  // Only the beginning of the token is sent, which must not be enough.
  wrong.send("GET /?token=s3cret HTTP/1.1\r\n\r\n");
  // The token is found although another parameter precedes it.
  query.send("GET /?a=1&token=" + token + " HTTP/1.1\r\nHost: x\r\n\r\n");
  // The header name is accepted in lower case.
  bearer.send("GET / HTTP/1.1\r\nauthorization: Bearer " + token + "\r\n\r\n");
  EXPECT_EQ(none.readAll(), "");  // dropped without a byte
  EXPECT_EQ(wrong.readAll(), "");
  // Takes exactly the header, so that the later readAll of this client returns the history alone.
  EXPECT_EQ(query.read(kHeader.size()), kHeader);
  EXPECT_EQ(bearer.read(kHeader.size()), kHeader);
  const std::string history = observer->getMessageHistory();
  delete observer;
  EXPECT_EQ(query.readAll(), history);
  // No captured message may contain the token, nor the beginning of it that the wrong client sent.
  std::lock_guard<std::mutex> g(capture.lock);
  for (auto& e : capture.entries) EXPECT_EQ(e.text.find("s3cret"), std::string::npos) << e.text;
}

TEST(RunInfoStream, RecordsEqualTheJsonBuilders) {
  SessionTestScope scope;
  RunInfoStreamSettings s = local();
  s.address = "0.0.0.0";  // no server: the history alone
  SendRunInfoToNetworkObserver o(s);
  const std::string charts = o.getMessageHistory();
  EXPECT_EQ(count(charts, "^^"), 27u);
  const std::string start = "^^{\"Object\":\"Chart\",\"Chart\":{\"m_sChartTitle\":\"Demand Progress\",";
  EXPECT_EQ(charts.compare(0, start.size(), start), 0);
  attach(o);
  CoreRunInformationManager& m = manager();
  // Empties the manager, not the observer's history. After this the manager's list holds just the
  // records added below, while the history still starts with the 27 charts.
  m.clearRunInfosAndStoredIdentifiers();
  // Values at the edges of formatting: one that needs 17 digits, a whole number, negative zero, a
  // very large one, the smallest positive double, and two that JSON cannot express.
  const double doubles[] = {0.1,
                            2.0,
                            -0.0,
                            1e300,
                            5e-324,
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -123456.789};
  for (double d : doubles) m.add(ri_fInterimObjectiveFunctionValue, d);
  for (CoreInt n : {CoreInt(0), CoreInt(-42), COREINT_MAX, COREINT_UNDEFINED}) m.add(riAdd_nVorpex_Nodes, n);
  m.add(ri_bSuccess, true);
  m.add(ri_bSuccess, false);
  // One text with a non-ASCII letter, a line break and quotes, to cover encoding and escaping
  // together.
  m.add(ri_tracefile, L"t\u00e9st\n\"x\"");
  m.add(riMax_fVorpex_ObjectiveRelativeGap, 0.5);
  std::string expected = charts;
  // Builds the expected text in the manager's order, so equality also proves that the observer got
  // each record once and in the order of recording.
  for (const CoreRunInfo& info : m.getAllRunInfos()) expected += runInfoStreamRecord(info);
  EXPECT_EQ(o.getMessageHistory(), expected);
  const CoreRunInfo first = m.getAllRunInfos().front();
  // The comparison above uses the same function for its expected text, so one record is also
  // spelled out by hand. Its time stamp varies from run to run and is taken from the info.
  EXPECT_EQ(
      runInfoStreamRecord(first),
      "^^{\"Object\":\"RunInfo\",\"RunInfo\":{\"RunInfoType\":{\"category\":1,\"name\":\"fInterimObjFnctnValue\"},"
      "\"time\":" +
          std::to_string(first.getTimeStamp()) + ",\"value\":0.10000000000000001}}");
  EXPECT_NE(expected.find("\"value\":null}}"), std::string::npos);  // NaN and infinity
  // The undefined integer is the smallest 64-bit value and is written as a plain number, unlike
  // the doubles that become null.
  EXPECT_NE(expected.find("\"value\":-9223372036854775808}}"), std::string::npos);
}

TEST(RunInfoStream, RegistrationAndHistoryFile) {
  TempDir dir;
  const std::wstring wdir(dir.path.begin(), dir.path.end());
  struct Case {
    const wchar_t* invokeMode;  // null: not set
    bool onlyConsole;
    const wchar_t* supportLevel;
    const wchar_t* dump;
    const wchar_t* prefix;
    bool observer;
    const char* file;  // null: none written
  };
  // With onlyConsole set, an observer comes only in console mode, whose spelling ignores case;
  // without it, binary mode gets one too. By default support level 0 writes no file and level 1
  // does. The dump setting overrides this both ways: "true" writes at level 0, "false" prevents it
  // at level 2. The prefix "mobrat_trace" is left out of the file name, "run" is kept.
  const Case cases[] = {
      {nullptr, true, L"1", nullptr, nullptr, false, nullptr},
      {L"binary", true, L"1", nullptr, nullptr, false, nullptr},
      {L"CoNsOlE", true, L"1", nullptr, L"run", true, "run_runinfo_networkstream"},
      {L"binary", false, L"0", nullptr, nullptr, true, nullptr},
      {L"console", true, L"0", L"true", L"mobrat_trace", true, "runinfo_networkstream"},
      {L"console", true, L"2", L"false", nullptr, true, nullptr},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(k++);
    std::string timestamp;
    std::size_t opened = 0;
    {
      // The session lives only in this block, because its end writes the file that is checked
      // afterwards.
      SessionTestScope scope;
      CoreSuperVisor& sv = scope.superVisor();
      if (c.invokeMode) sv.setProfileValue(L"general", L"sInvokeMode", c.invokeMode);
      sv.setProfileValue(L"general", L"nRunInfoStreamPort", L"0");
      sv.setProfileValue(L"general", L"nSupportLevel", c.supportLevel);
      if (c.dump) sv.setProfileValue(L"general", L"bDumpRunInfoNetworkStream", c.dump);
      if (c.prefix) sv.setProfileValue(L"general", L"sTracePrefix", c.prefix);
      sv.setProfileValue(L"general", L"sTraceDir", wdir.c_str());
      timestamp = RT::toUtf8(scope.session->getTimestamp());
      MessageCapture capture(scope.msgMgr());
      registerSendRunInfoToNetworkObserver(c.onlyConsole);
      // Copied out, as the capture is gone when the count is compared.
      opened = messages(capture, "opened server socket on: ");
      manager().add(riAdd_nVorpex_Nodes, CoreInt(5));
    }
    EXPECT_EQ(opened, c.observer ? 1u : 0u);
    std::vector<std::string> files;
    for (const auto& f : std::filesystem::directory_iterator(dir.path)) files.push_back(f.path().filename().string());
    if (!c.file) {
      EXPECT_TRUE(files.empty());
      continue;
    }
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files.front();
    EXPECT_EQ(name, std::string(c.file) + timestamp + ".ri");
    const std::string ri = readFile(dir.path + "/" + name);
    // The 27 charts and the single value recorded above.
    EXPECT_EQ(count(ri, "^^"), 28u);
    // Leaves the directory empty for the next case, which counts the files in it.
    std::remove((dir.path + "/" + name).c_str());
  }
}

TEST(RunInfoStream, FirstFreePortFromTheSetting) {
  SessionTestScope scope;
  // An ephemeral port taken by the test: the server takes a later one.
  const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The address has port 0, so the system assigns one. Being bound is enough to occupy it, no
  // listen is needed; getsockname then tells the number.
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(taken, reinterpret_cast<sockaddr*>(&a), &len);
  const int port = ntohs(a.sin_port);
  // Too close to 65535 there might be no later port left to find.
  if (port >= 65500) GTEST_SKIP() << "ephemeral port at the end of the range";
  RunInfoStreamSettings s;
  s.firstPort = port;
  ServerSocket server(s);
  EXPECT_TRUE(server.getServerStatus());
  // Greater, not exactly one more, since the following ports may be in use by others.
  EXPECT_GT(server.getServerPort(), port);
  ::close(taken);
}

TEST(RunInfoStream, AddressOfNoInterfaceFailsTheBind) {
  SessionTestScope scope;
  MessageCapture capture(scope.msgMgr());
  RunInfoStreamSettings s = local();
  s.firstPort = 51177;
  s.address = "192.0.2.1";  // documentation range: on no interface of the test machine
  // With a token the address passes the token rule, so the test really reaches the bind.
  s.token = "t";
  ServerSocket server(s);
  EXPECT_FALSE(server.getServerStatus());
  EXPECT_EQ(server.getServerPort(), -1);
  // Exactly one failure: an address that cannot be bound is not tried again on the following
  // ports.
  EXPECT_EQ(messages(capture, "bind failed: Socket error [error-code " + std::to_string(EADDRNOTAVAIL) + "] "), 1u);
  EXPECT_EQ(messages(capture, "getFreeServicePort failed"), 0u);
}

TEST(RunInfoStream, TransientAcceptErrorKeepsTheListener) {
  SessionTestScope scope;
  MessageCapture capture(scope.msgMgr());
  auto* observer = new SendRunInfoToNetworkObserver(local());
  const CoreInt port = observer->getServerSocket().getServerPort();
  // Created before the limit is lowered, since afterwards this process cannot open another
  // descriptor.
  const int client = ::socket(AF_INET, SOCK_STREAM, 0);
  // No descriptor left for the server's accept: the lowest free one is the limit.
  const int lowest = ::dup(0);
  ::close(lowest);
  rlimit old{};
  ::getrlimit(RLIMIT_NOFILE, &old);
  // Only the soft limit is changed. The hard limit stays, so the old value can be restored.
  rlimit tight = old;
  // The limit is one above the highest number allowed. If 9 is the lowest free descriptor, a limit
  // of 9 permits 0 to 8, all of them taken, and accept has none to use.
  tight.rlim_cur = static_cast<rlim_t>(lowest);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The system completes the connection before the server accepts it, so this succeeds even now.
  // The result is only stored: an assertion here would leave the test with the limit still
  // lowered.
  const bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  // On Linux 24 is EMFILE, too many open files. The message may come more than once while the
  // limit lasts.
  const bool failed =
      waitFor([&] { return messages(capture, "accept failed: Socket error [error-code 24]") > 0; }, 5000);
  ::setrlimit(RLIMIT_NOFILE, &old);
  ASSERT_TRUE(connected);
  EXPECT_TRUE(failed);
  // The listener is kept: the waiting connection is taken once descriptors are back.
  char buf[95];
  timeval tv{10, 0};
  ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::size_t got = 0;
  // Collects up to the 95 bytes of the header, which may arrive in pieces.
  while (got < sizeof buf) {
    const ssize_t r = ::recv(client, buf + got, sizeof buf - got, 0);
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  EXPECT_EQ(std::string(buf, got), kHeader);
  ::close(client);
  delete observer;
}

TEST(RunInfoStream, SocketErrorText) {
  SocketError e(2);
  EXPECT_EQ(RT::toUtf8(e.getMessage().c_str()), std::string("Socket error [error-code 2] ") + std::strerror(2));
  CoreSocket none = CORE_NO_SOCKET;
  // Closing the no-socket marker reports -1 and leaves the marker as it was.
  EXPECT_EQ(closeCoreSocket(none), -1);
  EXPECT_EQ(none, CORE_NO_SOCKET);
}

}  // namespace run_info_stream_test

namespace run_info_stream_test {

// The history's blocks: appends across the small first block and two large
// ones, read back while a second thread appends.
TEST(RunInfoStream, AppendOnlyBlocksAcrossBlocks) {
  SessionTestScope scope;
  AppendOnlyBlocks<char> blocks;
  std::string piece;
  // 997 bytes do not divide a power of two, so pieces run across such block ends, and the letters
  // make misplaced bytes visible.
  for (int i = 0; i < 997; ++i) piece += static_cast<char>('a' + i % 26);
  std::string expected;
  while (expected.size() < (std::size_t(17) << 20) + 12345) expected += piece;
  std::atomic<bool> done{false};
  std::atomic<std::size_t> mismatches{0};
  std::thread reader([&] {
    std::size_t checked = 0;
    // done is read before size(). Once it is true all appends are finished, so the size read after
    // it is final and no tail stays unchecked.
    while (!done || checked < blocks.size()) {
      // Works on a snapshot of the size; bytes beyond it may still be in the making.
      const std::size_t size = blocks.size();
      while (checked < size) {
        // Gives a pointer to the wanted position and the number of bytes that follow it in the
        // same block.
        auto [p, n] = blocks.at(checked);
        if (!p) {
          ++mismatches;
          return;
        }
        // The block may reach past the snapshot, so the length is cut to what was already
        // published.
        n = std::min(n, size - checked);
        // The expected text is complete before the thread starts and is not changed afterwards, so
        // it can be read without a lock.
        if (std::memcmp(p, expected.data() + checked, n) != 0) ++mismatches;
        checked += n;
      }
    }
  });
  // The expected text is a whole number of pieces, so these appends reproduce it exactly.
  for (std::size_t at = 0; at < expected.size(); at += piece.size()) blocks.append(piece.data(), piece.size());
  done = true;
  reader.join();
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(blocks.size(), expected.size());
  EXPECT_EQ(historyText(blocks), expected);
  // A position at the end has no data and gives a null pointer.
  EXPECT_EQ(blocks.at(blocks.size()).first, nullptr);
}

}  // namespace run_info_stream_test
