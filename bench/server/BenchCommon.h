#pragma once
// Pieces both player-service benchmarks use: one-off SQL, the bulk board fill, percentiles.
#include <libpq-fe.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

inline void PgExec(const std::string& dsn, const std::string& sql) {
  PGconn* c = PQconnectdb(dsn.c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    std::string m = PQerrorMessage(c);
    PQfinish(c);
    throw std::runtime_error(m);
  }
  PGresult* r = PQexec(c, sql.c_str());
  auto st = PQresultStatus(r);
  std::string m = PQresultErrorMessage(r);
  PQclear(r);
  PQfinish(c);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) throw std::runtime_error("postgres: " + m);
}

// Players -from..-to with public ids `from..to` in hex, straight into the schema the server
// migrated (the API would take minutes), each with a value on `board`.
inline void FillPostgres(const std::string& dsn, const std::string& board, int64_t from, int64_t to) {
  std::string range = "generate_series(" + std::to_string(from) + "::bigint, " + std::to_string(to) + "::bigint) g";
  PgExec(dsn,
         "INSERT INTO players(id, public_id, custom_id_hash, display_name, country_code, created_at, last_login_at) "
         "SELECT -g, upper(lpad(to_hex(g), 16, '0')), 'bench-' || g, 'Bench' || g, 'DE', 0, 0 FROM " +
             range +
             ";"
             "INSERT INTO statistic_values(statistic, player_id, value, reached_at, updated_at) "
             "SELECT '" +
             board + "', -g, (g * 7919) % 1000003, g, 0 FROM " + range +
             ";"
             "ANALYZE;");
}

inline std::string PublicId(int64_t g) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(g));
  return buf;
}

inline double Percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  size_t k = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
  return v[k];
}

}  // namespace bench
