/*
 * Poses a soldier each frame by turning and shifting its limbs from a rest pose captured once in
 * Awake. LateUpdate turns the agent's speed into a stride phase and a gait from 0 to 1, eases the
 * crouch, aim and reload weights, then places legs, torso, arms and rifle in that order. Every
 * pose is computed afresh from the rest values, so errors do not pile up; only the phase and the
 * three weights carry over between frames.
 */
#include "platform/ai/SoldierAnimator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "platform/ai/AIAgent.h"
#include "platform/ragdoll/Ragdoll.h"

namespace platform::ai {

using engine::Transform;

namespace {
constexpr const char* kNames[] = {"Spine",    "Chest",  "Head",  "UpperArmL", "ForeArmL", "UpperArmR",
                                  "ForeArmR", "ThighL", "ShinL", "ThighR",    "ShinR",    "Rifle"};
glm::quat AboutX(float deg) { return glm::angleAxis(glm::radians(deg), glm::vec3(1, 0, 0)); }
// Closes a share of the gap per call. A rate of 8 at 0.016 s moves about 13% of the way; the cap
// at 1 keeps a long frame from overshooting the goal.
float Approach(float v, float goal, float rate) { return v + (goal - v) * std::min(1.0f, rate); }
}  // namespace

void SoldierAnimator::DeclareFields(engine::Fields<SoldierAnimator>& f) {
  f("strideLength", &SoldierAnimator::strideLength)("legSwing", &SoldierAnimator::legSwing)(
      "armSwing", &SoldierAnimator::armSwing)("crouchDrop", &SoldierAnimator::crouchDrop);
}

void SoldierAnimator::Awake() {
  _agent = GetComponent<AIAgent>();
  _ready = true;
  for (int i = 0; i < kLimbs; ++i) {
    engine::GameObject* g = gameObject()->FindDeepChild(kNames[i]);
    if (!g) {
      // One missing limb switches the whole animator off, because LateUpdate uses the rest entries
      // without checking their transforms.
      _ready = false;
      continue;
    }
    Rest& r = _rest[static_cast<std::size_t>(i)];
    r.t = g->transform();
    r.pos = r.t->localPosition();
    r.rot = r.t->localRotation();
    r.length = r.t->localScale().y;
  }
}

// A leg swung about the hip by `thighDeg`, the knee bent by `kneeDeg` more, hips down `drop`.
void SoldierAnimator::Leg(Limb thigh, Limb shin, float thighDeg, float kneeDeg, float drop) {
  Rest& th = _rest[thigh];
  Rest& sh = _rest[shin];
  // A limb's origin is its middle, so the joint lies half a length above it. A thigh 0.4 long
  // resting at height 0.8 has its hip at 1.0, and with no swing or drop its centre comes back to
  // 0.8.
  glm::vec3 hip = th.pos + glm::vec3(0, th.length * 0.5f - drop, 0);
  glm::quat qt = AboutX(thighDeg);
  th.t->SetLocalRotation(qt * th.rot);
  th.t->SetLocalPosition(hip + qt * glm::vec3(0, -th.length * 0.5f, 0));
  glm::vec3 knee = hip + qt * glm::vec3(0, -th.length, 0);
  // The shin is placed in the same space as the thigh and does not inherit its turn, so the thigh
  // angle is added here. Starting from the computed knee keeps the two joined.
  glm::quat qs = AboutX(thighDeg + kneeDeg);
  sh.t->SetLocalRotation(qs * sh.rot);
  sh.t->SetLocalPosition(knee + qs * glm::vec3(0, -sh.length * 0.5f, 0));
}

void SoldierAnimator::LateUpdate() {
  if (!_ready || !_agent || !_agent->enabled() || _agent->IsDead()) return;
  // While the ragdoll moves the limbs, writing a pose here would overwrite its work.
  if (auto* rc = GetComponent<ragdoll::RagdollController>(); rc && (rc->IsFlinching() || rc->IsDown())) return;
  float dt = engine::Time::deltaTime;
  glm::vec3 v = _agent->velocity();
  float speed = glm::length(glm::vec2(v.x, v.z));
  // The phase follows distance, not time: at 1.3 m/s with a stride of 1.3 m, one full turn takes a
  // second. The wrap keeps the angle small.
  _phase = std::fmod(_phase + dt * speed / strideLength * 6.2831853f, 6.2831853f);
  float gait = std::clamp(speed / std::max(_agent->runSpeed, 0.1f), 0.0f, 1.0f);
  if (speed < 0.15f) gait = 0.0f;
  // Crouching needs a nearly still agent, so one that starts to run rises even while its crouch
  // flag is set.
  _crouch = Approach(_crouch, _agent->isCrouching() && speed < 0.5f ? 1.0f : 0.0f, dt * 8.0f);
  _aim = Approach(_aim, _agent->isAiming() ? 1.0f : 0.0f, dt * 10.0f);
  _reload = Approach(_reload, _agent->GetComponent<AIGun>() && _agent->GetComponent<AIGun>()->reloading() ? 1.0f : 0.0f,
                     dt * 8.0f);

  // The last factor fades the swing out below a quarter of run speed. With legSwing 38, a gait of
  // 0.25 gives about 25 degrees and a full run gives 38.
  float swing = (0.55f + 0.45f * gait) * legSwing * std::min(1.0f, gait * 4.0f);
  float s = std::sin(_phase);
  // The running dip of up to 4 cm peaks twice per cycle, once for each step.
  float drop = _crouch * crouchDrop + gait * 0.04f * std::fabs(std::cos(_phase));
  // Walking: thighs opposite, the knee bends as the leg comes forward. Crouching: thighs forward
  // and shins back, knees over the toes.
  float thighL = (1 - _crouch) * (s * swing) + _crouch * -75.0f;
  float thighR = (1 - _crouch) * (-s * swing) + _crouch * -60.0f;
  // At full crouch the left shin ends at -75 + 85 = 10 degrees and the right at -60 + 70 = 10, so
  // both shins are parallel while the thighs differ.
  float kneeL = (1 - _crouch) * std::max(0.0f, -std::cos(_phase)) * swing * 1.4f + _crouch * 85.0f;
  float kneeR = (1 - _crouch) * std::max(0.0f, std::cos(_phase)) * swing * 1.4f + _crouch * 70.0f;
  Leg(ThighL, ShinL, thighL, kneeL, drop);
  Leg(ThighR, ShinR, thighR, kneeR, drop);

  // Upper body: down with the hips, a lean into a run, the rifle up when aiming.
  float lean = gait * 8.0f * (1 - _aim * 0.6f) + _crouch * 10.0f;
  float bob = drop;
  // The bottom of the spine is the pivot for the torso, arms and rifle, which keeps them together
  // as the body leans.
  glm::vec3 hips = _rest[Spine].pos - glm::vec3(0, _rest[Spine].length * 0.5f, 0);
  glm::quat leanQ = AboutX(-lean);
  for (Limb l : {Spine, Chest, Head}) {
    Rest& r = _rest[l];
    r.t->SetLocalPosition(hips - glm::vec3(0, bob, 0) + leanQ * (r.pos - hips));
    r.t->SetLocalRotation(leanQ * r.rot);
  }
  // Arms hold the rifle: low and swinging a little when relaxed, raised to the eye when aiming.
  float armSwingNow = (1 - _aim) * s * armSwing * gait;
  float raise = 0.12f * _aim;
  glm::quat armPitch = AboutX(-25.0f * _aim);
  for (Limb l : {UpperArmL, UpperArmR}) {
    Rest& r = _rest[l];
    glm::vec3 shoulder = r.pos + glm::vec3(0, r.length * 0.5f, 0);
    glm::quat q = leanQ * armPitch * AboutX(l == UpperArmL ? armSwingNow : -armSwingNow);
    // The shoulder moves with the torso first; the arm then turns about it, so it stays attached
    // at any lean.
    glm::vec3 sh = hips - glm::vec3(0, bob, 0) + leanQ * (shoulder - hips);
    r.t->SetLocalRotation(q * r.rot);
    r.t->SetLocalPosition(sh + q * glm::vec3(0, -r.length * 0.5f, 0));
  }
  // From relaxed to full aim the forearms and rifle rise 18 cm, from -0.06 to +0.12, before the
  // hip drop is taken off.
  glm::vec3 gunLift(0, raise - bob - (1 - _aim) * 0.06f, 0);
  for (Limb l : {ForeArmL, ForeArmR, Rifle}) {
    Rest& r = _rest[l];
    glm::vec3 p = hips + leanQ * (r.pos - hips) + gunLift;
    if (l == ForeArmL) p += glm::vec3(0, -0.14f, -0.08f) * _reload;  // to the magazine and back
    r.t->SetLocalPosition(p);
    // The torso lean shifts these parts but does not turn them: their pitch is 12 degrees relaxed,
    // 0 aiming and -20 when reloading at full aim.
    r.t->SetLocalRotation(AboutX((1 - _aim) * 12.0f - _reload * 20.0f) * r.rot);
  }
}

}  // namespace platform::ai
