#pragma once
// Canned data of the local demo service: performers and their rooms in a hall
// with categories, rankings, gifts, and a demo account ("demo"/"demo").

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/fake/FakeInAppPurchases.h"
#include "tests/support/fake/FakeService.h"

namespace demo {

// The demo account's starting coins.
constexpr long long kDemoStartBalance = 88888;

// Installs every answer of the demo service on `service`. With a wallet, the
// demo account's login and profile answers report its balance there.
void InstallDemoData(testsupport::FakeService& service,
                     std::shared_ptr<testsupport::FakeWallet> wallet = nullptr);

// The nickname of the performer whose room this is (every demo performer's
// room id is its user id); the first performer's for a room the hall does
// not list.
std::string PerformerName(int roomId);

// "/I/10002002/P/catalogId-14_start-0_offset-35_platform-4/json.js" ->
// function code and the named values; nothing for another form.
struct CdnQuery {
    std::string funcTag;
    std::map<std::string, long long> values;
};
std::optional<CdnQuery> ParseCdnPath(const std::string& path);

}  // namespace demo
