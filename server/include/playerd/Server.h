#pragma once
// The player service: HTTP+JSON API over a Storage. Start() binds and serves (one event loop, a
// pool of handler threads); Stop() drains and returns. Embeddable: the game's client library starts one
// on a loopback port when no service address is configured.
#include <memory>
#include <string>

#include "playerd/Config.h"

namespace playerd {

class Storage;

class Server {
 public:
  // Both constructors check the config first (Config::Validate) and throw before storage is
  // touched. Opens storage from the config (Start migrates it).
  explicit Server(Config config);
  // Uses the given storage (already migrated or not; Start migrates).
  Server(Config config, std::unique_ptr<Storage> storage);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds, loads the boards and starts serving in the background. Throws on failure.
  void Start();
  // Blocks until Stop() is called from elsewhere (or a signal handler's thread).
  void Wait();
  // Stops accepting and closes idle connections; requests in progress get the config's
  // shutdown_drain_seconds (or `drainSeconds`), then what is left is closed. Idempotent.
  void Stop();
  void Stop(double drainSeconds);

  int Port() const;             // the bound port (useful with port 0)
  std::string BaseUrl() const;  // "http://127.0.0.1:<port>"
  Storage& GetStorage();

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace playerd
