#include "engine/core/Object.h"

#include <vector>

namespace engine {
namespace {
struct Slot {
  Object* object = nullptr;
  std::uint32_t generation = 1;
};
struct Table {
  std::vector<Slot> slots = std::vector<Slot>(1);  // slot 0 stays empty
  std::vector<std::uint32_t> freeList;
  std::size_t live = 0;
};
// Never destroyed: assets cached in other statics free their prototypes during exit, in an
// order no one controls.
Table& GetTable() {
  static Table* t = new Table();
  return *t;
}
ObjectId Acquire(Object* obj) {
  Table& t = GetTable();
  std::uint32_t index;
  if (!t.freeList.empty()) {
    index = t.freeList.back();
    t.freeList.pop_back();
  } else {
    index = static_cast<std::uint32_t>(t.slots.size());
    t.slots.emplace_back();
    // Every slot may come back at once: freeing objects then never allocates.
    if (t.freeList.capacity() < t.slots.capacity()) t.freeList.reserve(t.slots.capacity());
  }
  t.slots[index].object = obj;
  ++t.live;
  return {index, t.slots[index].generation};
}
}  // namespace

Object::Object() : _id(Acquire(this)) {}
Object::Object(const Object&) : _id(Acquire(this)) {}

Object::~Object() {
  Table& t = GetTable();
  Slot& s = t.slots[_id.index];
  s.object = nullptr;
  ++s.generation;
  t.freeList.push_back(_id.index);
  --t.live;
}

Object* Object::Resolve(ObjectId id) {
  Table& t = GetTable();
  if (id.index == 0 || id.index >= t.slots.size()) return nullptr;
  const Slot& s = t.slots[id.index];
  return s.generation == id.generation ? s.object : nullptr;
}

std::size_t Object::LiveCount() { return GetTable().live; }

}  // namespace engine
