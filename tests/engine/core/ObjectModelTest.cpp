/*
 * Runs the World frame by frame and checks when component hooks fire, and what references, lookups
 * and transforms report in between. Probe components append their id and the hook's name to the
 * shared gLog, which tests compare with an expected list and clear between steps. The fixture
 * resets the World around each test, so objects do not carry over. A probe needs its id before it
 * becomes active, because Awake already logs it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

using namespace engine;

namespace {
std::vector<std::string> gLog;

class Probe : public Component {
 public:
  std::string id;
  GameObject* spawnOnUpdate = nullptr;
  void Awake() override { gLog.push_back(id + ".Awake"); }
  void OnEnable() override { gLog.push_back(id + ".OnEnable"); }
  void Start() override { gLog.push_back(id + ".Start"); }
  void Update() override { gLog.push_back(id + ".Update"); }
  void LateUpdate() override { gLog.push_back(id + ".LateUpdate"); }
  void OnDisable() override { gLog.push_back(id + ".OnDisable"); }
  void OnDestroy() override { gLog.push_back(id + ".OnDestroy"); }
};

// Switching back on is what runs Awake and OnEnable, within this call. If `g` was inactive, or
// sits under an inactive parent, the probe stays asleep. Probes already awake on `g` would log an
// OnDisable and OnEnable from the switch.
Probe* AddProbe(GameObject* g, std::string id) {
  // Set the id before the hooks can run: add to an inactive object first.
  bool was = g->activeSelf();
  g->SetActive(false);
  auto* p = g->AddComponent<Probe>();
  p->id = std::move(id);
  g->SetActive(was);
  return p;
}

class ObjectModel : public ::testing::Test {
 protected:
  void SetUp() override {
    World::Get().Reset();
    Time::Reset();
    // Cleared after the reset, so hooks run by the teardown of older objects leave nothing in the
    // log.
    gLog.clear();
  }
  void TearDown() override { World::Get().Reset(); }
  void Frame() { World::Get().RunFrame(1.0f / 60.0f); }
};
}  // namespace

TEST_F(ObjectModel, LifecycleOrderAcrossFrames) {
  GameObject* g = GameObject::Create("A");
  AddProbe(g, "a");
  // No frame has run yet: waking happens inside AddProbe, while Start waits for the next frame.
  EXPECT_EQ(gLog, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
  gLog.clear();
  Frame();
  EXPECT_EQ(gLog, (std::vector<std::string>{"a.Start", "a.Update", "a.LateUpdate"}));
  gLog.clear();
  Frame();
  EXPECT_EQ(gLog, (std::vector<std::string>{"a.Update", "a.LateUpdate"}));
  gLog.clear();
  Destroy(g);
  Frame();  // the frame still runs it; the teardown comes at its end
  EXPECT_EQ(gLog, (std::vector<std::string>{"a.Update", "a.LateUpdate", "a.OnDisable", "a.OnDestroy"}));
}

TEST_F(ObjectModel, ActivationCascadesOnlyToSelfActiveChildren) {
  GameObject* parent = GameObject::Create("P");
  GameObject* on = GameObject::Create("On", parent->transform());
  GameObject* off = GameObject::Create("Off", parent->transform());
  off->SetActive(false);
  // Both flags are set before the probes are added, so `on` is held back by its parent alone and
  // `off` by its own flag as well.
  parent->SetActive(false);
  AddProbe(on, "on");
  AddProbe(off, "off");
  EXPECT_TRUE(gLog.empty()) << "nothing wakes under an inactive parent";
  parent->SetActive(true);
  EXPECT_EQ(gLog, (std::vector<std::string>{"on.Awake", "on.OnEnable"}));
  EXPECT_FALSE(off->activeInHierarchy());
  gLog.clear();
  parent->SetActive(false);
  EXPECT_EQ(gLog, (std::vector<std::string>{"on.OnDisable"}));
  gLog.clear();
  off->SetActive(true);  // parent still inactive
  EXPECT_TRUE(gLog.empty());
  parent->SetActive(true);
  // `on` has been awake before and gets only OnEnable; `off` becomes active for the first time
  // here, so its Awake comes first.
  EXPECT_EQ(gLog, (std::vector<std::string>{"on.OnEnable", "off.Awake", "off.OnEnable"}));
}

TEST_F(ObjectModel, StartRunsOnceBeforeFirstUpdateEvenWhenCreatedMidFrame) {
  class Spawner : public Component {
   public:
    void Update() override {
      if (!spawned) {
        spawned = true;
        AddProbe(GameObject::Create("Late"), "late");
      }
    }
    // Limits the spawning to one probe; otherwise the second frame would add another and its hooks
    // would join the expected list.
    bool spawned = false;
  };
  GameObject::Create("S")->AddComponent<Spawner>();
  Frame();
  EXPECT_EQ(gLog, (std::vector<std::string>{"late.Awake", "late.OnEnable"})) << "no Update or LateUpdate before Start";
  gLog.clear();
  Frame();
  EXPECT_EQ(gLog, (std::vector<std::string>{"late.Start", "late.Update", "late.LateUpdate"}));
  // Start waits for a disabled component's first enable, and never runs twice.
  gLog.clear();
  GameObject* g = GameObject::Create("D");
  Probe* p = AddProbe(g, "d");
  p->SetEnabled(false);
  // This frame passes with the probe disabled before it ever started, so the one Start counted
  // below must come from a later frame.
  Frame();
  p->SetEnabled(true);
  Frame();
  p->SetEnabled(false);
  p->SetEnabled(true);
  Frame();
  EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "d.Start"), 1);
}

TEST_F(ObjectModel, RefReadsAbsentAfterDeferredDestroy) {
  GameObject* g = GameObject::Create("Gone");
  GameObject* child = GameObject::Create("Child", g->transform());
  // Ref is used because the raw pointers dangle once the frame ends; destroying the parent takes
  // the child with it.
  Ref<GameObject> ref = g, childRef = child;
  Destroy(g);
  EXPECT_TRUE(ref) << "destroy waits for the end of the frame";
  Frame();
  EXPECT_FALSE(ref);
  EXPECT_FALSE(childRef);
  EXPECT_EQ(GameObject::Find("Gone"), nullptr);
  // A new object reusing the slot is not mistaken for the old one.
  GameObject* fresh = GameObject::Create("Fresh");
  EXPECT_FALSE(ref);
  EXPECT_TRUE(Ref<GameObject>(fresh));
}

TEST_F(ObjectModel, DelayedDestroyFollowsScaledTime) {
  GameObject* g = GameObject::Create("Timed");
  Ref<GameObject> ref = g;
  Destroy(g, 0.5);
  for (int i = 0; i < 20; ++i) Frame();  // 0.33 s
  EXPECT_TRUE(ref);
  Time::timeScale = 0.0f;
  for (int i = 0; i < 60; ++i) Frame();
  EXPECT_TRUE(ref) << "paused time does not count";
  Time::timeScale = 1.0f;
  // 20 + 12 frames make 32/60 = 0.53 s of scaled time, just past the 0.5 s delay. Had the 60
  // paused frames counted, the object would have gone at 80/60 = 1.33 s, before the check above.
  for (int i = 0; i < 12; ++i) Frame();
  EXPECT_FALSE(ref);
}

TEST_F(ObjectModel, FindByNamePathTagAndDeepChild) {
  GameObject* root = GameObject::Create("Root");
  GameObject* a = GameObject::Create("A", root->transform());
  GameObject* b = GameObject::Create("B", a->transform());
  b->SetTag("Spawn");
  // Shares the tag with `b`, so the tag searches below must leave it out for being inactive.
  GameObject* hidden = GameObject::Create("Hidden", root->transform());
  hidden->SetTag("Spawn");
  hidden->SetActive(false);
  EXPECT_EQ(GameObject::Find("B"), b);
  EXPECT_EQ(GameObject::Find("Root/A/B"), b);
  EXPECT_EQ(GameObject::Find("Hidden"), nullptr) << "inactive objects are not found";
  EXPECT_EQ(root->FindDeepChild("Hidden"), hidden) << "deep search sees inactive children";
  EXPECT_EQ(root->FindDeepChild("B"), b);
  std::vector<GameObject*> tagged;
  GameObject::FindGameObjectsWithTag("Spawn", tagged);
  EXPECT_EQ(tagged, (std::vector<GameObject*>{b}));
  EXPECT_EQ(GameObject::FindWithTag("Spawn"), b);
  // The search starts at the object itself: `b` has a transform of its own, so that one is
  // returned and not the one of `a`.
  EXPECT_EQ(b->GetComponentInParent<Transform>(), b->transform());
}

TEST_F(ObjectModel, TransformWorldValuesFollowParentAndReparenting) {
  GameObject* p = GameObject::Create("P");
  GameObject* c = GameObject::Create("C", p->transform());
  p->transform()->SetPosition({10, 0, 0});
  p->transform()->SetEulerAngles({0, 90, 0});
  c->transform()->SetLocalPosition({0, 0, 1});  // one metre ahead of the parent
  // The parent's yaw turns the local offset (0, 0, 1) into (1, 0, 0), and adding the parent's (10,
  // 0, 0) gives x = 11, z = 0.
  glm::vec3 w = c->transform()->position();
  EXPECT_NEAR(w.x, 11.0f, 1e-4);
  EXPECT_NEAR(w.z, 0.0f, 1e-4);
  EXPECT_NEAR(c->transform()->forward().x, 1.0f, 1e-4) << "yaw +90 turns +Z towards +X";
  // With true the world position is kept, so the local one has to be recomputed as the parent goes
  // away.
  c->transform()->SetParent(nullptr, true);
  EXPECT_NEAR(glm::distance(c->transform()->position(), w), 0.0f, 1e-4);
  EXPECT_EQ(c->parent(), nullptr);
  c->transform()->SetParent(p->transform(), false);
  EXPECT_EQ(c->transform()->GetSiblingIndex(), 0);
  GameObject* d = GameObject::Create("D", p->transform());
  // `d` was added after `c` and so stood at index 1; the move puts it ahead.
  d->transform()->SetSiblingIndex(0);
  EXPECT_EQ(p->transform()->GetChild(0), d->transform());
  p->transform()->SetParent(c->transform());  // a cycle is refused
  EXPECT_EQ(p->parent(), nullptr);
}

TEST_F(ObjectModel, DontDestroyOnLoadSurvivesSceneReplacement) {
  GameObject* keep = GameObject::Create("Keep");
  GameObject* drop = GameObject::Create("Drop");
  DontDestroyOnLoad(keep);
  Ref<GameObject> k = keep, d = drop;
  World::Get().ReplaceActiveScene("Next");
  // No frame runs in between: replacing the scene ends its objects at once, unlike Destroy, which
  // waits for the frame's end.
  EXPECT_TRUE(k);
  EXPECT_FALSE(d);
  EXPECT_EQ(GameObject::Find("Keep"), keep);
}

TEST_F(ObjectModel, FailingHookIsLoggedAndPlayGoesOn) {
  class Bad : public Component {
   public:
    void Update() override { throw std::runtime_error("boom"); }
  };
  // Created first, so its Update throws before the good probe's turn; the exception must not end
  // the pass.
  GameObject::Create("Bad")->AddComponent<Bad>();
  AddProbe(GameObject::Create("Good"), "good");
  Frame();
  EXPECT_NE(std::find(gLog.begin(), gLog.end(), "good.Update"), gLog.end());
}

TEST_F(ObjectModel, ReplacingTheTransformOfALiveObjectKeepsTheWorldConsistent) {
  class WideTransform : public Transform {};
  GameObject* g = GameObject::Create("Panel");
  g->transform()->SetLocalPosition({1, 2, 3});
  g->ReplaceTransform(std::make_unique<WideTransform>());
  EXPECT_NE(dynamic_cast<WideTransform*>(g->transform()), nullptr);
  // The local position was set on the old transform, so the replacement has to take it over.
  EXPECT_EQ(g->transform()->localPosition(), glm::vec3(1, 2, 3));
  Frame();  // the freed transform must not be updated or started
  Frame();
  Destroy(g);
  Frame();
}

namespace {
// Disables another component from its own Update, as a pooled bullet's hit despawns an effect.
class Disabler : public Probe {
 public:
  // Used once and then cleared, so a later frame does not disable the component again after the
  // test has re-enabled it.
  Component* victim = nullptr;
  void Update() override {
    Probe::Update();
    if (victim) victim->SetEnabled(false);
    victim = nullptr;
  }
};

// Reduces the log to the ids in update order. The dot in the suffix matters: "a.Update" gives "a",
// while "a.LateUpdate" does not match.
std::vector<std::string> Updates() {
  std::vector<std::string> out;
  for (auto& s : gLog)
    if (s.ends_with(".Update")) out.push_back(s.substr(0, s.find('.')));
  return out;
}
}  // namespace

// Update runs in enabling order; a disabled component leaves its place and comes back last; one
// disabled earlier in the same pass is skipped at once, and the others keep their order.
TEST_F(ObjectModel, UpdateOrderIsEnablingOrderThroughDisablesAndReEnables) {
  std::vector<Probe*> p;
  GameObject* first = GameObject::Create("first");
  // AddProbe only makes plain probes, so its steps are repeated by hand: the object is off until
  // the id is set. Enabling it before the others puts `d` at the head of the order.
  first->SetActive(false);
  auto* d = first->AddComponent<Disabler>();
  d->id = "d";
  first->SetActive(true);
  for (const char* id : {"a", "b", "c", "e"}) p.push_back(AddProbe(GameObject::Create(id), id));
  Frame();
  EXPECT_EQ(Updates(), (std::vector<std::string>{"d", "a", "b", "c", "e"}));
  const std::size_t others = World::Get().EnabledCount() - 5;  // the objects' transforms

  gLog.clear();
  d->victim = p[2];  // c, later in the same pass
  // `a` is off before the frame and `c` goes off during it, after `d` has updated, so 5 - 2 = 3
  // probes remain enabled.
  p[0]->SetEnabled(false);
  Frame();
  EXPECT_EQ(Updates(), (std::vector<std::string>{"d", "b", "e"}));
  EXPECT_EQ(World::Get().EnabledCount(), others + 3);

  gLog.clear();
  // `c` is enabled before `a`, so they rejoin the end in that order, not in the order they were
  // created.
  p[2]->SetEnabled(true);
  p[0]->SetEnabled(true);
  Frame();
  EXPECT_EQ(Updates(), (std::vector<std::string>{"d", "b", "e", "c", "a"}));

  // Many disables and enables outside any frame (a pool filled at load) keep the same rule.
  gLog.clear();
  // Each round sends `b` to the back, so 600 rounds must end as one would: `b` last, updated once
  // and counted once.
  for (int round = 0; round < 600; ++round) {
    p[1]->SetEnabled(false);
    p[1]->SetEnabled(true);
  }
  Frame();
  EXPECT_EQ(Updates(), (std::vector<std::string>{"d", "e", "c", "a", "b"}));
  EXPECT_EQ(World::Get().EnabledCount(), others + 5);
}
