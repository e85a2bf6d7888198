// A fixed set of database connections, lent out for the length of one call; a caller waits while
// every one is out. Shared by the SQLite and PostgreSQL stores.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace velune::relay {

// For the metrics: connections lent out, all connections, and callers waiting for one.
struct PoolUse {
  std::size_t lent, size, waiting;
};

template <class Conn>
class Pool {
 public:
  // A connection borrowed from the pool, given back when the lease ends.
  class Lease {
   public:
    Lease(Pool& pool, std::unique_ptr<Conn> conn) : pool_(pool), conn_(std::move(conn)) {}
    Lease(Lease&& other) noexcept : pool_(other.pool_), conn_(std::move(other.conn_)) {}
    ~Lease() {
      if (conn_) pool_.release(std::move(conn_));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Conn* operator->() { return conn_.get(); }
    Conn& operator*() { return *conn_; }

   private:
    Pool& pool_;
    std::unique_ptr<Conn> conn_;
  };

  void add(std::unique_ptr<Conn> conn) {
    {
      std::lock_guard lock(mu_);
      ++size_;
    }
    release(std::move(conn));
  }

  PoolUse use() {
    std::lock_guard lock(mu_);
    return {size_ - idle_.size(), size_, waiting_};
  }

  Lease acquire() {
    std::unique_lock lock(mu_);
    ++waiting_;
    available_.wait(lock, [this] { return !idle_.empty(); });
    --waiting_;
    auto conn = std::move(idle_.back());
    idle_.pop_back();
    return Lease(*this, std::move(conn));
  }

 private:
  void release(std::unique_ptr<Conn> conn) {
    {
      std::lock_guard lock(mu_);
      idle_.push_back(std::move(conn));
    }
    available_.notify_one();
  }

  std::mutex mu_;  // guards idle_, size_ and waiting_
  std::condition_variable available_;
  std::vector<std::unique_ptr<Conn>> idle_;
  std::size_t size_ = 0;
  std::size_t waiting_ = 0;
};

}  // namespace velune::relay
