#pragma once
// The one shape of an enum's name table: each member once with its name, looked up both ways.
//   constexpr auto kNames = MakeEnumNames<Colour>({{Colour::Red, "Red"}, {Colour::Blue, "Blue"}});
//   kNames.Name(Colour::Red) == "Red";  kNames.Parse("Blue") == Colour::Blue
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace engine {

template <class E, std::size_t N> struct EnumNames {
  std::array<std::pair<E, std::string_view>, N> entries;

  // "" for a value that is not a member.
  constexpr std::string_view Name(E value) const {
    for (const auto& [v, name] : entries)
      if (v == value) return name;
    return {};
  }
  // The name, or the underlying number for a value that is not a member (stray stored values
  // stay distinct).
  std::string NameOrNumber(E value) const {
    std::string_view n = Name(value);
    return n.empty() ? std::to_string(static_cast<std::underlying_type_t<E>>(value)) : std::string(n);
  }
  constexpr std::optional<E> Parse(std::string_view name) const {
    for (const auto& [v, n] : entries)
      if (n == name) return v;
    return std::nullopt;
  }
  constexpr auto begin() const { return entries.begin(); }
  constexpr auto end() const { return entries.end(); }
};

template <class E, std::size_t N>
constexpr EnumNames<E, N> MakeEnumNames(const std::pair<E, std::string_view> (&entries)[N]) {
  EnumNames<E, N> out{};
  for (std::size_t i = 0; i < N; ++i) out.entries[i] = entries[i];
  return out;
}

}  // namespace engine
