// Raising an event against calling the same listeners directly, with the heap allocations of
// each raise counted through a replaced operator new.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "game/core/EventManager.h"
#include "game/core/EventStringEnum.h"

#include "bench/common/AllocationCounter.h"

namespace {

struct Counter {
  long long sum = 0;
  [[gnu::noinline]] void OnValue(int v) { sum += v; }
  [[gnu::noinline]] void OnPickUp(int index, const std::string& name) {
    sum += index + static_cast<long long>(name.size());
  }
};

constexpr std::string_view kShortName = "On_Game_End";                                   // fits the small-string buffer
constexpr std::string_view kLongName = EventStringEnum::OnLeaderboardPlayerInfoChanged;  // does not

void ReportAllocations(benchmark::State& state, std::size_t before) {
  state.counters["allocs/raise"] = benchmark::Counter(static_cast<double>(AllocationCount() - before) /
                                                      static_cast<double>(state.iterations()));
}

void BM_DirectCalls(benchmark::State& state) {
  std::vector<Counter> listeners(static_cast<std::size_t>(state.range(0)));
  int v = 0;
  for (auto _ : state) {
    ++v;
    for (Counter& c : listeners) c.OnValue(v);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(listeners.front().sum);
}
BENCHMARK(BM_DirectCalls)->Arg(1)->Arg(10);

void RaiseInt(benchmark::State& state, std::string_view name) {
  std::vector<Counter> listeners(static_cast<std::size_t>(state.range(0)));
  EventManager bus;
  for (Counter& c : listeners) bus.AddEventListener(name, &c, &Counter::OnValue);
  for (int i = 0; i < 20; ++i)
    bus.AddEventListener("Other_Event_" + std::to_string(i), &listeners[0], &Counter::OnValue);
  int v = 0;
  bus.TriggerEvent(name, v);  // warm up
  const std::size_t before = AllocationCount();
  for (auto _ : state) {
    bus.TriggerEvent(name, ++v);
    benchmark::ClobberMemory();
  }
  ReportAllocations(state, before);
  benchmark::DoNotOptimize(listeners.front().sum);
}

void BM_RaiseShortName(benchmark::State& state) { RaiseInt(state, kShortName); }
BENCHMARK(BM_RaiseShortName)->Arg(1)->Arg(10);

void BM_RaiseLongName(benchmark::State& state) { RaiseInt(state, kLongName); }
BENCHMARK(BM_RaiseLongName)->Arg(1)->Arg(10);

// Two payload values, one a string longer than the small-string buffer, raised from a literal
// kept in a std::string by the raiser (the usual case: a weapon or map name held by an object).
void BM_RaiseIntAndLongString(benchmark::State& state) {
  Counter c;
  EventManager bus;
  bus.AddEventListener(EventStringEnum::OnPickUpWeaponItem, &c, &Counter::OnPickUp);
  const std::string weapon = "a weapon name longer than sixteen characters";
  bus.TriggerEvent(EventStringEnum::OnPickUpWeaponItem, 1, weapon);
  const std::size_t before = AllocationCount();
  for (auto _ : state) {
    bus.TriggerEvent(EventStringEnum::OnPickUpWeaponItem, 3, weapon);
    benchmark::ClobberMemory();
  }
  ReportAllocations(state, before);
  benchmark::DoNotOptimize(c.sum);
}
BENCHMARK(BM_RaiseIntAndLongString);

// A raise during which a listener is added and removed again: the one case that copies.
void BM_RaiseThatChangesItsList(benchmark::State& state) {
  std::vector<Counter> listeners(10);
  EventManager bus;
  struct Changer {
    EventManager* bus;
    Counter* extra;
    void OnValue(int) {
      bus->AddEventListener(kShortName, extra, &Counter::OnValue);
      bus->RemoveEventListener(kShortName, extra, &Counter::OnValue);
    }
  } changer{&bus, &listeners[1]};
  bus.AddEventListener(kShortName, &changer, &Changer::OnValue);
  for (Counter& c : listeners) bus.AddEventListener(kShortName, &c, &Counter::OnValue);
  const std::size_t before = AllocationCount();
  int v = 0;
  for (auto _ : state) bus.TriggerEvent(kShortName, ++v);
  ReportAllocations(state, before);
}
BENCHMARK(BM_RaiseThatChangesItsList);

}  // namespace

BENCHMARK_MAIN();
