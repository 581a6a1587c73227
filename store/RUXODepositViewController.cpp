/*
 * Lets the user pick a payment channel, choose or type an amount and, for channel 3, enter the
 * details of a prepaid card. The channel number travels on as depositWay and decides the amounts,
 * coin rate, unit and layout of the amount screen. That screen asks the server for the current
 * bonus before it builds its rows, and keeps the chosen amount in the tag of depositButton. Its
 * next step fills an order with the user's id, token and amount and pushes the confirmation
 * screen, with the card screen in between for channel 3.
 */
#include "store/RUXODepositViewController.h"

#include <cstdio>

#include "app/Overlays.h"
#include "platform/foundation/Localization.h"
#include "platform/graphics/NamedImages.h"
#include "service/JSONMapping.h"
#include "service/StoreRequests.h"
#include "store/RUXODepositSuccessViewController.h"
#include "store/StoreHelpers.h"

namespace {

// The number is what open() receives, depositWay keeps and layoutView() and onNextButton() branch
// on, so a new channel needs an entry here and a case in both.
struct Channel {
    int way;
    const char* title;
};
constexpr Channel kChannels[] = {
    {1, "支付宝充值"}, {2, "银联充值"}, {3, "神州行充值"}, {4, "PayPal充值"}};

// Stops at the first character that is not a digit: "50元" gives 50, while "", "-5" and "abc" give
// 0, which onNextButton() takes as no amount.
int leadingInt(const std::string& s) {
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        v = v * 10 + (c - '0');
        // Ends a long run of digits before int overflows: the largest value that still takes
        // another digit is 100000000, so the result is at most 1000000009, below the limit of
        // 2147483647.
        if (v > 100000000) break;
    }
    return v;
}

constexpr int kRowLineTag = 4301;

gfx::ImagePtr StretchedImage(const char* name, int leftCap, int topCap) {
    auto image = gfx::ImageNamed(name);
    return image ? image->StretchableCopy(leftCap, topCap) : nullptr;
}

// A row of the amount, operator and face-value lists: 14-point text on a
// clear ground under a 1-point "cz-line" along the top edge.
ui::TableViewCellPtr ListCell(ui::TableView* t) {
    // A reused cell already carries its line, so the line is added only on creation; adding it on
    // each call would pile up lines while scrolling.
    auto cell = t->dequeueReusableCellWithIdentifier("cell");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, "cell");
        cell->setFrame(ui::Rect(0, 0, t->bounds().Width(), t->rowHeight));
        auto line = std::make_shared<ui::ImageView>(ui::Rect(0, 0, t->bounds().Width(), 1));
        line->setImage(StretchedImage("cz-line", 2, 0));
        line->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
        line->setTag(kRowLineTag);
        cell->contentView()->addSubview(line);
    }
    cell->selectionStyle = ui::TableViewCell::SelectionStyle::Gray;
    cell->setBackgroundColor(gfx::Color::Clear());
    cell->textLabel()->setFont(ui::Font::System(14));
    cell->textLabel()->setBackgroundColor(gfx::Color::Clear());
    return cell;
}

std::shared_ptr<ui::Button> makeButton(ui::Rect frame, const std::string& title) {
    auto b = ui::Button::buttonWithType(ui::ButtonType::Custom);
    b->setFrame(frame);
    b->setTitle(title);
    b->setTitleColor(gfx::Color::Black());
    return b;
}

}  // namespace

RUXODepositWayViewController::RUXODepositWayViewController()
    : RUXOBaseViewController("RUXODepositWayViewController") {}

void RUXODepositWayViewController::loadView() {
    auto v = std::make_shared<ui::View>(ui::Rect(0, 0, 540, 400));
    v->setBackgroundColor(gfx::Color::White());
    _AlipayButton = makeButton(ui::Rect(70, 40, 400, 60), "支付宝");
    _UppayButton = makeButton(ui::Rect(70, 120, 400, 60), "银联");
    _ShengzhouxingButton = makeButton(ui::Rect(70, 200, 400, 60), "神州行");
    _paypalButton = makeButton(ui::Rect(70, 280, 400, 60), "PayPal");
    for (auto& b : {_AlipayButton, _UppayButton, _ShengzhouxingButton, _paypalButton})
        v->addSubview(b);
    setView(v);
}

void RUXODepositWayViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    setTitle(plat::Localized("Deposit"));
    // Ties each button to its handler so that one loop can set up the four. Raw pointers suffice,
    // as the members own the buttons and the array ends with this call.
    struct {
        ui::Button* b;
        void (RUXODepositWayViewController::*action)(ui::Control*);
    } wiring[] = {
        {_UppayButton.get(), &RUXODepositWayViewController::onUppayButtonClicked},
        {_ShengzhouxingButton.get(), &RUXODepositWayViewController::onShengzhouxingButtonClicked},
        {_AlipayButton.get(), &RUXODepositWayViewController::onAlipayButtonClicked},
        {_paypalButton.get(), &RUXODepositWayViewController::onPayPalButtonClicked}};
    for (auto& w : wiring) {
        w.b->setBackgroundImage(gfx::ImageNamed("cz-yh-btn-n"), ui::ControlStateNormal);
        w.b->setBackgroundImage(gfx::ImageNamed("cz-yh-btn-p"), ui::ControlStateHighlighted);
        // Copied out because the lambda outlives the wiring array; capturing w by reference would
        // leave it pointing into a finished call.
        auto action = w.action;
        w.b->addTarget(
            this, [this, action](ui::Control* s) { (this->*action)(s); },
            ui::ControlEventTouchUpInside);
    }
}

// depositWay has to be set before the push, because layoutView() reads it once the view loads. A
// number missing from kChannels leaves the title unset, and without a navigation controller
// nothing is shown.
void RUXODepositWayViewController::open(int way) {
    auto next = std::make_shared<RUXODepositViewController>();
    for (auto& c : kChannels)
        if (c.way == way) next->setTitle(c.title);
    next->depositWay = way;
    if (auto* nav = navigationController()) nav->pushViewController(next, true);
}

RUXODepositViewController::RUXODepositViewController()
    : RUXOBaseViewController("RUXODepositViewController") {}

void RUXODepositViewController::loadView() {
    auto v = std::make_shared<ui::View>(ui::Rect(0, 0, 540, 560));
    v->setBackgroundColor(gfx::Color::White());
    // The notice line stands above everything else; channels without one
    // hide it and keep the rest where it is.
    noticeImageView = std::make_shared<ui::ImageView>(ui::Rect(30, 16, 4, 20));
    noticeImageView->setBackgroundColor(gfx::Color::RGBA8(188, 74, 0));
    noticeLabel = std::make_shared<ui::Label>(ui::Rect(42, 10, 468, 32));
    noticeLabel->setFont(gfx::Font::System(14));
    noticeLabel->setTextColor(gfx::Color::RGBA8(188, 74, 0));
    noticeLabel->setText("请使用面额不小于充值金额的充值卡");
    bgImageView = std::make_shared<ui::ImageView>(ui::Rect(20, 10, 500, 90));
    nameLabel = std::make_shared<ui::Label>(ui::Rect(30, 20, 480, 30));
    moneyLabel = std::make_shared<ui::Label>(ui::Rect(30, 55, 480, 30));
    depositButton = makeButton(ui::Rect(30, 100, 480, 35), "");
    depositTableView = std::make_shared<ui::TableView>(ui::Rect(30, 135, 480, 0));
    depositTableView->rowHeight = 35;
    depositTableView->setHidden(true);
    otherMoneyView = std::make_shared<ui::View>(ui::Rect(30, 145, 480, 70));
    otherMoneyBgImageView = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 400, 35));
    otherMoneyView->addSubview(otherMoneyBgImageView);
    otherMoneyTextView = std::make_shared<ui::TextField>(ui::Rect(0, 0, 400, 35));
    otherMoneyTextPlaceHolder = std::make_shared<ui::Label>(ui::Rect(10, 0, 380, 35));
    otherMoneyTextPlaceHolder->setText("请输入充值金额");
    otherMoneyTextPlaceHolder->setFont(gfx::Font::System(14));
    otherMoneyTextPlaceHolder->setTextColor(gfx::Color::RGBA8(115, 115, 115));
    // The placeholder lies over the text field, so it must not take the touches meant for the
    // field.
    otherMoneyTextPlaceHolder->setUserInteractionEnabled(false);
    _otherMoneyUnit = std::make_shared<ui::Label>(ui::Rect(410, 0, 70, 35));
    _otherMoneyUnit->setFont(gfx::Font::System(15));
    otherMoneyLabel = std::make_shared<ui::Label>(ui::Rect(0, 38, 480, 30));
    otherMoneyLabel->setFont(gfx::Font::System(14));
    otherMoneyLabel->setTextColor(gfx::Color::RGBA8(188, 74, 0));
    otherMoneyLabel->setHidden(true);
    for (auto& s : std::vector<ui::ViewPtr>{otherMoneyTextView, otherMoneyTextPlaceHolder,
                                            _otherMoneyUnit, otherMoneyLabel})
        otherMoneyView->addSubview(s);
    otherMoneyView->setHidden(true);
    changeRateLabel = std::make_shared<ui::Label>(ui::Rect(30, 145, 480, 40));
    nextButton = makeButton(ui::Rect(170, 200, 200, 44), plat::Localized("Next"));
    nextButton->setTag(1001);
    // The order matters: layoutView() addresses the first two subviews by index as the notice mark
    // and its text, and shifts those from index 2 on. The table comes last so that the open list
    // lies over the controls it overlaps.
    for (auto& s : std::vector<ui::ViewPtr>{noticeImageView, noticeLabel, bgImageView, nameLabel,
                                            moneyLabel, depositButton, otherMoneyView,
                                            changeRateLabel, nextButton, depositTableView})
        v->addSubview(s);
    setView(v);
}

void RUXODepositViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    layoutView();
}

// Widened before multiplying: six typed digits at a rate of 6000 give 999999 × 6000 = 5999994000,
// more than an int holds. Texts built from the result do not follow a later change of rate or
// ratio.
long long RUXODepositViewController::coinsFor(int amount) const {
    return store::coinsWithBonus(static_cast<long long>(amount) * rate, ratio);
}

// Fills in the channel's data and starts the bonus request; buildRows() finishes the screen once
// that is over. It must run once per view, since a second run would shift the frames by another 45
// points and add the targets again.
void RUXODepositViewController::layoutView() {
    auto user = store::currentUser();
    nameLabel->setText(user.nickname);
    moneyLabel->setText(store::balanceText(user.money));
    // Defaults for what a channel does not set below. defaultAmount must be among the options, or
    // buildRows() finds no row to select and the button stays without a title.
    optionArray = {30, 50, 100};
    rate = 1000;
    unit = "元";
    ratio = {};
    int defaultAmount = 100;
    bgImageView->setImage(StretchedImage("cz-bg-2", 10, 20));
    otherMoneyBgImageView->setImage(StretchedImage("cz-bg-1", 8, 16));
    // The field's frame stretched over the button, as behind the text view.
    depositButton->setBackgroundImage(StretchedImage("cz-bg-1", 8, 16), ui::ControlStateNormal);
    depositButton->setBackgroundImage(StretchedImage("cz-bg-1", 8, 16),
                                      ui::ControlStateHighlighted);
    depositTableView->backgroundView =
        std::make_shared<ui::ImageView>(StretchedImage("cz-bg-3", 7, 20));
    const auto& subviews = view()->subviews();
    switch (depositWay) {
        case 1:
            optionArray = {30, 50, 100, 300, 500, 1000};
            for (size_t i = 0; i < 2 && i < subviews.size(); ++i) subviews[i]->setHidden(true);
            break;
        case 2:
            optionArray = {30, 50, 100, 300, 500};
            noticeLabel->setText("银联手机支付单卡每日累计交易限额为500元");
            break;
        case 3:
            defaultAmount = 50;
            break;
        case 4:
            optionArray = {30, 50, 100, 300};
            rate = 6000;
            unit = "美元";
            defaultAmount = 30;
            changeRateLabel->setText("提示：美元和秀币兑换比例为1:6000");
            noticeLabel->setText("单个PayPal帐号每笔交易限额为500美元，每日累计交易限额为1000美元");
            break;
        default:
            break;
    }
    // Makes room for the notice: the button, for example, moves from y 100 to 145. Channel 1 hides
    // the notice instead and keeps the positions from loadView().
    if (depositWay >= 2 && depositWay <= 4)
        for (size_t i = 2; i < subviews.size(); ++i) {
            ui::Rect f = subviews[i]->frame();
            subviews[i]->setFrame(ui::Rect(f.X(), f.Y() + kNoticeShift, f.Width(), f.Height()));
        }
    if (auto* next = dynamic_cast<ui::Button*>(view()->viewWithTag(1001))) {
        next->setBackgroundImage(gfx::ImageNamed("zc-btn-1-n.png"), ui::ControlStateNormal);
        next->setBackgroundImage(gfx::ImageNamed("zc-btn-1-p.png"), ui::ControlStateHighlighted);
        next->setTitleColor(gfx::Color::White());
    }
    // The tag holds the choice: an amount in whole units, or 0 for a typed one. buildRows(),
    // relayoutViews() and onNextButton() read it.
    depositButton->setTag(defaultAmount);
    depositButton->addTarget(
        this, [this](ui::Control* s) { onShowDepositButton(s); }, ui::ControlEventTouchUpInside);
    nextButton->addTarget(
        this, [this](ui::Control* s) { onNextButton(s); }, ui::ControlEventTouchUpInside);
    otherMoneyTextView->addTarget(
        this, [this](ui::Control*) { otherMoneyChanged(); }, ui::ControlEventEditingChanged);
    _otherMoneyUnit->setText(unit);
    ui::Rect f = depositTableView->frame();
    // One row more than the options, for the typed amount: six options make 7 × 35 = 245 points.
    // The shifted position is kept, as only the height changes.
    depositTableView->setFrame(
        ui::Rect(f.X(), f.Y(), f.Width(), 35.0 * double(optionArray.size() + 1)));
    depositTableView->dataSource = this;
    depositTableView->setDelegate(this);
    showLoadingView(plat::Localized("Loading..."));
    // The shared pointer keeps the screen alive until the request is over, even if the user has
    // left it by then.
    auto me = std::static_pointer_cast<RUXODepositViewController>(shared_from_this());
    auto answer = std::make_shared<std::optional<service::Json>>();
    store::runOnSerialQueue(
        "rechargePromote",
        [answer] { *answer = store::sendRequest(service::HttpRequestRechargePromote()); },
        [me, answer] {
            me->hideLoadingView();
            if (*answer) {
                const auto& a = **answer;
                // A percentage; fractions count ("12.5" is 0.125), exactly.
                if (auto r = a.find("ratio"); r != a.end())
                    me->ratio = store::bonusRatioOf(*r).value_or(store::BonusRatio{});
                if (a.contains("content") && a["content"].is_string() &&
                    !a["content"].get<std::string>().empty())
                    me->changeRateLabel->setText(a["content"].get<std::string>());
            }
            // Runs with or without an answer, so a failed request still gives a list, at the plain
            // rate. The rows cannot be built sooner because their coin counts include the bonus.
            me->buildRows();
        });
}

// Keeps depositArray one entry longer than optionArray and in the same order; the row handler
// relies on this to tell the typed amount from a fixed one. At rate 1000 without a bonus, the row
// for 50 offers 50000 coins.
void RUXODepositViewController::buildRows() {
    depositArray.clear();
    for (int a : optionArray) {
        char row[128];
        std::snprintf(row, sizeof row, "充值%d%s可获得%lld秀币", a, unit.c_str(), coinsFor(a));
        depositArray.push_back(row);
    }
    depositArray.push_back("充值其它金额");
    depositTableView->reloadData();
    // Shows the row of the preselected amount on the button, whose title has been empty until now.
    // A tag of 0 matches no option and leaves the title as it is.
    int amount = depositButton->tag();
    for (size_t i = 0; i < optionArray.size(); ++i)
        if (optionArray[i] == amount) {
            depositButton->setTitle(depositArray[i]);
            depositTableView->selectRowAtIndexPath(ui::IndexPath{0, int(i)}, false,
                                                   ui::TableView::ScrollPosition::None);
        }
    relayoutViews();
}

// Places the rate text and the next button under the open list, the button or the typed-amount
// field, whichever applies. It reads the table's hidden state and the button's tag, so handlers
// must change these first. For channel 2 with the list open, the list ends at 180 + 6 × 35 = 390,
// the rate text goes to 400 and the next button to 400 + 40 + 10 = 450.
void RUXODepositViewController::relayoutViews() {
    ui::Rect button = depositButton->frame();
    double y;
    if (!depositTableView->isHidden()) {
        otherMoneyView->setHidden(true);
        y = depositTableView->frame().MaxY() + 10;
    } else if (depositButton->tag() != 0) {
        otherMoneyView->setHidden(true);
        y = button.MaxY() + 10;
    } else {
        otherMoneyView->setHidden(false);
        y = otherMoneyView->frame().MaxY();
    }
    ui::Rect c = changeRateLabel->frame();
    changeRateLabel->setFrame(ui::Rect(c.X(), y, c.Width(), c.Height()));
    ui::Rect n = nextButton->frame();
    nextButton->setFrame(ui::Rect(n.X(), y + c.Height() + 10, n.Width(), n.Height()));
}

// The button's selected state follows the list, and relayoutViews() decides whether the
// typed-amount field shows. The check comes after it, so that a field which has just been hidden
// gives up the keyboard.
void RUXODepositViewController::onShowDepositButton(ui::Control*) {
    depositTableView->setHidden(!depositTableView->isHidden());
    depositButton->setSelected(!depositTableView->isHidden());
    relayoutViews();
    if (otherMoneyView->isHidden()) otherMoneyTextView->resignFirstResponder();
}

int RUXODepositViewController::tableViewNumberOfRowsInSection(ui::TableView*, int) {
    return int(depositArray.size());
}

ui::TableViewCellPtr RUXODepositViewController::tableViewCellForRowAtIndexPath(ui::TableView* t,
                                                                               ui::IndexPath ip) {
    auto cell = ListCell(t);
    if (ip.row >= 0 && ip.row < int(depositArray.size()))
        cell->textLabel()->setText(depositArray[size_t(ip.row)]);
    return cell;
}

// Turns the row into the button's tag. With the options 30, 50 and 100, row 1 stores 50 and row 3,
// the last, stores 0 for a typed amount. Rows outside depositArray are ignored.
void RUXODepositViewController::tableViewDidSelectRowAtIndexPath(ui::TableView*, ui::IndexPath ip) {
    if (ip.row < 0 || ip.row >= int(depositArray.size())) return;
    if (ip.row < int(optionArray.size())) {
        depositButton->setTag(optionArray[size_t(ip.row)]);
    } else {
        depositButton->setTag(0);
        otherMoneyTextView->becomeFirstResponder();
    }
    depositButton->setTitle(depositArray[size_t(ip.row)]);
    depositTableView->setHidden(true);
    depositButton->setSelected(false);
    relayoutViews();
}

void RUXODepositViewController::otherMoneyChanged() {
    std::string text = otherMoneyTextView->text();
    // At most six characters (not bytes: a character is never cut).
    size_t end = 0;
    // One pass takes the first byte of a character and then its continuation bytes, those of the
    // form 10xxxxxx. "12元" is five bytes long: three passes bring end to 5, and nothing is cut.
    for (int chars = 0; end < text.size() && chars < 6; ++chars) do
            ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);
    if (end < text.size()) {
        text.resize(end);
        otherMoneyTextView->setText(text);
    }
    otherMoneyTextPlaceHolder->setHidden(!text.empty());
    if (text.empty()) {
        otherMoneyLabel->setHidden(true);
        return;
    }
    // Uses the same reading as onNextButton(), so the coins shown match the amount ordered: "12a"
    // counts as 12 in both.
    int a = leadingInt(text);
    char line[128];
    std::snprintf(line, sizeof line, "充值%d%s可获得%lld秀币。", a, unit.c_str(), coinsFor(a));
    otherMoneyLabel->setText(line);
    otherMoneyLabel->setHidden(false);
}

void RUXODepositViewController::onNextButton(ui::Control*) {
    int amount = depositButton->tag();
    if (amount == 0) {
        amount = leadingInt(otherMoneyTextView->text());
        auto toast = [this](const std::string& t) {
            auto tv = std::make_shared<ToastView>(view(), t);
            tv->setYOffset(60);
            tv->show();
        };
        if (amount == 0) {
            toast("请输入充值金额");
            return;
        }
        // Only typed amounts need this limit, as the fixed options of channels 3 and 4 end at 100
        // and 300. For channel 3 it also keeps the amount within the largest card value, 500.
        if ((depositWay == 3 || depositWay == 4) && amount > 500) {
            toast("充值金额必须小于等于500" + unit);
            return;
        }
    }
    otherMoneyTextView->resignFirstResponder();
    auto user = store::currentUser();
    auto* nav = navigationController();
    if (depositWay == 3) {
        auto order = std::make_shared<service::HttpRequestShenZhouFuParam>();
        order->userId = user.userId;
        order->token = user.token;
        // payMoney counts hundredths of the unit, so 50 becomes 5000; the card screen divides by
        // 100 to get the amount back.
        order->payMoney = amount * 100;
        auto next = std::make_shared<RUXODepositNextViewController>();
        // The order is still incomplete: the card screen adds the card's number, password, value
        // and type to this same object.
        next->httpRequestParam = order;
        if (nav) nav->pushViewController(next, true);
        return;
    }
    // The Alipay and PayPal orders are held through the UnionPay type, so the common fields are
    // filled in one place. A depositWay other than 1, 2 or 4 leaves the pointer null and no screen
    // is pushed.
    std::shared_ptr<service::HttpRequestUnionPayParam> order;
    if (depositWay == 1) order = std::make_shared<service::HttpRequestAliPayParam>();
    if (depositWay == 2) order = std::make_shared<service::HttpRequestUnionPayParam>();
    if (depositWay == 4) order = std::make_shared<service::HttpRequestPayPalParam>();
    if (!order) return;
    order->userId = user.userId;
    order->token = user.token;
    order->referrerId = referrerId;
    order->payMoney = amount * 100;
    auto next = std::make_shared<RUXODepositSuccessViewController>();
    next->httpRequestParam = order;
    next->depositWay = depositWay;
    if (nav) nav->pushViewController(next, true);
}

RUXODepositNextViewController::RUXODepositNextViewController()
    : RUXOBaseViewController("RUXODepositNextViewController") {}

// The lists start where their buttons end, at 55 and 105, and are as high as their rows: 3 × 35 =
// 105 and 7 × 35 = 245. A new card type or face value needs the matching height changed too.
void RUXODepositNextViewController::loadView() {
    auto v = std::make_shared<ui::View>(ui::Rect(0, 0, 540, 500));
    v->setBackgroundColor(gfx::Color::White());
    cardTypeButton = makeButton(ui::Rect(30, 20, 480, 35), "");
    cardPriceButton = makeButton(ui::Rect(30, 70, 480, 35), "");
    cardSerialNOTextField = std::make_shared<ui::TextField>(ui::Rect(30, 120, 480, 35));
    cardPwdTextField = std::make_shared<ui::TextField>(ui::Rect(30, 170, 480, 35));
    firstTextFieldBg = std::make_shared<ui::ImageView>(cardSerialNOTextField->frame());
    secondTextFieldBg = std::make_shared<ui::ImageView>(cardPwdTextField->frame());
    nextButton = makeButton(ui::Rect(170, 230, 200, 44), plat::Localized("Next"));
    nextButton->setTag(1001);
    cardTypeTableView = std::make_shared<ui::TableView>(ui::Rect(30, 55, 480, 105));
    // Both tables have this object as data source and delegate. Tag 1 marks the type list; a table
    // with another tag is treated as the price list.
    cardTypeTableView->setTag(1);
    cardPriceTableView = std::make_shared<ui::TableView>(ui::Rect(30, 105, 480, 245));
    for (auto* t : {cardTypeTableView.get(), cardPriceTableView.get()}) {
        t->rowHeight = 35;
        t->setHidden(true);
    }
    for (auto& s :
         std::vector<ui::ViewPtr>{firstTextFieldBg, secondTextFieldBg, cardTypeButton,
                                  cardPriceButton, cardSerialNOTextField, cardPwdTextField,
                                  nextButton, cardTypeTableView, cardPriceTableView})
        v->addSubview(s);
    setView(v);
}

void RUXODepositNextViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    setTitle("神州行充值");
    cardTypeArray = {"中国移动充值卡", "中国联通充值卡", "中国电信充值卡"};
    // The rows follow kFaceValues, so one index serves both text and number. The two arrays must
    // be filled before layoutViews(), which reads cardPriceArray[row] and cardTypeArray[0] without
    // a check.
    cardPriceArray.clear();
    for (int v : kFaceValues) cardPriceArray.push_back(std::to_string(v) + "元");
    layoutViews();
}

void RUXODepositNextViewController::layoutViews() {
    int amount = httpRequestParam ? httpRequestParam->payMoney / 100 : 0;
    int row = 0;
    // Picks the smallest card that covers the amount, which needs kFaceValues in ascending order:
    // 60 gives row 4, the 100 card. If none is large enough, row 0 stays selected and
    // onNextButton() refuses that card.
    for (int i = 0; i < 7; ++i)
        if (kFaceValues[i] >= amount) {
            row = i;
            break;
        }
    for (auto* t : {cardTypeTableView.get(), cardPriceTableView.get()}) {
        t->dataSource = this;
        t->setDelegate(this);
        t->reloadData();
    }
    cardPriceTableView->selectRowAtIndexPath(ui::IndexPath{0, row}, false,
                                             ui::TableView::ScrollPosition::None);
    cardPriceButton->setTitle(cardPriceArray[size_t(row)]);
    // The button tags hold the selection: the face value in whole units here, the row number of
    // the type below. onNextButton() copies both into the order.
    cardPriceButton->setTag(kFaceValues[row]);
    cardTypeButton->setTitle(cardTypeArray[0]);
    cardTypeButton->setTag(0);
    cardTypeTableView->selectRowAtIndexPath(ui::IndexPath{0, 0}, false,
                                            ui::TableView::ScrollPosition::None);
    for (auto* bg : {firstTextFieldBg.get(), secondTextFieldBg.get()})
        bg->setImage(StretchedImage("cz-bg-1", 8, 16));
    for (auto* b : {cardTypeButton.get(), cardPriceButton.get()}) {
        b->setBackgroundImage(StretchedImage("cz-bg-1", 8, 16), ui::ControlStateNormal);
        b->setBackgroundImage(StretchedImage("cz-bg-1", 8, 16), ui::ControlStateHighlighted);
    }
    for (auto* t : {cardTypeTableView.get(), cardPriceTableView.get()})
        t->backgroundView = std::make_shared<ui::ImageView>(StretchedImage("cz-bg-3", 7, 12));
    nextButton->setBackgroundImage(gfx::ImageNamed("zc-btn-1-n.png"), ui::ControlStateNormal);
    nextButton->setBackgroundImage(gfx::ImageNamed("zc-btn-1-p.png"), ui::ControlStateHighlighted);
    nextButton->setTitleColor(gfx::Color::White());
    cardTypeButton->addTarget(
        this, [this](ui::Control* s) { onCardTypeButtonTaped(s); }, ui::ControlEventTouchUpInside);
    cardPriceButton->addTarget(
        this, [this](ui::Control* s) { onCardPriceButtonTaped(s); }, ui::ControlEventTouchUpInside);
    nextButton->addTarget(
        this, [this](ui::Control* s) { onNextButton(s); }, ui::ControlEventTouchUpInside);
}

// Closes the price list before it switches its own, so the two do not overlap. The open type list
// reaches from 55 to 160 and lies over the price button at 70 to 105.
void RUXODepositNextViewController::onCardTypeButtonTaped(ui::Control*) {
    view()->endEditing(true);
    cardPriceTableView->setHidden(true);
    cardPriceButton->setSelected(false);
    cardTypeTableView->setHidden(!cardTypeTableView->isHidden());
    cardTypeButton->setSelected(!cardTypeTableView->isHidden());
}

void RUXODepositNextViewController::onCardPriceButtonTaped(ui::Control*) {
    view()->endEditing(true);
    cardPriceTableView->setHidden(!cardPriceTableView->isHidden());
    cardPriceButton->setSelected(!cardPriceTableView->isHidden());
}

int RUXODepositNextViewController::tableViewNumberOfRowsInSection(ui::TableView* t, int) {
    return int(t->tag() == 1 ? cardTypeArray.size() : cardPriceArray.size());
}

ui::TableViewCellPtr RUXODepositNextViewController::tableViewCellForRowAtIndexPath(
    ui::TableView* t, ui::IndexPath ip) {
    auto cell = ListCell(t);
    const auto& rows = t->tag() == 1 ? cardTypeArray : cardPriceArray;
    if (ip.row >= 0 && ip.row < int(rows.size())) cell->textLabel()->setText(rows[size_t(ip.row)]);
    return cell;
}

void RUXODepositNextViewController::tableViewDidSelectRowAtIndexPath(ui::TableView* t,
                                                                     ui::IndexPath ip) {
    if (t->tag() == 1) {
        if (ip.row < 0 || ip.row >= int(cardTypeArray.size())) return;
        cardTypeButton->setTitle(cardTypeArray[size_t(ip.row)]);
        cardTypeButton->setTag(ip.row == 0 ? 0 : ip.row == 1 ? 1 : 2);
        cardTypeTableView->setHidden(true);
        cardTypeButton->setSelected(false);
    } else {
        // 7 is the number of entries in kFaceValues and so in cardPriceArray; a new face value
        // needs this bound and the loop in layoutViews() raised with it.
        if (ip.row < 0 || ip.row >= 7) return;
        cardPriceButton->setTitle(cardPriceArray[size_t(ip.row)]);
        cardPriceButton->setTag(kFaceValues[ip.row]);
        cardPriceTableView->setHidden(true);
        cardPriceButton->setSelected(false);
    }
}

void RUXODepositNextViewController::onNextButton(ui::Control*) {
    view()->endEditing(true);
    if (!httpRequestParam) return;
    // Compared in whole units: for an order of 5000, a 30 card is refused, while a 50 or 100 card
    // passes. The card may be worth more than the amount.
    if (cardPriceButton->tag() < httpRequestParam->payMoney / 100) {
        showToastView("充值金额不能大于充值卡的面额");
        return;
    }
    if (cardSerialNOTextField->text().empty() || cardPwdTextField->text().empty()) {
        showToastView(plat::Localized("TextFieldEmpty"));
        return;
    }
    // Written only after the checks, into the object that came from the amount screen. Coming back
    // and pressing the button again overwrites these four fields, so the last input counts.
    httpRequestParam->cardCode = cardSerialNOTextField->text();
    httpRequestParam->cardPwd = cardPwdTextField->text();
    httpRequestParam->cardValue = cardPriceButton->tag();
    httpRequestParam->cardType = cardTypeButton->tag();
    auto next = std::make_shared<RUXODepositSuccessViewController>();
    next->httpRequestParam = httpRequestParam;
    next->depositWay = 3;
    if (auto* nav = navigationController()) nav->pushViewController(next, true);
}
