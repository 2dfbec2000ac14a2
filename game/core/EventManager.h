#pragma once
// The table from event name to listeners. Reach it through EventDispatcher; main thread only.
//
// A listener is an object and one of its member functions (or a free function); the pair is its
// identity, so the remove that pairs an add names the same object and function. Every listener
// of a name has one signature; adding, removing or raising with another throws
// EventSignatureException. A raise delivers to the listeners present when it started, in the
// order they were added; a listener that throws is logged and the others still hear the event.
//
// Handlers take strings as const std::string& or std::string_view (a by-value std::string
// copies on every raise).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "game/core/EventSignature.h"

// A programming error: a listener or a raise whose payload does not fit the name's listeners.
class EventSignatureException : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class EventManager {
 public:
  struct Listener;
  using Invoker = void (*)(const Listener& listener, const void* const* args);

  struct Listener {
    void* object = nullptr;                         // null for a free function
    alignas(void*) unsigned char handler[16] = {};  // the member or function pointer's bytes
    Invoker invoke = nullptr;                       // also tells apart the handler's type

    bool operator==(const Listener& other) const {
      return object == other.object && invoke == other.invoke &&
             std::memcmp(handler, other.handler, sizeof handler) == 0;
    }
  };

  struct EventEntry {
    EventSignature signature;         // meaningful only while listeners is not empty
    std::vector<Listener> listeners;  // in the order they were added; duplicates allowed
    std::uint32_t delivering = 0;     // raises of this name still running
    bool shared = false;              // a running raise reads listeners' buffer: copy before changing
  };

  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  // Looked up by string_view, so a raise never builds a std::string.
  using EventDictionary = std::unordered_map<std::string, EventEntry, NameHash, std::equal_to<>>;

  EventManager() = default;
  EventManager(const EventManager&) = delete;
  EventManager& operator=(const EventManager&) = delete;

  const EventDictionary& EventDict() const { return _eventDict; }

  // ---- adding and removing: a member function of an object, or a free function ----
  template <class Obj, class Cls, class... A>
  requires std::is_base_of_v<Cls, Obj>
  void AddEventListener(std::string_view eventCode, Obj* object, void (Cls::*handler)(A...)) {
    Add(eventCode, SignatureOf<A...>(), MakeListener<Cls>(static_cast<Cls*>(object), handler));
  }
  template <class Obj, class Cls, class... A>
  requires std::is_base_of_v<Cls, Obj>
  void AddEventListener(std::string_view eventCode, const Obj* object, void (Cls::*handler)(A...) const) {
    Add(eventCode, SignatureOf<A...>(), MakeListener<const Cls>(static_cast<const Cls*>(object), handler));
  }
  template <class... A> void AddEventListener(std::string_view eventCode, void (*handler)(A...)) {
    Add(eventCode, SignatureOf<A...>(), MakeFreeListener(handler));
  }

  template <class Obj, class Cls, class... A>
  requires std::is_base_of_v<Cls, Obj>
  void RemoveEventListener(std::string_view eventCode, Obj* object, void (Cls::*handler)(A...)) {
    Remove(eventCode, SignatureOf<A...>(), MakeListener<Cls>(static_cast<Cls*>(object), handler));
  }
  template <class Obj, class Cls, class... A>
  requires std::is_base_of_v<Cls, Obj>
  void RemoveEventListener(std::string_view eventCode, const Obj* object, void (Cls::*handler)(A...) const) {
    Remove(eventCode, SignatureOf<A...>(), MakeListener<const Cls>(static_cast<const Cls*>(object), handler));
  }
  template <class... A> void RemoveEventListener(std::string_view eventCode, void (*handler)(A...)) {
    Remove(eventCode, SignatureOf<A...>(), MakeFreeListener(handler));
  }

  // ---- raising: the payload types are the argument types as written by the caller ----
  void TriggerEvent(std::string_view eventCode) { Raise(eventCode, kNoPayload, nullptr); }
  template <class P1> void TriggerEvent(std::string_view eventCode, const P1& params01) {
    auto&& a1 = AsPayload(params01);
    const void* args[] = {&a1};
    Raise(eventCode, SignatureOf<P1>(), args);
  }
  template <class P1, class P2> void TriggerEvent(std::string_view eventCode, const P1& params01, const P2& params02) {
    auto&& a1 = AsPayload(params01);
    auto&& a2 = AsPayload(params02);
    const void* args[] = {&a1, &a2};
    Raise(eventCode, SignatureOf<P1, P2>(), args);
  }
  template <class P1, class P2, class P3>
  void TriggerEvent(std::string_view eventCode, const P1& params01, const P2& params02, const P3& params03) {
    auto&& a1 = AsPayload(params01);
    auto&& a2 = AsPayload(params02);
    auto&& a3 = AsPayload(params03);
    const void* args[] = {&a1, &a2, &a3};
    Raise(eventCode, SignatureOf<P1, P2, P3>(), args);
  }

  // True for a name ever added to, even when its listeners have all been removed since.
  bool IsContainsEvent(std::string_view eventCode) const;
  void Clear();

 private:
  static constexpr EventSignature kNoPayload{};

  void Add(std::string_view eventCode, const EventSignature& signature, const Listener& listener);
  void Remove(std::string_view eventCode, const EventSignature& signature, const Listener& listener);
  void Raise(std::string_view eventCode, const EventSignature& signature, const void* const* args);
  EventEntry& CheckAnd_AddNewListener(std::string_view eventCode, const EventSignature& signature);
  bool CheckIsCanRemoveListener(std::string_view eventCode, const EventSignature& signature);
  std::vector<Listener>& ChangeableListeners(EventEntry& entry);

  template <class P> static decltype(auto) AsPayload(const P& value) {
    using T = event_detail::Payload<P>;
    if constexpr (std::is_same_v<std::decay_t<P>, T>)
      return (value);
    else if constexpr (std::is_pointer_v<T>)
      return const_cast<T>(value);
    else
      return T(value);
  }

  template <class A> static decltype(auto) Arg(const void* p) {
    static_assert(!std::is_lvalue_reference_v<A> || std::is_const_v<std::remove_reference_t<A>>,
                  "listeners take payload values by value or by const reference");
    using T = event_detail::Payload<A>;
    if constexpr (std::is_pointer_v<T>)
      return static_cast<std::remove_cvref_t<A>>(*static_cast<const T*>(p));
    else
      return *static_cast<const T*>(p);
  }

  template <class Cls, class Fn, class... A, std::size_t... I>
  static void CallMember(const Listener& l, const void* const* args, std::index_sequence<I...>) {
    Fn fn;
    std::memcpy(&fn, l.handler, sizeof fn);
    (static_cast<Cls*>(l.object)->*fn)(Arg<A>(args[I])...);
  }
  template <class Cls, class... A> static void InvokeMember(const Listener& l, const void* const* args) {
    using Fn =
        std::conditional_t<std::is_const_v<Cls>, void (std::remove_const_t<Cls>::*)(A...) const, void (Cls::*)(A...)>;
    CallMember<Cls, Fn, A...>(l, args, std::index_sequence_for<A...>{});
  }
  template <class... A, std::size_t... I>
  static void CallFree(const Listener& l, const void* const* args, std::index_sequence<I...>) {
    void (*fn)(A...);
    std::memcpy(&fn, l.handler, sizeof fn);
    fn(Arg<A>(args[I])...);
  }
  template <class... A> static void InvokeFree(const Listener& l, const void* const* args) {
    CallFree<A...>(l, args, std::index_sequence_for<A...>{});
  }

  template <class Cls, class Fn> static Listener MakeListener(Cls* object, Fn handler) {
    static_assert(sizeof(Fn) <= sizeof(Listener::handler));
    Listener l;
    l.object = const_cast<void*>(static_cast<const void*>(object));
    std::memcpy(l.handler, &handler, sizeof handler);
    l.invoke = MemberInvoker<Cls>(handler);
    return l;
  }
  template <class Cls, class C, class... A> static Invoker MemberInvoker(void (C::*)(A...)) {
    return &InvokeMember<Cls, A...>;
  }
  template <class Cls, class C, class... A> static Invoker MemberInvoker(void (C::*)(A...) const) {
    return &InvokeMember<Cls, A...>;
  }

  template <class... A> static Listener MakeFreeListener(void (*handler)(A...)) {
    Listener l;
    std::memcpy(l.handler, &handler, sizeof handler);
    l.invoke = &InvokeFree<A...>;
    return l;
  }

  class DeliveryScope;

  EventDictionary _eventDict;
  std::vector<std::vector<Listener>> _retired;  // buffers that running raises still read
  std::uint32_t _depth = 0;                     // raises in progress, nested included
  std::uint64_t _clearCount = 0;                // entries are only ever dropped by Clear
};
