/*
 * Sends commands and Lua scripts to Redis over pooled hiredis connections and copies each answer
 * into a RedisReply that owns its data. Command and Eval take a connection from the pool and pass
 * it to Run, which connects first when there is no context. Connect in turn uses Run for its own
 * setup commands, so it must set the context before calling it. A call that yields no reply drops
 * the context, while an error reply leaves it open.
 */
#include "RedisClient.h"

#include <hiredis/hiredis.h>
#include <openssl/sha.h>

#include <cstdio>

namespace playerd {

struct RedisClient::Conn {
  redisContext* ctx = nullptr;
  ~Conn() { Drop(); }
  // hiredis contexts are unusable after an I/O error: the next use connects again.
  void Drop() {
    if (ctx) redisFree(ctx);
    ctx = nullptr;
  }
};

namespace {

// Run frees the hiredis reply once this returns, so everything is copied, nested arrays by
// recursion. A nil reply, like any type not listed, keeps the default Nil.
RedisReply Convert(const redisReply* r) {
  RedisReply out;
  switch (r->type) {
    case REDIS_REPLY_INTEGER:
      out.type = RedisReply::Type::Integer;
      out.integer = r->integer;
      break;
    case REDIS_REPLY_STRING:
    case REDIS_REPLY_STATUS:
      out.type = r->type == REDIS_REPLY_STRING ? RedisReply::Type::String : RedisReply::Type::Status;
      // The explicit length keeps values that contain zero bytes whole.
      out.str.assign(r->str, r->len);
      break;
    case REDIS_REPLY_ARRAY:
      out.type = RedisReply::Type::Array;
      out.elements.reserve(r->elements);
      for (size_t i = 0; i < r->elements; ++i) out.elements.push_back(Convert(r->element[i]));
      break;
    default: break;
  }
  return out;
}

}  // namespace

RedisScript::RedisScript(std::string src) : source(std::move(src)) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(source.data()), source.size(), digest);
  char hex[3];
  // EVALSHA expects the digest as 40 lower-case hex digits; the padding turns byte 0x0a into "0a",
  // not "a".
  for (unsigned char b : digest) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    sha1 += hex;
  }
}

RedisClient::RedisClient(const RedisSettings& settings)
    : _settings(settings), _pool([this](Conn& c) {
        if (!c.ctx) Connect(c);
      }) {
  // A setting of zero or less still gives one connection.
  for (int i = 0; i < std::max(1, settings.connections); ++i) _pool.Add(std::make_unique<Conn>());
}

RedisClient::~RedisClient() = default;

void RedisClient::Connect(Conn& c) {
  // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000.
  timeval tv{_settings.timeoutMs / 1000, (_settings.timeoutMs % 1000) * 1000};
  c.ctx = redisConnectWithTimeout(_settings.host.c_str(), _settings.port, tv);
  if (!c.ctx || c.ctx->err) {
    // The error text lives inside the context, so it is copied before Drop frees it.
    std::string msg = c.ctx ? c.ctx->errstr : "out of memory";
    c.Drop();
    throw RedisError("cannot connect to redis at " + _settings.host + ":" + std::to_string(_settings.port) + ": " +
                     msg);
  }
  redisSetTimeout(c.ctx, tv);
  redisEnableKeepAlive(c.ctx);
  try {
    // AUTH goes first because a server that demands a password refuses INFO until then.
    if (!_settings.password.empty()) Run(c, {"AUTH", _settings.password});
    if (_onConnect) {
      auto info = Run(c, {"INFO", "server"});
      std::string runId;
      auto at = info.str.find("run_id:");
      // Takes the text between the seven characters of "run_id:" and the end of that line; the id
      // stays empty if the field is absent.
      if (at != std::string::npos) runId = info.str.substr(at + 7, info.str.find_first_of("\r\n", at) - at - 7);
      _onConnect(runId, [this, &c](const std::vector<std::string>& args) { return Run(c, args); });
    }
  } catch (...) {
    c.Drop();  // half set up (refused password, say): the next use starts over
    throw;
  }
}

RedisReply RedisClient::Run(Conn& c, const std::vector<std::string>& args) {
  if (!c.ctx) Connect(c);
  std::vector<const char*> argv;
  std::vector<size_t> lens;
  for (const auto& a : args) {
    argv.push_back(a.data());
    lens.push_back(a.size());
  }
  auto* r = static_cast<redisReply*>(redisCommandArgv(c.ctx, static_cast<int>(args.size()), argv.data(), lens.data()));
  if (!r) {
    std::string msg = c.ctx->errstr;
    c.Drop();
    throw RedisError("redis: " + msg);
  }
  std::unique_ptr<redisReply, void (*)(void*)> hold(r, freeReplyObject);
  if (r->type == REDIS_REPLY_ERROR) throw RedisError("redis: " + std::string(r->str, r->len));
  return Convert(r);
}

RedisReply RedisClient::Command(const std::vector<std::string>& args) {
  auto c = _pool.Acquire();
  return Run(*c, args);
}

RedisReply RedisClient::Eval(const RedisScript& script, const std::vector<std::string>& keys,
                             const std::vector<std::string>& args) {
  std::vector<std::string> cmd{"EVALSHA", script.sha1, std::to_string(keys.size())};
  cmd.insert(cmd.end(), keys.begin(), keys.end());
  cmd.insert(cmd.end(), args.begin(), args.end());
  auto c = _pool.Acquire();
  try {
    return Run(*c, cmd);
  } catch (const RedisError& e) {
    // NOSCRIPT means the script did not run, so sending its full source cannot apply it twice.
    // Other failures are passed on, since after a timeout the script may already have run.
    if (std::string(e.what()).find("NOSCRIPT") == std::string::npos) throw;
  }
  cmd[0] = "EVAL";
  cmd[1] = script.source;
  return Run(*c, cmd);
}

}  // namespace playerd
