#pragma once
// Background work: global queues by priority, short-lived named serial
// queues, and operation queues with a concurrency limit.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

enum class QueuePriority { High = 0, Default = 1, Low = 2, Background = 3 };

class DispatchQueue {
  public:
    virtual ~DispatchQueue() = default;
    virtual void Async(std::function<void()> fn) = 0;
    // Runs fn on the queue and waits for it.
    void Sync(const std::function<void()>& fn);
    const std::string& Label() const { return label_; }

    // Concurrent queues shared by the whole process.
    static std::shared_ptr<DispatchQueue> Global(QueuePriority priority = QueuePriority::Default);
    // A serial queue: blocks run one at a time in order; it holds no thread
    // while empty.
    static std::shared_ptr<DispatchQueue> CreateSerial(std::string label);

    // Waits until every queued and running block of the process has finished
    // (tests use it before checking results or tearing down).
    static bool WaitIdle(double timeoutSeconds);

  protected:
    explicit DispatchQueue(std::string label) : label_(std::move(label)) {}

  private:
    std::string label_;
};

class OperationQueue;

// A unit of work for an OperationQueue. Subclasses override Main(); a
// long-running Main() checks IsCancelled() where it can stop early.
class Operation {
  public:
    virtual ~Operation() = default;
    virtual void Main() = 0;
    void Cancel() { cancelled_ = true; }
    bool IsCancelled() const { return cancelled_; }
    bool IsExecuting() const { return executing_; }
    bool IsFinished() const { return finished_; }

  private:
    friend class OperationQueue;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
};

class BlockOperation : public Operation {
  public:
    explicit BlockOperation(std::function<void()> fn) : fn_(std::move(fn)) {}
    void Main() override {
        if (fn_) fn_();
    }

  private:
    std::function<void()> fn_;
};

class OperationQueue : public std::enable_shared_from_this<OperationQueue> {
  public:
    static std::shared_ptr<OperationQueue> Create(std::string name = {}, int maxConcurrent = -1);
    ~OperationQueue();

    void AddOperation(std::shared_ptr<Operation> op);
    void AddOperationWithBlock(std::function<void()> fn);

    void SetMaxConcurrentOperationCount(int count);  // -1: no limit
    int MaxConcurrentOperationCount() const;
    // At most this many operations wait to start; a new one beyond it drops
    // the oldest waiting one, which never runs. -1: no limit.
    void SetMaxWaitingOperationCount(int count);
    size_t DroppedOperationCount() const;

    // A suspended queue starts no new operation; running ones go on.
    void SetSuspended(bool suspended);
    bool IsSuspended() const;

    // Operations waiting or running.
    size_t OperationCount() const;
    // Called after OperationCount changes, on a thread that changed it, one call
    // at a time and in order; the last call carries the final count.
    void SetOperationCountObserver(std::function<void(size_t)> observer);

    // Marks every operation cancelled; waiting ones are dropped without running.
    void CancelAllOperations();
    bool WaitUntilAllOperationsAreFinished(double timeoutSeconds = 1e9);

    const std::string& Name() const { return name_; }

  private:
    OperationQueue(std::string name, int maxConcurrent);
    void StartReady(std::unique_lock<std::mutex>& lock);
    void Finished(const std::shared_ptr<Operation>& op);
    void NotifyCount(std::unique_lock<std::mutex>& lock);
    bool IdleLocked() const;

    std::string name_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<std::shared_ptr<Operation>> waiting_;
    std::vector<std::shared_ptr<Operation>> running_;
    int maxConcurrent_;
    int maxWaiting_ = -1;
    size_t droppedCount_ = 0;
    bool suspended_ = false;
    std::function<void(size_t)> observer_;
    bool notifying_ = false;     // a thread is delivering counts to the observer
    bool countChanged_ = false;  // the count changed since it was last delivered
};

}  // namespace plat
