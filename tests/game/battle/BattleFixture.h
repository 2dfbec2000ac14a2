#pragma once
// A headless battle: physics installed, the shipped resources, every component registered, and
// helpers to build the pieces of a scene the controller looks for.
#include <gtest/gtest.h>

#include "game/app/AppServices.h"

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Random.h"
#include "engine/core/Resources.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/render/SceneRendering.h"
#include "game/battle/AIPlayer.h"
#include "game/battle/BattleSetup.h"
#include "game/battle/C4Explosion_Competitive.h"
#include "game/battle/GameManager.h"
#include "game/core/AudioManager.h"
#include "game/core/EventDispatcher.h"
#include "game/core/GameUtility.h"
#include "game/core/UIMainController.h"
#include "game/core/GameConst.h"
#include "platform/ai/AIAgent.h"
#include "platform/fps/FPController.h"
#include "platform/fps/Fps.h"
#include "platform/pool/SpawnPool.h"

class BattleTest : public ::testing::Test {
 protected:
  // The game's own services (the tests build what the game builds), kept for the whole run.
  static AppServices& Services() {
    static AppServices services([] {
      AppServicesDef d;
      d.resources = VELMAR_RESOURCES_DIR;
      return d;
    }());
    return services;
  }
  void SetUp() override {
    Services().Reset(7);
    Begin(GameType::Normal, 1);
  }
  void TearDown() override { engine::World::Get().Reset(); }
  // The match the next controller plays, chosen the way the game chooses it.
  static void Begin(GameType mode, int level) {
    auto refused = GameConst::GetInstance().match.Begin("Scene1", mode, level);
    ASSERT_FALSE(refused) << *refused;
  }
  void Frames(int n, float dt = 0.02f) {
    for (int i = 0; i < n; ++i) engine::World::Get().RunFrame(dt);
  }
  void Seconds(double s, float dt = 0.02f) { Frames(static_cast<int>(s / dt + 0.5), dt); }

  engine::GameObject* Ground() {
    engine::GameObject* g = engine::GameObject::Create("Ground");
    g->SetStatic(true);
    g->transform()->SetPosition({0, -0.5f, 0});
    g->AddComponent<engine::BoxCollider>()->size = {80, 1, 80};
    g->GetComponent<engine::BoxCollider>()->Refresh();
    return g;
  }
  engine::GameObject* Wall(const char* name, const char* tag, glm::vec3 at, glm::vec3 size) {
    engine::GameObject* g = engine::GameObject::Create(name);
    g->SetStatic(true);
    g->SetTag(tag);
    g->transform()->SetPosition(at);
    g->AddComponent<engine::BoxCollider>()->size = size;
    g->GetComponent<engine::BoxCollider>()->Refresh();
    return g;
  }
  void SpawnPoints(std::initializer_list<glm::vec3> points) {
    int i = 0;
    for (glm::vec3 p : points) {
      engine::GameObject* s = engine::GameObject::Create("Spawn " + std::to_string(i++));
      s->SetTag("Spawn");
      s->transform()->SetPosition(p);
    }
  }
  // The battle rig (controller, pool, player, windows) at the origin, the player at `playerAt`.
  engine::GameObject* Rig(glm::vec3 playerAt = {0, 0, 0}) {
    auto rig = engine::Resources::Load<engine::Template>("Game/BattleRig");
    EXPECT_TRUE(rig);
    engine::GameObject* r = engine::Instantiate(*rig);
    if (auto* fp = r->FindDeepChild("Player")->GetComponent<platform::fps::FPController>()) fp->Teleport(playerAt);
    return r;
  }
  // Every live enemy of the mission.
  std::vector<AIPlayer*> Enemies() {
    std::vector<AIPlayer*> out;
    for (auto& root : engine::World::Get().activeScene().roots())
      if (auto* ai = root->GetComponent<AIPlayer>(); ai && root->activeInHierarchy() && !ai->IsAIDead())
        out.push_back(ai);
    return out;
  }
};
