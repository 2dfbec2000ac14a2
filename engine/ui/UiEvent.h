#pragma once
// Listener lists of widget events (a click, a new value). Copies start empty: a template clone
// must not call back into the listeners of the object it was copied from.
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

template <class... A> class UiEvent {
 public:
  using Listener = std::function<void(A...)>;
  UiEvent() = default;
  UiEvent(const UiEvent&) {}
  UiEvent& operator=(const UiEvent&) { return *this; }

  // Returns an id for RemoveListener. A listener added during a send first runs on the next one.
  int AddListener(Listener fn) {
    _listeners.push_back({++_nextId, std::move(fn)});
    return _nextId;
  }
  void RemoveListener(int id) {
    for (auto& l : _listeners)
      if (l.id == id) l.fn = nullptr;
    Compact();
  }
  void RemoveAllListeners() {
    for (auto& l : _listeners) l.fn = nullptr;
    Compact();
  }
  std::size_t ListenerCount() const {
    std::size_t n = 0;
    for (auto& l : _listeners) n += l.fn ? 1 : 0;
    return n;
  }
  void Invoke(A... args) {
    ++_sending;
    std::size_t n = _listeners.size();
    for (std::size_t i = 0; i < n; ++i)
      if (_listeners[i].fn) {
        Listener fn = _listeners[i].fn;  // the listener may remove itself while it runs
        fn(args...);
      }
    --_sending;
    Compact();
  }

 private:
  struct Entry {
    int id;
    Listener fn;
  };
  void Compact() {
    if (_sending) return;
    std::erase_if(_listeners, [](const Entry& e) { return !e.fn; });
  }
  std::vector<Entry> _listeners;
  int _nextId = 0;
  int _sending = 0;
};

}  // namespace engine
