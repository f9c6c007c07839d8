// ChunkQueue: a bounded single-producer, single-consumer channel of capacity 1 between one download
// worker and the assembler. Either end going away unblocks the other at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zelku::engine {

template <class T>
class ChunkQueue {
  struct Channel {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<T> slot;
    bool sender_alive = true;
    bool receiver_alive = true;
  };

 public:
  // The worker's end. Dropping it tells the receiver that no further delivery will come.
  class Sender {
   public:
    explicit Sender(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&&) noexcept = delete;
    Sender(const Sender&) = delete;
    ~Sender() {
      if (!channel_) return;
      std::lock_guard lock(channel_->mutex);
      channel_->sender_alive = false;
      channel_->changed.notify_all();
    }

    // Blocks while the slot is full. False when the receiving end is gone; the value is dropped.
    bool send(T value) {
      std::unique_lock lock(channel_->mutex);
      channel_->changed.wait(lock, [&] { return !channel_->slot || !channel_->receiver_alive; });
      if (!channel_->receiver_alive) return false;
      channel_->slot.emplace(std::move(value));
      channel_->changed.notify_all();
      return true;
    }

   private:
    std::shared_ptr<Channel> channel_;
  };

  enum class Wait { delivered, timed_out, disconnected };

  // The assembler's end.
  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = delete;
    Receiver(const Receiver&) = delete;
    ~Receiver() { close(); }

    // Takes the delivery when one arrives before `deadline`. A delivery already in the slot is
    // returned even when its sender has ended since.
    Wait receive_until(std::chrono::steady_clock::time_point deadline, std::optional<T>& out) {
      std::unique_lock lock(channel_->mutex);
      channel_->changed.wait_until(lock, deadline,
                                   [&] { return channel_->slot || !channel_->sender_alive; });
      if (channel_->slot) {
        out = std::move(channel_->slot);
        channel_->slot.reset();
        channel_->changed.notify_all();
        return Wait::delivered;
      }
      return channel_->sender_alive ? Wait::timed_out : Wait::disconnected;
    }

    // Drops the receiving end: a blocked or later send fails at once.
    void close() {
      if (!channel_) return;
      std::lock_guard lock(channel_->mutex);
      channel_->receiver_alive = false;
      channel_->slot.reset();
      channel_->changed.notify_all();
    }

   private:
    std::shared_ptr<Channel> channel_;
  };

  static std::pair<Sender, Receiver> make() {
    auto channel = std::make_shared<Channel>();
    return {Sender(channel), Receiver(channel)};
  }
};

}  // namespace zelku::engine
