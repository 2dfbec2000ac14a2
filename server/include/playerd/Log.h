#pragma once
// Structured logging: one JSON object per line on stderr. Callers pass fields explicitly, so a
// ticket or key can only reach the log by someone writing it in on purpose (and we never do).
#include <nlohmann/json.hpp>
#include <string>

namespace playerd::log {

enum class Level { Debug = 0, Info = 1, Warn = 2, Error = 3 };

void SetLevel(Level level);
void SetLevel(const std::string& name);
bool Enabled(Level level);
void Write(Level level, const std::string& message, const nlohmann::json& fields = nlohmann::json::object());

inline void Debug(const std::string& m, const nlohmann::json& f = nlohmann::json::object()) {
  Write(Level::Debug, m, f);
}
inline void Info(const std::string& m, const nlohmann::json& f = nlohmann::json::object()) { Write(Level::Info, m, f); }
inline void Warn(const std::string& m, const nlohmann::json& f = nlohmann::json::object()) { Write(Level::Warn, m, f); }
inline void Error(const std::string& m, const nlohmann::json& f = nlohmann::json::object()) {
  Write(Level::Error, m, f);
}

}  // namespace playerd::log
