/*
 * Shows a list of users in one of three styles: the fans of a user, the users someone follows, or
 * the results of a search. getUserList builds the request for the style, listAnswered stores the
 * users and refreshes the table, and onGetUserListError undoes a load that failed. Fans and
 * follows load at once and add further pages as the last row comes into view; a search waits for
 * the user and replaces the list. The shouldLoading flag ties these together: true means no page
 * load is running in the footer, false means one is.
 */
#include "accounts/RUXOAttentionListViewController.h"

#include "accounts/AccountRequest.h"
#include "accounts/RUXONewNameCardViewController.h"
#include "app/RUXOIconManager.h"
#include "app/RUXOTools.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/RemoteImage.h"
#include "service/HallRequests.h"
#include "service/JSONMapping.h"
#include "service/SocialRequests.h"

namespace {
constexpr const char* kTag = "AttentionList";
}

// The identifier given here must match the one used to dequeue cells, or no cell would be reused.
RUXOAttentionListCell::RUXOAttentionListCell()
    : ui::TableViewCell(ui::TableViewCell::Style::Default, "myCell") {
    avatarImageView = std::make_shared<ui::ImageView>(ui::Rect{10, 10, 60, 60});
    nameLabel = std::make_shared<ui::Label>(ui::Rect{82, 14, 240, 24});
    actorLevelImageView = std::make_shared<ui::ImageView>(ui::Rect{82, 48, 36, 15});
    richLevelImageView = std::make_shared<ui::ImageView>(ui::Rect{128, 46, 40, 20});
    luckyIdImageView = std::make_shared<ui::ImageView>(ui::Rect{180, 46, 20, 20});
    luckyIdLabel = std::make_shared<ui::Label>(ui::Rect{204, 46, 120, 20});
    for (const ui::ViewPtr& v :
         std::initializer_list<ui::ViewPtr>{avatarImageView, nameLabel, actorLevelImageView,
                                            richLevelImageView, luckyIdImageView, luckyIdLabel})
        contentView()->addSubview(v);
}

RUXOAttentionListViewController::RUXOAttentionListViewController()
    : RUXOBaseViewController("RUXOAttentionListViewController") {}

// The table and search bar hold plain pointers to this screen. Either may be null if the view was
// never loaded.
RUXOAttentionListViewController::~RUXOAttentionListViewController() {
    if (_listTableView) {
        _listTableView->dataSource = nullptr;
        _listTableView->setDelegate(nullptr);
    }
    if (_searchBar) _searchBar->delegate = nullptr;
}

void RUXOAttentionListViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 540, 620});
    root->setBackgroundColor(ui::Color::White());
    _searchBar = std::make_shared<ui::SearchBar>(ui::Rect{0, 0, 540, 44});
    _searchBar->delegate = this;
    _listTableView = std::make_shared<ui::TableView>(ui::Rect{0, 0, 540, 620});
    _listTableView->dataSource = this;
    _listTableView->setDelegate(this);
    // Not added to the root: this strip becomes the table's footer while a further page loads.
    _loadingView = std::make_shared<ui::View>(ui::Rect{0, 0, 540, 44});
    _activeView =
        std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    _activeView->setFrame({190, 12, 20, 20});
    _loadingLabel = std::make_shared<ui::Label>(ui::Rect{220, 12, 200, 20});
    _loadingView->addSubview(_activeView);
    _loadingView->addSubview(_loadingLabel);
    root->addSubview(_listTableView);
    // Added after the table so that it lies on top, as both start at the upper edge until
    // viewDidLoad sets the table's frame.
    root->addSubview(_searchBar);
    setView(root);
}

void RUXOAttentionListViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    // A search has nothing to ask for yet, so the keyboard is brought up and no request is sent.
    // The table gets the height left under the bar.
    if (attentionStyle == kSearch) {
        _searchBar->setHidden(false);
        _searchBar->textField()->becomeFirstResponder();
        double barHeight = _searchBar->frame().size.height;
        ui::Rect bounds = view()->bounds();
        _listTableView->setFrame({0, barHeight, bounds.size.width, bounds.size.height - barHeight});
        return;
    }
    _searchBar->setHidden(true);
    _listTableView->setFrame(view()->bounds());
    showLoadingView(plat::Localized("Loading..."));
    getUserList();
}

void RUXOAttentionListViewController::getUserList() {
    if (!RUXOTools::checkNetworkConnection(this)) {
        // No toast from here, but the loading view or the page step still has to be undone.
        onGetUserListError(false);
        return;
    }
    std::shared_ptr<service::HttpRequestParam> request;
    if (attentionStyle == kSearch) {
        auto search = std::make_shared<service::HttpRequestSearchParam>();
        search->fuzzyString = _searchBar->text();
        request = search;
    } else {
        if (userId == 0) return;
        if (attentionStyle == kFans) {
            auto fans = std::make_shared<service::HttpRequestFansParam>();
            fans->userId = userId;
            fans->pageIndex = pageIndex;
            if (token && !token->empty()) fans->token = token;
            request = fans;
        } else {
            auto follows = std::make_shared<service::HttpRequestFollowsParam>();
            follows->userId = userId;
            follows->pageIndex = pageIndex;
            request = follows;
        }
    }
    // The callback holds the screen itself, not a weak pointer, so the screen stays alive until
    // the answer has been handled.
    auto self = std::static_pointer_cast<RUXOAttentionListViewController>(shared_from_this());
    RunAccountRequest(
        "getUserList", request, self,
        [self](const std::optional<std::string>& answer) { self->listAnswered(answer); });
}

void RUXOAttentionListViewController::listAnswered(const std::optional<std::string>& answer) {
    std::optional<nlohmann::json> json;
    if (answer) json = service::parseJSONObject(*answer);
    // No answer, or one that is not a JSON object, counts as -1 and so takes the same path as an
    // error code from the service.
    int tagCode = json ? service::jsonIntForKey(*json, "TagCode") : -1;
    if (!json || tagCode != 0) {
        plat::Logf(plat::LogLevel::Warning, kTag, "getUserList TagCode: %d", tagCode);
        onGetUserListError(true);
        return;
    }
    // Only a search starts afresh; in the other styles the new page is appended to the users
    // already listed. A failed search returns earlier and leaves the old results in place.
    if (attentionStyle == kSearch) listArray.clear();
    pageTotal = service::jsonIntForKey(*json, "pageTotal");
    if (auto list = json->find("roomList"); list != json->end() && list->is_array())
        for (const auto& entry : *list) {
            if (!entry.is_object()) continue;
            auto user = std::make_shared<service::UserInfo>();
            service::setJSONObjectValue(entry, *user);
            listArray.push_back(user);
        }
    // True here means the load ran under the full loading view; false means it was a further page
    // shown in the footer, and the flag is then raised again to allow the next one.
    if (shouldLoading) {
        hideLoadingView();
        if (attentionStyle == kSearch) {
            // The label is found by its tag, so repeated empty searches show one label and the
            // next search with results removes it.
            ui::View* old = view()->viewWithTag(kNoResultLabelTag);
            if (listArray.empty()) {
                if (!old) {
                    auto label = std::make_shared<ui::Label>(ui::Rect{155, 168, 120, 20});
                    label->setText("无搜索结果");
                    label->setFont(ui::Font::System(16));
                    label->setTextColor(ui::Color::Black());
                    label->setTextAlignment(ui::TextAlignment::Center);
                    label->setBackgroundColor(ui::Color::Clear());
                    label->setTag(kNoResultLabelTag);
                    view()->addSubview(label);
                }
            } else if (old) {
                old->removeFromSuperview();
            }
        }
    } else {
        _activeView->stopAnimating();
        _listTableView->setTableFooterView(nullptr);
        shouldLoading = true;
    }
    _listTableView->reloadData();
}

// For a first load or a search only the loading view has to go. For a further page the step taken
// before the request is reversed: pageIndex went from 2 to 3, returns to 2, and the next display
// of the last row asks for page 3 again. The footer stays and carries the failure text.
void RUXOAttentionListViewController::onGetUserListError(bool show) {
    if (shouldLoading) {
        hideLoadingView();
        if (show) showToastView(plat::Localized("Loading Failed"));
        return;
    }
    pageIndex -= 1;
    _activeView->stopAnimating();
    _activeView->setHidden(true);
    _loadingLabel->setText(plat::Localized("Loading Failed"));
    shouldLoading = true;
}

int RUXOAttentionListViewController::tableViewNumberOfRowsInSection(ui::TableView*, int) {
    return static_cast<int>(listArray.size());
}

ui::TableViewCellPtr RUXOAttentionListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView* tv, ui::IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<RUXOAttentionListCell>(
        tv->dequeueReusableCellWithIdentifier("myCell"));
    // A null here means either no cell to reuse or one of another type.
    if (!cell) cell = std::make_shared<RUXOAttentionListCell>();
    if (ip.row < 0 || ip.row >= static_cast<int>(listArray.size())) return cell;
    const auto& user = *listArray[ip.row];
    ui::SetRemoteImage(cell->avatarImageView, user.portrait_path_128,
                       user.gender == 1 ? "man-h.png" : "woman-h.png");
    cell->avatarImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    cell->avatarImageView->setClipsToBounds(true);
    cell->avatarImageView->layer().cornerRadius = 5;
    cell->actorLevelImageView->setImage(RUXOIconManager::getActorLevelIcon(user.actorLevel));
    cell->richLevelImageView->setImage(RUXOIconManager::getRichLevelIcon(user.richLevel));
    cell->nameLabel->setText(user.nickname.value_or(""));
    // The premium number shows only in search results. Image and text are set either way, so a
    // reused cell does not keep an earlier user's number.
    bool lucky = attentionStyle == kSearch && user.luckyId > 0;
    cell->luckyIdImageView->setHidden(!lucky);
    cell->luckyIdLabel->setText(lucky ? std::to_string(user.luckyId) : "");
    // The tag carries the user's id to the selection handler, which reads it from the cell and not
    // from listArray.
    cell->setTag(user.userId);
    cell->selectionStyle = ui::TableViewCell::SelectionStyle::Gray;
    return cell;
}

void RUXOAttentionListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView* tv,
                                                                       ui::IndexPath ip) {
    tv->deselectRowAtIndexPath(ip, true);
    auto* cell = tv->cellForRowAtIndexPath(ip);
    // Without a cell for the row there is no id to open a card for.
    if (!cell) return;
    auto card = std::make_shared<RUXONewNameCardViewController>();
    card->userId = cell->tag();
    if (auto* nav = navigationController()) nav->pushViewController(card, true);
}

void RUXOAttentionListViewController::tableViewWillDisplayCell(ui::TableView*, ui::TableViewCell*,
                                                               ui::IndexPath ip) {
    int rows = static_cast<int>(listArray.size());
    // With 20 rows, row 19 gives 20 - 19 = 1 and starts the load, while row 18 gives 2 and does
    // not. The flag stops a second request while one is running.
    if (pageIndex < pageTotal && rows - ip.row <= 1 && shouldLoading) {
        // Lowered, and pageIndex raised, before getUserList: with no network the error handler
        // runs inside that call and relies on both to take the page step back.
        shouldLoading = false;
        _activeView->setHidden(false);
        _activeView->startAnimating();
        _loadingLabel->setText(plat::Localized("Loading..."));
        _listTableView->setTableFooterView(_loadingView);
        pageIndex += 1;
        getUserList();
    }
}

std::optional<bool> RUXOAttentionListViewController::searchBarShouldBeginEditing(
    ui::SearchBar* bar) {
    bar->showsCancelButton = true;
    return true;
}

// Puts the keyboard away but keeps the text and the results already shown.
void RUXOAttentionListViewController::searchBarCancelButtonClicked(ui::SearchBar* bar) {
    bar->showsCancelButton = false;
    bar->textField()->resignFirstResponder();
}

// The old results stay listed under the loading view until listAnswered replaces them.
void RUXOAttentionListViewController::searchBarSearchButtonClicked(ui::SearchBar* bar) {
    bar->showsCancelButton = false;
    bar->textField()->resignFirstResponder();
    showLoadingView(plat::Localized("Loading..."));
    getUserList();
}
