/*
 * Keeps a list of listeners for each event name and calls them in the order they were added. A
 * list has one argument signature; adding, removing or raising with another one throws while the
 * list has listeners. Listeners may add, remove, clear or raise during a raise, because the raise
 * reads a buffer that is set aside rather than changed. Retired buffers are freed when the
 * outermost raise ends. No locking is done here, so callers must keep to one thread at a time.
 */
#include "game/core/EventManager.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "engine/core/Log.h"

std::string event_detail::UnqualifiedName(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns memory from malloc, hence std::free as the deleter. If it fails, the
  // raw type name is used.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  std::string name = (status == 0 && demangled) ? demangled.get() : type.name();
  // "engine::GameObject" reads as "GameObject"; template arguments keep their qualifiers.
  std::size_t cut = 0;
  // Tracks the nesting of angle brackets so that only a "::" outside them moves the cut:
  // "std::vector<engine::GameObject>" becomes "vector<engine::GameObject>".
  for (std::size_t i = 0, depth = 0; i + 1 < name.size(); ++i) {
    if (name[i] == '<')
      ++depth;
    else if (name[i] == '>')
      --depth;
    else if (depth == 0 && name[i] == ':' && name[i + 1] == ':')
      cut = i + 2;
  }
  return name.substr(cut);
}

std::string EventSignature::ToString() const {
  std::string text = "(";
  for (std::uint8_t i = 0; i < arity; ++i) {
    if (i > 0) text += ", ";
    text += types[i]->name();
  }
  return text + ")";
}

// Marks an entry as being read by a raise for the raise's lifetime, exceptions included.
class EventManager::DeliveryScope {
 public:
  // Remembers the clear count, because Clear may destroy the entry while this scope still refers
  // to it.
  DeliveryScope(EventManager& manager, EventEntry& entry)
      : _manager(manager), _entry(entry), _clearCount(manager._clearCount) {
    // A count rather than a flag, since a listener may raise the same event again; the list stays
    // shared until the last of these raises ends.
    ++_entry.delivering;
    _entry.shared = true;
    ++_manager._depth;
  }
  ~DeliveryScope() {
    // The clear count must be compared first: after a Clear the entry is gone, and the short
    // circuit keeps it from being touched.
    if (_manager._clearCount == _clearCount && --_entry.delivering == 0) _entry.shared = false;
    // The depth spans all events, so a buffer retired in a nested raise also outlives the raises
    // around it.
    if (--_manager._depth == 0) _manager._retired.clear();
  }
  DeliveryScope(const DeliveryScope&) = delete;
  DeliveryScope& operator=(const DeliveryScope&) = delete;

 private:
  EventManager& _manager;
  EventEntry& _entry;
  std::uint64_t _clearCount;
};

// A raise in progress keeps iterating the buffer it started with; a change made meanwhile goes
// to a private copy, and the old buffer lives until the outermost raise returns.
std::vector<EventManager::Listener>& EventManager::ChangeableListeners(EventEntry& entry) {
  if (entry.shared) {
    // Moving a vector hands over its heap buffer without relocating the listeners, so the pointer
    // held by Raise stays valid. With three listeners, one added during the raise is first called
    // by the next raise, and one removed is still called by the current one.
    _retired.push_back(std::move(entry.listeners));
    entry.listeners = _retired.back();
    // Further changes during the same raise edit this copy directly, unless a nested raise of the
    // event marks it as shared again.
    entry.shared = false;
  }
  return entry.listeners;
}

EventManager::EventEntry& EventManager::CheckAnd_AddNewListener(std::string_view eventCode,
                                                                const EventSignature& signature) {
  auto it = _eventDict.find(eventCode);
  if (it == _eventDict.end()) it = _eventDict.emplace(std::string(eventCode), EventEntry{}).first;
  EventEntry& entry = it->second;
  // An empty list accepts any signature, so an event whose listeners have all been removed can be
  // reused with other arguments.
  if (!entry.listeners.empty() && entry.signature != signature)
    throw EventSignatureException(fmt::format(
        "trying to add incorrect eventCode Is {0}  need Listener eventCode Is {1} , given listener eventCode Is {2}.",
        eventCode, entry.signature.ToString(), signature.ToString()));
  return entry;
}

bool EventManager::CheckIsCanRemoveListener(std::string_view eventCode, const EventSignature& signature) {
  auto it = _eventDict.find(eventCode);
  if (it == _eventDict.end()) return false;
  const EventEntry& entry = it->second;
  if (!entry.listeners.empty() && entry.signature != signature)
    throw EventSignatureException(
        fmt::format("trying to remove incorrect eventCode Is {0}  need Listener eventCode Is {1} , given listener "
                    "eventCode Is {2}.",
                    eventCode, entry.signature.ToString(), signature.ToString()));
  return true;
}

void EventManager::Add(std::string_view eventCode, const EventSignature& signature, const Listener& listener) {
  EventEntry& entry = CheckAnd_AddNewListener(eventCode, signature);
  ChangeableListeners(entry).push_back(listener);
  entry.signature = signature;
}

void EventManager::Remove(std::string_view eventCode, const EventSignature& signature, const Listener& listener) {
  if (!CheckIsCanRemoveListener(eventCode, signature)) return;
  EventEntry& entry = _eventDict.find(eventCode)->second;
  // Searches from the back, so of equal listeners the one added last goes first. Removing A from
  // A, B, A gives a distance of 3 and index 2, which leaves A, B.
  auto last = std::find(entry.listeners.rbegin(), entry.listeners.rend(), listener);
  if (last == entry.listeners.rend()) return;
  // Kept as an index because ChangeableListeners may replace the buffer, which would leave an
  // iterator pointing into the retired one.
  const auto index = static_cast<std::ptrdiff_t>(entry.listeners.rend() - last) - 1;
  std::vector<Listener>& list = ChangeableListeners(entry);
  list.erase(list.begin() + index);
}

namespace {
[[noreturn]] void ThrowRaiseMismatch(std::string_view eventCode, const EventSignature& expected,
                                     const EventSignature& given) {
  auto typeName = [&](int i) { return given.types[i]->name(); };
  std::string text;
  switch (given.arity) {
    case 0: text = fmt::format("triggerEvnet {0} error : eventCode of parameters are not match.", eventCode); break;
    case 1:
      text = fmt::format(
          "triggerEvnet {0} error : eventCode of parameters are not match. Needed type {1}, given p1 type {2}.",
          eventCode, expected.ToString(), typeName(0));
      break;
    case 2:
      text = fmt::format(
          "triggerEvnet {0} error : eventCode of parameters are not match. Needed type{1}, given p1 p2 type [{2}], "
          "[type{3}].",
          eventCode, expected.ToString(), typeName(0), typeName(1));
      break;
    default:
      text = fmt::format(
          "triggerEvnet {0} error : eventCode of parameters are not match. Needed type{1}, given p1 p2 p3 type [{2}], "
          "[type{3}],[4].",
          eventCode, expected.ToString(), typeName(0), typeName(1));
      break;
  }
  throw EventSignatureException(text);
}
}  // namespace

void EventManager::Raise(std::string_view eventCode, const EventSignature& signature, const void* const* args) {
  auto it = _eventDict.find(eventCode);
  if (it == _eventDict.end()) return;
  EventEntry& entry = it->second;
  // Remove leaves the emptied entry in the dictionary. Such an event returns here before its
  // arguments are compared, while IsContainsEvent still reports it.
  if (entry.listeners.empty()) return;
  // Every listener of a list shares the list's signature, so one check covers them all.
  if (entry.signature != signature) ThrowRaiseMismatch(eventCode, entry.signature, signature);

  // Pointer and count are taken once, and the loop does not use the entry again, since a listener
  // may change the list or clear the whole bus.
  const Listener* listeners = entry.listeners.data();
  const std::size_t count = entry.listeners.size();
  DeliveryScope scope(*this, entry);
  for (std::size_t i = 0; i < count; ++i) {
    // One failing listener is logged and the rest still run. The signature mismatch above is
    // thrown outside this block and reaches the caller.
    try {
      listeners[i].invoke(listeners[i], args);
    } catch (const std::exception& e) {
      engine::Log::Error("Event \"{}\": a listener failed: {}", eventCode, e.what());
    } catch (...) {
      engine::Log::Error("Event \"{}\": a listener failed with an exception that is not a std::exception", eventCode);
    }
  }
}

bool EventManager::IsContainsEvent(std::string_view eventCode) const {
  return _eventDict.find(eventCode) != _eventDict.end();
}

void EventManager::Clear() {
  for (auto& [name, entry] : _eventDict)
    if (entry.delivering > 0) _retired.push_back(std::move(entry.listeners));
  _eventDict.clear();
  // Tells the open delivery scopes that their entries no longer exist.
  ++_clearCount;
}
