// The live run-information stream: a TCP server that answers every client
// with a fixed HTTP response header and then streams, as "^^"-separated JSON
// records, the chart descriptions, every run info recorded so far and each new
// one. The same record stream can be written into a ".ri" file at session end.
//
// The recording thread (which holds the run-information manager's lock) only
// keeps a copy of each run info; a sender thread of the observer, at a lower
// priority, formats the records into the history, accepts clients and sends
// each the header and the history from where it stands, on non-blocking
// sockets (no SIGPIPE), so that no client ever slows the recorder. Every
// client receives exactly the header followed by the whole history. A client
// that falls more than a set number of bytes behind what was recorded after it
// connected is dropped ("send failed"), as is one whose send fails.
//
// The server listens on 127.0.0.1 unless general/sRunInfoStreamAddress names
// another IPv4 address (the wildcard 0.0.0.0 included), which needs
// general/sRunInfoStreamToken as well: without it no server starts. With a
// token set, a client must present it in its request ("token=<token>" in the
// request target or "Authorization: Bearer <token>"), else it is dropped; the
// token is never written to any message.
#pragma once

#include <atomic>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreAppendOnlyBlocks.h"
#include "core_common/CoreObserver.h"
#include "core_common/CoreRunInfo.h"
#include "core_common/CoreRunInfoCharts.h"
#include "core_common/CoreSocket.h"

namespace CORE {

// "^^", written in front of every record.
extern const CoreChar* const pcJsonRecordSeperator;
// The response header every client receives first (95 bytes).
extern const char* const pcRunInfoStreamHttpHeader;

// Where and how the server listens (profile section "general").
struct RunInfoStreamSettings {
  std::string address = "127.0.0.1";  // sRunInfoStreamAddress, dotted IPv4
  std::string token;                  // sRunInfoStreamToken
  // nRunInfoStreamPort: the first port tried (up to 65535); 0 lets the system
  // choose a free port.
  CoreInt firstPort = 51177;
  // nRunInfoStreamQueueLimit: bytes recorded after a client connected that may
  // wait for it before it is dropped.
  CoreInt queueLimit = 64LL << 20;
  static RunInfoStreamSettings fromProfile();
};

// The record stream so far (narrow bytes).
using RunInfoStreamHistory = AppendOnlyBlocks<char>;
std::string historyText(const RunInfoStreamHistory& history);

class ServerSocket {
public:
  struct Client {
    CoreSocket socket = CORE_NO_SOCKET;
    std::size_t sent = 0;           // bytes of header + history sent
    std::size_t owedAtConnect = 0;  // header + history at acceptance
    bool admitted = false;          // token checked (or none needed)
    bool inputClosed = false;       // the client closed its sending side
    bool broken = false;            // its socket reported an error or a hang-up
    CoreInt admitDeadlineMS = 0;    // steady-clock ms by which its request must be complete
    std::string request;            // what it sent, while not admitted
  };
  using ClientList = std::list<Client, CoreAllocator<Client>>;

  ServerSocket();  // settings from the profile
  explicit ServerSocket(const RunInfoStreamSettings& settings);
  ~ServerSocket();
  ServerSocket(const ServerSocket&) = delete;
  ServerSocket& operator=(const ServerSocket&) = delete;
  CORE_MEMMGR_OPERATORS

  bool setupServerSocket();
  // Writes "server socket not setup or broken" at debug level when false.
  bool getServerStatus() const;
  CoreInt getServerPort() const { return m_nServerPort; }
  CoreSocket getServerSocketDescriptor() const { return m_serverSocket; }
  // A connection waits to be accepted (zero time-out check).
  bool isClientConnectionPending();
  // Accepts one waiting connection; false when none could be taken.
  bool acceptHTTPConnection(const RunInfoStreamHistory& history);
  // Drains what the peer sent, shuts the socket down both ways, closes it, sets it to -1.
  void shutDownSocket(CoreSocket& socket);

  // One round: reads what clients sent (their requests while not admitted),
  // sends every admitted client what it lacks of header and history, drops
  // failed, stalled and refused clients. True when every admitted client has
  // everything.
  bool sendPending(const RunInfoStreamHistory& history);
  ClientList& getClientSockets() { return m_clientSockets; }
  std::size_t getNbOfClients() const { return m_nClients.load(); }
  bool needsToken() const { return !m_settings.token.empty(); }
  // The earliest admission deadline of a waiting client (steady-clock ms), or -1.
  CoreInt nextAdmitDeadline() const;

private:
  bool sendTo(Client& c, const RunInfoStreamHistory& history);
  void readFrom(Client& c);
  bool admit(Client& c);
  void drop(ClientList::iterator& it, bool reportSendFailure, int error);

  bool m_bStatus;
  CoreInt m_nServerPort;
  CoreSocket m_serverSocket;
  ClientList m_clientSockets;
  RunInfoStreamSettings m_settings;
  std::atomic<std::size_t> m_nClients{0};
};

class RunInfoStreamSender;

// The recording thread keeps a copy of each run info (texts copied too); the
// records are formatted from these copies by the sender thread as clients
// need them, and by whoever asks for the history or writes the file.
class SendRunInfoToNetworkObserver : public TypedObserver<CoreRunInfo> {
public:
  SendRunInfoToNetworkObserver();  // settings from the profile
  explicit SendRunInfoToNetworkObserver(const RunInfoStreamSettings& settings);
  ~SendRunInfoToNetworkObserver() override;
  SendRunInfoToNetworkObserver(const SendRunInfoToNetworkObserver&) = delete;
  SendRunInfoToNetworkObserver& operator=(const SendRunInfoToNetworkObserver&) = delete;
  CORE_MEMMGR_OPERATORS

  void update(const CoreRunInfo& runInfo) override;
  // Appends one chart record per chart to the history (sends nothing itself).
  void sendChartSpecifications(const COREHelpers::ChartVector& charts);
  bool writeMessageHistoryToFile(const CoreString& sFileName) const;
  ServerSocket& getServerSocket() { return m_socket; }
  // The record stream so far (the bytes each client receives after the header).
  std::string getMessageHistory() const;
  std::size_t getMessageHistorySize() const;

private:
  friend class RunInfoStreamSender;
  void start();
  // Formats the run infos not formatted yet into the history.
  void catchUp() const;
  void formatRecord(const CoreRunInfo& runInfo) const;

  ServerSocket m_socket;
  AppendOnlyBlocks<CoreRunInfo> m_entries;
  mutable std::mutex m_textsLock;
  std::deque<std::wstring> m_texts;  // the texts of STRING run infos
  mutable std::mutex m_formatLock;
  mutable RunInfoStreamHistory m_history;
  mutable std::size_t m_nFormatted = 0;
  // Per type, the record's text up to the time stamp.
  mutable std::unordered_map<const RunInfoType*, std::string> m_recordPrefixes;
  mutable std::string m_record;
  RunInfoStreamSender* m_pSender = nullptr;
};

// The record of one run info: "^^" and {"Object":"RunInfo","RunInfo":{...}},
// narrowed (built by the JSON builder; the observer's fast path gives the same bytes).
std::string runInfoStreamRecord(const CoreRunInfo& runInfo);

// Creates an observer (when onlyForConsoleMode, only if general/sInvokeMode is
// "console" in any case), gives it to the session's static-object deleter and
// attaches it to the session's run-information manager.
void registerSendRunInfoToNetworkObserver(bool onlyForConsoleMode);

}  // namespace CORE
