/*
 * Keeps an object's placement as local position, rotation and scale and derives world values by
 * walking up the parents. The local setters mark the subtree dirty, and localToWorldMatrix
 * rebuilds its cached matrix when next read, refreshing the ancestors first. World setters convert
 * their argument into the parent's space and then go through the local setters. Hierarchy edits
 * move unique_ptr ownership between child lists and scene roots, and SetParent marks the moved
 * subtree dirty because its ancestors have changed.
 */
#include "engine/core/Transform.h"

#define GLM_ENABLE_EXPERIMENTAL
#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/euler_angles.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"

namespace engine {
namespace {
// Yaw about Y, then pitch about X, then roll about Z: q = Y * X * Z.
glm::quat FromEuler(const glm::vec3& deg) {
  glm::vec3 r = glm::radians(deg);
  return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
         glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}
// Negative angles are shifted by a full turn, so -90 comes back as 270. The result may differ from
// the angles once passed to FromEuler while describing the same rotation.
glm::vec3 ToEuler(const glm::quat& q) {
  float y, x, z;
  glm::extractEulerAngleYXZ(glm::mat4_cast(q), y, x, z);
  glm::vec3 d = glm::degrees(glm::vec3(x, y, z));
  for (int i = 0; i < 3; ++i)
    if (d[i] < 0) d[i] += 360.0f;
  return d;
}
// The caller must make sure that the object has a parent or a scene. The const is cast away so
// that siblings can be reordered in place.
std::vector<std::unique_ptr<GameObject>>& SiblingList(GameObject* o) {
  if (o->parent()) return const_cast<std::vector<std::unique_ptr<GameObject>>&>(o->parent()->children());
  return const_cast<std::vector<std::unique_ptr<GameObject>>&>(o->scene()->roots());
}
}  // namespace

// The early return relies on a dirty node having no clean node below it. That holds because
// reading a child's matrix refreshes its ancestors too.
void Transform::MarkDirty() const {
  if (_dirty) return;  // everything below is dirty already
  _dirty = true;
  if (!gameObject()) return;
  for (auto& c : gameObject()->children()) c->transform()->MarkDirty();
}

void Transform::SetLocalPosition(const glm::vec3& p) {
  _localPosition = p;
  // Clearing the flag first makes MarkDirty walk the children even if this node was already dirty.
  _dirty = false;
  MarkDirty();
}
void Transform::SetLocalRotation(const glm::quat& q) {
  _localRotation = glm::normalize(q);
  _dirty = false;
  MarkDirty();
}
void Transform::SetLocalScale(const glm::vec3& s) {
  _localScale = s;
  _dirty = false;
  MarkDirty();
}
glm::vec3 Transform::localEulerAngles() const { return ToEuler(_localRotation); }
void Transform::SetLocalEulerAngles(const glm::vec3& degrees) { SetLocalRotation(FromEuler(degrees)); }

const glm::mat4& Transform::localToWorldMatrix() const {
  if (_dirty) {
    glm::mat4 local = glm::translate(glm::mat4(1.0f), _localPosition) * glm::mat4_cast(_localRotation) *
                      glm::scale(glm::mat4(1.0f), _localScale);
    Transform* p = parent();
    _localToWorld = p ? p->localToWorldMatrix() * local : local;
    _dirty = false;
  }
  return _localToWorld;
}
glm::mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

glm::vec3 Transform::position() const { return glm::vec3(localToWorldMatrix()[3]); }
glm::quat Transform::rotation() const {
  Transform* p = parent();
  return p ? p->rotation() * _localRotation : _localRotation;
}
// A product per axis that leaves rotation out, so it is approximate when a rotated child sits
// under an unevenly scaled parent.
glm::vec3 Transform::lossyScale() const {
  Transform* p = parent();
  return p ? p->lossyScale() * _localScale : _localScale;
}
void Transform::SetPosition(const glm::vec3& p) {
  Transform* par = parent();
  SetLocalPosition(par ? glm::vec3(par->worldToLocalMatrix() * glm::vec4(p, 1.0f)) : p);
}
void Transform::SetRotation(const glm::quat& q) {
  Transform* par = parent();
  SetLocalRotation(par ? glm::inverse(par->rotation()) * q : q);
}
glm::vec3 Transform::eulerAngles() const { return ToEuler(rotation()); }
void Transform::SetEulerAngles(const glm::vec3& degrees) { SetRotation(FromEuler(degrees)); }

glm::vec3 Transform::forward() const { return rotation() * glm::vec3(0, 0, 1); }
glm::vec3 Transform::right() const { return rotation() * glm::vec3(1, 0, 0); }
glm::vec3 Transform::up() const { return rotation() * glm::vec3(0, 1, 0); }

glm::vec3 Transform::TransformPoint(const glm::vec3& p) const {
  return glm::vec3(localToWorldMatrix() * glm::vec4(p, 1.0f));
}
glm::vec3 Transform::InverseTransformPoint(const glm::vec3& p) const {
  return glm::vec3(worldToLocalMatrix() * glm::vec4(p, 1.0f));
}
glm::vec3 Transform::TransformDirection(const glm::vec3& d) const { return rotation() * d; }
glm::vec3 Transform::InverseTransformDirection(const glm::vec3& d) const { return glm::inverse(rotation()) * d; }

// A local delta is turned by the rotation but not scaled: 1 along Z moves one world unit along
// forward() even at scale 5.
void Transform::Translate(const glm::vec3& delta, bool worldSpace) {
  SetPosition(position() + (worldSpace ? delta : TransformDirection(delta)));
}
void Transform::Rotate(const glm::vec3& eulerDegrees, bool worldSpace) {
  glm::quat r = FromEuler(eulerDegrees);
  if (worldSpace)
    SetRotation(r * rotation());
  else
    SetLocalRotation(_localRotation * r);
}
void Transform::LookAt(const glm::vec3& target, const glm::vec3& worldUp) {
  glm::vec3 dir = target - position();
  if (glm::dot(dir, dir) < 1e-12f) return;
  dir = glm::normalize(dir);
  glm::vec3 up = worldUp;
  // A direction almost parallel to up would make the cross product vanish; with the default up,
  // looking straight down takes +Z instead.
  if (std::abs(glm::dot(dir, glm::normalize(up))) > 0.9999f) up = glm::vec3(0, 0, 1);
  // Columns right, up, forward of a left-handed basis with +Z forward.
  glm::vec3 r = glm::normalize(glm::cross(up, dir));
  glm::vec3 u = glm::cross(dir, r);
  SetRotation(glm::quat_cast(glm::mat3(r, u, dir)));
}

Transform* Transform::parent() const {
  GameObject* go = gameObject();
  return go && go->parent() ? go->parent()->transform() : nullptr;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  GameObject* self = gameObject();
  if (!self) return;
  if (newParent == parent()) return;
  // Walking up from the new parent also catches an object being parented to itself. Such a loop
  // would make walks towards the root endless.
  for (Transform* t = newParent; t; t = t->parent())
    if (t == this) {
      Log::Error("cannot parent '{}' under its own descendant", self->name());
      return;
    }
  // World values are read before relinking, since afterwards they would be computed through the
  // new parent.
  glm::vec3 wp = position();
  glm::quat wr = rotation();
  glm::vec3 ws = lossyScale();
  Scene* homeScene = self->scene();
  std::unique_ptr<GameObject> owned;
  if (GameObject* p = self->parent()) {
    auto& list = p->_children;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& c) { return c.get() == self; });
    owned = std::move(*it);
    list.erase(it);
  } else {
    owned = homeScene->TakeRoot(self);
  }
  bool parentActive;
  if (newParent) {
    GameObject* np = newParent->gameObject();
    self->_parent = np;
    np->_children.push_back(std::move(owned));
    parentActive = np->activeInHierarchy();
  } else {
    homeScene->AddRoot(std::move(owned));
    parentActive = homeScene->IsLive();
  }
  _dirty = false;
  MarkDirty();
  if (worldPositionStays) {
    SetPosition(wp);
    SetRotation(wr);
    Transform* p = parent();
    glm::vec3 ps = p ? p->lossyScale() : glm::vec3(1.0f);
    // Divides out the new parent's scale: world 6 under a parent of 2 gives local 3. An axis where
    // the parent is 0 keeps the world value to avoid dividing by zero.
    SetLocalScale(glm::vec3(ps.x ? ws.x / ps.x : ws.x, ps.y ? ws.y / ps.y : ws.y, ps.z ? ws.z / ps.z : ws.z));
  }
  // Comes last so that hooks run by a change of active state see the final placement.
  self->UpdateActiveInHierarchy(parentActive);
}

int Transform::childCount() const { return gameObject() ? int(gameObject()->children().size()) : 0; }
Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return gameObject()->children()[index]->transform();
}
int Transform::GetSiblingIndex() const {
  GameObject* self = gameObject();
  if (!self || (!self->parent() && !self->scene())) return 0;
  auto& list = SiblingList(self);
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == self) return int(i);
  return 0;
}
void Transform::SetSiblingIndex(int index) {
  GameObject* self = gameObject();
  if (!self || (!self->parent() && !self->scene())) return;
  auto& list = SiblingList(self);
  int from = GetSiblingIndex();
  index = std::clamp(index, 0, int(list.size()) - 1);
  if (from == index) return;
  auto owned = std::move(list[from]);
  // The index means the place after removal: moving A in A B C D to 2 leaves B C D and then gives
  // B C A D.
  list.erase(list.begin() + from);
  list.insert(list.begin() + index, std::move(owned));
}
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }
void Transform::SetAsFirstSibling() { SetSiblingIndex(0); }

// Takes the first child of each name and does not backtrack: with two children called A, "A/B"
// fails if only the second has a B. An empty path returns this transform.
Transform* Transform::Find(std::string_view path) const {
  const GameObject* cur = gameObject();
  while (cur && !path.empty()) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const GameObject* next = nullptr;
    for (auto& c : cur->children())
      if (c->name() == part) {
        next = c.get();
        break;
      }
    cur = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return cur ? cur->transform() : nullptr;
}

}  // namespace engine
