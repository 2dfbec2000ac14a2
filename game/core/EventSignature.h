#pragma once
// Payload types of the event bus: a per-type identity that costs one pointer compare, the rule
// that folds the spellings of one payload (a literal and a std::string are both "string"), and
// the readable names the bus writes into its error texts.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

// The name a payload type shows in the bus's error texts. Specialise it where the unqualified C++
// name would read badly; other types (GameState, engine::GameObject*, ...) need nothing: they
// show their unqualified name, and a pointer shows its pointee's.
template <class T> struct EventPayloadName { static constexpr std::string_view value{}; };
template <> struct EventPayloadName<bool> { static constexpr std::string_view value = "bool"; };
template <> struct EventPayloadName<int> { static constexpr std::string_view value = "int"; };
template <> struct EventPayloadName<unsigned> { static constexpr std::string_view value = "uint"; };
template <> struct EventPayloadName<long> { static constexpr std::string_view value = "long"; };
template <> struct EventPayloadName<long long> { static constexpr std::string_view value = "long"; };
template <> struct EventPayloadName<float> { static constexpr std::string_view value = "float"; };
template <> struct EventPayloadName<double> { static constexpr std::string_view value = "double"; };
template <> struct EventPayloadName<std::string> { static constexpr std::string_view value = "string"; };

namespace event_detail {

// Strings travel as std::string whatever the caller wrote; pointers lose the const of their
// pointee so a const and a non-const raiser reach the same listeners.
template <class T> struct PayloadOf { using type = T; };
template <class T> struct PayloadOf<T*> { using type = std::remove_cv_t<T>*; };
template <> struct PayloadOf<const char*> { using type = std::string; };
template <> struct PayloadOf<char*> { using type = std::string; };
template <> struct PayloadOf<std::string_view> { using type = std::string; };

template <class T> using Payload = typename PayloadOf<std::decay_t<T>>::type;

struct EventTypeInfo {
  std::string (*name)();  // only called to write an error
};

std::string UnqualifiedName(const std::type_info& type);

template <class T> std::string NameOf() {
  if constexpr (!EventPayloadName<T>::value.empty())
    return std::string(EventPayloadName<T>::value);
  else if constexpr (std::is_pointer_v<T>)
    return NameOf<std::remove_cv_t<std::remove_pointer_t<T>>>();
  else
    return UnqualifiedName(typeid(T));
}

// One object per payload type; its address is the type's identity.
template <class T> inline constexpr EventTypeInfo kTypeInfo{&NameOf<T>};

}  // namespace event_detail

// Arity and payload types of a listener or of a raise.
struct EventSignature {
  std::uint8_t arity = 0;
  const event_detail::EventTypeInfo* types[3] = {};

  bool operator==(const EventSignature&) const = default;
  std::string ToString() const;  // "()", "(GameState)", "(bool, C4Explosion_Competitive)"
};

template <class... A> constexpr EventSignature SignatureOf() {
  static_assert(sizeof...(A) <= 3, "events carry at most three payload values");
  return EventSignature{static_cast<std::uint8_t>(sizeof...(A)),
                        {&event_detail::kTypeInfo<event_detail::Payload<A>>...}};
}
