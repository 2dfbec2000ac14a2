/*
 * Exercises three process-wide services: facts about the device and the opening of links, the
 * queue that brings work from other threads to the main one, and scene loading. The device tests
 * finish by handing back default settings or a null opener, because what they set would outlast
 * them. The scene tests write small JSON scenes to a temporary directory, point Resources at it
 * and step World frame by frame. A load asked for during a frame takes effect only when that frame
 * ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/Device.h"
#include "engine/core/GameObject.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

using namespace engine;
namespace fs = std::filesystem;

TEST(DeviceFacts, LanguageFromLocaleOrName) {
  // Locale strings and plain language names go through the same parser. For Chinese the region
  // decides: CN gives simplified, TW and HK traditional, and a bare "zh" stays undecided. Endings
  // such as ".UTF-8@x" do not matter, and the "C" locale counts as English.
  const std::pair<const char*, SystemLanguage> cases[] = {
      {"en_US.UTF-8", SystemLanguage::English},
      {"zh_CN.UTF-8", SystemLanguage::ChineseSimplified},
      {"zh_TW", SystemLanguage::ChineseTraditional},
      {"zh_HK.UTF-8@x", SystemLanguage::ChineseTraditional},
      {"zh", SystemLanguage::Chinese},
      {"ja_JP.UTF-8", SystemLanguage::Japanese},
      {"pt_BR", SystemLanguage::Portuguese},
      {"C", SystemLanguage::English},
      {"Japanese", SystemLanguage::Japanese},
      {"ChineseTraditional", SystemLanguage::ChineseTraditional},
      {"ko_KR", SystemLanguage::Korean},
      {"xx_YY", SystemLanguage::Unknown},
  };
  for (auto& [text, lang] : cases) EXPECT_EQ(Device::ParseLanguage(text), lang) << text;
}

TEST(DeviceFacts, IdentifiersAreMadeOnceAndKept) {
  // The process id keeps parallel runs apart. Clearing the directory first matters, since
  // identifiers left there would be read back instead of made.
  fs::path dir = fs::temp_directory_path() / ("velmar-device-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  DeviceSettings s;
  s.dataDir = dir;
  Device::Configure(s);
  std::string id = Device::deviceUniqueIdentifier();
  std::string ad = Device::advertisingIdentifier();
  EXPECT_EQ(id.size(), 36u);
  EXPECT_NE(id, ad);
  Device::Configure(s);  // as a new run would
  EXPECT_EQ(Device::deviceUniqueIdentifier(), id);
  EXPECT_EQ(Device::advertisingIdentifier(), ad);
  fs::remove_all(dir);
  Device::Configure(DeviceSettings{});
}

TEST(DeviceFacts, LinksThatCouldBeReadAsOptionsAreRefused) {
  std::vector<std::string> opened;
  Device::SetUrlOpener([&](const std::string& u) {
    opened.push_back(u);
    return true;
  });
  EXPECT_TRUE(Device::OpenURL("market://details?id=com.example"));
  EXPECT_FALSE(Device::OpenURL("--help"));
  EXPECT_FALSE(Device::OpenURL("https://x\n--y"));
  EXPECT_FALSE(Device::OpenURL(""));
  EXPECT_EQ(opened, (std::vector<std::string>{"market://details?id=com.example"}));
  // The opener refers to the local list, so it must be dropped before that list goes out of scope.
  Device::SetUrlOpener(nullptr);
}

TEST(MainThread, WorkersHandBackAndRunOnDrain) {
  MainThreadQueue& q = MainThreadQueue::Main();
  // Empties whatever was queued earlier, so that the count of 4 below covers this test's jobs
  // alone.
  q.Drain();
  std::thread::id mainId = std::this_thread::get_id();
  // Needs no lock: the jobs that write to it run on the thread that drains, not on the workers.
  std::vector<std::thread::id> ranOn;
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i)
    workers.emplace_back([&] { q.Post([&] { ranOn.push_back(std::this_thread::get_id()); }); });
  // After the joins all four posts have surely happened, so an empty list means the jobs are
  // waiting, not late.
  for (auto& w : workers) w.join();
  EXPECT_TRUE(ranOn.empty()) << "nothing runs until the main thread drains";
  EXPECT_EQ(q.Drain(), 4u);
  ASSERT_EQ(ranOn.size(), 4u);
  for (auto id : ranOn) EXPECT_EQ(id, mainId);
}

namespace {
class Scenes : public ::testing::Test {
 protected:
  void SetUp() override {
    World::Get().Reset();
    Time::Reset();
    Templates::RegisterLoaders();
    SceneManager::Install();
    root = fs::temp_directory_path() / ("velmar-scenes-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Scenes");
    std::ofstream(root / "Scenes/Menu.scene.json") << R"({"objects": [{"name": "MenuRoot"}]})";
    std::ofstream(root / "Scenes/Battle.scene.json")
        << R"({"objects": [{"name": "BattleRoot", "children": [{"name": "Spawn", "tag": "Spawn"}]}]})";
    Resources::SetRoot(root);
  }
  void TearDown() override {
    World::Get().Reset();
    Resources::UnloadAll();
    fs::remove_all(root);
  }
  void Frame() { World::Get().RunFrame(1.0f / 60.0f); }
  fs::path root;
};
}  // namespace

TEST_F(Scenes, SwitchHappensAtTheEndOfTheFrameAndKeepsSurvivors) {
  SceneManager::LoadScene("Menu");  // outside a frame: at once
  EXPECT_EQ(SceneManager::GetActiveSceneName(), "Menu");
  GameObject* keeper = GameObject::Create("Keeper");
  DontDestroyOnLoad(keeper);
  // Asks for the new scene in the middle of a frame and at once notes which scene is active, which
  // must still be the old one.
  class Switcher : public Component {
   public:
    std::string seenDuringFrame;
    void Update() override {
      SceneManager::LoadScene("Battle");
      seenDuringFrame = SceneManager::GetActiveSceneName();
    }
  };
  auto* sw = keeper->AddComponent<Switcher>();
  Frame();
  EXPECT_EQ(sw->seenDuringFrame, "Menu");
  EXPECT_EQ(SceneManager::GetActiveSceneName(), "Battle");
  EXPECT_NE(GameObject::Find("BattleRoot"), nullptr);
  EXPECT_EQ(GameObject::Find("MenuRoot"), nullptr);
  EXPECT_EQ(GameObject::Find("Keeper"), keeper);
  // The object survives the switch, so its Update would ask for the scene again on every later
  // frame.
  keeper->GetComponent<Switcher>()->SetEnabled(false);
}

TEST_F(Scenes, BackgroundLoadWaitsForActivation) {
  SceneManager::LoadScene("Menu");
  auto op = SceneManager::LoadSceneAsync("Battle");
  op->allowSceneActivation = false;
  // The limit of 200 turns makes a stuck load fail the check below instead of hanging. The sleep
  // gives the background work real time to advance between frames.
  for (int i = 0; i < 200 && op->progress() < 0.9f; ++i) {
    Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FLOAT_EQ(op->progress(), 0.9f);
  Frame();
  EXPECT_FALSE(op->isDone());
  EXPECT_EQ(SceneManager::GetActiveSceneName(), "Menu") << "held until activation is allowed";
  op->allowSceneActivation = true;
  Frame();
  EXPECT_TRUE(op->isDone());
  EXPECT_FLOAT_EQ(op->progress(), 1.0f);
  EXPECT_EQ(SceneManager::GetActiveSceneName(), "Battle");
  // The tagged object is a child of the scene's root object, so this also shows that nested
  // objects were built.
  EXPECT_NE(GameObject::FindWithTag("Spawn"), nullptr);
}
