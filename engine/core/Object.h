#pragma once
// Identity of engine objects. Every GameObject and Component owns a slot in one table; a
// Ref<T> keeps the slot index and generation, so a destroyed object reads as absent instead of
// dangling. Main thread only.
#include <cstdint>
#include <string>

namespace engine {

struct ObjectId {
  std::uint32_t index = 0;  // 0 is never used: a default id is "no object"
  std::uint32_t generation = 0;
  bool operator==(const ObjectId&) const = default;
  explicit operator bool() const { return index != 0; }
  std::uint64_t Packed() const { return (std::uint64_t(generation) << 32) | index; }
  static ObjectId FromPacked(std::uint64_t v) { return {std::uint32_t(v), std::uint32_t(v >> 32)}; }
};

class Object {
 public:
  Object();
  Object(const Object&);  // a copy gets its own identity
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  ObjectId GetInstanceId() const { return _id; }
  // Reads the live object behind an id; nullptr once it is destroyed.
  static Object* Resolve(ObjectId id);
  // Number of live objects, for leak checks in tests.
  static std::size_t LiveCount();

 private:
  ObjectId _id;
};

// Weak handle: compare against nullptr, or call Get(); never keeps the object alive.
template <class T> class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(const T* obj) : _id(obj ? obj->GetInstanceId() : ObjectId{}) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : _id(other.Id()) {}

  T* Get() const {
    if (!_id) return nullptr;
    return dynamic_cast<T*>(Object::Resolve(_id));
  }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(std::nullptr_t) const { return Get() == nullptr; }
  bool operator==(const Ref& o) const { return _id == o._id; }
  ObjectId Id() const { return _id; }
  void Reset() { _id = {}; }

 private:
  ObjectId _id;
};

}  // namespace engine
