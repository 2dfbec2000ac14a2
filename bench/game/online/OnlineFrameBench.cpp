// What the online side costs the main thread: the longest slice the main thread spends in one
// online call or in handling the answers of one frame, over a log-in (with its five follow-up
// requests), three board downloads and five cloud writes, against the embedded service reached
// through a relay that adds 200 ms to every connection's first answer. The figures printed are
// the longest such slice with and without the added latency; the network time itself never
// shows, because no call waits for it. Left out: rendering, and the frame's other work.
// Also: the result screen from "On_Game_End" to shown (push, SetGameEndValue and the first
// frame), headless.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "playerd/EmbeddedService.h"
#include "BattleFixture.h"
#include "engine/core/Device.h"
#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/store/KeyValueStore.h"
#include "game/battle/Settlement.h"
#include "game/core/GameServices.h"
#include "game/core/UIWindowManager.h"
#include "game/online/GamePlayData.h"
#include "game/online/PlayFabManager.h"

namespace fs = std::filesystem;
namespace ps = platform::playerservice;
using Clock = std::chrono::steady_clock;

namespace {

// Forwards loopback connections to `target`, holding each connection's answers back by `delay`.
class DelayRelay {
 public:
  DelayRelay(int targetPort, std::chrono::milliseconds delay) : _target(targetPort), _delay(delay) {
    _listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(_listen, 64);
    socklen_t n = sizeof a;
    ::getsockname(_listen, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    _accept = std::thread([this] { Accept(); });
  }
  ~DelayRelay() {
    _stop = true;
    ::shutdown(_listen, SHUT_RDWR);
    ::close(_listen);
    _accept.join();
    for (auto& t : _pipes) t.join();
  }
  int port = 0;

 private:
  void Accept() {
    while (!_stop) {
      int c = ::accept(_listen, nullptr, nullptr);
      if (c < 0) return;
      _pipes.emplace_back([this, c] { Pipe(c); });
    }
  }
  void Pipe(int client) {
    int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(_target));
    if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      char buf[16384];
      while (!_stop && ::poll(fds, 2, 100) >= 0) {
        bool closed = false;
        for (int i = 0; i < 2; ++i) {
          if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
          ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
          if (n <= 0) {
            closed = true;
            break;
          }
          if (i == 1) std::this_thread::sleep_for(_delay);  // the answer travels far
          ::send(fds[1 - i].fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
        }
        if (closed) break;
      }
    }
    ::close(server);
    ::close(client);
  }
  int _target;
  std::chrono::milliseconds _delay;
  int _listen = -1;
  std::atomic<bool> _stop{false};
  std::thread _accept;
  std::vector<std::thread> _pipes;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The online session's work, slice by slice; returns the longest slice in ms.
double LongestMainThreadSlice(int relayDelayMs) {
  GameServices::Reset();
  engine::KeyValueStore::SetDefault(engine::KeyValueStore::OpenInMemory());
  fs::path dir = fs::temp_directory_path() / ("bench_online_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  engine::DeviceSettings ds;
  ds.dataDir = (dir / "device").string();
  engine::Device::Configure(ds);
  ps::ClientConfig c;
  c.dataFolder = (dir / "service").string();
  c.embedded = playerd::MakeEmbeddedService();
  c.seedFolder = std::string(VELMAR_RESOURCES_DIR) + "/PlayerService/seed";
  c.postToMainThread = [](std::function<void()> fn) { engine::MainThreadQueue::Main().Post(std::move(fn)); };
  double longest = 0;
  {
    ps::PlayerServiceClient service(c);
    service.Start();
    const int servicePort = std::stoi(service.ServiceUrl().substr(service.ServiceUrl().rfind(':') + 1));
    DelayRelay relay(servicePort, std::chrono::milliseconds(relayDelayMs));
    OnlineSettings s;
    s.serviceUrl = "http://127.0.0.1:" + std::to_string(relay.port);
    PlayFabManager m(s);
    auto slice = [&](auto&& f) {
      auto t0 = Clock::now();
      f();
      longest = std::max(longest, Ms(Clock::now() - t0));
    };
    auto settle = [&] {
      auto end = Clock::now() + std::chrono::seconds(20);
      while ((ps::PlayerServiceClient::CallsInFlight() > 0 || engine::MainThreadQueue::Main().PendingCount() > 0) &&
             Clock::now() < end) {
        slice([] { engine::MainThreadQueue::Main().Drain(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    };
    slice([&] { m.Activate(); });
    settle();
    for (int i = 0; i < 5; ++i) slice([] { GamePlayData::SaveCloudData(); });
    slice([&] { m.UpdateCurrentGameLeaderboard(3, LeaderBoardType::Kill); });
    settle();
    slice([&] {
      m.DownloadGlobalKillLeaderBoard();
      m.DownloadGlobalHeadShotLeaderBoard();
      m.DownloadGlobalDefuseLeaderBoard();
    });
    settle();
    if (!m.IsLoginedPlayFab()) longest = -1;
  }
  fs::remove_all(dir);
  return longest;
}

void BM_OnlineMainThreadLongestSlice(benchmark::State& state) {
  engine::Log::SetEnabled(false);
  for (auto _ : state) {
    double plain = LongestMainThreadSlice(0);
    double slow = LongestMainThreadSlice(static_cast<int>(state.range(0)));
    state.counters["longest_ms_no_latency"] = plain;
    state.counters["longest_ms_with_latency"] = slow;
  }
}
BENCHMARK(BM_OnlineMainThreadLongestSlice)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

class SettlementBench : public BattleTest {
 public:
  void TestBody() override {}
  double ShowOnce() {
    SetUp();
    engine::GameObject* ui = engine::GameObject::Create("UIGameController");
    engine::GameObject* root = engine::GameObject::Create("UIRootMain");
    root->transform()->SetParent(ui->transform());
    root->AddComponent<GameUIRoot>();
    auto* controller = ui->AddComponent<UIGameController>();
    auto t0 = Clock::now();
    controller->Push(UIType::Settlement);
    if (UIBaseWindow* w = UIWindowManager::GetInstance().GetWindow(UIType::Settlement)) w->SetGameEndValue(true, 300);
    Frames(1);
    double ms = Ms(Clock::now() - t0);
    TearDown();
    return ms;
  }
};

void BM_SettlementFromGameEndToShown(benchmark::State& state) {
  engine::Log::SetEnabled(false);
  SettlementBench b;
  double worst = 0;
  for (auto _ : state) worst = std::max(worst, b.ShowOnce());
  state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_SettlementFromGameEndToShown)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
