#pragma once
// The demo service's answers for the store, the demo account's own things and
// the gift rankings: memberships, cars, props, tasks, deposits, gift stars
// and banners, with the pictures they name.

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "tests/support/fake/FakeService.h"

namespace demo {

void InstallDemoStoreData(testsupport::FakeService& service);

// The coins a task's prize gives (0 for no such task), and the prop the
// first-deposit pack adds.
long long DemoTaskPrize(int taskId);
// The task list's answer, the tasks whose prize was taken marked collected.
nlohmann::json DemoTaskList(const std::string& base, const std::set<int>& collected);
constexpr int kDemoFirstDepositTaskId = 10000007;
constexpr int kDemoFirstDepositProp = 100002;

}  // namespace demo
