#pragma once
// The debug log: one switch for the whole process. Errors are always written; info and
// warnings only while the log is enabled. Every line starts with the module that wrote it,
// taken from the caller's source file ("engine/render/Renderer.cpp" writes "render: ..."), so
// messages carry no prefix of their own and none can be forgotten.
#include <fmt/format.h>
#include <string_view>
#include <type_traits>

namespace engine {

enum class LogLevel { Info, Warning, Error };

namespace Log {
void SetEnabled(bool enabled);
bool IsEnabled();
// Writes "module: message".
void Write(LogLevel level, std::string_view module, std::string_view message);
// Tests capture what was logged (the whole line, module first); nullptr restores stderr.
using Sink = void (*)(LogLevel, std::string_view);
void SetSink(Sink sink);

// The module of a source file: the folder below engine/, platform/ or game/ ("render",
// "fps", "battle"); game/core is "game". A file outside those is named by its stem.
std::string_view ModuleOf(std::string_view file);

// A format string that remembers where it was written. __builtin_FILE rather than
// std::source_location: clang 14 (the fuzz and sanitizer builds) has no <source_location> over
// Debian 12's libstdc++, and the file is all a line needs.
template <class... A> struct Located {
  template <class S> consteval Located(const S& s, const char* where = __builtin_FILE()) : text(s), file(where) {}
  fmt::format_string<A...> text;
  const char* file;
};

template <class... A> void Info(Located<std::type_identity_t<A>...> f, A&&... a) {
  if (IsEnabled()) Write(LogLevel::Info, ModuleOf(f.file), fmt::format(f.text, std::forward<A>(a)...));
}
template <class... A> void Warning(Located<std::type_identity_t<A>...> f, A&&... a) {
  if (IsEnabled()) Write(LogLevel::Warning, ModuleOf(f.file), fmt::format(f.text, std::forward<A>(a)...));
}
template <class... A> void Error(Located<std::type_identity_t<A>...> f, A&&... a) {
  Write(LogLevel::Error, ModuleOf(f.file), fmt::format(f.text, std::forward<A>(a)...));
}
}  // namespace Log

}  // namespace engine
