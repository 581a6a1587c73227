/*
 * Starts a UnionPay payment and relays its result; the library holds this object only weakly, so a
 * shared_ptr elsewhere must keep it alive.
 */
#include "store/RUXOUPPayPlugin.h"

void RUXOUPPayPlugin::showFromViewController(const std::string& tradeNumber,
                                             ui::ViewController* vc) {
    partners::UPPay::startPay(tradeNumber, "00", vc,
                              std::weak_ptr<partners::UPPayPluginDelegate>(shared_from_this()));
}

void RUXOUPPayPlugin::UPPayPluginResult(const std::string& result) {
    if (delegate) delegate->RUXOUPPayResult(result);
}
