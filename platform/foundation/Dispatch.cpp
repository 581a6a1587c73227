#include "platform/foundation/Dispatch.h"

#include <chrono>
#include <future>
#include <thread>

#include "platform/foundation/Log.h"
#include "platform/foundation/PendingWork.h"

namespace plat {
namespace {

// One elastic pool serves every queue: threads are started while work waits
// and no thread is idle, and leave after a few idle seconds. Blocking server
// requests run here, so the pool must not be a small fixed size.
class ThreadPool {
  public:
    static ThreadPool& Shared() {
        static ThreadPool* pool = new ThreadPool();  // threads may outlive static destructors
        return *pool;
    }

    // A block counts as work in flight from here until it has run.
    void Submit(QueuePriority priority, std::function<void()> fn) {
        PendingWork::Add(PendingKind::Block, 1);
        std::unique_lock<std::mutex> lock(mutex_);
        queues_[static_cast<int>(priority)].push_back(std::move(fn));
        ++pending_;
        // Every waiting block needs a thread of its own to come: an idle
        // worker already woken for an earlier block may not have taken it
        // yet, and a block left waiting behind one that waits for the main
        // loop would hold the virtual clock still for ever.
        if (pending_ > idle_ + starting_ && threads_ < kMaxThreads) {
            ++threads_;
            ++starting_;
            std::thread([this] { Worker(); }).detach();
        } else {
            cv_.notify_one();
        }
    }

    bool WaitIdle(double timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        return done_.wait_for(lock, std::chrono::duration<double>(timeout),
                              [&] { return pending_ == 0 && busy_ == 0; });
    }

  private:
    static constexpr int kMaxThreads = 64;
    static constexpr int kIdleSeconds = 5;

    bool PopLocked(std::function<void()>* fn) {
        for (auto& q : queues_) {
            if (!q.empty()) {
                *fn = std::move(q.front());
                q.pop_front();
                --pending_;
                return true;
            }
        }
        return false;
    }

    void Worker() {
        std::unique_lock<std::mutex> lock(mutex_);
        --starting_;
        while (true) {
            std::function<void()> fn;
            if (!PopLocked(&fn)) {
                ++idle_;
                bool woke = cv_.wait_for(lock, std::chrono::seconds(kIdleSeconds),
                                         [&] { return pending_ > 0; });
                --idle_;
                if (!woke) {
                    --threads_;
                    return;
                }
                continue;
            }
            ++busy_;
            lock.unlock();
            MainLoopWait::SetInCountedBlock(true);
            fn();
            fn = nullptr;
            MainLoopWait::SetInCountedBlock(false);
            PendingWork::Add(PendingKind::Block, -1);
            lock.lock();
            --busy_;
            if (pending_ == 0 && busy_ == 0) done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable done_;
    std::deque<std::function<void()>> queues_[4];
    int pending_ = 0;
    int busy_ = 0;
    int idle_ = 0;      // waiting for work, woken or not
    int starting_ = 0;  // started for a block, not yet looking for work
    int threads_ = 0;
};

class GlobalQueue : public DispatchQueue {
  public:
    GlobalQueue(QueuePriority p, std::string label)
        : DispatchQueue(std::move(label)), priority_(p) {}
    void Async(std::function<void()> fn) override {
        ThreadPool::Shared().Submit(priority_, std::move(fn));
    }

  private:
    QueuePriority priority_;
};

class SerialQueue : public DispatchQueue, public std::enable_shared_from_this<SerialQueue> {
  public:
    explicit SerialQueue(std::string label) : DispatchQueue(std::move(label)) {}

    void Async(std::function<void()> fn) override {
        std::lock_guard<std::mutex> lock(mutex_);
        blocks_.push_back(std::move(fn));
        if (draining_) return;
        draining_ = true;
        // The drain job keeps the queue alive until its blocks have run, as a
        // queue released by its creator still finishes its work.
        auto self = shared_from_this();
        ThreadPool::Shared().Submit(QueuePriority::Default, [self] { self->Drain(); });
    }

  private:
    void Drain() {
        while (true) {
            std::function<void()> fn;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (blocks_.empty()) {
                    draining_ = false;
                    return;
                }
                fn = std::move(blocks_.front());
                blocks_.pop_front();
            }
            fn();
        }
    }

    std::mutex mutex_;
    std::deque<std::function<void()>> blocks_;
    bool draining_ = false;
};

}  // namespace

void DispatchQueue::Sync(const std::function<void()>& fn) {
    std::promise<void> done;
    auto future = done.get_future();
    Async([&] {
        fn();
        done.set_value();
    });
    future.wait();
}

std::shared_ptr<DispatchQueue> DispatchQueue::Global(QueuePriority priority) {
    static std::shared_ptr<DispatchQueue> queues[4] = {
        std::make_shared<GlobalQueue>(QueuePriority::High, "global.high"),
        std::make_shared<GlobalQueue>(QueuePriority::Default, "global.default"),
        std::make_shared<GlobalQueue>(QueuePriority::Low, "global.low"),
        std::make_shared<GlobalQueue>(QueuePriority::Background, "global.background"),
    };
    return queues[static_cast<int>(priority)];
}

std::shared_ptr<DispatchQueue> DispatchQueue::CreateSerial(std::string label) {
    return std::make_shared<SerialQueue>(std::move(label));
}

bool DispatchQueue::WaitIdle(double timeoutSeconds) {
    return ThreadPool::Shared().WaitIdle(timeoutSeconds);
}

// ---------------------------------------------------------------------------

std::shared_ptr<OperationQueue> OperationQueue::Create(std::string name, int maxConcurrent) {
    return std::shared_ptr<OperationQueue>(new OperationQueue(std::move(name), maxConcurrent));
}

OperationQueue::OperationQueue(std::string name, int maxConcurrent)
    : name_(std::move(name)), maxConcurrent_(maxConcurrent) {}

OperationQueue::~OperationQueue() = default;

void OperationQueue::AddOperation(std::shared_ptr<Operation> op) {
    if (!op) return;
    std::vector<std::shared_ptr<Operation>> dropped;  // let go of outside the lock
    std::unique_lock<std::mutex> lock(mutex_);
    waiting_.push_back(std::move(op));
    StartReady(lock);
    while (maxWaiting_ >= 0 && waiting_.size() > static_cast<size_t>(maxWaiting_)) {
        auto& oldest = waiting_.front();
        oldest->Cancel();
        oldest->finished_ = true;
        dropped.push_back(std::move(oldest));
        waiting_.pop_front();
        ++droppedCount_;
    }
    NotifyCount(lock);
    lock.unlock();
}

void OperationQueue::SetMaxWaitingOperationCount(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    maxWaiting_ = count;
}

size_t OperationQueue::DroppedOperationCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return droppedCount_;
}

void OperationQueue::AddOperationWithBlock(std::function<void()> fn) {
    AddOperation(std::make_shared<BlockOperation>(std::move(fn)));
}

void OperationQueue::SetMaxConcurrentOperationCount(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    maxConcurrent_ = count;
    StartReady(lock);
}

int OperationQueue::MaxConcurrentOperationCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return maxConcurrent_;
}

void OperationQueue::SetSuspended(bool suspended) {
    std::unique_lock<std::mutex> lock(mutex_);
    suspended_ = suspended;
    StartReady(lock);
}

bool OperationQueue::IsSuspended() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return suspended_;
}

size_t OperationQueue::OperationCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_.size() + running_.size();
}

void OperationQueue::SetOperationCountObserver(std::function<void(size_t)> observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = std::move(observer);
}

void OperationQueue::CancelAllOperations() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (auto& op : running_) op->Cancel();
    for (auto& op : waiting_) {
        op->Cancel();
        op->finished_ = true;
    }
    waiting_.clear();
    NotifyCount(lock);
    if (IdleLocked()) idle_.notify_all();
}

bool OperationQueue::WaitUntilAllOperationsAreFinished(double timeoutSeconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                          [&] { return IdleLocked(); });
}

void OperationQueue::StartReady(std::unique_lock<std::mutex>& lock) {
    (void)lock;
    while (!suspended_ && !waiting_.empty() &&
           (maxConcurrent_ < 0 || static_cast<int>(running_.size()) < maxConcurrent_)) {
        auto op = std::move(waiting_.front());
        waiting_.pop_front();
        running_.push_back(op);
        op->executing_ = true;
        // The operation holds the queue alive while it runs.
        auto self = shared_from_this();
        ThreadPool::Shared().Submit(QueuePriority::Default, [self, op] {
            if (!op->IsCancelled()) op->Main();
            self->Finished(op);
        });
    }
}

void OperationQueue::Finished(const std::shared_ptr<Operation>& op) {
    std::unique_lock<std::mutex> lock(mutex_);
    op->executing_ = false;
    op->finished_ = true;
    for (auto it = running_.begin(); it != running_.end(); ++it) {
        if (*it == op) {
            running_.erase(it);
            break;
        }
    }
    NotifyCount(lock);
    StartReady(lock);
    if (IdleLocked()) idle_.notify_all();
}

// One thread at a time delivers counts, outside the lock, and goes on until
// the count it last delivered is the current one: observers never run side by
// side, never see an older count after a newer one, and the last call they get
// is the final count. A waiter for the idle queue also waits for that call.
void OperationQueue::NotifyCount(std::unique_lock<std::mutex>& lock) {
    if (!observer_) return;
    countChanged_ = true;
    if (notifying_) return;
    notifying_ = true;
    while (countChanged_ && observer_) {
        countChanged_ = false;
        auto observer = observer_;
        const size_t count = waiting_.size() + running_.size();
        lock.unlock();
        observer(count);
        lock.lock();
    }
    notifying_ = false;
    if (IdleLocked()) idle_.notify_all();
}

bool OperationQueue::IdleLocked() const {
    return waiting_.empty() && running_.empty() && !notifying_;
}

}  // namespace plat
