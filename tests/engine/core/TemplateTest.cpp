/*
 * Tests templates, which are JSON files describing a tree of objects with their components.
 * Loading one gives a prototype, and Instantiate makes live copies of it. The fixture registers
 * the test component and the loaders, writes sample files to a temporary directory and makes that
 * the resource root; tests then load by path without the file ending and compare the result with
 * the JSON. Other tests cover templates built on templates, errors that must name the file and the
 * place, and loops. Tests that write more files set the root again before loading them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/AssetError.h"
#include "engine/core/Reflection.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
enum class Mood { Calm, Angry };

// Carries one field for each kind of value tested here: numbers, text, a flag, an enum, a vector,
// a colour, a list, references to an object and to a component, and an asset.
class Guard : public Component {
  VELMAR_COMPONENT(Guard)
 public:
  int hp = 100;
  float speed = 1.5f;
  std::string callSign;
  bool armed = false;
  Mood mood = Mood::Calm;
  glm::vec3 post{0.0f};
  Color tint;
  std::vector<int> route;
  Ref<GameObject> head;
  Ref<Guard> buddy;
  std::shared_ptr<TextAsset> notes;
  int awakeCount = 0;
  void Awake() override { ++awakeCount; }
  // Ties JSON keys to members. A key not declared here is an error when a template is loaded, so a
  // new field must be added to this list before files can set it. The enum also needs its value
  // names spelled out, because C++ keeps none at run time. awakeCount is left out, as it only
  // counts calls.
  static void DeclareFields(Fields<Guard>& f) {
    f("hp", &Guard::hp)("speed", &Guard::speed)("callSign", &Guard::callSign)("armed", &Guard::armed)(
        "post", &Guard::post)("tint", &Guard::tint)("route", &Guard::route)("head", &Guard::head)(
        "buddy", &Guard::buddy)("notes", &Guard::notes);
    f.Enum("mood", &Guard::mood, {{"Calm", Mood::Calm}, {"Angry", Mood::Angry}});
  }
};

void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

class Templates_ : public ::testing::Test {
 protected:
  void SetUp() override {
    World::Get().Reset();
    Time::Reset();
    // Must come before any template that names the type is loaded; otherwise loading stops with
    // "unknown component type".
    ComponentRegistry::Get().Register<Guard>();
    Templates::RegisterLoaders();
    root = fs::temp_directory_path() / ("velmar-templates-" + std::to_string(::getpid()));
    fs::remove_all(root);
    Write(root / "Notes/Brief.txt", "hold the bridge");
    // The paths in "head" and "buddy" start from the object that holds the component. "buddy"
    // names an object too, but its field receives the Guard on that object. "notes" is a resource
    // path from the root, without its ending.
    Write(root / "Game/Enemy/Soldier.template.json", R"({
      "name": "Soldier", "tag": "Enemy", "layer": 10,
      "components": [{ "type": "Guard", "hp": 250, "callSign": "Kilo", "armed": true, "mood": "Angry",
                       "post": [1, 2, 3], "tint": "#FF800080", "route": [3, 1, 2], "head": "Body/Head",
                       "buddy": "Body/Buddy", "notes": "Notes/Brief" }],
      "children": [{ "name": "Body", "position": [0, 1, 0], "children": [
          { "name": "Head", "position": [0, 0.7, 0] },
          { "name": "Buddy", "active": false, "components": [{ "type": "Guard", "hp": 5 }] } ] }]
    })");
    // States only what differs from the soldier. Its Guard entry changes the inherited component,
    // so fields it leaves out, such as callSign, keep the soldier's values.
    Write(root / "Game/Enemy/Captain.template.json",
          R"({ "template": "Game/Enemy/Soldier", "name": "Captain", "components": [{ "type": "Guard", "hp": 400 }] })");
    Resources::SetRoot(root);
  }
  void TearDown() override {
    World::Get().Reset();
    Resources::UnloadAll();
    fs::remove_all(root);
  }
  fs::path root;
};
}  // namespace

TEST_F(Templates_, InstantiateCopiesFieldsAndPointsReferencesIntoTheCopy) {
  auto tpl = Resources::Load<Template>("Game/Enemy/Soldier");
  ASSERT_TRUE(tpl);
  // glm takes w first, so this quaternion means no rotation.
  GameObject* a = Instantiate(*tpl, glm::vec3(5, 0, 0), glm::quat(1, 0, 0, 0));
  GameObject* b = Instantiate(*tpl);
  Guard* g = a->GetComponent<Guard>();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->hp, 250);
  EXPECT_EQ(g->callSign, "Kilo");
  EXPECT_TRUE(g->armed);
  EXPECT_EQ(g->mood, Mood::Angry);
  EXPECT_EQ(g->post, glm::vec3(1, 2, 3));
  // In "#FF800080" the second pair of digits is green: hex 80 is 128, out of 255.
  EXPECT_NEAR(g->tint.g, 128 / 255.0f, 1e-6);
  EXPECT_EQ(g->route, (std::vector<int>{3, 1, 2}));
  ASSERT_TRUE(g->notes);
  EXPECT_EQ(g->notes->text, "hold the bridge");
  EXPECT_EQ(a->tag(), "Enemy");
  EXPECT_EQ(a->layer(), 10);
  EXPECT_EQ(g->awakeCount, 1);
  ASSERT_TRUE(g->head);
  EXPECT_EQ(g->head.Get(), a->FindDeepChild("Head")) << "reference lands in the copy, not the prototype";
  EXPECT_NE(g->head.Get(), b->FindDeepChild("Head"));
  EXPECT_EQ(g->buddy.Get(), a->FindDeepChild("Buddy")->GetComponent<Guard>());
  EXPECT_EQ(g->buddy->awakeCount, 0) << "inactive child stays asleep";
  // The heights of the parents add up: 0 for the soldier, 1 for the body and 0.7 for the head.
  EXPECT_NEAR(g->head->transform()->position().y, 1.7f, 1e-5);
  EXPECT_NEAR(a->transform()->position().x, 5.0f, 1e-6);
  auto all = Resources::LoadAll<Template>("Game/Enemy/");
  ASSERT_EQ(all.size(), 2u);
  // Relies on the results being in path order, as the soldier's file was written first.
  EXPECT_EQ(all[0]->name, "Captain");
  GameObject* c = Instantiate(*all[0]);
  EXPECT_EQ(c->name(), "Captain");
  EXPECT_EQ(c->GetComponent<Guard>()->hp, 400) << "nested template overrides";
  EXPECT_EQ(c->GetComponent<Guard>()->callSign, "Kilo");
  EXPECT_EQ(c->GetComponent<Guard>()->head.Get(), c->FindDeepChild("Head"));
}

TEST_F(Templates_, MissingResourceIsAbsentNotACrash) {
  EXPECT_EQ(Resources::Load<Template>("Game/Enemy/Nobody"), nullptr);
  // A soldier file does exist at this path, but as a template, so asking for text finds nothing.
  EXPECT_EQ(Resources::Load<TextAsset>("Game/Enemy/Soldier"), nullptr) << "kinds are kept apart";
}

// Three numbers are chosen to look harmless after a careless conversion. 4294967396 is 2^32 + 100
// and would wrap to 100; 4294967306 is 2^32 + 10 and would become layer 10, which is a valid
// layer; 1e39 is beyond the largest float, about 3.4e38.
TEST_F(Templates_, MalformedTemplatesNameFileAndPlace) {
  struct Case {
    const char* json;
    // For a syntax error this is a line and column: the first text is 15 characters long, so the
    // parser runs out at column 16. For wrong content it is the path of keys and indexes down to
    // the offending value. Null skips the check.
    const char* place;
    const char* what;
  } cases[] = {
      {R"({ "name": "X", )", "line 1, column 16", "syntax error"},
      {R"({ "components": [{ "type": "Guard", "hp": "lots" }] })", "/components/0/hp", "expected a whole number"},
      {R"({ "components": [{ "type": "Guard", "hitpoints": 3 }] })", "/components/0/hitpoints", "has no field"},
      {R"({ "components": [{ "type": "Ghost" }] })", "/components/0", "unknown component type 'Ghost'"},
      {R"({ "components": [{ "type": "Guard", "mood": "Sleepy" }] })", "/components/0/mood", "unknown value 'Sleepy'"},
      {R"({ "components": [{ "type": "Guard", "head": "Nope" }] })", "/components/0/head", "no object at path"},
      {R"({ "components": [{ "type": "Guard", "notes": "Notes/None" }] })", "/components/0/notes", "does not exist"},
      {R"({ "children": [{ "nmae": "typo" }] })", "/children/0/nmae", "unknown key"},
      // Numbers that a plain conversion would wrap round or turn into infinity.
      {R"({ "components": [{ "type": "Guard", "hp": 4294967396 }] })", "/components/0/hp",
       "from -2147483648 to 2147483647"},
      {R"({ "layer": 4294967306 })", "/layer", "expected a layer number"},
      {R"({ "position": [0, 1e39, 0] })", "/position", "out of range"},
      {nullptr, nullptr, "nested more than 64 deep"},  // 5000 levels: the builder's recursion overflowed the stack
  };
  // Every bracket is closed again, so the text is valid JSON and can be refused only for its
  // depth.
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += R"({ "children": [)";
  deep += "{}";
  for (int i = 0; i < 5000; ++i) deep += "] }";
  for (const Case& c : cases) {
    Write(root / "Bad/Bad.template.json", c.json ? c.json : deep);
    Resources::SetRoot(root);
    try {
      Resources::LoadOrThrow<Template>("Bad/Bad");
      // Reached only if the load did not throw. It records a failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "accepted: " << (c.json ? c.json : "the deep nesting");
    } catch (const AssetError& e) {
      EXPECT_NE(e.file.find("Bad.template.json"), std::string::npos);
      // The deep case has no place, and this condition also keeps its null json out of the
      // message.
      if (c.place) EXPECT_EQ(e.place, c.place) << c.json;
      EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
    }
  }
}

TEST_F(Templates_, ATemplateOutlivesAWorldReset) {
  auto tpl = Resources::Load<Template>("Game/Enemy/Soldier");
  ASSERT_TRUE(tpl);
  // Clears the world's objects between loading and copying, while tpl still holds the template.
  World::Get().Reset();
  GameObject* g = Instantiate(*tpl);  // the prototype must still be there
  ASSERT_TRUE(g);
  EXPECT_EQ(g->GetComponent<Guard>()->hp, 250);
}

namespace {
// Stands in for the interface's rect transform: the loader finds it by that type name.
class FakeRect : public Transform {
  VELMAR_COMPONENT(RectTransform)
 public:
  float width = 0;
  float height = 0;
  static void DeclareFields(Fields<FakeRect>& f) { f("width", &FakeRect::width)("height", &FakeRect::height); }
};
}  // namespace

TEST_F(Templates_, AnInstanceKeepsItsTemplatesRectAndOverridesIt) {
  // Has to be registered before the load, because the "rect" key needs a component type to build.
  ComponentRegistry::Get().Register<FakeRect>();
  Write(root / "UI/Panel.template.json", R"({ "name": "Panel", "rect": { "width": 300, "height": 80 } })");
  Write(root / "UI/Wide.template.json", R"({ "template": "UI/Panel", "rect": { "width": 500 } })");
  Resources::SetRoot(root);
  auto wide = Resources::Load<Template>("UI/Wide");
  ASSERT_TRUE(wide);
  // The cast succeeds only if the loader gave the root this transform in place of a plain one.
  auto* rect = dynamic_cast<FakeRect*>(wide->root->transform());
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->width, 500);
  EXPECT_EQ(rect->height, 80) << "settings the instance does not name come from the template";
}

TEST_F(Templates_, ATemplateThatInstancesItselfIsRefusedNotACrash) {
  // Directly, and through a second file.
  Write(root / "Loop/Self.template.json", R"({ "template": "Loop/Self" })");
  // The loop closes by two different routes: Ping holds Pong as a child, and Pong is built on
  // Ping.
  Write(root / "Loop/Ping.template.json", R"({ "children": [{ "template": "Loop/Pong" }] })");
  Write(root / "Loop/Pong.template.json", R"({ "template": "Loop/Ping" })");
  Resources::SetRoot(root);
  for (const char* path : {"Loop/Self", "Loop/Ping"}) {
    try {
      Resources::LoadOrThrow<Template>(path);
      ADD_FAILURE() << "accepted " << path;
    } catch (const AssetError& e) {
      EXPECT_NE(std::string(e.what()).find("refers to itself"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Resources::Load<Template>(path), nullptr) << "a later load fails the same way";
  }
  // Captain is itself built on another template, so this shows that the failed loads have not
  // blocked nested loading.
  EXPECT_TRUE(Resources::Load<Template>("Game/Enemy/Captain")) << "other templates still load";
}
