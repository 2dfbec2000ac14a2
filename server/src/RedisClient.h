#pragma once
// A small synchronous Redis client over hiredis: a pool of connections, each command or script
// one round trip, every failure (refused, timed out, dropped, an error reply) one exception.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ConnectionPool.h"

namespace playerd {

struct RedisError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct RedisReply {
  enum class Type { Nil, Integer, String, Status, Array } type = Type::Nil;
  int64_t integer = 0;
  std::string str;
  std::vector<RedisReply> elements;
  bool IsNil() const { return type == Type::Nil; }
};

// A Lua script sent by its digest; loaded again when the server does not know it (after a restart).
struct RedisScript {
  explicit RedisScript(std::string source);
  std::string source, sha1;
};

struct RedisSettings {
  std::string host = "127.0.0.1";
  int port = 6379;
  std::string password;  // empty: no AUTH
  int connections = 8;
  int timeoutMs = 1000;  // connect and each reply
};

class RedisClient {
 public:
  explicit RedisClient(const RedisSettings& settings);
  ~RedisClient();
  RedisReply Command(const std::vector<std::string>& args);
  RedisReply Eval(const RedisScript& script, const std::vector<std::string>& keys,
                  const std::vector<std::string>& args);
  using Runner = std::function<RedisReply(const std::vector<std::string>&)>;
  // Called on each new connection with the server's run id (which changes on every restart) and a
  // way to send commands on that connection before it is handed out.
  void OnConnect(std::function<void(const std::string& runId, const Runner& run)> fn) { _onConnect = std::move(fn); }

 private:
  struct Conn;
  RedisReply Run(Conn& c, const std::vector<std::string>& args);
  void Connect(Conn& c);
  RedisSettings _settings;
  std::function<void(const std::string&, const Runner&)> _onConnect;
  ConnectionPool<Conn> _pool;
};

}  // namespace playerd
