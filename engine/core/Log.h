#pragma once
// The debug log: one switch for the whole process. Errors are always written; info and
// warnings only while the log is enabled.
#include <fmt/format.h>
#include <string_view>

namespace engine {

enum class LogLevel { Info, Warning, Error };

namespace Log {
void SetEnabled(bool enabled);
bool IsEnabled();
void Write(LogLevel level, std::string_view message);
// Tests capture what was logged; nullptr restores stderr.
using Sink = void (*)(LogLevel, std::string_view);
void SetSink(Sink sink);

template <class... A> void Info(fmt::format_string<A...> f, A&&... a) {
  if (IsEnabled()) Write(LogLevel::Info, fmt::format(f, std::forward<A>(a)...));
}
template <class... A> void Warning(fmt::format_string<A...> f, A&&... a) {
  if (IsEnabled()) Write(LogLevel::Warning, fmt::format(f, std::forward<A>(a)...));
}
template <class... A> void Error(fmt::format_string<A...> f, A&&... a) {
  Write(LogLevel::Error, fmt::format(f, std::forward<A>(a)...));
}
}  // namespace Log

}  // namespace engine
