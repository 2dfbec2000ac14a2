#pragma once
// Token buckets keyed by player or address: `rate` tokens per second up to `burst`.
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <unordered_map>

namespace playerd {

class RateLimiter {
 public:
  RateLimiter(double rate, double burst) : _rate(rate), _burst(burst) {}

  // True when a token is there, without taking it; else the seconds until one is.
  bool Available(const std::string& key, int& retryAfterSeconds) {
    if (_rate <= 0) return true;
    auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(_mutex);
    auto it = _buckets.find(key);
    if (it == _buckets.end()) return true;
    double tokens = std::min(_burst,
                             it->second.tokens + std::chrono::duration<double>(now - it->second.last).count() * _rate);
    if (tokens >= 1.0) return true;
    retryAfterSeconds = std::max(1, static_cast<int>(std::ceil((1.0 - tokens) / _rate)));
    return false;
  }

  // Takes one token; false and the seconds until one is free when the bucket is empty.
  bool Take(const std::string& key, int& retryAfterSeconds) {
    if (_rate <= 0) return true;  // 0 switches the limit off
    auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(_mutex);
    if (_buckets.size() > kMaxBuckets) Prune(now);
    auto [it, inserted] = _buckets.try_emplace(key, Bucket{_burst, now});
    Bucket& b = it->second;
    double elapsed = std::chrono::duration<double>(now - b.last).count();
    b.tokens = std::min(_burst, b.tokens + elapsed * _rate);
    b.last = now;
    if (b.tokens >= 1.0) {
      b.tokens -= 1.0;
      return true;
    }
    retryAfterSeconds = std::max(1, static_cast<int>(std::ceil((1.0 - b.tokens) / _rate)));
    return false;
  }

 private:
  static constexpr size_t kMaxBuckets = 200000;
  struct Bucket {
    double tokens;
    std::chrono::steady_clock::time_point last;
  };
  // Buckets that have refilled completely carry no information; drop them.
  void Prune(std::chrono::steady_clock::time_point now) {
    for (auto it = _buckets.begin(); it != _buckets.end();) {
      double full = it->second.tokens + std::chrono::duration<double>(now - it->second.last).count() * _rate;
      it = full >= _burst ? _buckets.erase(it) : std::next(it);
    }
  }
  double _rate, _burst;
  std::mutex _mutex;
  std::unordered_map<std::string, Bucket> _buckets;
};

}  // namespace playerd
