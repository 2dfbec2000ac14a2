#pragma once
// Renderer resources are reached through handles, never pointers: a handle carries the generation
// of its slot, so a stale handle to a destroyed mesh or texture is detected instead of reused.
#include <cstdint>
#include <utility>
#include <vector>

namespace engine::render {

template <class Tag> struct Handle {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;  // 0 is never issued: a default handle is null
  bool IsNull() const { return generation == 0; }
  explicit operator bool() const { return generation != 0; }
  bool operator==(const Handle&) const = default;
};

using MeshHandle = Handle<struct MeshTag>;
using TextureHandle = Handle<struct TextureTag>;
using RenderTextureHandle = Handle<struct RenderTextureTag>;

// Slot storage with free-list reuse; a slot's generation bumps on every release.
template <class T, class H> class HandlePool {
 public:
  H Add(T value) {
    std::uint32_t index;
    if (!_free.empty()) {
      index = _free.back();
      _free.pop_back();
    } else {
      index = static_cast<std::uint32_t>(_slots.size());
      _slots.push_back({});
    }
    Slot& s = _slots[index];
    s.value = std::move(value);
    s.alive = true;
    return H{index, s.generation};
  }
  // nullptr when the handle is null, stale or out of range.
  T* Get(H h) {
    if (h.index >= _slots.size()) return nullptr;
    Slot& s = _slots[h.index];
    return (s.alive && s.generation == h.generation) ? &s.value : nullptr;
  }
  const T* Get(H h) const { return const_cast<HandlePool*>(this)->Get(h); }
  bool Contains(H h) const { return Get(h) != nullptr; }
  // Returns the released value so the caller can free what it owns (GL names).
  bool Remove(H h, T* released = nullptr) {
    T* v = Get(h);
    if (!v) return false;
    Slot& s = _slots[h.index];
    if (released) *released = std::move(s.value);
    s.value = T{};
    s.alive = false;
    if (++s.generation == 0) s.generation = 1;
    _free.push_back(h.index);
    return true;
  }
  // Releases everything; generations still advance, so handles from before stay stale.
  void Clear() {
    for (std::uint32_t i = 0; i < _slots.size(); ++i)
      if (_slots[i].alive) Remove(H{i, _slots[i].generation});
  }
  template <class F> void ForEach(F&& f) {
    for (Slot& s : _slots)
      if (s.alive) f(s.value);
  }
  template <class F> void ForEach(F&& f) const {
    for (const Slot& s : _slots)
      if (s.alive) f(s.value);
  }
  std::size_t Count() const { return _slots.size() - _free.size(); }

 private:
  struct Slot {
    T value{};
    std::uint32_t generation = 1;
    bool alive = false;
  };
  std::vector<Slot> _slots;
  std::vector<std::uint32_t> _free;
};

}  // namespace engine::render
