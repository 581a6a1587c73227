#include "store/StoreInstall.h"

#include "store/FirstRechargeManager.h"
#include "store/InAppPurchaseManager.h"
#include "store/RUXODepositViewController.h"
#include "store/RUXOIAPViewController.h"

namespace store {

void installStore() {
    FirstRechargeManager::installAppHooks();
    InAppPurchaseManager::getInstance()->initialize();
}

std::shared_ptr<ui::ViewController> makeDepositScreen(bool jailBroken, bool reviewing) {
    if (!jailBroken || reviewing) return std::make_shared<RUXOIAPViewController>();
    return std::make_shared<RUXODepositWayViewController>();
}

}  // namespace store
