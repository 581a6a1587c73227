/*
 * Fetches a weekly gift ranking and shows one row per gift with its place and totals. viewDidLoad
 * takes the id from vodDataSource and starts requestMCGiftRankList, which runs the blocking
 * request on its own queue and posts the text back to the main loop. There answerArrived turns it
 * into giftRankList and reloads the table, or shows a toast or an empty label instead. The list
 * and the views are touched on the main loop only.
 */
#include "room/panels/RUXOMCGiftRankListViewController.h"

#include "app/RUXOTools.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/NamedImages.h"
#include "room/views/RemoteImage.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"
#include "service/StoreRequests.h"

namespace room {

RUXOMCGiftRankListCell::RUXOMCGiftRankListCell(ui::TableViewCell::Style style,
                                               const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    ui::Rect f = frame();
    f.size = ui::Size{430, 70};
    setFrame(f);
    // The layout is worked out from these two numbers: the icon is 70 - 20 = 50 square, so the
    // labels start at x = 50 + 20 = 70 and are 430 - 70 - 10 = 350 wide. The height has to agree
    // with the 70 returned by tableViewHeightForRowAtIndexPath.
    const double w = 430, h = 70;
    setBackgroundColor(ui::Color::RGBA(227 / 255.0, 227 / 255.0, 227 / 255.0, 1));
    splitLineImageView = std::make_shared<ui::ImageView>(ui::Rect(0, h - 2, w, 2));
    splitLineImageView->setImage(gfx::ImageNamed("fj-line-1.png"));
    splitLineImageView->setBackgroundColor(ui::Color::White(0.8));
    splitLineImageView->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    iconImageView = std::make_shared<ui::ImageView>(ui::Rect(10, 10, h - 20, h - 20));
    const double x = iconImageView->frame().size.width + 20;
    giftNameAndRankLabel = std::make_shared<ui::Label>(ui::Rect(x, 10, w - x - 10, 30));
    giftNameAndRankLabel->setFont(ui::Font::System(18));
    giftNameAndRankLabel->setBackgroundColor(ui::Color::Clear());
    giftDetailLabel = std::make_shared<ui::Label>(ui::Rect(x, 35, w - x - 10, 30));
    giftDetailLabel->setFont(ui::Font::System(14));
    giftDetailLabel->setBackgroundColor(ui::Color::Clear());
    giftDetailLabel->setNumberOfLines(2);
    giftDetailLabel->setLineBreakMode(ui::LineBreakMode::WordWrap);
    giftDetailLabel->setTextColor(ui::Color::RGBA(176 / 255.0, 176 / 255.0, 176 / 255.0, 1));
    for (ui::ViewPtr v : std::initializer_list<ui::ViewPtr>{splitLineImageView, iconImageView,
                                                            giftNameAndRankLabel, giftDetailLabel})
        contentView()->addSubview(v);
}

RUXOMCGiftRankListViewController::RUXOMCGiftRankListViewController() = default;

RUXOMCGiftRankListViewController::~RUXOMCGiftRankListViewController() {
    // The table may still be held by its view when the controller is destroyed, so both back
    // pointers are cleared. Without loadView there is no table.
    if (_giftRankListTableView) {
        _giftRankListTableView->dataSource = nullptr;
        _giftRankListTableView->setDelegate(nullptr);
    }
}

void RUXOMCGiftRankListViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 430, 500));
    root->setBackgroundColor(ui::Color::White());
    _giftRankListTableView = std::make_shared<ui::TableView>(root->bounds());
    _giftRankListTableView->dataSource = this;
    _giftRankListTableView->setDelegate(this);
    _giftRankListTableView->separatorStyle = ui::TableView::SeparatorStyle::None;
    root->addSubview(_giftRankListTableView);
    setView(root);
}

void RUXOMCGiftRankListViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    // The room's id serves as the user id of the request. 0 stands for no id, and then nothing is
    // requested and the table stays empty.
    userId = 0;
    if (vodDataSource)
        if (auto id = vodDataSource->getRoomID()) userId = *id;
    if (userId != 0) requestMCGiftRankList();
}

void RUXOMCGiftRankListViewController::requestMCGiftRankList() {
    if (!RUXOTools::checkNetworkConnection(this)) return;
    showLoadingView(plat::Localized("Loading..."));
    auto p = std::make_shared<service::HttpRequestMCGiftRankListParam>();
    p->userId = userId;
    // Only a weak pointer goes to the queue, so a slow request does not keep a closed dialog
    // alive. The worker uses just p and never the controller. lock() runs on the main loop, and if
    // the controller is gone by then the answer is dropped.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    plat::DispatchQueue::CreateSerial("requestMCGiftRankList")->Async([p, weak] {
        auto text = service::HttpSyncRequest::requestWithPostObject(*p);
        plat::RunLoop::Main().Post([weak, text] {
            if (auto self = std::static_pointer_cast<RUXOMCGiftRankListViewController>(weak.lock()))
                self->answerArrived(text);
        });
    });
}

// Must run on the main loop, as it changes views. The loading view is hidden first so that each of
// the ways out below leaves it closed.
void RUXOMCGiftRankListViewController::answerArrived(const std::optional<std::string>& text) {
    hideLoadingView();
    std::optional<service::Json> answer;
    if (text) answer = service::parseJSONObject(*text);
    // No answer reads as a code of 0 without a list.
    const int code = answer ? service::answerTagCode(*answer) : 0;
    // A non-zero code ends here with a toast; the list already held is not changed.
    if (code != 0) {
        plat::Logf(plat::LogLevel::Warning, "room",
                   "requestMCGiftRankList failed with error code: %d", code);
        showToastView(plat::Localized("Loading Failed"));
        return;
    }
    std::vector<std::shared_ptr<service::UserRankedGift>> list;
    if (answer)
        if (auto it = answer->find("userGiftRankingList"); it != answer->end() && it->is_array())
            for (const auto& e : *it) {
                // An entry that is not a JSON object is skipped, so the rest of the array still
                // gets its rows. A missing or non-array list leaves the vector empty.
                if (!e.is_object()) continue;
                auto g = std::make_shared<service::UserRankedGift>();
                service::setJSONObjectValue(e, *g);
                list.push_back(g);
            }
    if (list.empty()) {
        showEmptyLabel();
        return;
    }
    // Reached only with at least one gift. The list is replaced before the reload, because the
    // table callbacks read giftRankList during it.
    giftRankList = std::move(list);
    _giftRankListTableView->reloadData();
}

void RUXOMCGiftRankListViewController::showEmptyLabel() {
    // The tag finds a label added earlier, so a second empty answer does not stack another on top.
    if (view()->viewWithTag(kEmptyLabelTag)) return;
    auto l = std::make_shared<ui::Label>(ui::Rect(0, 0, 240, 20));
    l->setText("暂时没有礼物进入排名哦~");
    l->setFont(ui::Font::System(16));
    l->setTextColor(ui::Color::Black());
    l->setTextAlignment(ui::TextAlignment::Center);
    l->setTag(kEmptyLabelTag);
    const ui::Size s = view()->bounds().size;
    // Centred across and a third of the way down: in the 430 by 500 view of loadView that is x
    // 215, y about 167.
    l->setCenter(ui::Point{s.width / 2, s.height / 3});
    view()->addSubview(l);
}

// The gap to the next place up is added only from rank 2 on, as the first has nobody ahead. A
// total of 12, rank 3 and needMore 5 give "本周共收到12个，比上一名少5个"; at rank 1 the text stops after
// "12个".
std::string RUXOMCGiftRankListViewController::DetailText(const service::UserRankedGift& g) {
    std::string s = "本周共收到" + std::to_string(g.total) + "个";
    if (g.ranking >= 2) s += "，比上一名少" + std::to_string(g.needMore) + "个";
    return s;
}

int RUXOMCGiftRankListViewController::tableViewNumberOfRowsInSection(ui::TableView*, int) {
    return static_cast<int>(giftRankList.size());
}

ui::TableViewCellPtr RUXOMCGiftRankListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView* tv, ui::IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<RUXOMCGiftRankListCell>(
        tv->dequeueReusableCellWithIdentifier(RUXOMCGiftRankListCell::kReuseIdentifier));
    if (!cell) {
        cell = std::make_shared<RUXOMCGiftRankListCell>(ui::TableViewCell::Style::Default,
                                                        RUXOMCGiftRankListCell::kReuseIdentifier);
        cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
    }
    // A row outside the list still gets a cell, because the table expects one; its contents are
    // just not filled in.
    if (ip.row < 0 || ip.row >= static_cast<int>(giftRankList.size())) return cell;
    const auto& g = *giftRankList[static_cast<size_t>(ip.row)];
    SetRemoteImage(cell->iconImageView, g.iphoneIcon, std::nullopt);
    cell->giftNameAndRankLabel->setText(g.giftName.value_or("") + " 第" +
                                        std::to_string(g.ranking) + "名");
    cell->giftDetailLabel->setText(DetailText(g));
    return cell;
}

}  // namespace room
