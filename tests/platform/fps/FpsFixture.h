/*
 * Gives each test a clean engine state and a player whose parts it can reach directly. SetUp
 * resets the shared engine state and installs a physics world. A test then builds its scene with
 * Floor and Player, and advances it with Frames or Seconds. Player fills in the component pointers
 * that W and Give depend on, so it has to be called before them. Shots end up in `shots` instead
 * of spawning projectiles.
 */
#pragma once
// A headless arena: a physics world, a floor, and a player assembled the way a scene would.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/physics/PhysicsComponents.h"
#include "platform/fps/DamageReceiver.h"
#include "platform/fps/FPController.h"
#include "platform/fps/Fps.h"
#include "platform/fps/FpsInput.h"
#include "platform/fps/Inventory.h"
#include "platform/fps/PlayerEventHub.h"
#include "platform/fps/WeaponHandler.h"

namespace fpstest {

using namespace engine;
using namespace platform::fps;

inline constexpr float kDt = 1.0f / 60.0f;

class FpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    World::Get().Reset();
    Time::Reset();
    // A fixed seed makes random results repeat from run to run.
    Random::Seed(7);
    Input::Reset();
    FpsInput::Reset();
    PhysicsSystem::RegisterComponents();
    RegisterComponents();
    PhysicsSystem::Install(&physicsWorld);
  }
  void TearDown() override {
    FpsInput::Reset();
    World::Get().Reset();
    // physicsWorld dies with the fixture, so the system must let go of it here, after the world's
    // objects are gone.
    PhysicsSystem::Install(nullptr);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) World::Get().RunFrame(kDt);
  }
  // Adding 0.5 rounds to the nearest frame. As a float, 1/60 is slightly too large, so one second
  // divides to just under 60 and would be cut to 59.
  void Seconds(double s) { Frames(int(s / kDt + 0.5)); }

  GameObject* Floor() {
    GameObject* g = GameObject::Create("Floor");
    g->SetStatic(true);
    // The box is 1 high and centred at -0.5, which puts its top at y = 0.
    g->transform()->SetPosition({0, -0.5f, 0});
    auto* box = g->AddComponent<BoxCollider>();
    box->size = {200, 1, 200};
    box->Refresh();
    return g;
  }

  struct WeaponDef {
    const char* name;
    int magazine = 30;
    float fireRate = 10;
    int pellets = 1;
    float spread = 0;
    float reloadTime = 1;
    bool automatic = true;
    WeaponKind kind = WeaponKind::Firearm;
  };

  // The player stands at `feet`, facing +Z, with the given weapons as children (none owned yet).
  GameObject* Player(glm::vec3 feet, std::initializer_list<WeaponDef> weapons = {}) {
    GameObject* p = GameObject::Create("Player");
    // The player stays inactive until its weapons and spawner are set up, so nothing runs on a
    // half-built player.
    p->SetActive(false);
    p->SetLayer(physics::layers::kLocalPlayer);
    p->transform()->SetPosition(feet);
    p->AddComponent<CharacterController>();
    controller = p->AddComponent<FPController>();
    hub = p->AddComponent<PlayerEventHub>();
    inventory = p->AddComponent<Inventory>();
    health = p->AddComponent<DamageReceiver>();
    for (const WeaponDef& d : weapons) {
      GameObject* wo = GameObject::Create(d.name, p->transform());
      auto* w = wo->AddComponent<Weapon>();
      w->itemType = std::make_shared<ItemType>();
      w->itemType->displayName = d.name;
      // Each weapon gets its own unit type, so spare rounds given for one do not feed another.
      w->unitType = std::make_shared<UnitType>();
      w->unitType->displayName = std::string(d.name) + " rounds";
      w->magazineSize = d.magazine;
      w->fireRate = d.fireRate;
      w->projectilesPerShot = d.pellets;
      w->spread = d.spread;
      w->reloadTime = d.reloadTime;
      w->automatic = d.automatic;
      w->kind = d.kind;
      w->recoil = 0;
    }
    handler = p->AddComponent<WeaponHandler>();
    handler->projectileSpawner = [this](const ShotRequest& r) {
      shots.push_back(r);
      return static_cast<GameObject*>(nullptr);
    };
    p->SetActive(true);
    return p;
  }
  Weapon* W(const char* name) { return handler->FindWeapon(name); }
  void Give(const char* name, int spare = 0) {
    Weapon* w = W(name);
    // A failed ASSERT leaves only Give, not the test that called it.
    ASSERT_NE(w, nullptr);
    inventory->AddItem(w->itemType, 1);
    if (spare > 0) inventory->AddUnits(w->unitType, spare);
  }

  physics::PhysicsWorld physicsWorld;
  // These point at the most recent Player; building another one redirects them.
  FPController* controller = nullptr;
  PlayerEventHub* hub = nullptr;
  Inventory* inventory = nullptr;
  DamageReceiver* health = nullptr;
  WeaponHandler* handler = nullptr;
  std::vector<ShotRequest> shots;
};

}  // namespace fpstest
