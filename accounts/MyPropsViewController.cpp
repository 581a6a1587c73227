/*
 * Loads the props and cars of one user with a single request and shows them in one table.
 * viewDidLoad picks the title and sends the request, the answer comes back through
 * GetresultWitherror, and that fills the two lists and reloads the table. Props come first and
 * cars follow, so a row number is turned into an index in one list or the other. With bOnlyCarList
 * set the props are still stored, but they are left out of the count, of the rows and of the test
 * for an empty list.
 */
#include "accounts/MyPropsViewController.h"

#include "accounts/PropertyLists.h"
#include "app/RUXOTools.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/NamedImages.h"
#include "platform/ui/RemoteImage.h"
#include "service/JSONMapping.h"
#include "service/LoginUserInfoMgr.h"
#include "service/PropInfo.h"
#include "service/StoreRequests.h"

namespace {

constexpr const char* kTag = "MyProps";

}  // namespace

// Lays the row out for a height of 75: picture on the left, then name, time and price below one
// another from x 115. The separator starts with width 0 because the final row width is not known
// yet; layoutSubviews supplies it.
MyPropsCell::MyPropsCell() : ui::TableViewCell(Style::Default, "RecipeCellIdentifier") {
    _MyPropsHeadView = std::make_shared<ui::ImageView>(ui::Rect{20, 12, 85, 50});
    _PropsName = std::make_shared<ui::Label>(ui::Rect{115, 15, 300, 20});
    _PropsTime = std::make_shared<ui::Label>(ui::Rect{115, 35, 200, 15});
    // Darker than the first design's light grey and orange, to read on white.
    _PropsTime->setTextColor(ui::Color::RGBA8(102, 102, 102));
    _PropsTime->setFont(ui::Font::System(13));
    _PropsPrice = std::make_shared<ui::Label>(ui::Rect{115, 50, 200, 15});
    _PropsPrice->setTextColor(ui::Color::RGBA8(188, 74, 0));
    _PropsPrice->setFont(ui::Font::System(13));
    separator = std::make_shared<ui::ImageView>(ui::Rect{0, 73, 0, 2});
    separator->setImage(gfx::ImageNamed("fj-line-1.png"));
    for (auto* l : {_PropsName.get(), _PropsTime.get(), _PropsPrice.get()})
        l->setBackgroundColor(ui::Color::Clear());
    for (const ui::ViewPtr& v : std::initializer_list<ui::ViewPtr>{
             _MyPropsHeadView, _PropsName, _PropsTime, _PropsPrice, separator})
        contentView()->addSubview(v);
}

// Stretches the separator across the current width at each layout pass. It sits at y 73 and is 2
// high, so it ends exactly at the row height of 75.
void MyPropsCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    separator->setFrame({0, 73, bounds().size.width, 2});
}

MyPropsViewController::MyPropsViewController() : RUXOBaseViewController("MyPropsViewController") {}

// The request and the table keep plain pointers to this controller. Detaching them means that an
// answer arriving later, or a table still held elsewhere, does not call into a destroyed object.
MyPropsViewController::~MyPropsViewController() {
    if (_PropsCarmodel) _PropsCarmodel->setDelegate(nullptr);
    if (_MyPropsTableView) {
        _MyPropsTableView->dataSource = nullptr;
        _MyPropsTableView->setDelegate(nullptr);
    }
}

void MyPropsViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 540, 620});
    root->setBackgroundColor(ui::Color::White());
    _MyPropsTableView = std::make_shared<ui::TableView>(ui::Rect{0, 0, 540, 620});
    _MyPropsTableView->dataSource = this;
    _MyPropsTableView->setDelegate(this);
    _MyPropsTableView->separatorStyle = ui::TableView::SeparatorStyle::None;
    root->addSubview(_MyPropsTableView);
    setView(root);
}

void MyPropsViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    if (bOnlyCarList)
        setTitle(userId != 0 ? "TA的汽车" : "我的汽车");
    else
        setTitle(userId != 0 ? "TA的道具" : plat::Localized("My Parps"));
    showLoadingView(plat::Localized("Loading..."));
    // Sent after the loading view is shown, since the path without a network answers at once and
    // has to find that view in order to hide it.
    sendMyPropertyRequests();
}

// A userId of 0 asks for the logged-in user's own property, and then the user details must already
// be there, because they are read without a check. Another value is sent as it is.
void MyPropsViewController::sendMyPropertyRequests() {
    if (!RUXOTools::checkNetworkConnection(this)) {
        // An empty result with no error goes through the normal end of a request: the loading view
        // is hidden, and the lists and the table stay untouched.
        GetresultWitherror(std::nullopt, nullptr);
        return;
    }
    service::HttpRequestMyProps request;
    request.userId =
        userId != 0 ? userId : service::LoginUserInfoMgr::sharedInstance().userDetailInfo()->userId;
    // A request still under way is detached before it is replaced, so its answer can't be added to
    // the lists beside the new one.
    if (_PropsCarmodel) _PropsCarmodel->setDelegate(nullptr);
    _PropsCarmodel = service::HttpAsyncRequest::initWithPostObject(request);
    _PropsCarmodel->setDelegate(this);
}

// Common end of the request, whether it worked or not. The loading view goes first, before any
// return. A missing result, an error or text that is no JSON object ends quietly; a TagCode other
// than 0 shows a toast.
void MyPropsViewController::GetresultWitherror(const std::optional<std::string>& result,
                                               const service::HttpError* error) {
    hideLoadingView();
    if (!result || error) return;
    plat::Logf(plat::LogLevel::Info, kTag, "%s", result->c_str());
    std::optional<nlohmann::json> json = service::parseJSONObject(*result);
    if (!json) return;
    if (service::jsonIntForKey(*json, "TagCode") != 0) {
        showToastView(plat::Localized("Loading Failed"));
        return;
    }
    PropertyLists lists = ParseMyProps(*json);
    // New entries go behind those already held; the lists are not cleared here.
    _PropsarrOfList.insert(_PropsarrOfList.end(), lists.props.begin(), lists.props.end());
    _CarsArrOfList.insert(_CarsArrOfList.end(), lists.cars.begin(), lists.cars.end());
    bool empty =
        bOnlyCarList ? _CarsArrOfList.empty() : _CarsArrOfList.empty() && _PropsarrOfList.empty();
    // The tag lookup keeps a second empty answer from laying another label over the first.
    if (empty && !view()->viewWithTag(kEmptyLabelTag)) {
        auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, 220, 25});
        label->setTextColor(ui::Color::Black());
        label->setFont(ui::Font::System(16));
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setBackgroundColor(ui::Color::Clear());
        bool other = userId != 0;
        if (bOnlyCarList)
            label->setText(other ? "TA还没有汽车" : "您还没有汽车，请去商城购买");
        else
            label->setText(other ? "TA还没有道具" : "您还没有道具，请去商城购买");
        ui::Rect b = view()->bounds();
        // Centred across and a third of the way down: in a view of 540 by 620 the centre is at 270
        // and about 207.
        label->setCenter({b.size.width / 2, b.size.height / 3});
        label->setTag(kEmptyLabelTag);
        view()->addSubview(label);
    }
    _MyPropsTableView->reloadData();
}

int MyPropsViewController::tableViewNumberOfRowsInSection(ui::TableView*, int) {
    size_t rows = _CarsArrOfList.size() + (bOnlyCarList ? 0 : _PropsarrOfList.size());
    return static_cast<int>(rows);
}

// Takes milliseconds and rounds down to whole hours. 183600000 ms is 51 hours, shown as 2 days and
// 3 hours; 59 minutes is less than one hour and reads as expired.
std::string MyPropsViewController::leftTimeText(double leftTimeMs) {
    // The server marks a prop for life with -1, as on the profile card.
    if (service::describeLeftTime(leftTimeMs).kind == service::LeftTime::Lifetime)
        return "有效期:终身";
    const double h = leftTimeMs / 3600000.0;
    // Written as a negated comparison so that NaN, for which h >= 1 is false, also ends up as
    // expired.
    if (!(h >= 1)) return "已过期";
    // Capped before the conversion, because casting a double that does not fit into long long is
    // undefined behaviour.
    const long long hours = h > 1e12 ? 1'000'000'000'000LL : static_cast<long long>(h);
    return "有效期：还剩" + std::to_string(hours / 24) + "天" + std::to_string(hours % 24) + "小时";
}

// Maps the row onto the two lists. With 3 props and 2 cars, row 2 is the last prop and row 3 is
// car 0; in the cars-only list props counts as 0, so row 3 would be car 3. The subtraction can't
// wrap, since it is reached only when row is at least props.
ui::TableViewCellPtr MyPropsViewController::tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                                           ui::IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<MyPropsCell>(
        tv->dequeueReusableCellWithIdentifier("RecipeCellIdentifier"));
    if (!cell) cell = std::make_shared<MyPropsCell>();
    cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
    size_t row = static_cast<size_t>(std::max(0, ip.row));
    size_t props = bOnlyCarList ? 0 : _PropsarrOfList.size();
    // A reused cell may still carry a car's price. Props set none, and neither do cars while
    // isReviewing() holds, so it is emptied first.
    cell->_PropsPrice->setText("");
    if (row < props) {
        const auto& prop = *_PropsarrOfList[row];
        cell->_PropsName->setText(prop.propName.value_or(""));
        cell->_PropsTime->setText(leftTimeText(prop.leftTime));
        ui::SetRemoteImage(cell->_MyPropsHeadView, prop.propFileName, "");
    } else if (row - props < _CarsArrOfList.size()) {
        const auto& car = *_CarsArrOfList[row - props];
        cell->_PropsName->setText(car.name.value_or(""));
        cell->_PropsTime->setText(leftTimeText(car.leftTime));
        if (!service::LoginUserInfoMgr::sharedInstance().isReviewing())
            cell->_PropsPrice->setText("价格：" + std::to_string(car.nowprice) + "秀币");
        ui::SetRemoteImage(cell->_MyPropsHeadView, car.photo, "");
    }
    return cell;
}
