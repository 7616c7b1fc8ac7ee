#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace pathwick {

// Unbounded FIFO queue: putting never blocks, taking waits for an item.
// Once closed it refuses new items, so nobody can queue work that will never
// be taken.
template <typename T>
class BlockingQueue {
  public:
    // False when the queue has been closed; the item is then dropped.
    bool put(T item) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return false;
            items_.push_back(std::move(item));
        }
        ready_.notify_one();
        return true;
    }

    // Puts a last item and refuses every later one, in one step.
    bool put_last(T item) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return false;
            items_.push_back(std::move(item));
            closed_ = true;
        }
        ready_.notify_one();
        return true;
    }

    T take() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !items_.empty(); });
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> items_;
    bool closed_ = false;
};

}  // namespace pathwick
