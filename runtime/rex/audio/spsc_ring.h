#pragma once
// A bounded single-producer single-consumer ring. Push and Pop are
// wait-free: each side owns one index and publishes it with a release
// store that the other side reads with an acquire load. The slots are made
// once, so neither side allocates.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace rex::audio {

template <typename T>
class SpscRing {
 public:
  explicit SpscRing(size_t capacity) : slots_(capacity + 1) {}

  size_t capacity() const { return slots_.size() - 1; }
  size_t size() const {
    size_t head = head_.load(std::memory_order_acquire);
    size_t tail = tail_.load(std::memory_order_acquire);
    return head >= tail ? head - tail : head + slots_.size() - tail;
  }
  bool empty() const { return size() == 0; }
  bool full() const { return size() == capacity(); }

  // Producer side. False (and `value` untouched) when the ring is full.
  bool Push(T&& value) {
    size_t head = head_.load(std::memory_order_relaxed);
    size_t next = Next(head);
    if (next == tail_.load(std::memory_order_acquire)) return false;
    slots_[head] = std::move(value);
    head_.store(next, std::memory_order_release);
    return true;
  }
  // Producer side: the slot the next Push fills, to write in place; null
  // when full. Commit() publishes it.
  T* Reserve() {
    size_t head = head_.load(std::memory_order_relaxed);
    if (Next(head) == tail_.load(std::memory_order_acquire)) return nullptr;
    return &slots_[head];
  }
  void Commit() { head_.store(Next(head_.load(std::memory_order_relaxed)), std::memory_order_release); }
  // Producer side, in bulk: the free slots that follow the next one in
  // storage order (`count` of them, 0 when full), to write in place;
  // Commit(n) publishes the first n of them at once.
  T* ReserveRun(size_t& count) {
    size_t head = head_.load(std::memory_order_relaxed);
    size_t tail = tail_.load(std::memory_order_acquire);
    size_t free = tail > head ? tail - head - 1 : tail + slots_.size() - head - 1;
    count = std::min(free, slots_.size() - head);
    return &slots_[head];
  }
  void Commit(size_t n) {
    size_t head = head_.load(std::memory_order_relaxed) + n;
    if (head >= slots_.size()) head -= slots_.size();
    head_.store(head, std::memory_order_release);
  }

  // Consumer side. False when empty.
  bool Pop(T& out) {
    size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return false;
    out = std::move(slots_[tail]);
    tail_.store(Next(tail), std::memory_order_release);
    return true;
  }
  // Consumer side: the oldest slot in place, null when empty; Release()
  // gives it back.
  T* Front() {
    size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return nullptr;
    return &slots_[tail];
  }
  void Release() { tail_.store(Next(tail_.load(std::memory_order_relaxed)), std::memory_order_release); }

 private:
  size_t Next(size_t i) const { return i + 1 == slots_.size() ? 0 : i + 1; }

  std::vector<T> slots_;
  alignas(64) std::atomic<size_t> head_{0};
  alignas(64) std::atomic<size_t> tail_{0};
};

}  // namespace rex::audio
