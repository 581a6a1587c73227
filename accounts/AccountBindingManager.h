#pragma once
// Binding a QQ or Sina Weibo account to the service account: bind, unbind and
// the list of bound accounts. Each runs its request on a global queue and
// completes on the main loop.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

class BindingInfo {
  public:
    enum Status { kUnbound = 1, kBound = 2, kUnusable = 3, kExpired = 4 };
    int type = 0;  // 1 QQ, 2 Sina Weibo
    int status = kUnbound;
    std::string desc;
};

class AccountBindingManager {
  public:
    static constexpr int kTypeQQ = 1;
    static constexpr int kTypeSinaWeibo = 2;

    // Completes with an error text, or nothing when the account is bound.
    static void bindAccountWithInfo(int type, const nlohmann::json& profile,
                                    std::function<void(std::optional<std::string>)> completion);
    static void unbindAccount(int type, std::function<void(bool)> completion);
    // Completes with [QQ, Sina Weibo], or nothing when the list failed.
    static void getBindAccount(
        std::function<void(std::optional<std::vector<std::shared_ptr<BindingInfo>>>)> completion);
};
