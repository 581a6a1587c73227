#pragma once
// The HTTP exchanges a partner object has in flight: each reports on the main
// run loop while its owner lives, and is dropped with the owner.

#include <functional>
#include <list>
#include <memory>

#include "platform/net/HttpClient.h"

namespace partners {

class Exchanges {
  public:
    void Start(plat::HttpRequest request, std::function<void(plat::HttpResponse)> onMain) {
        auto it = tasks_.insert(tasks_.end(), nullptr);
        *it = plat::StartHttp(std::move(request),
                              [this, it, onMain = std::move(onMain)](plat::HttpResponse r) {
                                  // Runs only while the task is held, so `this` still lives.
                                  auto keep = std::move(*it);
                                  tasks_.erase(it);
                                  onMain(std::move(r));
                              });
    }

  private:
    std::list<std::shared_ptr<plat::HttpTask>> tasks_;
};

}  // namespace partners
