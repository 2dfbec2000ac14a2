/*
 * Runs a player server inside the game's process: Start builds a fixed config, opens and seeds the
 * SQLite file, then hands the storage to a Server and returns its address. Stop ends that server.
 */
#include "playerd/EmbeddedService.h"

#include <filesystem>
#include <stdexcept>

#include "playerd/Config.h"
#include "playerd/Seed.h"
#include "playerd/Server.h"
#include "playerd/Storage.h"

namespace playerd {
namespace {

class EmbeddedServer final : public platform::playerservice::EmbeddedService {
 public:
  std::string Start(const std::string& dataFolder, const std::string& seedFolder) override {
    namespace fs = std::filesystem;
    fs::path folder = dataFolder.empty() ? fs::path(".") : fs::path(dataFolder);
    fs::create_directories(folder);
    Config sc;
    sc.listenAddress = "127.0.0.1";
    sc.port = 0;
    sc.storage = "sqlite";
    sc.sqlitePath = (folder / "playerservice.sqlite3").string();
    sc.threads = 4;
    sc.dbConnections = 2;
    sc.accessLog = false;
    sc.logLevel = "warn";
    sc.shutdownDrainSeconds = 1;  // the game's own client is the only one, and it has stopped
    auto storage = OpenSqliteStorage(sc.sqlitePath, sc.dbConnections);
    storage->Migrate();
    if (!storage->Meta("seeded") && !seedFolder.empty()) {
      SeedFromFolder(*storage, seedFolder);
      // Marked only after seeding returns, so a seed that throws is tried again at the next start;
      // once marked, later starts skip the folder.
      storage->PutMeta("seeded", "1");
    }
    _server = std::make_unique<Server>(sc, std::move(storage));
    _server->Start();
    // With port 0 the real port is known only once the server has started.
    return _server->BaseUrl();
  }
  void Stop() override {
    if (_server) _server->Stop();
  }

 private:
  std::unique_ptr<Server> _server;
};

}  // namespace

std::shared_ptr<platform::playerservice::EmbeddedService> MakeEmbeddedService() {
  return std::make_shared<EmbeddedServer>();
}

}  // namespace playerd
