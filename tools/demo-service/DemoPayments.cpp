#include "tools/demo-service/DemoPayments.h"

#include <memory>
#include <nlohmann/json.hpp>

#include "platform/foundation/Config.h"
#include "platform/partners/UPPay.h"
#include "platform/storekit/StoreKit.h"
#include "tests/support/fake/FakeInAppPurchases.h"
#include "tests/support/fake/FakeUnionPay.h"

namespace demo {

void InstallDemoPayments(testsupport::FakeService& service) {
    // The demo account starts with the balance its login reports.
    auto wallet = std::make_shared<testsupport::FakeWallet>(88888);
    testsupport::FakeIAPOptions options;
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
        int userId = 0;
        if (r.parameter && r.parameter->contains("userId") &&
            (*r.parameter)["userId"].is_number_integer())
            userId = (*r.parameter)["userId"].get<int>();
        return testsupport::Answer(
            200, nlohmann::json{{"TagCode", 0}, {"money", wallet->balance(userId)}}.dump());
    });
}

}  // namespace demo
