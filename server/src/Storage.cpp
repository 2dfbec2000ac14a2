/*
 * Picks the database back end by exact, case-sensitive name and hands the caller ownership of it;
 * an unknown name throws instead of falling back.
 */
#include "playerd/Storage.h"

#include <stdexcept>

#include "playerd/Config.h"

namespace playerd {

std::unique_ptr<Storage> OpenStorage(const Config& config) {
  if (config.storage == "sqlite") return OpenSqliteStorage(config.sqlitePath, config.dbConnections);
  if (config.storage == "postgres") return OpenPostgresStorage(config.postgresDsn, config.dbConnections);
  throw std::runtime_error("unknown storage " + config.storage);
}

}  // namespace playerd
