// The store's car page: paged car list, tiles and the car purchase.

#include <cstdio>

#include "app/RUXOTools.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/RemoteImage.h"
#include "service/HttpResponseResult.h"
#include "service/JSONMapping.h"
#include "store/RUXOStoreViewController.h"
#include "store/StoreHelpers.h"

// Returns the car page to its state before any load. The old request loses its delegate first, so
// an answer still on its way cannot add cars to the emptied list. The footer view is built anew
// with its spinner and label.
void RUXOStoreViewController::resetCarState() {
    if (_Carmodel) _Carmodel->setDelegate(nullptr);
    _Carmodel.reset();
    BuyCararrOfList.clear();
    // Pages count from 1, so an index of 0 means that none has been loaded yet.
    _CarNowpageIndex = _CarSumpageTotal = 0;
    _CarJudgetheload = false;
    _carView = std::make_shared<ui::View>(ui::Rect(0, 0, 708, 44));
    _carHotWheels =
        std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    _carHotWheels->setFrame(ui::Rect(250, 12, 20, 20));
    _carLable = std::make_shared<ui::Label>(ui::Rect(280, 7, 200, 30));
    _carView->addSubview(_carHotWheels);
    _carView->addSubview(_carLable);
}

void RUXOStoreViewController::sendcheckvesionrequest(int page) {
    if (!RUXOTools::checkNetworkConnection(nullptr)) {
        // Being offline takes the same path as a failed request: no result gives no answer, and
        // the footer or the error view reports it. This call happens before the method returns, so
        // callers must have set _CarJudgetheload beforehand.
        GetresultWitherror(std::nullopt, nullptr);
        return;
    }
    service::HttpRequestBuyCar request;
    request.pageIndex = page;
    request.numPerPage = kCarsPerPage;
    request.orderBy = 0;
    request.sortMode = "asc";
    request.category = 0;
    // Only the newest request may report. An older one left attached could append its cars and
    // advance the page index a second time.
    if (_Carmodel) _Carmodel->setDelegate(nullptr);
    _Carmodel = service::HttpAsyncRequest::initWithPostObject(request);
    if (_Carmodel) _Carmodel->setDelegate(this);
}

void RUXOStoreViewController::GetresultWitherror(const std::optional<std::string>& result,
                                                 const service::HttpError* error) {
    std::optional<service::Json> answer;
    if (result && !error) answer = service::parseJSONObject(*result);
    // tagCode gives -1 for a missing or malformed code, so only an integer 0 counts as success.
    bool ok = answer && store::tagCode(answer) == 0;
    if (ok) {
        service::HttpResponseRoomListResult page;
        service::setJSONObjectValue(*answer, page);
        // The index moves on only after a successful answer, so a page that failed is asked for
        // again under the same number.
        ++_CarNowpageIndex;
        _CarSumpageTotal = page.pageTotal;
        if (answer->contains("CarList") && (*answer)["CarList"].is_array())
            for (const auto& entry : (*answer)["CarList"]) {
                if (!entry.is_object()) continue;
                auto car = std::make_shared<service::CarInfo>();
                service::setJSONObjectValue(entry, *car);
                // The id is read again on its own because jsonInt also takes it as text; when the
                // key is absent, the value mapped just before stays.
                car->carId = static_cast<int32_t>(store::jsonInt(entry, "id", car->carId));
                BuyCararrOfList.push_back(car);
            }
        // The flag tells the two kinds of load apart: set, a further page was loading under the
        // footer; clear, the whole page was waiting behind the loading view.
        if (_CarJudgetheload) {
            _carHotWheels->stopAnimating();
            BuyCarTableView->setTableFooterView(nullptr);
            _CarJudgetheload = false;
        } else {
            hideLoadingView();
            if (auto* root = dynamic_cast<RUXOBaseViewController*>(getRootViewController()))
                root->hideLoadingView();
        }
        BuyCarTableView->reloadData();
        return;
    }
    // When a further page fails, the cars already listed stay and the footer shows the failure.
    // Clearing the flag lets the next display of the last row try the same page again.
    if (_CarJudgetheload) {
        _carHotWheels->stopAnimating();
        _carHotWheels->setHidden(true);
        _carLable->setText(plat::Localized("Loading Failed"));
        _CarJudgetheload = false;
        return;
    }
    hideLoadingView();
    if (auto* root = dynamic_cast<RUXOBaseViewController*>(getRootViewController()))
        root->hideLoadingView();
    showErrorView(viewCar.get());
}

// The error view is taken off viewCar, the same view GetresultWitherror put it on, before the car
// page is opened again.
void RUXOStoreViewController::onRetryButtonTaped(ui::Control* sender) {
    RUXOBaseViewController::onRetryButtonTaped(sender);
    hideErrorView(viewCar.get());
    onBtShowCarView(nullptr);
}

void RUXOStoreViewController::tableViewWillDisplayCell(ui::TableView* table, ui::TableViewCell*,
                                                       ui::IndexPath ip) {
    if (table->tag() != kCarTableTag) return;
    int rows = tableViewNumberOfRowsInSection(table, 0);
    // Only the last row starts a load: with 5 rows, row 3 gives 2 and returns, while row 4 gives 1
    // and goes on. Nothing is sent once the last page is in or while another load runs.
    if (rows - ip.row > 1 || _CarNowpageIndex >= _CarSumpageTotal || _CarJudgetheload) return;
    // Set before the request goes out, since an offline answer comes back inside that call and
    // would otherwise be handled as a failed first page.
    _CarJudgetheload = true;
    _carHotWheels->setHidden(false);
    _carHotWheels->startAnimating();
    _carLable->setText(plat::Localized("Loading..."));
    BuyCarTableView->setTableFooterView(_carView);
    sendcheckvesionrequest(_CarNowpageIndex + 1);
}

void RUXOStoreViewController::setBuyCarView(BuyCarView* tile, size_t index) {
    if (!tile || index >= BuyCararrOfList.size()) return;
    const auto& car = BuyCararrOfList[index];
    // A tile can be filled more than once, so the earlier handler goes first; otherwise one tap
    // could ask for the purchase twice.
    tile->_buyBtn->removeTarget(this);
    tile->_buyBtn->addTarget(
        this, [this](ui::Control* b) { BuyCarPre(b); }, ui::ControlEventTouchUpInside);
    // The tag is the car's position in BuyCararrOfList, which BuyCarPre uses to find the car
    // again, so the list's order must match what the tiles show.
    tile->_buyBtn->setTag(int(index));
    tile->_carMoney->setText(std::to_string(car->nowprice) + plat::Localized("Money"));
    tile->_carName->setText(car->name.value_or(""));
    // The special-price picture shows only when the current price differs from the original one.
    tile->_tejiaImage->setHidden(car->nowprice == car->origprice);
    ui::SetRemoteImage(tile->_carheadImage, car->photo, "");
    ui::SetRemoteImage(tile->_carBrandImage, car->icon, "");
}

void RUXOStoreViewController::BuyCarPre(ui::Control* button) {
    if (!isUserLogined()) return;
    // A null button becomes -1, which the range check below turns away together with a tag that
    // the list no longer covers.
    int i = button ? button->tag() : -1;
    if (i < 0 || i >= int(BuyCararrOfList.size())) return;
    const auto& car = BuyCararrOfList[size_t(i)];
    auto user = store::currentUser();
    requestBuy = std::make_shared<service::HttpRequestBuy>();
    requestBuy->carId = car->carId;
    requestBuy->accessMode = 1;
    // This has to agree with the 12 months that the confirmation text promises.
    requestBuy->validity = 12;
    requestBuy->userId = user.userId;
    requestBuy->token = user.token;
    char title[256];
    std::snprintf(title, sizeof title, "您准备购买的%s需要%d秀币，有效期12个月。",
                  car->name.value_or("").c_str(), car->nowprice);
    auto alert = std::make_shared<ui::AlertView>(title, "", this, plat::Localized("Cancel"),
                                                 std::vector<std::string>{plat::Localized("OK")});
    alert->setTag(car->carId > 0 ? car->carId : kCarConfirmAlertTag);
    alert->show();
}

void RUXOStoreViewController::performAlertViewSelectionBuyACarPre(
    std::shared_ptr<service::HttpRequestBuy> request) {
    if (!RUXOTools::checkNetworkConnection(nullptr)) return;
    showLoadingViewOnRootViewController(plat::Localized("Loading..."));
    BuyACarPre(request);
}

// The blocking request runs on a serial queue and its answer is handled on the main loop.
// Capturing `me` keeps the screen alive until then. The job fills the shared `answer` before the
// second function is queued, so the two never touch it at once.
void RUXOStoreViewController::BuyACarPre(std::shared_ptr<service::HttpRequestBuy> request) {
    auto me = std::static_pointer_cast<RUXOStoreViewController>(shared_from_this());
    auto answer = std::make_shared<std::optional<service::Json>>();
    store::runOnSerialQueue(
        "BuyACarPre", [request, answer] { *answer = store::sendRequest(*request); },
        [me, request, answer] {
            me->hideLoadingView();
            if (auto* root = dynamic_cast<RUXOBaseViewController*>(me->getRootViewController()))
                root->hideLoadingView();
            if (!*answer) {
                me->showStoreToast(plat::Localized("Failed Purchase"));
                return;
            }
            int code = store::tagCode(*answer);
            if (code == 0) {
                // The server's answer is not asked for a price: the listed price of the car with
                // the requested id is taken off the local balance. Stopping at the first match
                // charges once even if two pages listed the same car.
                for (const auto& car : me->BuyCararrOfList)
                    if (car->carId == request->carId) {
                        store::addUserMoney(-car->nowprice);
                        // Posted after the balance has changed, so that observers read the new
                        // amount.
                        plat::NotificationCenter::Default().Post(store::kMyInfoChangedNotification);
                        break;
                    }
                me->showStoreToast(plat::Localized("Buy Success"));
            } else if (code == 30001005) {
                me->tokenChanged();
            } else if (code == 5120101) {
                me->chargeOnNotEnoughMoney();
            } else {
                plat::Logf(plat::LogLevel::Warning, "store", "BuyACarPre error:%d", code);
                me->showStoreToast(plat::Localized("Failed Purchase"));
            }
        });
}
