/*
 * Plays first-person weapon scenes on simulated time and checks the shots, ammunition, view and
 * damage that come out. A test builds a player from a weapon table, hands weapons over with Give,
 * then acts either through scripted input and stepped frames or by calling the handler directly.
 * Spawned projectiles end up in the fixture's shots list, which tests clear or compare with an
 * earlier size to count one phase alone. Rounds are checked as two separate numbers, those loaded
 * in the weapon and the spare ones. Timed checks stop a little before or after the moment they
 * test, because state changes only from frame to frame.
 */
#include <nlohmann/json.hpp>

#include "FpsFixture.h"
#include "engine/core/Templates.h"
#include "platform/fps/Explosion.h"

using namespace fpstest;

namespace {
class WeaponTest : public FpsTest {
 protected:
  // The base fixture is set up first, since the floor is added to the world it prepares.
  void SetUp() override {
    FpsTest::SetUp();
    Floor();
  }
  // Holds Attack for `seconds` and lets the frames run.
  void Fire(double seconds) {
    FpsInput::Scripted().Hold("Attack", seconds);
    Seconds(seconds);
    FpsInput::Scripted().Release("Attack");
    // One more frame lets the game see the release, so a following Fire starts as a fresh press.
    Frames(1);
  }
  // Builds the prototype tree from JSON, as a stored template would hold it. A missing name
  // becomes an empty string, and spawned objects can later be found by the name given here.
  std::shared_ptr<Template> MakeTemplate(const nlohmann::json& j) {
    auto t = std::make_shared<Template>();
    t->root = Templates::BuildPrototype(j, "test");
    t->name = j.value("name", std::string{});
    return t;
  }
};
}  // namespace

TEST_F(WeaponTest, FireRateAndMagazineCountTheShots) {
  Player({0, 0.05f, 0}, {{"Rifle", 30, 10}});
  Give("Rifle", 60);
  ASSERT_EQ(handler->CurrentWeaponName(), "Rifle");
  Fire(1.0);
  // At 10 shots a second, shots fall at 0, 0.1, 0.2 and so on. One second therefore holds 10, or
  // 11 when the frame at the very end still fires.
  EXPECT_GE(shots.size(), 10u);
  EXPECT_LE(shots.size(), 11u) << "10 shots a second, whatever the frame rate";
  EXPECT_EQ(inventory->LoadedRounds(), 30 - int(shots.size()));
  EXPECT_EQ(inventory->SpareRounds(), 60);

  int left = inventory->LoadedRounds();
  shots.clear();
  inventory->autoReloadWhenEmpty = false;
  // Four seconds would allow about 40 shots, but only 19 or 20 rounds are left, so the magazine
  // and not the fire rate sets the count. Automatic reloads must be off here, or spare rounds
  // would refill it.
  Fire(4.0);
  EXPECT_EQ(int(shots.size()), left) << "the magazine holds what it holds";
  EXPECT_EQ(inventory->LoadedRounds(), 0);
  Seconds(1.0);
  EXPECT_FALSE(hub->reload.Active()) << "with automatic reloads off, an empty magazine stays empty";

  // A semi-automatic weapon fires once per press however long it is held.
  EXPECT_TRUE(handler->StartReload());
  // The wait outlasts the reload. Firing is refused while one runs, so a shorter wait would spoil
  // the single-shot count below.
  Seconds(1.1);
  W("Rifle")->automatic = false;
  shots.clear();
  Fire(1.0);
  EXPECT_EQ(shots.size(), 1u);
}

// Watches frame by frame for three moments: the first frame with an empty magazine and no shot,
// the start of the reload and its end. Each is recorded once, with -1 meaning not seen yet.
TEST_F(WeaponTest, DryPullRequestsTheReloadWhichTakesItsTime) {
  Player({0, 0.05f, 0}, {{"Smg", 5, 60, 1, 0, 1.0f}});
  Give("Smg", 12);
  FpsInput::Scripted().Press("Attack");
  double dryAt = -1, reloadFrom = -1, reloadTo = -1;
  for (int i = 0; i < 150; ++i) {
    // Both values are taken before the frame runs. The frame that fires the last round starts with
    // one loaded, so it does not count as dry.
    std::size_t before = shots.size();
    int loadedBefore = inventory->LoadedRounds();
    Frames(1);
    if (dryAt < 0 && loadedBefore == 0 && shots.size() == before) dryAt = Time::time;
    if (reloadFrom < 0 && hub->reload.Active()) reloadFrom = Time::time;
    if (reloadFrom >= 0 && reloadTo < 0 && !hub->reload.Active()) reloadTo = Time::time;
  }
  FpsInput::Scripted().Release("Attack");
  ASSERT_GE(dryAt, 0);
  ASSERT_GE(reloadFrom, 0) << "an empty pull asks for a reload";
  ASSERT_GE(reloadTo, 0);
  // State is sampled once a frame, so either end of an interval can be seen late; the tolerance of
  // one and a half frames covers that.
  EXPECT_NEAR(reloadFrom - dryAt, inventory->autoReloadDelay, 1.5 * kDt);
  EXPECT_NEAR(reloadTo - reloadFrom, 1.0, 1.5 * kDt);
  // Firing resumed after the reload while the trigger stayed down: 5 + up to 5 more.
  EXPECT_EQ(inventory->SpareRounds(), 7);
  // Five shots empty the first magazine, so a sixth proves that firing went on after the reload
  // without a new press.
  EXPECT_GE(shots.size(), 6u);
}

TEST_F(WeaponTest, AutomaticReloadRequestOnlyStartsWhenItCan) {
  Player({0, 0.05f, 0}, {{"Pistol", 7, 5}, {"Knife", 0, 2}});
  // A weapon without a unit type uses no ammunition, which the last checks of this test rely on.
  W("Knife")->unitType = nullptr;
  Give("Pistol");
  EXPECT_FALSE(hub->RequestAutoReload()) << "full magazine";
  W("Pistol")->loadedRounds = 2;
  EXPECT_FALSE(hub->RequestAutoReload()) << "no spare rounds";
  // With 2 loaded and 3 spare, the reload can reach only 5 of the 7 rounds the magazine takes, and
  // the spare count drops to 0.
  inventory->AddUnits(W("Pistol")->unitType, 3);
  EXPECT_TRUE(hub->RequestAutoReload());
  EXPECT_TRUE(hub->reload.Active());
  EXPECT_FALSE(handler->TryFire()) << "no shots during a reload";
  Seconds(1.1);
  EXPECT_EQ(inventory->LoadedRounds(), 5) << "three spare rounds were all there was";
  EXPECT_EQ(inventory->SpareRounds(), 0);

  // Switching weapons cancels a reload in progress.
  W("Pistol")->loadedRounds = 0;
  inventory->AddUnits(W("Pistol")->unitType, 10);
  Give("Knife");
  EXPECT_TRUE(handler->StartReload());
  EXPECT_TRUE(handler->SelectWeapon("Knife"));
  EXPECT_FALSE(hub->reload.Active());
  // Waits longer than the reload would have taken, so one that was merely hidden by the switch
  // would still fill the pistol and be caught.
  Seconds(1.5);
  EXPECT_EQ(W("Pistol")->loadedRounds, 0);
  // The 10 pistol rounds added above do not show here, because the spare count is that of the
  // weapon in hand.
  EXPECT_EQ(inventory->SpareRounds(), 0) << "a knife has no ammunition";
  EXPECT_TRUE(handler->TryFire()) << "and never needs any";
}

TEST_F(WeaponTest, ShotgunSpawnsEveryPelletThroughTheCallbackInsideItsCone) {
  Player({0, 0.05f, 0}, {{"Shotgun", 6, 1, 8, 5.0f}});
  Give("Shotgun", 10);
  std::vector<GameObject*> made;
  // This spawner takes the place of the usual one, so it fills shots itself. It returns the object
  // it made, which lets the shooter go on working with that pellet.
  handler->projectileSpawner = [&](const ShotRequest& r) {
    shots.push_back(r);
    GameObject* g = GameObject::Create("Pellet");
    g->transform()->SetPosition(r.position);
    g->transform()->SetRotation(r.rotation);
    made.push_back(g);
    return g;
  };
  // Turning the view away from its starting direction first means a cone built around a fixed axis
  // would fail the angle check.
  controller->Look(30, 10);
  ASSERT_TRUE(handler->TryFire());
  ASSERT_EQ(shots.size(), 8u);
  glm::vec3 aim = controller->ViewForward();
  int offAxis = 0;
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(shots[i].pellet, i);
    EXPECT_EQ(shots[i].pellets, 8);
    EXPECT_EQ(shots[i].weapon, W("Shotgun"));
    EXPECT_NEAR(glm::distance(shots[i].position, controller->EyePosition()), 0.0f, 1e-4);
    // The direction is read from the spawned object and not from the request's rotation, since the
    // spread shows in how the pellet finally points.
    glm::vec3 dir = made[i]->transform()->forward();
    // Rounding can push the dot product of two unit vectors slightly above 1, where acos gives
    // NaN; the clamp prevents that.
    float angle = glm::degrees(std::acos(glm::clamp(glm::dot(dir, aim), -1.0f, 1.0f)));
    EXPECT_LE(angle, 5.0f + 1e-3f) << "the shooter turns each pellet within the spread";
    offAxis += angle > 0.1f;
  }
  // The spread may leave a pellet almost on the aim line, so two of the eight are allowed to sit
  // within 0.1 degrees of it.
  EXPECT_GE(offAxis, 6) << "pellets spread out";
  EXPECT_EQ(inventory->LoadedRounds(), 5) << "one shot takes one round, however many pellets";
}

TEST_F(WeaponTest, SelectionByNameFollowsOwnershipAndLife) {
  Player({0, 0.05f, 0}, {{"Pistol"}, {"Rifle"}, {"Sniper"}});
  EXPECT_EQ(handler->CurrentWeaponName(), "");
  Give("Pistol");
  Give("Rifle");
  EXPECT_EQ(handler->CurrentWeaponName(), "Pistol") << "only the first weapon received is taken in hand";
  EXPECT_TRUE(W("Pistol")->gameObject()->activeSelf());
  EXPECT_FALSE(W("Rifle")->gameObject()->activeSelf());

  // The rows run in order and share one player, so inHand also depends on the rows before. A
  // refused selection must leave the previous weapon in hand.
  struct Case {
    const char* name;
    bool accepted;
    const char* inHand;
  } cases[] = {
      {"Rifle", true, "Rifle"},   {"Sniper", false, "Rifle"},  // not owned
      {"Rocket", false, "Rifle"}, {"rifle", false, "Rifle"},   // unknown; names are exact
      {"Rifle", true, "Rifle"},   {"Pistol", true, "Pistol"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(handler->SelectWeapon(c.name), c.accepted) << c.name;
    EXPECT_EQ(handler->CurrentWeaponName(), c.inHand) << c.name;
  }
  EXPECT_FALSE(W("Rifle")->gameObject()->activeSelf()) << "only the weapon in hand is shown";

  handler->Unwield();
  Give("Sniper");
  EXPECT_EQ(handler->CurrentWeaponName(), "Sniper") << "empty hands take the next weapon received";
  EXPECT_FALSE(inventory->AddItem(W("Sniper")->itemType, 0)) << "a count of 0 gives nothing";

  // Far more than full health, so the player is certainly dead. The pistol is owned, which leaves
  // death as the reason for the refusal.
  health->Damage(1000);
  EXPECT_FALSE(handler->SelectWeapon("Pistol")) << "the dead switch nothing";
}

TEST_F(WeaponTest, AttackCanBeStoppedAndBlockedAndInputSwitchedOff) {
  Player({0, 0.05f, 0}, {{"Rifle", 100, 10}});
  Give("Rifle");
  FpsInput::Scripted().Press("Attack");
  Frames(3);
  EXPECT_TRUE(hub->attack.Active());
  hub->attack.BlockUntil(Time::time + 2.0);
  EXPECT_FALSE(hub->attack.Active());
  std::size_t atBlock = shots.size();
  // The block lasts 2.0 seconds. At 1.9 it still holds, and 0.2 later it has been over for about
  // 0.1, long enough for a weapon with 10 shots a second to fire. Attack stays pressed throughout.
  Seconds(1.9);
  EXPECT_EQ(shots.size(), atBlock) << "no shots while blocked, trigger held or not";
  Seconds(0.2);
  EXPECT_GT(shots.size(), atBlock) << "the block ends on time";

  // The scripted button is still down here, so the silence that follows comes from the hub and not
  // from a released trigger.
  hub->StopGameplayInput();
  EXPECT_FALSE(hub->attack.Active());
  std::size_t atStop = shots.size();
  Seconds(1.0);
  EXPECT_EQ(shots.size(), atStop);
}

TEST_F(WeaponTest, ZoomNarrowsTheViewAndTellsItsListeners) {
  Player({0, 0.05f, 0}, {{"Sniper", 5, 1}, {"Pistol"}});
  Give("Sniper");
  Give("Pistol");
  W("Sniper")->zoomFieldOfView = 20;
  std::vector<std::string> heard;
  hub->zoom.AddStartCallback([&] { heard.push_back("start"); });
  hub->zoom.AddStopCallback([&] { heard.push_back("stop"); });
  float fov = controller->camera()->fieldOfView;
  EXPECT_TRUE(hub->zoom.TryStart());
  EXPECT_TRUE(hub->zoom.TryStart()) << "starting a running zoom is no second start";
  EXPECT_FLOAT_EQ(controller->camera()->fieldOfView, 20);
  hub->zoom.Stop();
  hub->zoom.Stop();
  EXPECT_FLOAT_EQ(controller->camera()->fieldOfView, fov);
  EXPECT_TRUE(hub->zoom.TryStart());
  EXPECT_TRUE(handler->SelectWeapon("Pistol"));
  EXPECT_FALSE(hub->zoom.Active()) << "switching weapons leaves the scope";
  EXPECT_FLOAT_EQ(controller->camera()->fieldOfView, fov);
  // Four entries for three successful TryStart calls and two Stop calls: the repeated start and
  // the repeated stop told nobody, and the last stop came from the weapon switch.
  EXPECT_EQ(heard, (std::vector<std::string>{"start", "stop", "start", "stop"}));
}

TEST_F(WeaponTest, DamageHurtsUntilTheOneDeath) {
  Player({0, 0.05f, 0}, {{"Rifle"}});
  Give("Rifle");
  std::vector<float> hurts;
  int deaths = 0;
  health->AddHurtListener([&](float a) { hurts.push_back(a); });
  health->AddDeathListener([&] { ++deaths; });
  EXPECT_FLOAT_EQ(health->Damage(30), 70);
  EXPECT_FLOAT_EQ(health->Damage(0), 70) << "nothing is no hurt";
  EXPECT_FLOAT_EQ(health->Damage(-5), 70);
  EXPECT_FALSE(hub->IsDead());
  // Zooming before the fatal hit gives death something to end, which is checked below.
  hub->zoom.TryStart();
  EXPECT_FLOAT_EQ(health->Damage(80), 0);
  EXPECT_FLOAT_EQ(health->Damage(10), 0) << "the dead take no more";
  // Listeners get the damage dealt, not the health lost: the second entry is 80 although only 70
  // was left. Zero, negative and after-death damage is not reported.
  EXPECT_EQ(hurts, (std::vector<float>{30, 80}));
  EXPECT_EQ(deaths, 1);
  EXPECT_TRUE(hub->IsDead());
  EXPECT_FALSE(hub->zoom.Active());
  EXPECT_FALSE(handler->TryFire());
  health->Revive();
  EXPECT_FALSE(hub->IsDead());
  EXPECT_FLOAT_EQ(health->health, 100);
}

// Places four bodies around a blast of radius 5. Near is 2 away and Mid 4, so both are reached;
// Far at 8 is out of range, and OtherLayer is close enough but masked out.
TEST_F(WeaponTest, ExplosionReachesEachBodyInRangeOnceNearestFirst) {
  auto body = [&](const char* name, glm::vec3 at, bool twoParts) {
    GameObject* g = GameObject::Create(name);
    g->transform()->SetPosition(at);
    g->AddComponent<SphereCollider>()->radius = 0.3f;
    if (twoParts) {
      GameObject* head = GameObject::Create("Head", g->transform());
      head->transform()->SetLocalPosition({0, 0.6f, 0});
      head->AddComponent<SphereCollider>()->radius = 0.2f;
    }
    return g;
  };
  // Up in the air, clear of the floor (which would be a body in reach too).
  GameObject* near = body("Near", {2, 50, 0}, true);
  GameObject* mid = body("Mid", {0, 50, 4}, false);
  body("Far", {8, 50, 0}, false);
  GameObject* hidden = body("OtherLayer", {0, 50, -2}, false);
  hidden->SetLayer(9);
  // The layer changed after the collider was added, so the collider is refreshed before the frame
  // runs.
  hidden->GetComponent<SphereCollider>()->Refresh();
  Frames(1);

  GameObject* boomObject = GameObject::Create("Boom");
  boomObject->transform()->SetPosition({0, 50, 0});
  auto* boom = boomObject->AddComponent<Explosion>();
  boom->radius = 5;
  boom->layerMask = int(~physics::LayerBit(9));
  std::vector<std::pair<GameObject*, float>> reached;
  boom->onBodyReached = [&](Explosion&, const ExplosionHit& h) { reached.push_back({h.body, h.distance}); };
  EXPECT_EQ(boom->Explode(), 2);
  ASSERT_EQ(reached.size(), 2u);
  EXPECT_EQ(reached[0].first, near) << "one hit per body, though two of its colliders are in reach";
  // The distance is to the body's own position. Its sphere of radius 0.3 begins at 1.7, and its
  // head lies about 2.09 away.
  EXPECT_NEAR(reached[0].second, 2.0f, 1e-3);
  EXPECT_EQ(reached[1].first, mid);
  EXPECT_EQ(boom->Explode(), 0) << "an explosion goes off once";
}

TEST_F(WeaponTest, ThrownGrenadeFliesAndGoesOffAfterItsFuse) {
  auto blast = MakeTemplate({{"name", "Blast"}, {"components", {{{"type", "Explosion"}, {"radius", 4.0}}}}});
  auto grenade = MakeTemplate({{"name", "Grenade"},
                               {"components",
                                {{{"type", "SphereCollider"}, {"radius", 0.1}},
                                 {{"type", "Rigidbody"}, {"mass", 0.4}},
                                 {{"type", "ThrownFuse"}, {"fuseTime", 2.0}}}}});
  // The fuse holds the blast as a template, so the link is made in code once both prototypes
  // exist.
  grenade->root->GetComponent<ThrownFuse>()->explosion = blast;
  Player({0, 0.05f, 0}, {{"Frag", 1, 1, 1, 0, 0.5f, false, WeaponKind::Thrown}});
  W("Frag")->throwable = grenade;
  Give("Frag", 2);
  GameObject* target = GameObject::Create("Target");
  // A wall: a grenade rolls on and on over a frictionless floor.
  target->transform()->SetPosition({0, 1.5f, 8});
  target->AddComponent<BoxCollider>()->size = {6, 3, 0.5f};
  target->GetComponent<BoxCollider>()->Refresh();
  Frames(1);

  std::vector<std::string> reached;
  handler->explosionHandler = [&](Explosion&, const ExplosionHit& h) { reached.push_back(h.body->name()); };
  ASSERT_TRUE(handler->TryFire());
  EXPECT_EQ(inventory->LoadedRounds(), 0);
  GameObject* flying = GameObject::Find("Grenade");
  ASSERT_NE(flying, nullptr);
  // The fuse is 2.0 seconds: at 1.9 nothing may have gone off, and at 2.1 the blast must have
  // happened.
  Seconds(1.9);
  EXPECT_TRUE(reached.empty()) << "nothing before the fuse ends";
  EXPECT_GT(flying->transform()->position().z, 5.0f) << "thrown along the view";
  Seconds(0.2);
  EXPECT_NE(std::find(reached.begin(), reached.end(), "Target"), reached.end());
  // The blast has radius 4 and the grenade was already more than 5 along z, while the player
  // stands at 0.
  EXPECT_EQ(std::find(reached.begin(), reached.end(), "Player"), reached.end()) << "the player stayed out of reach";
  // The next grenade comes from the spare ones.
  Seconds(0.6);
  // The throw used up the loaded grenade, so both spare ones remain until the reload moves one
  // over and leaves 1.
  EXPECT_EQ(inventory->SpareRounds(), 2);
  EXPECT_TRUE(handler->StartReload());
  Seconds(0.6);
  EXPECT_EQ(inventory->LoadedRounds(), 1);
  EXPECT_EQ(inventory->SpareRounds(), 1);
}

TEST_F(WeaponTest, RecoilClimbsDuringABurstAndSinksBackAfterIt) {
  Player({0, 0.05f, 0}, {{"Rifle", 30, 10}});
  Give("Rifle", 60);
  W("Rifle")->recoil = 1.0f;
  handler->recoilRecovery = 10.0f;
  const float aimed = controller->state().pitch;
  Fire(0.5);
  const float kicked = controller->state().pitch;
  // The size of the change is compared, so the test does not depend on which sign of pitch means
  // up.
  EXPECT_GT(std::abs(kicked - aimed), 3.0f) << "a burst climbs";
  Seconds(1.5);
  EXPECT_NEAR(controller->state().pitch, aimed, 0.05f) << "and comes back to the aim point, no further";
  // Another second of rest shows that the recovery stops at the aim point and does not drift past
  // it.
  Seconds(1.0);
  EXPECT_NEAR(controller->state().pitch, aimed, 0.05f);
}
