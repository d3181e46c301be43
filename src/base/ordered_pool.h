// Runs tasks on a few worker threads and hands their results to a sink in the order the
// tasks were submitted, on the submitting thread. At most `window` results are unfinished
// or unreported at any time, so a stream of any length runs in bounded memory.
//
//   base::OrderedPool<Outcome> pool(2, 8, [](Outcome o) { print(o); });
//   for (auto& p : paths) pool.submit([p] { return check(p); });
//   pool.drain();
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace base {

template <class T>
class OrderedPool {
 public:
  // With fewer than two workers every task runs at once on the submitting thread.
  OrderedPool(unsigned workers, size_t window, std::function<void(T)> sink)
      : window_(window < 1 ? 1 : window), sink_(std::move(sink)) {
    for (unsigned i = 0; workers > 1 && i < workers; ++i) threads_.emplace_back([this] { work(); });
  }
  ~OrderedPool() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_) t.join();
  }
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  // Queues the task; first hands over the oldest results while the window is full.
  void submit(std::function<T()> task) {
    if (threads_.empty()) {
      sink_(task());
      return;
    }
    while (results_.size() >= window_) next();
    std::packaged_task<T()> job(std::move(task));
    results_.push_back(job.get_future());
    {
      std::lock_guard<std::mutex> lock(mu_);
      queue_.push_back(std::move(job));
    }
    ready_.notify_one();
  }

  // Hands over every result still to come.
  void drain() {
    while (!results_.empty()) next();
  }

 private:
  void next() {
    T value = results_.front().get();
    results_.pop_front();
    sink_(std::move(value));
  }

  void work() {
    for (;;) {
      std::packaged_task<T()> job;
      {
        std::unique_lock<std::mutex> lock(mu_);
        ready_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      job();
    }
  }

  const size_t window_;
  std::function<void(T)> sink_;
  std::deque<std::future<T>> results_;  // the submitting thread's only
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<std::packaged_task<T()>> queue_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace base
