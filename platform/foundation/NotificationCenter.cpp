/*
 * Keeps a list of registrations and calls the matching ones, in the order they were added, on the
 * thread that posts. One mutex guards the list and the next id, but no handler runs under it, so a
 * handler may itself add, remove or post. Post works on a snapshot taken under the lock, then
 * looks each id up again before its call.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace plat {

NotificationCenter& NotificationCenter::Default() {
    // Never deleted, so code running at exit can still reach it.
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

NotificationCenter::ObserverId NotificationCenter::AddObserver(const void* observer,
                                                               std::string name, const void* object,
                                                               Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Ids count up from 1 and are not reused, so an old id cannot remove a newer registration.
    ObserverId id = next_++;
    entries_.push_back(
        {id, observer, std::move(name), object, std::make_shared<Handler>(std::move(handler))});
    return id;
}

void NotificationCenter::RemoveObserver(ObserverId id) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& e) { return e.id == id; }),
                   entries_.end());
}

// A registration made under the empty name stays when `name` is "a", although it hears "a"; only
// an empty `name` removes it.
void NotificationCenter::RemoveObserver(const void* observer, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& e) {
                                      return e.observer == observer &&
                                             (name.empty() || e.name == name);
                                  }),
                   entries_.end());
}

void NotificationCenter::Post(const std::string& name, const void* object, std::any userInfo) {
    Notification note{name, object, std::move(userInfo)};
    std::vector<std::pair<ObserverId, std::shared_ptr<Handler>>> targets;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& e : entries_) {
            if ((e.name.empty() || e.name == name) && (!e.object || e.object == object)) {
                // Sharing the handler keeps it alive while it runs, even if it removes its own
                // registration.
                targets.emplace_back(e.id, e.handler);
            }
        }
    }
    for (const auto& [targetId, handler] : targets) {
        const auto id = targetId;  // a copy: lambdas cannot capture structured bindings everywhere
        // An observer removed by an earlier handler of this post hears nothing more.
        bool live;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            live = std::any_of(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.id == id; });
        }
        if (live) (*handler)(note);
    }
}

size_t NotificationCenter::ObserverCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

}  // namespace plat
