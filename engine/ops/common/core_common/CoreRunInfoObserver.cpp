/*
 * Records run infos and streams them as JSON text over HTTP to the clients that connect. update()
 * stores entries on the recording side; catchUp() later formats them into one growing history,
 * which begins with the chart descriptions. A sender thread accepts clients and sends each one the
 * HTTP header and then the history, from an offset kept per client, so a late client still gets
 * the stream from its start. m_formatLock guards formatting and m_textsLock the copied texts. On
 * destruction the observer detaches first, may dump the history to a file, and ends the sender
 * last.
 */
#include "core_common/CoreRunInfoObserver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <tuple>

#include "core_common/CoreException.h"
#include "core_common/CoreFileUtils.h"
#include "core_common/CoreMemoryManager.h"
#include "core_common/CoreMessage.h"
#include "core_common/CoreRuntimeDefs.h"
#include "core_common/CoreRuntimeHooks.h"
#include "core_common/CoreSession.h"
#include "core_common/CoreThread.h"

namespace CORE {

// Written in front of each record, not between records, so the first one has it too.
const CoreChar* const pcJsonRecordSeperator = L"^^";
namespace {
constexpr char kStreamHeader[] =
    "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-type: text/html\r\nAccess-Control-Allow-Origin: *\r\n\r\n";
}
const char* const pcRunInfoStreamHttpHeader = kStreamHeader;

namespace {

const char* const kStreamSrc = "core_common/core_runinfoobserver";
// sizeof counts the terminating null, which must not be sent. Client offsets below this size lie
// in the header, those from it on in the history.
constexpr std::size_t kStreamHeaderSize = sizeof kStreamHeader - 1;
static_assert(kStreamHeaderSize == 95);
// A client's request (while it is checked for the token) is read up to this size.
constexpr std::size_t kStreamMaxRequest = 8192;
// Time a client has to send its request when a token is needed.
constexpr CoreInt kAdmitTimeoutMS = 10000;
// While clients are connected, the sender looks for new run infos this often.
constexpr CoreInt kLookForRecordsMS = 5;
// The sender's priority below the recording threads (a nice value).
constexpr int kSenderNice = 19;
// After a failed accept the listener is left alone this long.
constexpr CoreInt kAcceptBackoffMS = 100;
// At the end: clients still owed bytes get this long in all, while they read.
constexpr CoreInt kFinalFlushMS = 2000;
// The flush also ends early when the count of sent bytes has not changed for this long.
constexpr CoreInt kFinalFlushStallMS = 200;
// The categories the observer listens to, in attach order.
constexpr int kObservedCategories[] = {1, 2, 4, 5, 3, 14, 15, 7, 17, 19, 8, 9, 10, 11, 12, 13};

// Deadlines and pauses are measured on the steady clock, so setting the system time neither
// shortens nor extends them.
CoreInt streamSteadyMS() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// ---- profile values of section "general", through the runtime hooks
std::wstring streamProfileText(const CoreChar* key, const CoreChar* def) {
  // The default is put in first and stands if no hook is installed.
  std::wstring out = def;
  const CoreRuntimeHooks& h = getCoreRuntimeHooks();
  if (h.profileValue) h.profileValue(L"general", key, def, out);
  return out;
}
bool streamHasProfile(const CoreChar* key) {
  const CoreRuntimeHooks& h = getCoreRuntimeHooks();
  return h.hasProfileValue && h.hasProfileValue(L"general", key);
}
CoreInt streamProfileInt(const CoreChar* key, CoreInt def, CoreInt lo, CoreInt hi) {
  if (!streamHasProfile(key)) return def;
  const CoreInt v = RT::atoCI(streamProfileText(key, L"").c_str());
  // A value out of range is replaced by the default, not clamped: with bounds 0 to 65535, 70000
  // gives def and not 65535.
  return v >= lo && v <= hi ? v : def;
}
bool streamProfileBool(const CoreChar* key, bool def) {
  if (!streamHasProfile(key)) return def;
  return RT::string2Bool(streamProfileText(key, L"").c_str());
}
std::string streamNarrowAscii(const std::wstring& w) {
  std::string s;
  // One byte per wide character: whatever is not ASCII, and a null, becomes '?'.
  for (wchar_t c : w) s += (c > 0 && c < 0x80) ? static_cast<char>(c) : '?';
  return s;
}

std::string streamNarrowed(const CoreString& s) {
  const CoreAsciiString n = coreCharNarrow(s.c_str());
  return std::string(n.begin(), n.end());
}

// The error comes in as a number because the calls made for the message may change errno; callers
// save it first.
void reportStreamSocketError(unsigned long line, const wchar_t* step, int error) {
  CoreMessage(MSGMGR_ERROR_LEVEL, line, kStreamSrc) << step << L": " << SocketError(error).getMessage();
}

std::wstring streamHostName() {
  // Zeroed and read one byte short, so that a name cut off at the end of the buffer is still
  // terminated.
  char buf[4097] = {0};
  if (::gethostname(buf, sizeof buf - 1) != 0) {
    const int e = errno;
    CoreMessage(MSGMGR_ERROR_LEVEL, __LINE__, kStreamSrc) << L"gethostname() failed: " << SocketError(e).getMessage();
    return std::wstring();
  }
  return RT::widen(buf);
}

// The errors listed mean that the listening descriptor or the call itself is unusable, so trying
// again cannot help. Others, such as EMFILE or ECONNABORTED, can pass.
bool isTransientStreamAcceptError(int e) {
  return !(e == EBADF || e == EINVAL || e == ENOTSOCK || e == EOPNOTSUPP || e == EFAULT);
}

// Equal texts, compared in time that does not depend on where they differ.
bool sameStreamToken(const std::string& a, const std::string& b) {
  // The loop runs over the whole of a and wraps around in b, so a repeated text would match byte
  // for byte: "abcabc" against "abc" is refused by the length difference noted here. An empty b
  // would make the modulus zero, hence the inner test, and it never counts as equal.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i] ^ b[i % (b.size() ? b.size() : 1)]);
  return diff == 0 && !b.empty();
}

// The token a request presents: "token=<value>" in the request target's query,
// or an "Authorization: Bearer <value>" header.
bool streamRequestPresents(const std::string& request, const std::string& token) {
  const std::size_t eol = request.find('\n');
  const std::string first = request.substr(0, eol);
  const std::size_t q = first.find('?');
  if (q != std::string::npos) {
    // The query ends at the space before the protocol version: "GET /?token=abc HTTP/1.1" leaves
    // "token=abc". The pairs between '&' are compared as they were sent, with no percent decoding.
    std::size_t end = first.find(' ', q);
    const std::string query = first.substr(q + 1, end == std::string::npos ? std::string::npos : end - q - 1);
    std::size_t at = 0;
    while (at <= query.size()) {
      std::size_t amp = query.find('&', at);
      const std::string pair = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
      if (pair.compare(0, 6, "token=") == 0 && sameStreamToken(pair.substr(6), token)) return true;
      if (amp == std::string::npos) break;
      at = amp + 1;
    }
  }
  // Without a line end there are no header lines, and the loop below does not run.
  std::size_t at = eol == std::string::npos ? request.size() : eol + 1;
  while (at < request.size()) {
    std::size_t end = request.find('\n', at);
    std::string line = request.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      // Header names match in any case, while "Bearer " must be written exactly so. The cast to
      // unsigned char is needed because tolower is undefined for negative values.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      if (name == "authorization" && value.compare(0, 7, "Bearer ") == 0 && sameStreamToken(value.substr(7), token))
        return true;
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return false;
}

// An empty line ends the request; bare line feeds are taken as well as CR LF.
bool streamRequestComplete(const std::string& request) {
  return request.find("\r\n\r\n") != std::string::npos || request.find("\n\n") != std::string::npos;
}

}  // namespace

// ---------------------------------------------------------------- settings

RunInfoStreamSettings RunInfoStreamSettings::fromProfile() {
  RunInfoStreamSettings s;
  const std::wstring address = streamProfileText(L"sRunInfoStreamAddress", L"");
  // An empty setting leaves the default address in place.
  if (!address.empty()) s.address = streamNarrowAscii(address);
  s.token = streamNarrowAscii(streamProfileText(L"sRunInfoStreamToken", L""));
  s.firstPort = streamProfileInt(L"nRunInfoStreamPort", s.firstPort, 0, 65535);
  s.queueLimit = streamProfileInt(L"nRunInfoStreamQueueLimit", s.queueLimit, 0, COREINT_MAX);
  return s;
}

// ---------------------------------------------------------------- history

std::string historyText(const RunInfoStreamHistory& history) {
  std::string out;
  // The size is read once, since the sender may append while this runs. at() yields a pointer and
  // the number of contiguous bytes there, which is cut to that size.
  const std::size_t size = history.size();
  out.reserve(size);
  for (std::size_t at = 0; at < size;) {
    auto [p, n] = history.at(at);
    n = std::min(n, size - at);
    out.append(p, n);
    at += n;
  }
  return out;
}

// ---------------------------------------------------------------- server socket

ServerSocket::ServerSocket() : ServerSocket(RunInfoStreamSettings::fromProfile()) {}

// A failed setup does not throw: the status stays false, and the other methods then refuse to
// work.
ServerSocket::ServerSocket(const RunInfoStreamSettings& settings)
    : m_bStatus(false), m_nServerPort(-1), m_serverSocket(CORE_NO_SOCKET), m_settings(settings) {
  m_bStatus = setupServerSocket();
}

ServerSocket::~ServerSocket() {
  // Each failure path of the setup has closed its socket already, and no client is accepted
  // without a valid status, so nothing is left to close.
  if (!m_bStatus) return;
  for (Client& c : m_clientSockets)
    if (c.socket != CORE_NO_SOCKET) shutDownSocket(c.socket);
  m_clientSockets.clear();
  m_nClients = 0;
  if (m_serverSocket != CORE_NO_SOCKET) shutDownSocket(m_serverSocket);
}

// Checks address and token, then creates, binds and listens. On failure it reports the reason and
// leaves neither an open socket nor a port number behind.
bool ServerSocket::setupServerSocket() {
  m_nServerPort = -1;
  in_addr address{};
  if (::inet_pton(AF_INET, m_settings.address.c_str(), &address) != 1) {
    CoreMessage(MSGMGR_ERROR_LEVEL, __LINE__, kStreamSrc)
        << L"run-information stream: \"" << RT::widen(m_settings.address.c_str())
        << L"\" is no IPv4 address (general/sRunInfoStreamAddress); no server started";
    return false;
  }
  const bool loopback = (ntohl(address.s_addr) >> 24) == 127;
  if (!loopback && m_settings.token.empty()) {
    CoreMessage(MSGMGR_ERROR_LEVEL, __LINE__, kStreamSrc)
        << L"run-information stream: listening on " << RT::widen(m_settings.address.c_str())
        << L" needs general/sRunInfoStreamToken; no server started";
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  // The address is known to be numeric here, so no name lookup takes place. No service is passed;
  // the port is filled in by the bind loop.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
  addrinfo* result = nullptr;
  const int rc = ::getaddrinfo(m_settings.address.c_str(), nullptr, &hints, &result);
  if (rc != 0 || !result) {
    CoreMessage(MSGMGR_ERROR_LEVEL, __LINE__, kStreamSrc) << L"getaddrinfo failed: " << rc;
    return false;
  }
  sockaddr_in where{};
  // Copied because the result list is freed before the address is used for binding.
  std::memcpy(&where, result->ai_addr, std::min<std::size_t>(sizeof where, result->ai_addrlen));
  // Non-blocking, so that an accept cannot hang the sender when a pending peer has gone again;
  // close-on-exec keeps the socket out of started programs.
  m_serverSocket = ::socket(result->ai_family, result->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, result->ai_protocol);
  ::freeaddrinfo(result);
  if (m_serverSocket < 0) {
    const int e = errno;
    m_serverSocket = CORE_NO_SOCKET;
    reportStreamSocketError(__LINE__, L"creating socket failed", e);
    return false;
  }
  // The first port from firstPort up that the server socket itself can bind
  // (port 0: one the system chooses).
  const CoreInt first = m_settings.firstPort;
  const CoreInt last = first == 0 ? 0 : 65535;
  // A port in use (or reserved) moves on to the next one; any other refusal
  // (an address of no local interface) holds for every port.
  bool bound = false;
  for (CoreInt p = first; p <= last && !bound; ++p) {
    where.sin_port = htons(static_cast<std::uint16_t>(p));
    bound = ::bind(m_serverSocket, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
    // errno is taken directly after bind and counts only if bind failed. EACCES moves on because
    // low ports may be reserved: starting at 1023 without the privilege, the loop goes on to 1024.
    if (const int e = errno; !bound && e != EADDRINUSE && e != EACCES) {
      reportStreamSocketError(__LINE__, L"bind failed", e);
      shutDownSocket(m_serverSocket);
      return false;
    }
  }
  if (!bound) {
    shutDownSocket(m_serverSocket);
    CoreMessage(MSGMGR_ERROR_LEVEL, __LINE__, kStreamSrc) << L"getFreeServicePort failed: " << m_nServerPort;
    return false;
  }
  // Asks the system for the port in use, which is the only way to learn it when port 0 was
  // requested.
  socklen_t len = sizeof where;
  if (::getsockname(m_serverSocket, reinterpret_cast<sockaddr*>(&where), &len) == 0)
    m_nServerPort = ntohs(where.sin_port);
  if (::listen(m_serverSocket, 128) != 0) {
    const int e = errno;
    reportStreamSocketError(__LINE__, L"listen failed", e);
    shutDownSocket(m_serverSocket);
    m_nServerPort = -1;
    return false;
  }
  CoreMessage(MSGMGR_INFO_LEVEL, __LINE__, kStreamSrc)
      << L"opened server socket on: " << streamHostName() << L":" << m_nServerPort;
  return true;
}

bool ServerSocket::getServerStatus() const {
  if (!m_bStatus) CoreMessage(MSGMGR_DEBUG_LEVEL, __LINE__, kStreamSrc) << L"server socket not setup or broken";
  return m_bStatus;
}

bool ServerSocket::isClientConnectionPending() {
  if (!getServerStatus() || m_serverSocket == CORE_NO_SOCKET) return false;
  pollfd p{m_serverSocket, POLLIN, 0};
  // A timeout of 0 makes this a check that does not wait.
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

// Returns false with the reason in errno when accept fails, and the sender loop reads it: EAGAIN
// means that the waiting connections are used up, while other errors make it pause.
bool ServerSocket::acceptHTTPConnection(const RunInfoStreamHistory& history) {
  if (!getServerStatus() || m_serverSocket == CORE_NO_SOCKET) return false;
  const int fd = ::accept4(m_serverSocket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    if (e == EAGAIN || e == EWOULDBLOCK || e == EINTR) return false;
    reportStreamSocketError(__LINE__, L"accept failed", e);
    // A transient error (the peer gave up, descriptors or buffers short)
    // keeps the listener.
    if (!isTransientStreamAcceptError(e)) shutDownSocket(m_serverSocket);
    // Logging and closing may have changed errno, which the caller still needs.
    errno = e;
    return false;
  }
  Client c;
  c.socket = fd;
  // Header and history as they stand now; sendPending does not count these bytes against the queue
  // limit.
  c.owedAtConnect = kStreamHeaderSize + history.size();
  // Without a configured token a client gets the stream at once, whatever it requests.
  c.admitted = !needsToken();
  c.admitDeadlineMS = streamSteadyMS() + kAdmitTimeoutMS;
  if (c.admitted)
    CoreMessage(MSGMGR_DEBUG_LEVEL, __LINE__, kStreamSrc) << L"Responding with HTTP-Header to open channel";
  m_clientSockets.push_back(c);
  ++m_nClients;
  return true;
}

void ServerSocket::shutDownSocket(CoreSocket& socket) {
  CoreMessage(MSGMGR_DEBUG_LEVEL, __LINE__, kStreamSrc) << L"shutting down socket: " << socket;
  if (socket != CORE_NO_SOCKET) {
    // What the peer sent and nobody read would turn the close into a reset
    // that can cost the peer data still in flight.
    char buf[4096];
    // At most 16 reads of 4096 bytes, so a peer that keeps sending cannot hold up the thread.
    for (int i = 0; i < 16 && ::recv(socket, buf, sizeof buf, MSG_DONTWAIT) > 0; ++i) {
    }
  }
  ::shutdown(socket, SHUT_RDWR);
  closeCoreSocket(socket);
  // The parameter is a reference, so the owner's member is reset and shows that the socket is
  // closed.
  socket = CORE_NO_SOCKET;
}

// Empties the socket's input. Bytes are kept only until the client is admitted; later ones are
// read and thrown away, so they do not wake poll again.
void ServerSocket::readFrom(Client& c) {
  if (c.inputClosed) return;
  char buf[4096];
  for (;;) {
    const ssize_t r = ::recv(c.socket, buf, sizeof buf, MSG_DONTWAIT);
    if (r > 0) {
      // One byte more than the limit is kept, so that admit can tell a request of exactly 8192
      // bytes from a longer one.
      if (!c.admitted && c.request.size() < kStreamMaxRequest + 1)
        c.request.append(buf,
                         std::min<std::size_t>(static_cast<std::size_t>(r), kStreamMaxRequest + 1 - c.request.size()));
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    // A closed input is not a broken client: a peer may end its sending side and go on reading the
    // stream.
    if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) c.inputClosed = true;
    return;
  }
}

// False means drop the client. True means either admitted or still waiting, which the caller tells
// apart by c.admitted.
bool ServerSocket::admit(Client& c) {
  // A complete request is judged before size, closed input and deadline, so a client that sends
  // its request and closes its sending side at once can still be admitted.
  if (streamRequestComplete(c.request)) {
    if (!streamRequestPresents(c.request, m_settings.token)) return false;
    c.admitted = true;
    c.request.clear();
    c.request.shrink_to_fit();
    CoreMessage(MSGMGR_DEBUG_LEVEL, __LINE__, kStreamSrc) << L"Responding with HTTP-Header to open channel";
    return true;
  }
  return c.request.size() <= kStreamMaxRequest && !c.inputClosed && streamSteadyMS() < c.admitDeadlineMS;
}

// c.sent is an offset into header plus history taken as one text: with 95 header bytes, offset 100
// is byte 5 of the history. False means a real send error, with errno left for the caller.
bool ServerSocket::sendTo(Client& c, const RunInfoStreamHistory& history) {
  // Fixed for this call; records appended meanwhile go out in a later round.
  const std::size_t total = kStreamHeaderSize + history.size();
  while (c.sent < total) {
    const char* p;
    std::size_t n;
    if (c.sent < kStreamHeaderSize) {
      p = pcRunInfoStreamHttpHeader + c.sent;
      n = kStreamHeaderSize - c.sent;
    } else {
      std::tie(p, n) = history.at(c.sent - kStreamHeaderSize);
      n = std::min(n, total - c.sent);
    }
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; otherwise SIGPIPE could end
    // the process.
    const ssize_t r = ::send(c.socket, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (r > 0) {
      const bool headerDone = c.sent < kStreamHeaderSize && c.sent + static_cast<std::size_t>(r) >= kStreamHeaderSize;
      c.sent += static_cast<std::size_t>(r);
      if (headerDone) CoreMessage(MSGMGR_DEBUG_LEVEL, __LINE__, kStreamSrc) << L"Connected to client: " << c.socket;
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    // A full socket buffer is no error. The offset stays where it is, and sending resumes from
    // there once poll reports room.
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return false;
  }
  return true;
}

// Moves the iterator on to the next client, so the caller must continue without advancing it and
// must not touch its reference to the erased client.
void ServerSocket::drop(ClientList::iterator& it, bool reportSendFailure, int error) {
  if (reportSendFailure) reportStreamSocketError(__LINE__, L"send failed", error);
  shutDownSocket(it->socket);
  it = m_clientSockets.erase(it);
  --m_nClients;
}

// One round over the clients: drop the broken ones, read, admit, send, then check the backlog.
// Returns true when no admitted client is owed bytes; clients still waiting for admission do not
// count, so they do not hold up the final flush.
bool ServerSocket::sendPending(const RunInfoStreamHistory& history) {
  bool allDone = true;
  const CoreInt limit = m_settings.queueLimit;
  for (auto it = m_clientSockets.begin(); it != m_clientSockets.end();) {
    Client& c = *it;
    if (c.broken) {
      int error = 0;
      socklen_t len = sizeof error;
      // A hang-up may leave no error on the socket; EPIPE then stands in for the message.
      if (::getsockopt(c.socket, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error == 0) error = EPIPE;
      if (c.admitted)
        drop(it, true, error);
      else
        drop(it, false, 0);
      continue;
    }
    // Must come before admit, which decides on what has been read so far.
    readFrom(c);
    if (!c.admitted) {
      if (!admit(c)) {
        // No valid token (or none in time): dropped without a word on what it sent.
        CoreMessage(MSGMGR_DEBUG_LEVEL, __LINE__, kStreamSrc) << L"client without a valid token dropped";
        drop(it, false, 0);
        continue;
      }
      if (!c.admitted) {
        ++it;
        continue;
      }
      // The history may have grown while the request was awaited, so the allowance is measured
      // again at admission.
      c.owedAtConnect = kStreamHeaderSize + history.size();
    }
    if (!sendTo(c, history)) {
      drop(it, true, errno);
      continue;
    }
    const std::size_t total = kStreamHeaderSize + history.size();
    const std::size_t owed = total - c.sent;
    // The part of the starting allowance still unsent. With owedAtConnect 10000, sent 4000 and a
    // limit of 1000, 6000 is left and the client is dropped once it is owed more than 7000. After
    // offset 10000 the limit alone applies.
    const std::size_t initialLeft = c.owedAtConnect > c.sent ? c.owedAtConnect - c.sent : 0;
    if (owed > static_cast<std::size_t>(limit) + initialLeft) {
      // It does not read: what was recorded since it connected outgrew its queue.
      drop(it, true, EWOULDBLOCK);
      continue;
    }
    if (owed) allDone = false;
    ++it;
  }
  return allDone;
}

// The earliest deadline among clients not yet admitted, or -1 if there are none; it bounds the
// sender's sleep.
CoreInt ServerSocket::nextAdmitDeadline() const {
  CoreInt next = -1;
  for (const Client& c : m_clientSockets)
    if (!c.admitted && (next < 0 || c.admitDeadlineMS < next)) next = c.admitDeadlineMS;
  return next;
}

// ---------------------------------------------------------------- sender thread

// Accepts clients, formats the observer's run infos and sends the clients the
// stream, on a thread of the observer's session at a lower priority than the
// recording threads. It sleeps in poll until a client connects or can take
// more bytes, and looks for new run infos every few milliseconds while
// clients are connected.
class RunInfoStreamSender : public AbstractThread {
public:
  RunInfoStreamSender(CoreSession& session, const SendRunInfoToNetworkObserver& observer, ServerSocket& socket,
                      const RunInfoStreamHistory& history)
      : AbstractThread("RunInfoStreamSender", session), m_observer(observer), m_socket(socket), m_history(history) {
    // poll may sleep without a time limit, so the thread needs a descriptor that finish() can
    // write to. Non-blocking, so that reading it cannot stall the loop.
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wake < 0) throw std::runtime_error("eventfd failed");
  }
  ~RunInfoStreamSender() override {
    finish();
    ::close(m_wake);
  }
  CORE_MEMMGR_OPERATORS

  // Stops the thread after a last bounded flush; returns when it has ended.
  void finish() {
    if (!isStarted() || isFinished()) return;
    // Set before the write to the eventfd, so that the thread finds the flag when it wakes.
    m_stop = true;
    ::eventfd_write(m_wake, 1);
    wait(0);
  }

  // Each round formats, sends and then sleeps in poll. On Linux a nice value belongs to a thread,
  // so the call with gettid() lowers this thread and not the recording ones.
  void operator()() override {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kSenderNice);
    CoreInt acceptBackoffUntil = 0;
    while (!m_stop) {
      // Without clients nothing is formatted here; entries pile up until someone connects or the
      // history is asked for.
      if (m_socket.getNbOfClients() > 0) m_observer.catchUp();
      m_socket.sendPending(m_history);
      const CoreInt now = streamSteadyMS();
      std::vector<pollfd> fds;
      fds.push_back({m_wake, POLLIN, 0});
      // During a pause the listener is left out of the poll set, because its waiting connection
      // would end every poll at once.
      const bool listen = m_socket.getServerSocketDescriptor() != CORE_NO_SOCKET && now >= acceptBackoffUntil;
      if (listen) fds.push_back({m_socket.getServerSocketDescriptor(), POLLIN, 0});
      const bool admitted = addClients(fds);
      // An admitted client calls for regular looks at new entries, which do not wake poll
      // themselves; otherwise -1 sleeps until an event. The limits below shorten it: a pause
      // ending in 60 ms and a deadline in 20 ms turn -1 into 60 and then 21.
      CoreInt timeout = admitted ? kLookForRecordsMS : -1;
      if (!listen && m_socket.getServerSocketDescriptor() != CORE_NO_SOCKET)
        timeout = clampTimeout(timeout, acceptBackoffUntil - now);
      const CoreInt deadline = m_socket.nextAdmitDeadline();
      // One millisecond more, so that the deadline has passed when the next round calls admit.
      if (deadline >= 0) timeout = clampTimeout(timeout, deadline - now + 1);
      // A timeout or an interrupted poll simply starts the next round.
      if (::poll(fds.data(), fds.size(), static_cast<int>(timeout)) <= 0) continue;
      // Done before accepting, while the client list still matches the descriptors built from it.
      // Clients start at index 2 with the listener in the set, else at 1.
      markBrokenClients(fds, listen ? 2 : 1);
      // Reading resets the counter; left set, it would wake every later poll.
      if (fds[0].revents & POLLIN) {
        eventfd_t v;
        ::eventfd_read(m_wake, &v);
      }
      if (listen && (fds[1].revents & POLLIN)) {
        // Bounded, so that a rush of connections does not keep the connected clients waiting.
        for (int i = 0; i < 64; ++i) {
          CoreMessage(MSGMGR_DEBUG_LEVEL, __LINE__, kStreamSrc) << L"client pending";
          if (m_socket.acceptHTTPConnection(m_history)) continue;
          if (errno != EAGAIN && errno != EWOULDBLOCK) acceptBackoffUntil = streamSteadyMS() + kAcceptBackoffMS;
          break;
        }
      }
    }
    finalFlush();
  }

private:
  // A negative timeout means no limit yet, so the other value is taken. A limit already in the
  // past becomes 0, since a negative one would make poll wait forever.
  static CoreInt clampTimeout(CoreInt timeout, CoreInt limit) {
    limit = std::max<CoreInt>(limit, 0);
    return timeout < 0 ? limit : std::min(timeout, limit);
  }

  // A client whose socket reports an error or a hang-up is dropped at the
  // next round (else poll would report it again and again).
  void markBrokenClients(const std::vector<pollfd>& fds, std::size_t first) {
    // addClients put the clients in list order, so both are walked in step. The clients are only
    // marked here; sendPending does the erasing.
    std::size_t k = first;
    for (ServerSocket::Client& c : m_socket.getClientSockets()) {
      if (k >= fds.size()) break;
      if (fds[k].fd == c.socket && (fds[k].revents & (POLLERR | POLLHUP | POLLNVAL))) c.broken = true;
      ++k;
    }
  }

  // True when an admitted client is connected.
  bool addClients(std::vector<pollfd>& fds) {
    const std::size_t total = kStreamHeaderSize + m_history.size();
    bool admitted = false;
    for (const ServerSocket::Client& c : m_socket.getClientSockets()) {
      // A closed input is readable all the time, so asking for POLLIN would keep poll from
      // sleeping. POLLOUT is requested only while bytes are owed, for the same reason.
      short events = c.inputClosed ? 0 : POLLIN;
      if (c.admitted && c.sent < total) events |= POLLOUT;
      admitted = admitted || c.admitted;
      fds.push_back({c.socket, events, 0});
    }
    return admitted;
  }

  // Clients owed bytes get them while they read, within bounds; connections
  // already waiting are taken first.
  void finalFlush() {
    while (m_socket.isClientConnectionPending() && m_socket.acceptHTTPConnection(m_history)) {
    }
    if (m_socket.getNbOfClients() == 0) return;
    // After the last clients are taken, so that the remaining entries are formatted for them too.
    m_observer.catchUp();
    const CoreInt start = streamSteadyMS();
    CoreInt lastProgress = start;
    std::size_t sentBefore = sentSoFar();
    while (!m_socket.sendPending(m_history)) {
      const CoreInt now = streamSteadyMS();
      const std::size_t sent = sentSoFar();
      // Any change counts as progress, including a smaller sum after a client was dropped.
      if (sent != sentBefore) {
        sentBefore = sent;
        lastProgress = now;
      }
      if (now - start >= kFinalFlushMS || now - lastProgress >= kFinalFlushStallMS) break;
      // This poll wakes after 50 ms at the latest, so that both time limits are checked even if no
      // client reads.
      std::vector<pollfd> fds;
      addClients(fds);
      ::poll(fds.data(), fds.size(), 50);
    }
  }

  std::size_t sentSoFar() {
    std::size_t s = 0;
    for (const ServerSocket::Client& c : m_socket.getClientSockets()) s += c.sent;
    return s;
  }

  const SendRunInfoToNetworkObserver& m_observer;
  ServerSocket& m_socket;
  const RunInfoStreamHistory& m_history;
  int m_wake = -1;
  // Atomic because finish() sets it on another thread while the loop reads it.
  std::atomic<bool> m_stop{false};
};

// ---------------------------------------------------------------- observer

std::string runInfoStreamRecord(const CoreRunInfo& runInfo) {
  COREHelpers::JsonObject o(L"Object", L"RunInfo");
  COREHelpers::operator+=(o, runInfo);
  CoreString text = pcJsonRecordSeperator;
  text += o.getJsonString();
  return streamNarrowed(text);
}

SendRunInfoToNetworkObserver::SendRunInfoToNetworkObserver()
    : SendRunInfoToNetworkObserver(RunInfoStreamSettings::fromProfile()) {}

SendRunInfoToNetworkObserver::SendRunInfoToNetworkObserver(const RunInfoStreamSettings& settings) : m_socket(settings) {
  {
    // Runs before the sender starts and before the observer can be attached, so the charts stand
    // ahead of every run info in the history.
    COREHelpers::ChartSpecifications specs;
    sendChartSpecifications(specs.getCharts());
  }
  start();
}

void SendRunInfoToNetworkObserver::start() {
  // Without a server there is no thread, but entries are still recorded and the history can be
  // read or dumped.
  if (!m_socket.getServerStatus()) return;
  m_pSender = new RunInfoStreamSender(CoreSession::getSession(), *this, m_socket, m_history);
  m_pSender->run();
}

// Sends nothing itself: the records go into the history, and clients receive them as the start of
// their stream.
void SendRunInfoToNetworkObserver::sendChartSpecifications(const COREHelpers::ChartVector& charts) {
  // The lock that catchUp takes too, so that appends to the history do not overlap.
  std::lock_guard<std::mutex> l(m_formatLock);
  for (const COREHelpers::Chart& chart : charts) {
    COREHelpers::JsonObject o(L"Object", L"Chart");
    o += COREHelpers::buildRootJsonObject<CoreString, COREHelpers::Axis, COREHelpers::Axis, COREHelpers::ChartType,
                                          COREHelpers::RunInfoTypePointers>(
        L"Chart", L"m_sChartTitle, m_xAxis, m_yAxis, m_chartType, m_runInfoTypes", chart.getTitle(), chart.getXAxis(),
        chart.getYAxis(), chart.getChartType(), chart.getRunInfoTypes());
    CoreString text = pcJsonRecordSeperator;
    text += o.getJsonString();
    const std::string record = streamNarrowed(text);
    m_history.append(record.data(), record.size());
  }
}

// Called for each recorded run info, so it only stores the entry and leaves the formatting to
// catchUp.
void SendRunInfoToNetworkObserver::update(const CoreRunInfo& runInfo) {
  if (runInfo.getRunInfoType().type != ValueType::STRING) {
    m_entries.append(&runInfo, 1);
    return;
  }
  // The text lives with the manager's stored identifiers, which may be
  // cleared: the observer keeps a copy of its own.
  const CoreChar* text = runInfo.getInfoValue().s;
  const CoreChar* copy;
  {
    std::lock_guard<std::mutex> l(m_textsLock);
    // A null text is stored as an empty one. The entry keeps a pointer into this element, so the
    // container must not move its elements when it grows.
    m_texts.emplace_back(text ? text : L"");
    copy = m_texts.back().c_str();
  }
  // Same type and time, but pointing to the observer's copy of the text.
  const CoreRunInfo own(runInfo.getRunInfoType(), copy, runInfo.getTimeStamp());
  m_entries.append(&own, 1);
}

// Formats the entries not yet in the history. The sender and the callers of the history getters
// may arrive together; the lock and m_nFormatted see to it that they continue where the last one
// stopped.
void SendRunInfoToNetworkObserver::catchUp() const {
  std::lock_guard<std::mutex> l(m_formatLock);
  // Read once: entries added while formatting are left for the next call, so the loop ends even
  // under steady recording.
  const std::size_t n = m_entries.size();
  while (m_nFormatted < n) {
    auto [p, count] = m_entries.at(m_nFormatted);
    count = std::min(count, n - m_nFormatted);
    for (std::size_t i = 0; i < count; ++i) formatRecord(p[i]);
    m_nFormatted += count;
  }
}

// The caller must hold m_formatLock, since the prefix cache, the reused buffer and the history are
// shared.
void SendRunInfoToNetworkObserver::formatRecord(const CoreRunInfo& runInfo) const {
  const RunInfoType& type = runInfo.getRunInfoType();
  if (type.type == ValueType::STRING || static_cast<int>(type.type) < 0 || static_cast<int>(type.type) > 3) {
    std::string record;
    {
      // update() may be adding to the texts on another thread while this record reads one.
      std::lock_guard<std::mutex> l(m_textsLock);  // the copied text
      record = runInfoStreamRecord(runInfo);
    }
    m_history.append(record.data(), record.size());
    return;
  }
  // Numbers and flags: the type's part of the record is made once by the JSON
  // builder; time and value are appended as the builder writes them.
  auto it = m_recordPrefixes.find(&type);
  // Looked up by the address of the type, not by its contents.
  if (it == m_recordPrefixes.end()) {
    COREHelpers::JsonObject e;
    e += type;
    CoreString t = pcJsonRecordSeperator;
    t += L"{\"Object\":\"RunInfo\",\"RunInfo\":";
    CoreString typeText = e.getJsonString();  // {"RunInfoType":{...}}
    // Drops the outer closing brace so that time and value land in the same object. The finished
    // record reads
    // ^^{"Object":"RunInfo","RunInfo":{"RunInfoType":{...},"time":<time>,"value":<value>}}.
    typeText.pop_back();
    t += typeText;
    t += L",\"time\":";
    it = m_recordPrefixes.emplace(&type, streamNarrowed(t)).first;
  }
  m_record.assign(it->second);
  COREHelpers::appendJsonNumber(m_record, runInfo.getTimeStamp());
  m_record += ",\"value\":";
  const InfoValue& v = runInfo.getInfoValue();
  switch (type.type) {
    case ValueType::BOOL:
      // Flags are written as 1 or 0, not as true or false.
      m_record += v.b ? '1' : '0';
      break;
    case ValueType::INT:
      COREHelpers::appendJsonNumber(m_record, v.n);
      break;
    default:
      COREHelpers::appendJsonNumber(m_record, v.f);
      break;
  }
  // Closes the inner RunInfo object left open by the prefix, then the record.
  m_record += "}}";
  m_history.append(m_record.data(), m_record.size());
}

std::string SendRunInfoToNetworkObserver::getMessageHistory() const {
  // Brings the history up to date first, so that entries recorded before the call are included
  // even if no client ever connected.
  catchUp();
  return historyText(m_history);
}

std::size_t SendRunInfoToNetworkObserver::getMessageHistorySize() const {
  catchUp();
  return m_history.size();
}

bool SendRunInfoToNetworkObserver::writeMessageHistoryToFile(const CoreString& sFileName) const {
  catchUp();
  bool ok = false;
  const CoreFilepath path(sFileName);
  if (std::FILE* f = std::fopen(path, "wb")) {
    ok = true;
    const std::size_t size = m_history.size();
    for (std::size_t at = 0; at < size && ok;) {
      auto [p, n] = m_history.at(at);
      n = std::min(n, size - at);
      ok = std::fwrite(p, 1, n, f) == n;
      at += n;
    }
    // fclose writes out what is still buffered, so its failure counts as well. It stands first in
    // the condition because the file must be closed after a failed write too.
    ok = std::fclose(f) == 0 && ok;
  }
  if (!ok)
    CoreMessage(MSGMGR_ERROR_LEVEL, __LINE__, kStreamSrc) << L"Error while writing file " << sFileName << L" occurred";
  CoreMessage(MSGMGR_INFO_LEVEL, __LINE__, kStreamSrc)
      << L"Writing SendRunInfoToNetworkObserver message history to file " << sFileName << L"...done";
  return ok;
}

// Detaches first, so that the manager no longer calls an observer being destroyed. The catch
// clauses keep exceptions inside, since one leaving a destructor would end the process.
SendRunInfoToNetworkObserver::~SendRunInfoToNetworkObserver() {
  const wchar_t* const where = L"~SendRunInfoToNetworkObserver: caught ";
  try {
    // The session or the manager may not exist at this point; then there is nothing to detach
    // from.
    if (CoreSession* s = CoreSession::getCurrentSessionOrNull())
      if (SessionSingletonBase* base = s->peekSingleton(CoreRunInformationManager::getUniqueSingletonID()))
        static_cast<CoreRunInformationManager*>(base)->detach(*this);
    const CoreInt supportLevel = streamProfileInt(L"nSupportLevel", 0, COREINT_MIN, COREINT_MAX);
    // The support level only sets the default; an explicit setting decides either way.
    if (streamProfileBool(L"bDumpRunInfoNetworkStream", supportLevel > 0)) {
      std::wstring prefix = streamProfileText(L"sTracePrefix", L"");
      // This prefix is treated like none. Another one, such as "run1", gives the name
      // run1_runinfo_networkstream.
      if (prefix == L"mobrat_trace") prefix.clear();
      if (!prefix.empty()) prefix += L"_";
      const CoreString name = CoreString(prefix.c_str()) + L"runinfo_networkstream";
      writeMessageHistoryToFile(createDumpFilePath(name, L".ri"));
    }
  } catch (const CoreException& e) {
    CoreMessage(MSGMGR_ERROR_LEVEL, __LINE__, kStreamSrc) << where << L"CoreException: " << e.getMessage();
  } catch (const std::bad_alloc& e) {
    CoreMessage(MSGMGR_ERROR_LEVEL, __LINE__, kStreamSrc)
        << where << L"out-of-memory exception: " << RT::widen(e.what());
  } catch (const std::exception& e) {
    CoreMessage(MSGMGR_ERROR_LEVEL, __LINE__, kStreamSrc) << where << L"std::exception: " << RT::widen(e.what());
  } catch (const wchar_t* s) {
    CoreMessage(MSGMGR_ERROR_LEVEL, __LINE__, kStreamSrc) << where << L"C-string exception: " << (s ? s : L"<null>");
  } catch (...) {
    CoreMessage(MSGMGR_ERROR_LEVEL, __LINE__, kStreamSrc) << where << L"unknown exception";
  }
  // Outside the try block, so it runs even if the dump failed. The sender holds references to the
  // socket and the history, so its last flush must end before those members are destroyed.
  delete m_pSender;
  m_pSender = nullptr;
}

// ---------------------------------------------------------------- registration

void registerSendRunInfoToNetworkObserver(bool onlyForConsoleMode) {
  // The comparison ignores case; in any other mode no observer is created and no port is opened.
  if (onlyForConsoleMode && !RT::caseEqual(streamProfileText(L"sInvokeMode", L""), L"console")) return;
  CoreSession& session = CoreSession::getSession();
  auto* observer = new SendRunInfoToNetworkObserver();
  // From here on the session's deleter owns the observer. It holds a plain void pointer, so the
  // function passed along restores the type for the delete.
  session.getSessionSingleton<CoreSessionStaticObjectDeleter>().add(
      observer, [](void* p) { delete static_cast<SendRunInfoToNetworkObserver*>(p); });
  CoreRunInformationManager& manager = session.getSessionSingleton<CoreRunInformationManager>();
  // Attached last, when the observer is complete and its sender, if there is one, is running.
  for (int c : kObservedCategories) manager.attach(*observer, static_cast<Category>(c));
}

}  // namespace CORE
