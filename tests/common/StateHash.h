#pragma once
// The one hash of the determinism tests: FNV-1a, 64 bits, over the bytes of what is fed in, in
// order. Tests pin its value for a fixed run, so drift between commits, compilers or libraries
// shows up as a changed constant.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

class StateHash {
 public:
  template <class T> StateHash& Add(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>, "hash plain values");
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (unsigned char b : bytes) _h = (_h ^ b) * 1099511628211ull;
    return *this;
  }
  std::uint64_t value() const { return _h; }

 private:
  std::uint64_t _h = 1469598103934665603ull;
};
