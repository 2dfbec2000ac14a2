#pragma once
// The connection pool and transaction guard both storage back ends share. What differs between
// them stays with the connection type: how BEGIN, COMMIT and ROLLBACK are spelled and fail, and
// what a connection needs when it is checked out (PostgreSQL reconnects a dropped one).
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace playerd {

template <typename Conn> class ConnectionPool {
 public:
  // A connection borrowed from the pool, handed back when the lease ends.
  class Lease {
   public:
    Lease(ConnectionPool* pool, std::unique_ptr<Conn> conn) : _pool(pool), _conn(std::move(conn)) {}
    Lease(Lease&& o) noexcept : _pool(o._pool), _conn(std::move(o._conn)) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (_conn) _pool->Return(std::move(_conn));
    }
    Conn* operator->() const { return _conn.get(); }
    Conn& operator*() const { return *_conn; }

   private:
    ConnectionPool* _pool;
    std::unique_ptr<Conn> _conn;
  };

  // `onAcquire` runs on each checked-out connection outside the pool's lock.
  explicit ConnectionPool(std::function<void(Conn&)> onAcquire = {}) : _onAcquire(std::move(onAcquire)) {}

  void Add(std::unique_ptr<Conn> conn) {
    std::lock_guard l(_mutex);
    _free.push_back(std::move(conn));
    _cv.notify_one();
  }

  // Waits until a connection is free.
  Lease Acquire() {
    std::unique_lock l(_mutex);
    _cv.wait(l, [this] { return !_free.empty(); });
    auto c = std::move(_free.back());
    _free.pop_back();
    l.unlock();
    Lease lease(this, std::move(c));
    if (_onAcquire) _onAcquire(*lease);
    return lease;
  }

 private:
  void Return(std::unique_ptr<Conn> conn) { Add(std::move(conn)); }

  std::function<void(Conn&)> _onAcquire;
  std::mutex _mutex;
  std::condition_variable _cv;
  std::vector<std::unique_ptr<Conn>> _free;
};

// Rolls back unless committed. `Conn` provides Begin(), Commit() and a Rollback() that never throws.
template <typename Conn> class Transaction {
 public:
  explicit Transaction(Conn& conn) : _conn(conn) { _conn.Begin(); }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() {
    if (!_done) _conn.Rollback();
  }
  void Commit() {
    _conn.Commit();
    _done = true;
  }

 private:
  Conn& _conn;
  bool _done = false;
};

}  // namespace playerd
