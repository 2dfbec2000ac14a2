/*
 * Serves HTTP/1.1 on non-blocking sockets: a few epoll loops accept, read and write, while a pool
 * of workers runs the handlers. A connection goes through Head, Body, Handling and Writing and
 * back to Head, or to Closing at its end. Advance drives the parsing, and Dispatch passes a
 * complete request to a worker, which owns the connection until it returns it through Rearm or a
 * queued Done. Sweep enforces the time limits. Callers use Bind, then Start, then Stop.
 */
#include "Http.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <malloc.h>
#include <zlib.h>

#include "playerprotocol/Protocol.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace playerd::http {

namespace {

using Clock = std::chrono::steady_clock;

// The sizes are compared first because std::equal reads b as far as a reaches.
bool IEquals(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
         });
}

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Strips the blanks and tabs that may surround a header value; text made only of them gives an
// empty string.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

bool IsTchar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Returns -1 for anything that is not a hex digit, so callers test for a negative value.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns %41 into 4 * 16 + 1 = 65, the letter A. A plus sign means a blank only in query strings,
// so paths pass false. On a broken escape it returns false and out holds just the part before it.
bool PercentDecode(const std::string& in, std::string& out, bool plusIsSpace) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      // Both digits must be there: in "a%4" the percent sign is at 1, and 1 + 2 equals the size 3,
      // so the text is refused.
      if (i + 2 >= in.size()) return false;
      int hi = HexDigit(in[i + 1]), lo = HexDigit(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return true;
}

// A body of a megabyte or more is rare (content uploads, refused floods): give its memory back
// to the system at once instead of leaving it in the allocator's arenas.
void ReleaseLarge(std::string& body) {
  // Tests the capacity, not the size, because a cleared string still holds its memory.
  if (body.capacity() < (size_t{1} << 20)) return;
  // clear() would keep the buffer; swapping with a temporary frees it.
  std::string().swap(body);
  malloc_trim(0);
}

// A failure the layer answers itself, before any handler runs.
struct Refusal {
  int status;
  const char* code;
  const char* message;
};

// Code and message go in unescaped, so a Refusal must not contain quotes, backslashes or control
// characters.
std::string ErrorBody(const Refusal& r) {
  return std::string("{\"code\":\"") + r.code + "\",\"message\":\"" + r.message + "\"}";
}

// Parses the head in in[0, end) into r. nullptr on success.
const Refusal* ParseHeadText(const std::string& in, size_t end, size_t maxHeaderCount, Request& r, bool& keepAlive) {
  // Static because the function returns pointers to them.
  static const Refusal bad{400, playerprotocol::error::kInvalidRequest, "the request is not valid HTTP/1.1"};
  static const Refusal version{505, playerprotocol::error::kInvalidRequest, "only HTTP/1.0 and HTTP/1.1 are served"};
  static const Refusal tooMany{431, playerprotocol::error::kHeadersTooLarge, "the request has too many header lines"};
  size_t pos = 0;
  bool first = true;
  while (pos < end) {
    size_t nl = in.find('\n', pos);
    if (nl == std::string::npos || nl >= end) break;
    std::string line = in.substr(pos, nl - pos);
    pos = nl + 1;
    // The carriage return is optional: lines ending in a bare line feed are accepted too.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      if (line.empty()) continue;  // stray blank lines before a request are allowed
      first = false;
      // The first and the last blank frame the target: "GET /a HTTP/1.1" gives 3 and 6. With a
      // single blank both positions are the same and the version is missing.
      size_t s1 = line.find(' '), s2 = line.rfind(' ');
      if (s1 == std::string::npos || s1 == s2) return &bad;
      r.method = line.substr(0, s1);
      r.target = line.substr(s1 + 1, s2 - s1 - 1);
      std::string v = line.substr(s2 + 1);
      if (r.method.empty() || !std::all_of(r.method.begin(), r.method.end(), IsTchar)) return &bad;
      // Another version number after HTTP/ gets 505, any other text 400.
      if (v != "HTTP/1.1" && v != "HTTP/1.0") return v.rfind("HTTP/", 0) == 0 ? &version : &bad;
      // Connections persist by default in 1.1 but not in 1.0; a Connection header can change this
      // further down.
      keepAlive = v == "HTTP/1.1";
      if (r.target.empty() || r.target[0] != '/') return &bad;
      // A request line with too many blanks leaves one inside the target and is refused here.
      for (char ch : r.target)
        if (static_cast<unsigned char>(ch) <= 0x20 || ch == 0x7F) return &bad;
      continue;
    }
    if (line.empty()) break;
    if (line[0] == ' ' || line[0] == '\t') return &bad;  // obsolete line folding
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return &bad;
    std::string name = line.substr(0, colon);
    // This also refuses a blank between the name and the colon.
    if (!std::all_of(name.begin(), name.end(), IsTchar)) return &bad;
    std::string value = Trim(line.substr(colon + 1));
    for (char ch : value)
      if ((static_cast<unsigned char>(ch) < 0x20 && ch != '\t') || ch == 0x7F) return &bad;
    // Tested before adding, so with a limit of 64 it is the 65th line that fails.
    if (r.headers.size() >= maxHeaderCount) return &tooMany;
    r.headers.emplace_back(std::move(name), std::move(value));
  }
  // No request line was found, only blank lines or nothing.
  if (first) return &bad;
  size_t q = r.target.find('?');
  // The query is cut off before decoding, so an encoded question mark stays in the path. Without a
  // query, q is npos and the whole target is taken.
  std::string rawPath = r.target.substr(0, q);
  if (q != std::string::npos) r.query = r.target.substr(q + 1);
  if (!PercentDecode(rawPath, r.path, false)) return &bad;
  size_t start = 0;
  // Empty parts are skipped: "a=1&&b" gives a with the value 1 and b with an empty value.
  while (q != std::string::npos && start <= r.query.size()) {
    size_t amp = r.query.find('&', start);
    if (amp == std::string::npos) amp = r.query.size();
    std::string part = r.query.substr(start, amp - start);
    start = amp + 1;
    if (part.empty()) continue;
    size_t eq = part.find('=');
    std::string k, v;
    if (!PercentDecode(part.substr(0, eq), k, true)) return &bad;
    if (eq != std::string::npos && !PercentDecode(part.substr(eq + 1), v, true)) return &bad;
    r.params.emplace_back(std::move(k), std::move(v));
  }
  // Lines are taken in order, so a later one overrides an earlier one; within one line close wins
  // over keep-alive.
  for (auto& token : r.header_values("Connection")) {
    std::string t = Lower(token);
    if (t.find("close") != std::string::npos)
      keepAlive = false;
    else if (t.find("keep-alive") != std::string::npos)
      keepAlive = true;
  }
  return nullptr;
}

// Streams the body through the content decoding and stops at the limit.
class BodyDecoder {
 public:
  // Prepares for one body. A stream left from the previous request is ended first, as its zlib
  // memory would otherwise leak.
  void Reset(size_t limit, bool gzip) {
    _limit = limit;
    _ended = false;
    if (_z) {
      inflateEnd(_z.get());
      _z.reset();
    }
    if (gzip) {
      _z = std::make_unique<z_stream>();
      // Zeroed allocator fields tell zlib to use its default allocators.
      std::memset(_z.get(), 0, sizeof(z_stream));
      // Adding 16 to the window bits makes zlib expect a gzip wrapper instead of its own.
      inflateInit2(_z.get(), 16 + MAX_WBITS);
    }
  }
  // The unique_ptr frees only the struct; inflateEnd frees what zlib allocated behind it.
  ~BodyDecoder() {
    if (_z) inflateEnd(_z.get());
  }
  // nullptr on success, else the refusal.
  const Refusal* Append(std::string& body, const char* data, size_t n) {
    static const Refusal tooLarge{413, playerprotocol::error::kRequestTooLarge,
                                  "the decoded request body is larger than this call allows"};
    static const Refusal corrupt{400, playerprotocol::error::kInvalidRequest, "the request body is not valid gzip"};
    if (!_z) {
      // Tested before copying, so the body does not grow past the limit.
      if (body.size() + n > _limit) return &tooLarge;
      Room(body, n);
      body.append(data, n);
      return nullptr;
    }
    if (n == 0) return nullptr;
    if (_ended) return &corrupt;  // bytes after the end of the gzip stream
    _z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    _z->avail_in = static_cast<uInt>(n);
    char chunk[16384];
    // A full output chunk means that inflate may hold more, so the loop goes on even when the
    // input is used up.
    while (_z->avail_in > 0 || _z->avail_out == 0) {
      _z->next_out = reinterpret_cast<Bytef*>(chunk);
      _z->avail_out = sizeof chunk;
      int rc = inflate(_z.get(), Z_NO_FLUSH);
      // Z_BUF_ERROR only says that no progress was possible; the loop ends below and waits for
      // more input.
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return &corrupt;
      size_t got = sizeof chunk - _z->avail_out;
      // The limit applies to decoded bytes and is tested for each chunk of at most 16 KiB, so a
      // small input that inflates enormously is stopped early.
      if (body.size() + got > _limit) return &tooLarge;
      Room(body, got);
      body.append(chunk, got);
      if (rc == Z_STREAM_END) {
        _ended = true;
        if (_z->avail_in > 0) return &corrupt;
        break;
      }
      if (rc == Z_BUF_ERROR) break;
    }
    return nullptr;
  }
  // A body of unknown size (chunked or inflated) would grow by doubling, the old and the new copy
  // both held for a moment. Under a large limit the whole limit is reserved at once instead: the
  // system gives the pages only as they are written, so memory still follows the bytes received.
  // (An operator's limit past 256 MiB grows by doubling beyond that.)
  void Room(std::string& body, size_t n) const {
    constexpr size_t kMin = size_t{1} << 20, kMax = size_t{256} << 20;
    // With a limit of 8 MiB the first bytes reserve all 8 MiB; a limit of 64 KiB is below kMin and
    // leaves the growth to std::string.
    if (body.size() + n > body.capacity() && _limit >= kMin && body.capacity() < std::min(_limit, kMax))
      body.reserve(std::min(_limit, kMax));
  }
  // To be called once the framing says that the body is complete. A plain body has no end mark of
  // its own, so only an unfinished gzip stream fails.
  const Refusal* Finish() const {
    static const Refusal truncated{400, playerprotocol::error::kInvalidRequest, "the gzip request body ends early"};
    return _z && !_ended ? &truncated : nullptr;
  }

 private:
  size_t _limit = 0;
  bool _ended = false;
  std::unique_ptr<z_stream> _z;
};

// A fixed set of threads that take tasks in the order they were posted. _mutex guards _tasks and
// _stop. A task must not let an exception out, as that would end the process.
class WorkerPool {
 public:
  explicit WorkerPool(int n) {
    // At least one thread is started, or posted tasks would never run.
    for (int i = 0; i < std::max(1, n); ++i) _threads.emplace_back([this] { Run(); });
  }
  ~WorkerPool() { Join(); }
  void Post(std::function<void()> task) {
    {
      std::lock_guard l(_mutex);
      _tasks.push_back(std::move(task));
    }
    // Notified after the lock is released, so the woken thread does not run straight into it.
    _cv.notify_one();
  }
  // Runs what is queued, then ends the threads.
  void Join() {
    {
      std::lock_guard l(_mutex);
      _stop = true;
    }
    _cv.notify_all();
    for (auto& t : _threads)
      if (t.joinable()) t.join();
    // Leaves nothing to join, so the destructor may call Join again after Stop did.
    _threads.clear();
  }

 private:
  void Run() {
    while (true) {
      std::function<void()> task;
      {
        std::unique_lock l(_mutex);
        _cv.wait(l, [this] { return _stop || !_tasks.empty(); });
        // With an empty queue the wait ends only on _stop, so queued tasks still run before a
        // thread leaves.
        if (_tasks.empty()) return;
        task = std::move(_tasks.front());
        _tasks.pop_front();
      }
      // Runs without the lock, so tasks run side by side and can post others.
      task();
    }
  }
  std::mutex _mutex;
  std::condition_variable _cv;
  std::deque<std::function<void()>> _tasks;
  std::vector<std::thread> _threads;
  bool _stop = false;
};

}  // namespace

// Gives the loops' own parser to other callers: 0 on success, else the HTTP status of the refusal.
// After a refusal req may be partly filled.
int ParseRequestHead(std::string_view head, size_t maxHeaderCount, Request& req, bool& keepAlive) {
  std::string in(head);
  const Refusal* why = ParseHeadText(in, in.size(), maxHeaderCount, req, keepAlive);
  return why ? why->status : 0;
}

// ---- Request ------------------------------------------------------------------------------------

bool Request::has_header(const std::string& name) const {
  for (auto& [k, v] : headers)
    if (IEquals(k, name)) return true;
  return false;
}

// The first match wins. A missing header and an empty one both give an empty string; has_header
// tells them apart.
std::string Request::get_header_value(const std::string& name) const {
  for (auto& [k, v] : headers)
    if (IEquals(k, name)) return v;
  return {};
}

// Returns one element per header line, in the order received, without splitting comma lists. Frame
// relies on this to notice repeated framing headers.
std::vector<std::string> Request::header_values(const std::string& name) const {
  std::vector<std::string> out;
  for (auto& [k, v] : headers)
    if (IEquals(k, name)) out.push_back(v);
  return out;
}

bool Request::has_param(const std::string& name) const {
  for (auto& [k, v] : params)
    if (k == name) return true;
  return false;
}

// Parameter names are case-sensitive, unlike header names, and the first of several equal names
// wins.
std::string Request::get_param_value(const std::string& name) const {
  for (auto& [k, v] : params)
    if (k == name) return v;
  return {};
}

// A status without a case still gets a phrase, so the status line stays complete.
const char* StatusText(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
  }
}

// Gives the key under which a client's connections are counted. An IPv4 address in IPv6 form
// counts as plain IPv4. An IPv6 address is cut to its /64 network, since one client commonly has a
// whole /64 to pick addresses from.
std::string HttpServer::AddressKey(const std::string& address) {
  std::string a = address;
  if (a.rfind("::ffff:", 0) == 0 && a.find('.') != std::string::npos) return a.substr(7);
  in6_addr v6{};
  if (a.find(':') != std::string::npos && inet_pton(AF_INET6, a.c_str(), &v6) == 1) {
    // Zeroes the last 8 of the 16 bytes, so two hosts in one /64 get the same key.
    std::memset(v6.s6_addr + 8, 0, 8);
    char buf[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, &v6, buf, sizeof buf);
    return std::string(buf) + "/64";
  }
  return a;
}

// ---- the loop -----------------------------------------------------------------------------------

// What every loop shares: the options, the listening socket, the handler threads and the caps.
struct HttpServer::Impl {
  Options opt;
  BodyLimit bodyLimit;
  Handler handler;
  AccessLog accessLog;

  // Stop and the destructor take the descriptor with exchange(-1), so only one of them closes it.
  std::atomic<int> listenFd{-1};
  std::unique_ptr<WorkerPool> workers;
  // No lock guards these two, so Start and Stop must not run at the same time.
  bool started = false, stopped = false;

  // Guards open and perAddress, which all loops share.
  std::mutex capMutex;
  size_t open = 0;
  // Holds only addresses that have a connection open; Admit and Release remove entries that would
  // stay at zero.
  std::unordered_map<std::string, size_t> perAddress;

  std::atomic<bool> stopRequested{false};
  // Clock ticks, so that the time fits into an atomic. Stop stores it before stopRequested, so a
  // loop that sees the request also sees the deadline.
  std::atomic<Clock::rep> drainDeadline{0};

  struct Loop;
  std::vector<std::unique_ptr<Loop>> loops;
  // Defined after Loop, because deleting the loops needs the complete type.
  ~Impl();

  // Counts a new connection against the caps; false when it is over one.
  bool Admit(const std::string& key) {
    std::lock_guard l(capMutex);
    auto& n = perAddress[key];
    if (open >= opt.maxConnections || n >= opt.maxConnectionsPerAddress) {
      // The lookup above created the entry, so a refused newcomer has to be removed again.
      if (n == 0) perAddress.erase(key);
      return false;
    }
    ++n;
    ++open;
    return true;
  }
  // Needs exactly one successful Admit with the same key before it, or the counters would wrap
  // below zero.
  void Release(const std::string& key) {
    std::lock_guard l(capMutex);
    --open;
    if (--perAddress[key] == 0) perAddress.erase(key);
  }
};

// One event loop: its own epoll set and connections. Several run side by side (the listening
// socket is shared with EPOLLEXCLUSIVE), so one busy or starved thread is not a bottleneck.
struct HttpServer::Impl::Loop {
  Impl& S;
  explicit Loop(Impl& s) : S(s) {}
  // Both stay open until the HttpServer destructor, after the loop's thread is joined.
  int epollFd = -1, wakeFd = -1;
  std::thread thread;

  // While a connection is Handling, its handler's thread owns it: the loop neither reads, writes
  // nor frees it (a hang-up only marks it dead). The handler thread may answer and re-arm it
  // itself, which saves a round trip through the loop on every kept-alive request.
  struct Conn {
    // Head and Body read, Handling belongs to a worker, Writing sends an answer, and Closing has
    // shut our side and throws away what still arrives.
    enum class State { Head, Body, Handling, Writing, Closing };
    // Storing the state is part of the hand-over between loop and worker, so what one side wrote
    // before it is visible to the other.
    std::atomic<State> state{State::Head};
    // Set when the client is gone during Handling; the loop frees the connection once the worker
    // reports back.
    std::atomic<bool> dead{false};
    // The place in a chunked body: the size line, the data, the line end after the data, or the
    // trailer lines.
    enum class Chunk { Size, Data, DataEnd, Trailer } chunk = Chunk::Size;
    int fd = -1;
    // Not reused within a loop, unlike a descriptor, so a late result cannot reach a newer
    // connection.
    uint64_t id = 0;
    std::string addr, addrKey;
    std::string in, out;
    // outOff is how much of out has been sent, scanned how far HeadEnd has searched, and discarded
    // what Closing has thrown away.
    size_t outOff = 0, scanned = 0, discarded = 0;
    // The epoll events set last, kept so that an unchanged set costs no system call.
    uint32_t interest = 0;
    bool peerClosed = false, closeAfter = false, keepAlive = true, head = false, chunked = false;
    // Sweep treats a connection with no answer yet differently from one that was kept alive.
    int served = 0;
    Clock::time_point phaseStart, firstByte, bodyStart, lastWrite;
    bool anyByte = false;
    // remaining counts down the Content-Length body or the current chunk. rawBody counts bytes as
    // received, before decoding, for the minimum rate.
    size_t remaining = 0, rawBody = 0, trailerBytes = 0;
    Request req;
    BodyDecoder decoder;
  };
  std::unordered_map<int, std::unique_ptr<Conn>> conns;  // by fd
  // A second index to the same objects. conns owns them, so both entries must go together, as in
  // Close.
  std::unordered_map<uint64_t, Conn*> byId;
  uint64_t nextId = 1;
  bool acceptPaused = false;
  Clock::time_point acceptResume;

  // What a worker reports: Answer brings a response yet to be serialized, Prepared leaves the
  // unsent rest in out, Failed asks for a close, and Resume says that unparsed bytes wait in the
  // connection's input.
  struct Done {
    enum class Kind { Answer, Prepared, Failed, Resume } kind = Kind::Answer;
    uint64_t id;
    Response res;
  };
  std::mutex doneMutex;
  std::vector<Done> done;

  std::atomic<bool> draining{false};

  // The eventfd adds up its writes, so several wakes before the loop reads it cost one round.
  void Wake() {
    uint64_t one = 1;
    (void)!::write(wakeFd, &one, sizeof one);
  }

  // Asks epoll only for what the state can use. Reading is dropped once the client has closed its
  // side, as epoll would otherwise report that end in every round.
  void SetInterest(Conn& c) {
    uint32_t want = 0;
    if ((c.state == Conn::State::Head || c.state == Conn::State::Body || c.state == Conn::State::Closing) &&
        !c.peerClosed)
      want |= EPOLLIN;
    if (c.outOff < c.out.size()) want |= EPOLLOUT;
    if (want == c.interest) return;
    epoll_event ev{};
    ev.events = want;
    ev.data.fd = c.fd;
    epoll_ctl(epollFd, EPOLL_CTL_MOD, c.fd, &ev);
    c.interest = want;
  }

  // Frees c, except while a worker owns it: then it is only marked dead and taken out of epoll.
  // Callers must not touch c afterwards.
  void Close(Conn& c, bool force = false) {
    if (c.state == Conn::State::Handling && !force) {
      // exchange makes sure that the removal happens once, however often Close is called.
      if (!c.dead.exchange(true)) epoll_ctl(epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
      return;  // freed when its handler is done
    }
    epoll_ctl(epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
    ::close(c.fd);
    // The key and the id live inside c, so conns.erase has to stay last.
    S.Release(c.addrKey);
    byId.erase(c.id);
    conns.erase(c.fd);  // destroys c
  }

  // A client we give up on gets one short answer, then the connection winds down.
  void Refuse(Conn& c, const Refusal& r) {
    std::string body = ErrorBody(r);
    // Appended, because a 100 Continue may still be waiting in out.
    c.out += "HTTP/1.1 " + std::to_string(r.status) + " " + StatusText(r.status) +
             "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
             "\r\nConnection: close\r\n\r\n" + body;
    // After a refusal nobody knows where the next request would begin, so the rest of the input is
    // dropped and the connection ends with this answer.
    c.in.clear();
    ReleaseLarge(c.in);
    ReleaseLarge(c.req.body);
    c.closeAfter = true;
    c.state = Conn::State::Writing;
    c.lastWrite = Clock::now();
    if (S.accessLog) {
      // ParseHead sets the address only on success, so a refused head gets it here for the log.
      c.req.remote_addr = c.addr;
      S.accessLog(c.req, r.status);
    }
    Flush(c);
  }

  // Closing right away would reset a connection whose client is still sending, and the reset
  // can destroy the answer before the client reads it: shut our side and drain theirs briefly.
  void Linger(Conn& c) {
    ::shutdown(c.fd, SHUT_WR);
    // The client has finished sending, so there is nothing to drain.
    if (c.peerClosed) return Close(c);
    c.state = Conn::State::Closing;
    // Sweep ends the drain after 2 seconds, and Read ends it after more than 1 MiB.
    c.phaseStart = Clock::now();
    SetInterest(c);
  }

  // Ready for the next request; the caller sets the state (the handler thread keeps its own).
  void ResetRequest(Conn& c) {
    c.chunk = Conn::Chunk::Size;
    c.req = Request{};
    // Leftover bytes already belong to the next request, so the header time limit applies to it
    // and not the idle limit.
    c.anyByte = !c.in.empty();
    c.phaseStart = c.firstByte = Clock::now();
    c.remaining = c.rawBody = c.trailerBytes = c.scanned = 0;
    c.chunked = false;
  }

  // Accepts until accept4 fails, which is normal when the backlog is empty or another loop was
  // faster. A connection stays with the loop that accepted it.
  void Accept() {
    while (true) {
      sockaddr_storage ss{};
      socklen_t len = sizeof ss;
      int listening = S.listenFd;
      if (listening < 0) return;
      int fd = ::accept4(listening, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          // Out of descriptors: stop accepting for a moment instead of spinning on the backlog.
          epoll_ctl(epollFd, EPOLL_CTL_DEL, listening, nullptr);
          acceptPaused = true;
          acceptResume = Clock::now() + std::chrono::milliseconds(100);
        }
        return;
      }
      char host[NI_MAXHOST] = "";
      // Numeric output only: a name lookup would block the whole loop.
      getnameinfo(reinterpret_cast<sockaddr*>(&ss), len, host, sizeof host, nullptr, 0, NI_NUMERICHOST);
      std::string addr = host, key = AddressKey(addr);
      if (!S.Admit(key)) {
        // Built once, so turning away many connections needs no new formatting.
        static const std::string busy = [] {
          std::string body = ErrorBody(
              {503, playerprotocol::error::kTooManyConnections, "too many open connections; retry later"});
          return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: " +
                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        }();
        (void)!::send(fd, busy.data(), busy.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        ::close(fd);
        continue;
      }
      int yes = 1;
      // Sends small answers at once instead of holding them back to merge with later output.
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      auto c = std::make_unique<Conn>();
      c->fd = fd;
      c->id = nextId++;
      c->addr = addr;
      c->addrKey = key;
      c->phaseStart = c->firstByte = c->lastWrite = Clock::now();
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.fd = fd;
      epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev);
      c->interest = EPOLLIN;
      // The raw pointer is stored before the next line moves the ownership into conns.
      byId[c->id] = c.get();
      conns[fd] = std::move(c);
    }
  }

  // Parses the head in c.in[0, end). nullptr on success.
  const Refusal* ParseHead(Conn& c, size_t end) {
    const Refusal* why = ParseHeadText(c.in, end, S.opt.maxHeaderCount, c.req, c.keepAlive);
    if (!why) c.req.remote_addr = c.addr;
    return why;
  }

  // Decides how the body is framed and decoded. nullptr on success.
  const Refusal* Frame(Conn& c) {
    static const Refusal bad{400, playerprotocol::error::kInvalidRequest, "the request body framing is invalid"};
    static const Refusal both{400, playerprotocol::error::kInvalidRequest,
                              "send Content-Length or Transfer-Encoding, not both"};
    static const Refusal transfer{501, playerprotocol::error::kNotImplemented,
                                  "the only transfer coding served is chunked"};
    static const Refusal encoding{415, playerprotocol::error::kUnsupportedEncoding,
                                  "request bodies may be sent as identity or gzip only"};
    static const Refusal tooLarge{413, playerprotocol::error::kRequestTooLarge,
                                  "the request body is larger than this call allows"};
    static const Refusal expect{417, playerprotocol::error::kExpectationFailed,
                                "the only expectation served is 100-continue"};
    Request& r = c.req;
    // The limit is asked for after the head is parsed, so it can depend on the request.
    size_t limit = S.bodyLimit(r);
    auto te = r.header_values("Transfer-Encoding");
    auto cl = r.header_values("Content-Length");
    // Two servers on the way could disagree on where such a message ends, and so on where the next
    // one starts.
    if (!te.empty() && !cl.empty()) return &both;
    c.chunked = false;
    c.remaining = 0;
    if (!te.empty()) {
      if (te.size() != 1 || Lower(te[0]) != "chunked") return &transfer;
      c.chunked = true;
    } else if (!cl.empty()) {
      // Repeated lines must match as text: 5 and 05 are refused.
      for (auto& v : cl)
        if (v != cl[0]) return &bad;
      // At most 18 digits stay below 10^18, so the conversion cannot overflow 64 bits.
      if (cl[0].empty() || cl[0].size() > 18 || !std::all_of(cl[0].begin(), cl[0].end(), ::isdigit)) return &bad;
      c.remaining = std::stoull(cl[0]);
      // Refused before any of the body is decoded. For gzip this bounds the compressed size; the
      // decoder bounds the decoded one.
      if (c.remaining > limit) return &tooLarge;
    }
    auto ce = r.header_values("Content-Encoding");
    bool gzip = false;
    if (ce.size() > 1) return &encoding;
    if (ce.size() == 1) {
      std::string e = Lower(ce[0]);
      if (e == "gzip" || e == "x-gzip")
        gzip = true;
      else if (e != "identity")
        return &encoding;
    }
    c.decoder.Reset(limit, gzip);
    if (!gzip && c.remaining > 0) c.req.body.reserve(c.remaining);  // grown once, not by doubling
    bool hasBody = c.chunked || c.remaining > 0;
    if (r.has_header("Expect")) {
      if (!IEquals(r.get_header_value("Expect"), "100-continue")) return &expect;
      // Only queued here; it goes out when Advance reaches Flush, or in front of the answer if the
      // body is already complete.
      if (hasBody) c.out += "HTTP/1.1 100 Continue\r\n\r\n";
    }
    // Kept for Serialize, since the request itself moves to the worker.
    c.head = r.method == "HEAD";
    return nullptr;
  }

  // Where the head in c.in ends (past its blank line), or npos. Only a line feed at the start or
  // after another line end closes the head; blank lines before a request are padding.
  size_t HeadEnd(Conn& c) {
    // Steps back two characters because the blank line may be split between reads: with "\r\n\r"
    // at the end of the buffer, the line feed that matters is two places back.
    for (size_t i = c.in.find('\n', c.scanned > 2 ? c.scanned - 2 : 0); i != std::string::npos;
         i = c.in.find('\n', i + 1)) {
      size_t j = i + 1;
      if (j < c.in.size() && c.in[j] == '\r') ++j;
      // The last condition asks for some text before this line feed, so blank lines alone do not
      // make a head.
      if (j < c.in.size() && c.in[j] == '\n' && c.in.find_first_not_of("\r\n") < i) return j + 1;
    }
    c.scanned = c.in.size();  // a head trickled in byte by byte is still scanned once
    return std::string::npos;
  }

  // Moves c through as many steps as the bytes at hand allow.
  void Advance(Conn& c) {
    static const Refusal headers{431, playerprotocol::error::kHeadersTooLarge, "the request head is too large"};
    static const Refusal chunkBad{400, playerprotocol::error::kInvalidRequest, "the chunked request body is malformed"};
    static const Refusal tooLarge{413, playerprotocol::error::kRequestTooLarge,
                                  "the request body is larger than this call allows"};
    while (true) {
      if (c.state == Conn::State::Head) {
        size_t end = HeadEnd(c);
        if (end == std::string::npos) {
          // More bytes than a head may have and still no end, so waiting longer cannot help.
          if (c.in.size() > S.opt.maxHeaderBytes) return Refuse(c, headers);
          break;
        }
        // One read can bring the end of the head along with bytes past the limit, so a complete
        // head is measured as well.
        if (end > S.opt.maxHeaderBytes) return Refuse(c, headers);
        if (auto* why = ParseHead(c, end)) return Refuse(c, *why);
        // Frame works on the parsed request, so the head can go; the buffer now starts with the
        // body.
        c.in.erase(0, end);
        if (auto* why = Frame(c)) return Refuse(c, *why);
        c.state = Conn::State::Body;
        c.bodyStart = Clock::now();
        if (!c.chunked && c.remaining == 0) {
          return Dispatch(c);
        }
        continue;
      }
      if (c.state == Conn::State::Body) {
        if (!c.chunked) {
          // Takes only this body's bytes; what follows may be the next request.
          size_t n = std::min(c.remaining, c.in.size());
          if (auto* why = c.decoder.Append(c.req.body, c.in.data(), n)) return Refuse(c, *why);
          c.in.erase(0, n);
          c.remaining -= n;
          c.rawBody += n;
          if (c.remaining > 0) break;
          if (auto* why = c.decoder.Finish()) return Refuse(c, *why);
          return Dispatch(c);
        }
        // A chunk may arrive in many pieces; remaining must reach 0 before the line end after it
        // is looked for.
        if (c.chunk == Conn::Chunk::Data) {
          size_t n = std::min(c.remaining, c.in.size());
          if (auto* why = c.decoder.Append(c.req.body, c.in.data(), n)) return Refuse(c, *why);
          c.in.erase(0, n);
          c.remaining -= n;
          c.rawBody += n;
          if (c.remaining > 0) break;
          c.chunk = Conn::Chunk::DataEnd;
          continue;
        }
        // The other three steps work on whole lines and wait for a line feed. A line that passes
        // 1024 bytes without one is refused, so the buffer cannot grow without end.
        size_t nl = c.in.find('\n');
        if (nl == std::string::npos) {
          if (c.in.size() > 1024) return Refuse(c, chunkBad);
          break;
        }
        std::string line = c.in.substr(0, nl);
        c.in.erase(0, nl + 1);
        // The framing bytes count as received too, for the minimum rate in Sweep.
        c.rawBody += nl + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (c.chunk == Conn::Chunk::DataEnd) {
          // Any text here means that the chunk's size and its data do not agree.
          if (!line.empty()) return Refuse(c, chunkBad);
          c.chunk = Conn::Chunk::Size;
          continue;
        }
        if (c.chunk == Conn::Chunk::Size) {
          // Whatever follows a semicolon is ignored: "1a;x=y" means 1 * 16 + 10 = 26 bytes.
          size_t semi = line.find(';');
          std::string hex = Trim(line.substr(0, semi));
          // 15 hex digits are 60 bits, so size cannot overflow 64 bits.
          if (hex.empty() || hex.size() > 15) return Refuse(c, hex.size() > 15 ? tooLarge : chunkBad);
          size_t size = 0;
          for (char h : hex) {
            int d = HexDigit(h);
            if (d < 0) return Refuse(c, chunkBad);
            size = size * 16 + static_cast<size_t>(d);
          }
          // Refused at the size line, before the chunk is read, when it would pass the limit.
          bool gzip = c.req.has_header("Content-Encoding");
          // With a Content-Encoding header the running total is left out, since body holds decoded
          // bytes while size counts encoded ones; the decoder still stops at the limit.
          if (size > S.bodyLimit(c.req) || (!gzip && c.req.body.size() + size > S.bodyLimit(c.req)))
            return Refuse(c, tooLarge);
          if (size == 0) {
            // A chunk of size 0 ends the data. Trailer lines may follow, and an empty line
            // completes the request.
            c.chunk = Conn::Chunk::Trailer;
          } else {
            c.remaining = size;
            c.chunk = Conn::Chunk::Data;
          }
          continue;
        }
        // Trailer lines are read and dropped; they count against the head budget.
        c.trailerBytes += line.size() + 2;
        if (c.trailerBytes > S.opt.maxHeaderBytes) return Refuse(c, headers);
        if (!line.empty()) continue;
        if (auto* why = c.decoder.Finish()) return Refuse(c, *why);
        return Dispatch(c);
      }
      break;
    }
    if (c.peerClosed && (c.state == Conn::State::Head || c.state == Conn::State::Body)) {
      // The client sent all it will: a request it did not finish cannot be answered.
      if (c.outOff >= c.out.size()) return Close(c);
    }
    SetInterest(c);
    // Comes last, as it may close c.
    Flush(c);
  }

  // Passes a complete request to a worker. From the state change on, the loop may do no more with
  // c than mark it dead.
  void Dispatch(Conn& c) {
    // Settled before the hand-over, so that Serialize can announce the close in its header.
    if (draining || !c.keepAlive) c.closeAfter = true;
    // std::function needs a copyable task; the shared pointer provides that without copying the
    // body.
    auto req = std::make_shared<Request>(std::move(c.req));
    c.req = Request{};
    // Method, path and address stay behind for the access log, which runs on c.req after the
    // answer.
    c.req.method = req->method;
    c.req.path = req->path;
    c.req.remote_addr = req->remote_addr;
    Conn* conn = &c;
    if (c.interest != 0) {  // nothing to read or write until the answer is there
      epoll_event ev{};
      ev.data.fd = c.fd;
      // Even with no events requested epoll reports errors and hang-ups, which is how Run learns
      // that the client has gone.
      epoll_ctl(epollFd, EPOLL_CTL_MOD, c.fd, &ev);
      c.interest = 0;
    }
    // Handing over: after this store the handler's thread owns `c`, so the loop returns at once.
    c.state = Conn::State::Handling;
    S.workers->Post([this, conn, req] {
      // A busy kept-alive client's next request is taken here while it comes quickly, as a
      // thread per connection would; anything unusual, or a pause, goes back to the loop.
      Request* r = req.get();
      Request next;
      // After kHotRounds more requests the worker lets go, so one busy client cannot hold a thread
      // for good.
      for (int round = 0;; ++round) {
        Response res;
        try {
          S.handler(*r, res);
        } catch (...) {
          // Starts afresh, so nothing that the handler half built is sent.
          res = Response{};
          res.status = 500;
          res.set_content(
              ErrorBody({500, playerprotocol::error::kInternalError, "the server could not complete the request"}),
              "application/json");
        }
        ReleaseLarge(r->body);
        // On false the loop has the connection and may already have freed it, so nothing of it can
        // be read here.
        if (!Finish(*conn, res)) return;
        Next n = round < kHotRounds ? NextInline(*conn, next) : Next::Rearm;
        if (n == Next::Rearm) return Rearm(*conn);
        if (n == Next::Resume) return Post(Done{Done::Kind::Resume, conn->id, {}});
        r = &next;
      }
    });
  }

  static constexpr int kHotRounds = 64;
  static constexpr int kHotWaitMs = 2;
  // A larger body that is not complete yet goes back to the loop instead of being awaited by a
  // worker.
  static constexpr size_t kHotBodyBytes = 64 * 1024;
  // Request means the next one is ready to handle. Rearm means that no input is buffered, so epoll
  // will report what comes. Resume means that bytes were already read: epoll will not announce
  // those again, so the loop has to be told.
  enum class Next { Request, Rearm, Resume };

  // Waits up to kHotWaitMs for bytes and appends what came. False on none, end or error: the loop
  // reads the socket again and sees the same.
  bool ReadInline(Conn& c) {
    pollfd p{c.fd, POLLIN, 0};
    if (::poll(&p, 1, kHotWaitMs) != 1 || !(p.revents & POLLIN)) return false;
    char buf[16384];
    ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0) return false;
    c.in.append(buf, static_cast<size_t>(n));
    return true;
  }

  // On the handler's thread: waits briefly for the connection's next request and takes it when
  // it is plain (a complete head, no body or a whole Content-Length body, no codings).
  Next NextInline(Conn& c, Request& out) {
    if (draining || c.dead || c.peerClosed || !c.out.empty()) return c.in.empty() ? Next::Rearm : Next::Resume;
    if (c.in.empty()) {
      if (!ReadInline(c)) return Next::Rearm;
      c.anyByte = true;
      c.firstByte = Clock::now();
    }
    size_t end = HeadEnd(c);
    if (end == std::string::npos || end > S.opt.maxHeaderBytes) return Next::Resume;
    // The order counts: ParseHead fills c.req for the tests after it, and Frame, which may refuse
    // or write to out, runs only once codings and Expect are ruled out.
    bool plain = !ParseHead(c, end) && c.keepAlive && !c.req.has_header("Transfer-Encoding") &&
                 !c.req.has_header("Content-Encoding") && !c.req.has_header("Expect") && !Frame(c) && c.out.empty();
    // Most clients write the head and the body separately: a small body is one segment behind,
    // and waiting for it here saves the round through the loop and back to a worker.
    while (plain && c.in.size() - end < c.remaining) plain = c.remaining <= kHotBodyBytes && ReadInline(c);
    if (!plain) {
      // Nothing was cut from c.in, so the loop can start over with the same bytes. It needs an
      // empty request, as parsing appends headers.
      c.req = Request{};
      c.out.clear();
      return Next::Resume;  // the loop parses it again and answers whatever is wrong
    }
    c.in.erase(0, end);
    // Copied without the decoder, since plain excludes any coding and Frame has already held the
    // length to the limit.
    c.req.body.assign(c.in, 0, c.remaining);
    c.in.erase(0, c.remaining);
    c.remaining = 0;
    c.scanned = 0;
    out = std::move(c.req);
    c.req = Request{};
    c.req.method = out.method;
    c.req.path = out.path;
    c.req.remote_addr = out.remote_addr;
    return Next::Request;
  }

  // Hands an idle connection back to the loop.
  void Rearm(Conn& c) {
    // Id and descriptor are copied now, because the loop may free c as soon as the state is Head.
    uint64_t id = c.id;
    c.interest = EPOLLIN;
    int fd = c.fd;
    c.state = Conn::State::Head;  // from here on the loop owns `c` again: touch nothing of it
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    // Without a registered event nothing would wake this connection again, so the loop is told to
    // close it.
    if (epoll_ctl(epollFd, EPOLL_CTL_MOD, fd, &ev) != 0) Post(Done{Done::Kind::Failed, id, {}});
  }

  void Post(Done d) {
    bool first;
    {
      std::lock_guard l(doneMutex);
      // If the queue was not empty, the wake for its first entry is still to be handled and covers
      // this one too.
      first = done.empty();
      done.push_back(std::move(d));
    }
    if (first) Wake();  // one wake drains every answer queued meanwhile
  }

  // Appends, so a waiting 100 Continue stays in front. Content-Length and Connection are written
  // here, so a handler that set them as well would send them twice.
  void Serialize(Conn& c, const Response& res) {
    std::string& o = c.out;
    o += "HTTP/1.1 " + std::to_string(res.status) + " " + StatusText(res.status) + "\r\n";
    for (auto& [k, v] : res.headers) o += k + ": " + v + "\r\n";
    o += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
    o += c.closeAfter ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    // The answer to a HEAD request gives the length of the body that it leaves out.
    if (!c.head) o += res.body;
  }

  // On the handler's thread, which owns `c` until it hands it back. True when the answer is out
  // and `c` is still this thread's; false when the loop has it.
  bool Finish(Conn& c, Response& res) {
    uint64_t id = c.id;
    // The short way is only for a connection that stays open with no input or output left over;
    // the rest goes to Answer on the loop.
    bool simple = !draining && !c.closeAfter && !c.peerClosed && !c.dead && c.in.empty() && c.out.empty();
    if (!simple) return Post(Done{Done::Kind::Answer, id, std::move(res)}), false;
    Serialize(c, res);
    // Logged before sending, so the loop does not log a Prepared or Failed answer again.
    if (S.accessLog) S.accessLog(c.req, res.status);
    while (c.outOff < c.out.size()) {
      ssize_t n = ::send(c.fd, c.out.data() + c.outOff, c.out.size() - c.outOff, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      // The socket takes no more for now: the rest stays in out, and the loop's Flush goes on at
      // outOff.
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Post(Done{Done::Kind::Prepared, id, {}}), false;
      if (n < 0) return Post(Done{Done::Kind::Failed, id, {}}), false;
      c.outOff += static_cast<size_t>(n);
    }
    c.out.clear();
    c.outOff = 0;
    ++c.served;
    ResetRequest(c);
    c.lastWrite = Clock::now();
    return true;
  }

  void Answer(Conn& c, Response& res) {
    // Draining may have begun since Dispatch, so it is tested again before the Connection header
    // is written.
    if (draining) c.closeAfter = true;
    Serialize(c, res);
    c.state = Conn::State::Writing;
    c.lastWrite = Clock::now();
    if (S.accessLog) S.accessLog(c.req, res.status);
    Flush(c);
  }

  // Sends as much as the socket takes. Once an answer is out, it winds the connection down or goes
  // on with the next request through Advance, which can come back here. c may be freed on return.
  void Flush(Conn& c) {
    while (c.outOff < c.out.size()) {
      ssize_t n = ::send(c.fd, c.out.data() + c.outOff, c.out.size() - c.outOff, MSG_NOSIGNAL);
      if (n < 0) {
        // SetInterest below then asks for EPOLLOUT, because outOff is short of the end.
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        if (errno == EINTR) continue;
        return Close(c);
      }
      c.outOff += static_cast<size_t>(n);
      // Any progress restarts the write time limit.
      c.lastWrite = Clock::now();
    }
    if (c.outOff >= c.out.size()) {
      c.out.clear();
      c.outOff = 0;
      // In the reading states the output was only a 100 Continue, and the request goes on.
      if (c.state == Conn::State::Writing) {
        if (c.closeAfter) return Linger(c);
        ++c.served;
        ResetRequest(c);
        c.state = Conn::State::Head;
        SetInterest(c);
        return Advance(c);  // a pipelined request may be waiting already
      }
    }
    SetInterest(c);
  }

  void Read(Conn& c) {
    char buf[65536];
    if (c.state == Conn::State::Closing) {
      ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
      if (n > 0) c.discarded += static_cast<size_t>(n);
      // Ends the drain at the client's end of stream, at an error or past 1 MiB; otherwise it
      // waits for the next event.
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR) || c.discarded > (1u << 20)) Close(c);
      return;
    }
    size_t budget = 4 * sizeof buf;  // fairness: other connections get their turn
    // At 64 KiB a read this allows about 256 KiB per event; epoll reports again what is left.
    while (budget > 0) {
      ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
      if (n > 0) {
        if (c.state == Conn::State::Head && !c.anyByte) {
          c.anyByte = true;
          c.firstByte = Clock::now();
        }
        c.in.append(buf, static_cast<size_t>(n));
        budget -= std::min(budget, static_cast<size_t>(n));
        // More than a whole head is buffered, so Advance can already accept or refuse it.
        if (c.state == Conn::State::Head && c.in.size() > S.opt.maxHeaderBytes + sizeof buf) break;
        continue;
      }
      if (n == 0) {
        // Not closed yet: the bytes before the end may complete a request, so Advance still runs.
        c.peerClosed = true;
        break;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      return Close(c);
    }
    Advance(c);
  }

  // Applies the time limits for each state; Run calls it about every 100 ms, and BeginDrain once.
  void Sweep() {
    static const Refusal slow{408, playerprotocol::error::kRequestTimeout, "the request did not arrive in time"};
    auto now = Clock::now();
    auto secs = [&](Clock::time_point t) { return std::chrono::duration<double>(now - t).count(); };
    // Descriptors are copied first, because Close erases from conns and would upset a loop over
    // it.
    std::vector<int> fds;
    fds.reserve(conns.size());
    for (auto& [fd, c] : conns) fds.push_back(fd);
    for (int fd : fds) {
      auto it = conns.find(fd);
      if (it == conns.end()) continue;
      Conn& c = *it->second;
      switch (c.state) {
        case Conn::State::Head:
          // With nothing received, the connection is closed without an answer. Once bytes have
          // come, the header limit counts from the start of the connection for its first request
          // and from the first byte for later ones, and ends in a 408.
          if (!c.anyByte) {
            double limit = c.served == 0 ? S.opt.headerTimeoutSeconds : S.opt.idleTimeoutSeconds;
            if (draining || secs(c.phaseStart) > limit) Close(c);
          } else if (secs(c.served == 0 ? c.phaseStart : c.firstByte) > S.opt.headerTimeoutSeconds) {
            Refuse(c, slow);
          }
          break;
        case Conn::State::Body: {
          // The rate counts only after a grace time. With 5 seconds and 4096 bytes per second, a
          // body 15 seconds old must have brought at least 10 * 4096 = 40960 bytes.
          double t = secs(c.bodyStart) - S.opt.headerTimeoutSeconds;
          if (t > 0 && static_cast<double>(c.rawBody) < t * S.opt.bodyMinBytesPerSecond) Refuse(c, slow);
          break;
        }
        case Conn::State::Writing:
          if (secs(c.lastWrite) > S.opt.writeTimeoutSeconds) Close(c);
          break;
        // A handler has no time limit here, and its worker owns the connection.
        case Conn::State::Handling: break;
        case Conn::State::Closing:
          if (secs(c.phaseStart) > 2) Close(c);
          break;
      }
    }
  }

  void TakeDone() {
    // Read before the queue is taken: a result posted after the swap finds the queue empty and
    // wakes the loop again.
    uint64_t v;
    (void)!::read(wakeFd, &v, sizeof v);
    std::vector<Done> ready;
    {
      std::lock_guard l(doneMutex);
      // The swap keeps the lock short, so workers can go on posting while the results are handled.
      ready.swap(done);
    }
    for (auto& d : ready) {
      auto it = byId.find(d.id);
      if (it == byId.end()) continue;  // closed meanwhile
      Conn& c = *it->second;
      if (c.dead || d.kind == Done::Kind::Failed) {
        // The worker is done with c, so it can be freed even while its state is still Handling.
        Close(c, true);
        continue;
      }
      if (d.kind == Done::Kind::Resume) {
        c.state = Conn::State::Head;
        Advance(c);
        continue;
      }
      if (d.kind == Done::Kind::Prepared) {
        c.state = Conn::State::Writing;
        c.lastWrite = Clock::now();
        Flush(c);
        continue;
      }
      Answer(c, d.res);
    }
  }

  // Stops accepting in this loop and closes connections that wait without a request. Those in
  // progress go on until answered or until the deadline.
  void BeginDrain() {
    draining = true;
    if (int fd = S.listenFd; fd >= 0) epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
    Sweep();  // idle connections go at once
  }

  // The thread of one loop: waits for events, serves them, then resumes accepting and sweeps when
  // due. The 100 ms time-out keeps the time limits working when no event comes.
  void Run() {
    std::vector<epoll_event> events(256);
    auto lastSweep = Clock::now();
    while (true) {
      if (S.stopRequested && !draining) BeginDrain();
      // Connections in Handling stay in conns, so the drain waits for their handlers, but no
      // longer than the deadline.
      if (draining && (conns.empty() || Clock::now().time_since_epoch().count() >= S.drainDeadline)) break;
      int n = epoll_wait(epollFd, events.data(), static_cast<int>(events.size()), 100);
      for (int i = 0; i < n; ++i) {
        int fd = events[i].data.fd;
        uint32_t e = events[i].events;
        if (fd == S.listenFd) {
          Accept();
          continue;
        }
        if (fd == wakeFd) {
          TakeDone();
          continue;
        }
        auto it = conns.find(fd);
        // An earlier event of the same batch may have closed this connection.
        if (it == conns.end()) continue;
        Conn& c = *it->second;
        if (e & EPOLLERR) {
          Close(c);
          continue;
        }
        if (e & EPOLLOUT) {
          Flush(c);
          // Flush may have freed c, so the map is asked again before c is used.
          if (conns.find(fd) == conns.end() || conns[fd].get() != &c) continue;
        }
        if (e & (EPOLLIN | EPOLLHUP)) {
          // Nothing is read in Handling and Writing; a hang-up alone there means that the client
          // has gone.
          if (c.state == Conn::State::Head || c.state == Conn::State::Body || c.state == Conn::State::Closing)
            Read(c);
          else if ((e & EPOLLHUP) && !(e & EPOLLIN))
            Close(c);
        }
      }
      auto now = Clock::now();
      // Takes up accepting again after Accept paused for lack of descriptors.
      if (acceptPaused && now >= acceptResume && S.listenFd >= 0 && !draining) {
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLEXCLUSIVE;
        ev.data.fd = S.listenFd;
        epoll_ctl(epollFd, EPOLL_CTL_ADD, S.listenFd, &ev);
        acceptPaused = false;
      }
      if (now - lastSweep >= std::chrono::milliseconds(100)) {
        Sweep();
        lastSweep = now;
      }
    }
    std::vector<int> fds;
    for (auto& [fd, c] : conns) fds.push_back(fd);
    for (int fd : fds) Close(*conns[fd]);  // the ones still Handling are freed after the workers
  }

  // Only for use after the workers are joined, since it frees connections in Handling that a
  // running handler would still use.
  void CloseAll() {
    std::vector<int> fds;
    for (auto& [fd, c] : conns) fds.push_back(fd);
    for (int fd : fds) Close(*conns[fd], true);
  }
};

HttpServer::Impl::~Impl() = default;

HttpServer::HttpServer(Options options, BodyLimit bodyLimit, Handler handler, AccessLog accessLog)
    : _impl(std::make_unique<Impl>()) {
  _impl->opt = options;
  _impl->bodyLimit = std::move(bodyLimit);
  _impl->handler = std::move(handler);
  _impl->accessLog = std::move(accessLog);
}

// Stop does nothing if the server never started or has already stopped. The listening socket is
// closed here for a server that was bound but not started. The loops' descriptors go last, when no
// thread uses them.
HttpServer::~HttpServer() {
  Stop(0);
  if (int fd = _impl->listenFd.exchange(-1); fd >= 0) ::close(fd);
  for (auto& loop : _impl->loops) {
    if (loop->epollFd >= 0) ::close(loop->epollFd);
    if (loop->wakeFd >= 0) ::close(loop->wakeFd);
  }
}

// Opens the listening socket and returns the actual port, which for port 0 is the one the system
// picked. Throws when the address is not numeric or cannot be bound. Clients wait in the backlog
// until Start.
int HttpServer::Bind(const std::string& address, int port) {
  addrinfo hints{}, *res = nullptr;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // Numeric addresses only, so no name lookup takes place; an empty address stands for all
  // interfaces.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
  std::string p = std::to_string(port);
  if (getaddrinfo(address.empty() ? nullptr : address.c_str(), p.c_str(), &hints, &res) != 0 || !res)
    throw std::runtime_error("cannot listen on " + address + ":" + p + ": not a numeric address");
  int fd = ::socket(res->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int yes = 1;
  // Allows a restart while old connections still linger on the port.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  bool ok = fd >= 0 && ::bind(fd, res->ai_addr, res->ai_addrlen) == 0 && ::listen(fd, 4096) == 0;
  freeaddrinfo(res);
  if (!ok) {
    std::string why = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot listen on " + address + ":" + p + ": " + why);
  }
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
  int bound = ss.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port)
                                       : ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  _impl->listenFd = fd;
  return bound;
}

void HttpServer::Start() {
  auto& m = *_impl;
  // Needs a successful Bind first; a second call does nothing.
  if (m.started || m.listenFd < 0) return;
  // Created before any loop runs, because Dispatch posts to it.
  m.workers = std::make_unique<WorkerPool>(m.opt.workers);
  // 32 hardware threads give 8 loops and 6 give 1; an unknown count is reported as 0 and also
  // gives 1.
  int n = m.opt.loops > 0 ? m.opt.loops : std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 4, 1, 8);
  for (int i = 0; i < n; ++i) {
    auto loop = std::make_unique<Impl::Loop>(m);
    loop->epollFd = epoll_create1(EPOLL_CLOEXEC);
    loop->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLEXCLUSIVE;  // one loop is woken per new connection
    ev.data.fd = m.listenFd;
    epoll_ctl(loop->epollFd, EPOLL_CTL_ADD, m.listenFd, &ev);
    ev.events = EPOLLIN;
    ev.data.fd = loop->wakeFd;
    epoll_ctl(loop->epollFd, EPOLL_CTL_ADD, loop->wakeFd, &ev);
    m.loops.push_back(std::move(loop));
  }
  m.started = true;
  // The threads start only when the vector is complete, so it does not change while they run.
  for (auto& loop : m.loops) loop->thread = std::thread([l = loop.get()] { l->Run(); });
}

// Lets requests in progress finish for up to drainSeconds, then closes the rest. The loops end
// before the workers, so nothing posts new tasks while the pool is being joined. The server cannot
// be started again.
void HttpServer::Stop(double drainSeconds) {
  auto& m = *_impl;
  if (!m.started || m.stopped) return;
  m.stopped = true;
  auto deadline = Clock::now() +
                  std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(drainSeconds));
  m.drainDeadline = deadline.time_since_epoch().count();
  m.stopRequested = true;
  // Ends each epoll_wait, so the request is seen at once and not after its time-out.
  for (auto& loop : m.loops) loop->Wake();
  for (auto& loop : m.loops)
    if (loop->thread.joinable()) loop->thread.join();
  // No loop accepts any more: the backlog is refused from here on.
  if (int fd = m.listenFd.exchange(-1); fd >= 0) ::close(fd);
  // Handlers still running finish; their answers have nowhere to go.
  m.workers->Join();
  for (auto& loop : m.loops) loop->CloseAll();
}

}  // namespace playerd::http
