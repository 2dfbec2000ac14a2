/*
 * Drives the UI window stack through pushes, pops, pop-ups and a destroyed window, and checks the
 * back key's quit. The fixture writes a small scene and its window templates to a temp folder and
 * brings them into the world. The windows are probes that log their hook calls to one global list,
 * which the tests compare with the exact order expected and clear between steps. The world, the
 * window manager and the loaded resources outlive a test, so TearDown empties them before it
 * deletes the folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Device.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "game/core/EventDispatcher.h"
#include "game/core/EventStringEnum.h"
#include "game/core/UIMainController.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
// Shared by all probes, so the list gives the order of hooks across windows and not just within
// one.
std::vector<std::string> gHooks;

class ProbeWindow : public UIBaseWindow {
  VELMAR_COMPONENT(ProbeWindow)
 public:
  int state = 0;  // survives closing and reopening
  // Builds the label from the window's own type, so one class can serve several templates, as in
  // "ShopPlane.Enable".
  std::string Tag() const { return std::string(ToString(GetUIType())); }
  void OnWindowEnable() override { gHooks.push_back(Tag() + ".Enable"); }
  void OnWindwoDisable() override { gHooks.push_back(Tag() + ".Disable"); }
  void OnWindowEnter() override { gHooks.push_back(Tag() + ".Enter"); }
  void OnWindowExit() override { gHooks.push_back(Tag() + ".Exit"); }
};

void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

class WindowSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    World::Get().Reset();
    Time::Reset();
    Templates::RegisterLoaders();
    // The component types are registered before the templates and the scene that name them are
    // loaded.
    auto& r = ComponentRegistry::Get();
    r.Register<ProbeWindow>();
    r.Register<UIWindowPanel>();
    r.Register<GameUIRoot>();
    r.Register<UIMainController>();
    root = fs::temp_directory_path() / ("velmar-windows-" + std::to_string(::getpid()));
    fs::remove_all(root);
    Write(root / "UIInterface/Common/UIWindowPanel.template.json",
          R"({"name": "Frame", "components": [{"type": "UIWindowPanel"}]})");
    // MoreGame is left out on purpose: a later test asks for it to see what a type without a
    // template gives.
    for (const char* n : {"ShopPlane", "Setting", "LeaderBoard", "SignInPlane", "QuitGame"})
      Write(root / "UIInterface" / (std::string(n) + ".template.json"), R"({"components": [{"type": "ProbeWindow"}]})");
    Write(root / "Scenes/Start.scene.json", R"({"objects": [
      {"name": "UIRootBack", "components": [{"type": "GameUIRoot"}], "children": [{"name": "Backdrop"}]},
      {"name": "UIRootFront", "components": [{"type": "GameUIRoot"}], "children": [{"name": "Backdrop"}]},
      {"name": "UIRootHelp", "components": [{"type": "GameUIRoot"}]},
      {"name": "UIController", "components": [{"type": "UIMainController"}]}]})");
    Resources::SetRoot(root);
    auto scene = Resources::Load<SceneAsset>("Scenes/Start");
    // Clones all roots inactive first and activates them in a second pass, so a component that
    // wakes in one root can already find the others.
    for (GameObject* proto : scene->roots) Templates::CloneInactive(*proto, nullptr);
    for (auto& r : World::Get().activeScene().roots()) Templates::Activate(r.get());
    ui = UIMainController::GetInstance();
    gHooks.clear();
  }
  void TearDown() override {
    World::Get().Reset();
    Resources::UnloadAll();
    // The manager is a singleton, so without this its table would carry this test's windows into
    // the next one.
    UIWindowManager::GetInstance().allWindowDic.clear();
    fs::remove_all(root);
  }
  GameObject* Frame(const char* type) { return GameObject::Find(std::string(type) + "Panel"); }
  GameObject* Any(const char* name) {
    for (auto& r : World::Get().activeScene().roots()) {
      if (r->name() == name) return r.get();
      if (GameObject* g = r->FindDeepChild(name)) return g;
    }
    return nullptr;
  }
  fs::path root;
  UIMainController* ui = nullptr;
};
}  // namespace

TEST_F(WindowSystem, PushCoversAndPopUncovers) {
  ui->Push(UIType::ShopPlane);
  ui->Push(UIType::Setting);
  // The first push gives only Enable. The second gives the covered window its Exit before the new
  // one gets Enable.
  EXPECT_EQ(gHooks, (std::vector<std::string>{"ShopPlane.Enable", "ShopPlane.Exit", "Setting.Enable"}));
  EXPECT_EQ(ui->GetCurrentUIType(), UIType::Setting);
  GameObject* shop = Any("ShopPlanePanel");
  ASSERT_TRUE(shop);
  EXPECT_EQ(shop->parent()->name(), "UIRootBack");
  EXPECT_TRUE(shop->activeInHierarchy()) << "a covered window stays shown on the back layer";
  gHooks.clear();
  ui->Pop();
  EXPECT_EQ(gHooks, (std::vector<std::string>{"Setting.Disable", "ShopPlane.Enter"}));
  EXPECT_EQ(shop->parent()->name(), "UIRootFront");
  gHooks.clear();
  ui->Pop();
  EXPECT_EQ(gHooks, (std::vector<std::string>{"ShopPlane.Disable"}));
  EXPECT_EQ(ui->GetCurrentUIType(), UIType::UnKnown);
  ui->Pop();  // empty: nothing
  EXPECT_EQ(gHooks.size(), 1u);
}

TEST_F(WindowSystem, PushingAWindowOnTheStackUnwindsToItWithoutANewOne) {
  ui->Push(UIType::ShopPlane);
  // The cast holds because SetUp gave ShopPlane's template a ProbeWindow component.
  auto* shopWindow = static_cast<ProbeWindow*>(UIWindowManager::GetInstance().GetWindow(UIType::ShopPlane));
  shopWindow->state = 42;
  ui->Push(UIType::Setting);
  ui->Push(UIType::LeaderBoard);
  gHooks.clear();
  ui->Push(UIType::ShopPlane);
  // The stack is ShopPlane, Setting, LeaderBoard. It unwinds one window at a time, so Setting gets
  // an Enter and then a Disable on the way down to ShopPlane.
  EXPECT_EQ(gHooks,
            (std::vector<std::string>{"LeaderBoard.Disable", "Setting.Enter", "Setting.Disable", "ShopPlane.Enter"}));
  EXPECT_EQ(ui->MainStack(), (std::vector<UIType>{UIType::ShopPlane}));
  ui->Pop();
  ui->Push(UIType::ShopPlane);
  EXPECT_EQ(UIWindowManager::GetInstance().GetWindow(UIType::ShopPlane), shopWindow) << "reopened, not rebuilt";
  EXPECT_EQ(shopWindow->state, 42);
}

TEST_F(WindowSystem, PopUpsOpenAboveAndClearLeavesThem) {
  ui->Push(UIType::ShopPlane);
  gHooks.clear();
  ui->HttpPush(UIType::SignInPlane);
  EXPECT_EQ(gHooks, (std::vector<std::string>{"SignInPlane.Enable"})) << "the shop gets no hook";
  EXPECT_EQ(ui->GetCurrentUIType(), UIType::ShopPlane);
  ui->Clear();
  EXPECT_TRUE(ui->MainStack().empty());
  EXPECT_TRUE(ui->HttpStack().empty());
  EXPECT_TRUE(Any("SignInPlanePanel")->activeInHierarchy()) << "the pop-up stays shown";
  EXPECT_FALSE(Any("ShopPlanePanel")->activeInHierarchy());
  ui->HttpPush(UIType::QuitGame);
  gHooks.clear();
  // Clear emptied the pop-up stack, so although SignInPlane is still shown it does not lie under
  // QuitGame and gets no Enter here.
  ui->HttpPop();
  EXPECT_EQ(gHooks, (std::vector<std::string>{"QuitGame.Disable"}));
}

TEST_F(WindowSystem, AWindowGoneWithItsSceneIsRebuilt) {
  UIBaseWindow* first = UIWindowManager::GetInstance().GetWindow(UIType::ShopPlane);
  Ref<UIBaseWindow> ref = first;
  Destroy(first->gameObject()->parent());
  World::Get().RunFrame(0.016f);
  ASSERT_FALSE(ref);
  UIBaseWindow* second = UIWindowManager::GetInstance().GetWindow(UIType::ShopPlane);
  ASSERT_TRUE(second);
  // A stale pointer would pass the null check above; wrapping it in a Ref shows that the object is
  // alive.
  EXPECT_TRUE(Ref<UIBaseWindow>(second));
  EXPECT_EQ(UIWindowManager::GetInstance().GetWindow(UIType::MoreGame), nullptr) << "no template: no window";
}

namespace {
int g_forgotten = 0;
void ForgetCredentials() { ++g_forgotten; }
}  // namespace

TEST_F(WindowSystem, BackKeyTwiceQuicklyQuits) {
  int& forgotten = g_forgotten;
  forgotten = 0;
  auto& bus = EventDispatcher::GetInstance().GetEventManagerInstance();
  bus.AddEventListener(EventStringEnum::OnQuitByBackKey, &ForgetCredentials);
  // One press takes two frames, 0.2 s in all, with the key released in the second.
  auto press = [] {
    Input::InjectKey("escape", true);
    World::Get().RunFrame(0.1f);
    Input::InjectKey("escape", false);
    World::Get().RunFrame(0.1f);
  };
  Input::Install();
  press();
  for (int i = 0; i < 4; ++i) World::Get().RunFrame(0.1f);  // 0.6 s later
  press();
  EXPECT_EQ(forgotten, 0) << "too slow: the second press only arms again";
  // This press comes 0.2 s after the one that armed again, against 0.6 s between the first two, so
  // it counts as the quick second press.
  press();
  EXPECT_EQ(forgotten, 1);
  World::Get().RunFrame(0.1f);
  World::Get().RunFrame(0.1f);
  EXPECT_TRUE(Device::quitRequested());
  bus.RemoveEventListener(EventStringEnum::OnQuitByBackKey, &ForgetCredentials);
  Device::Configure(DeviceSettings{});
}
