/*
 * Wires the store into the application and builds the store dialog for a room. installStore
 * registers makeRoomStore with the shell screens, so a room can open the store through that hook.
 */
#include "store/StoreInstall.h"

#include "app/ShellSeams.h"
#include "store/FirstRechargeManager.h"
#include "store/InAppPurchaseManager.h"
#include "store/RUXOStoreViewController.h"

namespace store {

void installStore() {
    FirstRechargeManager::installAppHooks();
    InAppPurchaseManager::getInstance()->initialize();
    ShellScreens::shared().makeRoomStore = makeRoomStore;
}

std::shared_ptr<ui::ViewController> makeRoomStore(const std::string& title,
                                                  ui::ViewController* modalParent, bool carPage) {
    auto store = std::make_shared<RUXOStoreViewController>();
    // The view is asked for before the tables are touched; a table that does not exist by then is
    // skipped below.
    store->view()->setBounds(ui::Rect(0, 0, 708, 748));
    store->setTitle(title);
    store->modalVCParent = modalParent;
    // Room for the dialog's bottom bar under the last rows.
    for (auto* table : {store->vipTblCompares.get(), store->BuyCarTableView.get()}) {
        if (!table) continue;
        ui::EdgeInsets inset = table->contentInset();
        inset.bottom = 44;
        table->setContentInset(inset);
    }
    if (carPage) store->showCarView();
    return store;
}

}  // namespace store
