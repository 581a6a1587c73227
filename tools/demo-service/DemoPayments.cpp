/*
 * Wires the demo's coin purchases, balance query and task prizes to one shared wallet. The fake
 * store and the fake UnionPay receive that wallet, and the addresses they report are written to
 * Config for the client. The balance handler reads the wallet on each request, so a prize credited
 * by the task handler is counted at once. The wallet must not be null, because the balance and
 * prize handlers dereference it.
 */
#include "tools/demo-service/DemoPayments.h"

#include <memory>
#include <mutex>
#include <set>
#include <nlohmann/json.hpp>

#include "platform/foundation/Config.h"
#include "platform/partners/UPPay.h"
#include "platform/storekit/StoreKit.h"
#include "tests/support/fake/FakeInAppPurchases.h"
#include "tests/support/fake/FakeUnionPay.h"
#include "tools/demo-service/DemoStoreData.h"

namespace demo {

namespace {

// Yields 0 when the parameters or the key are missing, or when the value is not a JSON integer:
// "12" in quotes and 1.5 both give 0.
int IntParameter(const testsupport::RecordedRequest& r, const char* key) {
    if (r.parameter && r.parameter->contains(key) && (*r.parameter)[key].is_number_integer())
        return (*r.parameter)[key].get<int>();
    return 0;
}

}  // namespace

void InstallDemoPayments(testsupport::FakeService& service,
                         std::shared_ptr<testsupport::FakeWallet> wallet) {
    testsupport::FakeIAPOptions options;
    // Each name, price and final number agree at 1,000 coins per yuan, such as 6 for 6,000, so
    // change them together.
    options.products = {{"coins.6", "6,000秀币", 6, "zh_CN@currency=CNY", 6000},
                        {"coins.30", "30,000秀币", 30, "zh_CN@currency=CNY", 30000},
                        {"coins.98", "98,000秀币", 98, "zh_CN@currency=CNY", 98000},
                        {"coins.198", "198,000秀币", 198, "zh_CN@currency=CNY", 198000}};
    // The handlers keep what they need; the objects themselves may go.
    testsupport::FakeInAppPurchases purchases(service, options, wallet);
    plat::Config::Set(sk::kCatalogSetting, purchases.catalogUrl());
    testsupport::FakeUnionPay unionPay(service, wallet);
    plat::Config::Set(partners::UPPay::kHostSetting, unionPay.host());
    service.SetEntranceHandler("10005030", [wallet](const testsupport::RecordedRequest& r) {
        return testsupport::Answer(
            200, nlohmann::json{{"TagCode", 0}, {"money", wallet->balance(IntParameter(r, "userId"))}}
                     .dump());
    });
    // A task's prize goes into the same wallet, so later balance queries count
    // it, and is taken once; the task list shows it collected.
    struct Collected {
        std::mutex m;
        // Ids of the tasks whose prize was taken. The list handler reads the same set that the
        // claim handler fills.
        std::set<int> tasks;
    };
    auto collected = std::make_shared<Collected>();
    const std::string base = service.BaseUrl();
    service.SetEntranceHandler("10005020", [collected, base](const testsupport::RecordedRequest&) {
        std::lock_guard<std::mutex> l(collected->m);
        return testsupport::Answer(200, DemoTaskList(base, collected->tasks).dump());
    });
    service.SetEntranceHandler("10005022", [wallet, collected](const testsupport::RecordedRequest& r) {
        const int taskId = IntParameter(r, "taskId");
        const long long coins = DemoTaskPrize(taskId);
        {
            std::lock_guard<std::mutex> l(collected->m);
            // A task without a positive prize is refused before insert runs, so it is never marked
            // collected. The insert itself decides who gets the prize: of two claims for one task,
            // the second finds the id present and gets TagCode 1.
            if (coins <= 0 || !collected->tasks.insert(taskId).second)
                return testsupport::Answer(200, nlohmann::json{{"TagCode", 1}}.dump());
        }
        // Crediting happens after the lock is released, which is fine because the insert has
        // already settled the claim.
        wallet->credit(IntParameter(r, "userId"), coins);
        nlohmann::json answer{{"TagCode", 0}, {"getMoney", coins}};
        if (taskId == kDemoFirstDepositTaskId) answer["getVip"] = kDemoFirstDepositProp;
        return testsupport::Answer(200, answer.dump());
    });
}

}  // namespace demo
