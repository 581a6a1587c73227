#pragma once
// The UnionPay payment object: starts the UnionPay library's payment for a
// trade number (mode "00") over the presenting screen and passes the
// library's result text unchanged to its delegate.

#include <memory>
#include <string>

#include "app/ShellSeams.h"
#include "platform/partners/UPPay.h"

class RUXOUPPayPlugin : public UPPayPlugin,
                        public partners::UPPayPluginDelegate,
                        public std::enable_shared_from_this<RUXOUPPayPlugin> {
  public:
    void showFromViewController(const std::string& tradeNumber, ui::ViewController* vc) override;
    void UPPayPluginResult(const std::string& result) override;
};
