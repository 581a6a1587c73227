#pragma once
// Named notifications delivered synchronously, on the posting thread, to the
// observers registered for that name (and, if they asked, that object).

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

struct Notification {
    std::string name;
    const void* object = nullptr;  // the sender, or nothing
    std::any userInfo;
};

class NotificationCenter {
  public:
    using ObserverId = std::uint64_t;
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& Default();

    // An empty name observes every notification; a null object any sender.
    // `observer` is a key for RemoveObserver and may be null.
    ObserverId AddObserver(const void* observer, std::string name, const void* object,
                           Handler handler);
    void RemoveObserver(ObserverId id);
    // Removes every registration of `observer`, or only those for `name`.
    void RemoveObserver(const void* observer, const std::string& name = {});

    void Post(const std::string& name, const void* object = nullptr, std::any userInfo = {});

    size_t ObserverCount() const;

  private:
    struct Entry {
        ObserverId id;
        const void* observer;
        std::string name;
        const void* object;
        std::shared_ptr<Handler> handler;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    ObserverId next_ = 1;
};

}  // namespace plat
