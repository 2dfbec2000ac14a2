#pragma once
// The service's HTTP/1.1 layer: one epoll thread owns every connection and enforces the deadlines
// and caps; complete requests run on a worker pool, so a slow storage call never holds the loop
// and a slow client never holds a worker. Answers go out in request order per connection.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace playerd::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method, target, path, query;
  Headers headers;                                          // in arrival order, names as sent
  std::vector<std::pair<std::string, std::string>> params;  // decoded query parameters
  std::vector<std::string> matches;                         // route captures; [0] is the whole path
  std::string body;                                         // decoded: transfer and content coding removed
  std::string remote_addr;

  bool has_header(const std::string& name) const;
  // The first line of that name, or "".
  std::string get_header_value(const std::string& name) const;
  std::vector<std::string> header_values(const std::string& name) const;
  bool has_param(const std::string& name) const;
  std::string get_param_value(const std::string& name) const;
};

struct Response {
  int status = 200;
  Headers headers;
  std::string body;
  void set_header(const std::string& name, const std::string& value) { headers.emplace_back(name, value); }
  void set_content(std::string text, const std::string& type) {
    body = std::move(text);
    std::erase_if(headers, [](const auto& h) { return h.first == "Content-Type"; });
    set_header("Content-Type", type);
  }
};

struct Options {
  int workers = 16;
  int loops = 0;  // event loops; 0: one per 4 hardware threads, 1 to 8
  size_t maxConnections = 4096;
  size_t maxConnectionsPerAddress = 64;  // IPv6 clients count per /64
  size_t maxHeaderBytes = 16 * 1024;     // request line and every header line together
  size_t maxHeaderCount = 64;
  double headerTimeoutSeconds = 5;      // from the first byte (or the connection) to the blank line
  double idleTimeoutSeconds = 10;       // keep-alive wait for the next request
  double bodyMinBytesPerSecond = 4096;  // after the header deadline's grace
  double writeTimeoutSeconds = 10;      // longest wait for the client to take answer bytes
};

// Largest decoded body the request may carry, chosen from its head (path, method).
using BodyLimit = std::function<size_t(const Request& head)>;
using Handler = std::function<void(Request& req, Response& res)>;
// Called on the loop thread after each answer is queued: method, path, status, remote.
using AccessLog = std::function<void(const Request& req, int status)>;

class HttpServer {
 public:
  HttpServer(Options options, BodyLimit bodyLimit, Handler handler, AccessLog accessLog = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens; returns the port (useful with port 0). Throws std::runtime_error.
  int Bind(const std::string& address, int port);
  // Runs the loop and the workers in the background.
  void Start();
  // Stops accepting, closes idle connections, lets requests in progress finish for up to
  // `drainSeconds`, then closes what is left and joins every thread. Idempotent.
  void Stop(double drainSeconds);

  // The key per-address caps and limits use: IPv4 as is, IPv6 by /64, IPv4-mapped as IPv4.
  static std::string AddressKey(const std::string& address);

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

// Reads a request head (request line, header lines, blank line) into `req`: method, target,
// decoded path and query parameters, headers; `keepAlive` says whether the connection stays open
// after it. 0 when the head is sound, else the status the layer answers (400, 431, 505). The loop
// parses every request this way; the fuzz target calls it directly.
int ParseRequestHead(std::string_view head, size_t maxHeaderCount, Request& req, bool& keepAlive);

// Reason phrase of a status code.
const char* StatusText(int status);

}  // namespace playerd::http
