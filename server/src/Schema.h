/*
 * Holds the SQL scripts that build the database, as two functions that each return a fixed list of
 * steps, one in SQLite's dialect and one in PostgreSQL's. Both lists run in parallel: step 1
 * creates the same tables and columns on either back end, step 2 the same ranking index. A step's
 * place in its list is its number, so a new step goes at the end of both lists, even when only one
 * dialect needs a change.
 */
#pragma once
// Schema migrations, one list per back end, applied in order and recorded in schema_migrations.
// Never edit a released step: add a new one.
#include <string>
#include <vector>

namespace playerd::schema {

// The list is a function-local static: built on the first call, by one thread even if several
// arrive together, and valid by reference until the program ends. INTEGER holds 64 bits here, and
// `id INTEGER PRIMARY KEY` is the rowid itself, so SQLite assigns it when an insert leaves it out.
// statistic_values.statistic has no REFERENCES clause, so the database accepts values for a name
// missing from statistics.
inline const std::vector<std::string>& SqliteMigrations() {
  static const std::vector<std::string> steps = {
      // 1: accounts, sessions, per-player data, title data, statistics, content.
      R"SQL(
CREATE TABLE players (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  custom_id_hash TEXT NOT NULL UNIQUE,
  display_name TEXT,
  avatar_url TEXT,
  country_code TEXT,
  created_at INTEGER NOT NULL,
  last_login_at INTEGER NOT NULL
);
CREATE TABLE sessions (
  ticket_hash TEXT PRIMARY KEY,
  player_id INTEGER NOT NULL REFERENCES players(id),
  expires_at INTEGER NOT NULL
);
CREATE INDEX sessions_expires ON sessions(expires_at);
CREATE TABLE player_data (
  player_id INTEGER NOT NULL REFERENCES players(id),
  key TEXT NOT NULL,
  value TEXT NOT NULL,
  permission INTEGER NOT NULL,
  version INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (player_id, key)
);
CREATE TABLE title_data (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE statistics (
  name TEXT PRIMARY KEY,
  aggregation TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE statistic_values (
  statistic TEXT NOT NULL,
  player_id INTEGER NOT NULL REFERENCES players(id),
  value INTEGER NOT NULL,
  reached_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (statistic, player_id)
);
CREATE TABLE content (
  key TEXT PRIMARY KEY,
  content_type TEXT NOT NULL,
  data BLOB NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)SQL",
      // 2: the database's own ordered index of each board, for operators' ad-hoc queries and
      // for rebuilding the in-memory board in order.
      R"SQL(
CREATE INDEX statistic_values_rank ON statistic_values(statistic, value DESC, reached_at ASC, player_id ASC);
)SQL",
  };
  return steps;
}

// Same tables with types chosen for PostgreSQL: INTEGER is 32 bits there, so ids, times, versions
// and values are BIGINT, and file bytes are BYTEA. The rank index sorts the larger value first and
// breaks ties by the earlier reached_at, then the lower id: 70, then 50 reached at 10, then 50
// reached at 12.
inline const std::vector<std::string>& PostgresMigrations() {
  static const std::vector<std::string> steps = {
      R"SQL(
CREATE TABLE players (
  id BIGSERIAL PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  custom_id_hash TEXT NOT NULL UNIQUE,
  display_name TEXT,
  avatar_url TEXT,
  country_code TEXT,
  created_at BIGINT NOT NULL,
  last_login_at BIGINT NOT NULL
);
CREATE TABLE sessions (
  ticket_hash TEXT PRIMARY KEY,
  player_id BIGINT NOT NULL REFERENCES players(id),
  expires_at BIGINT NOT NULL
);
CREATE INDEX sessions_expires ON sessions(expires_at);
CREATE TABLE player_data (
  player_id BIGINT NOT NULL REFERENCES players(id),
  key TEXT NOT NULL,
  value TEXT NOT NULL,
  permission INTEGER NOT NULL,
  version BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  PRIMARY KEY (player_id, key)
);
CREATE TABLE title_data (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL,
  updated_at BIGINT NOT NULL
);
CREATE TABLE statistics (
  name TEXT PRIMARY KEY,
  aggregation TEXT NOT NULL,
  updated_at BIGINT NOT NULL
);
CREATE TABLE statistic_values (
  statistic TEXT NOT NULL,
  player_id BIGINT NOT NULL REFERENCES players(id),
  value BIGINT NOT NULL,
  reached_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  PRIMARY KEY (statistic, player_id)
);
CREATE TABLE content (
  key TEXT PRIMARY KEY,
  content_type TEXT NOT NULL,
  data BYTEA NOT NULL,
  updated_at BIGINT NOT NULL
);
CREATE TABLE meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)SQL",
      R"SQL(
CREATE INDEX statistic_values_rank ON statistic_values(statistic, value DESC, reached_at ASC, player_id ASC);
)SQL",
  };
  return steps;
}

}  // namespace playerd::schema
