/*
 * Drives the recharge screens from the channel chooser through the amount and card screens to the
 * confirmation, pressing buttons and calling handlers directly against canned service answers. The
 * fixture opens the chooser on a root screen with a 15 percent bonus answer in place; a test picks
 * a channel, waits for the amount rows and then reads rows, toasts or the order object carried to
 * the next screen. Since these screens share one navigation stack, a loop has to pop back to the
 * chooser before it picks another channel. The bonus arithmetic is also checked without a screen,
 * through the helpers that parse a percentage and apply it to coins.
 */
#include <climits>

#include "StoreTestSupport.h"
#include "store/RUXODepositSuccessViewController.h"
#include "store/RUXODepositViewController.h"
#include "store/StoreHelpers.h"

namespace {

using testsupport::Answer;

// Fixture whose state is the chooser and the navigation stack it stands in. The helpers build on
// each other: Choose leaves an amount screen on top, and OtherAmount then works on the screen
// Choose returned.
class DepositAmountTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        // Stands before the chooser is shown, so that an amount screen opened later finds a
        // promotion. A test that needs another ratio replaces this answer before it calls Choose.
        service.SetEntranceAnswer("10005014", Answer(200, R"({"TagCode":0,"ratio":15})"));
        chooser = std::make_shared<RUXODepositWayViewController>();
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use Nav()
        // without checking it.
        ASSERT_TRUE(showFormSheetDlg(root.get(), chooser, gfx::Size{540, 560}, false));
    }
    ui::NavigationController* Nav() { return chooser->navigationController(); }
    template <class T>
    std::shared_ptr<T> Top() {
        // The cast yields null when the top screen is of another class. Tests rely on this to tell
        // whether a step moved on to the expected screen.
        return std::dynamic_pointer_cast<T>(Nav()->viewControllers().back());
    }
    // Presses the channel's button and returns the amount screen it pushed. The chooser must be
    // the top screen of the stack when this is called.
    std::shared_ptr<RUXODepositViewController> Choose(ui::Button* channel) {
        channel->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        auto amount = Top<RUXODepositViewController>();
        EXPECT_TRUE(amount);
        // The rows are not there as soon as the screen is; the run loop has to turn until they are
        // filled in. Reading depositArray earlier would index an empty array.
        EXPECT_TRUE(RunUntil([&] { return !amount->depositArray.empty(); }));
        return amount;
    }
    void OtherAmount(RUXODepositViewController* s, const std::string& text) {
        // The row after the last preset option is the one for a free amount, so its index equals
        // the number of options. Selecting it comes first, because it switches the screen to the
        // text field.
        s->tableViewDidSelectRowAtIndexPath(s->depositTableView.get(),
                                            {0, int(s->optionArray.size())});
        s->otherMoneyTextView->setText(text);
        // The change handler is called by hand, so trimming, preview label and placeholder are up
        // to date when this returns.
        s->otherMoneyChanged();
    }
    std::shared_ptr<RUXODepositWayViewController> chooser;
};

// The amount, card and confirmation screens answer the rotation question yes
// for portrait only, whatever the chooser answers.
TEST_F(DepositAmountTest, AmountCardAndConfirmationScreensRotateToPortraitOnly) {
    using O = ui::InterfaceOrientation;
    // Freshly made screens with no order and no place in a navigation stack: the rotation answer
    // must not need either.
    std::shared_ptr<RUXOBaseViewController> screens[] = {
        std::make_shared<RUXODepositViewController>(),
        std::make_shared<RUXODepositNextViewController>(),
        std::make_shared<RUXODepositSuccessViewController>()};
    for (auto& s : screens) {
        EXPECT_TRUE(s->shouldAutorotateToInterfaceOrientation(O::Portrait));
        for (O o : {O::PortraitUpsideDown, O::LandscapeLeft, O::LandscapeRight})
            EXPECT_FALSE(s->shouldAutorotateToInterfaceOrientation(o)) << int(o);
    }
    EXPECT_TRUE(chooser->shouldAutorotateToInterfaceOrientation(O::LandscapeLeft));
}

TEST_F(DepositAmountTest, UnionPayDefaultAmountWithBonusRows) {
    auto s = Choose(chooser->_UppayButton.get());
    EXPECT_EQ(s->title(), "银联充值");
    ASSERT_EQ(s->depositArray.size(), 6u);
    // 50 元 at 1000 coins each are 50000 coins, and 15 percent of that adds 7500.
    EXPECT_EQ(s->depositArray[1], "充值50元可获得57500秀币");
    EXPECT_EQ(s->depositArray.back(), "充值其它金额");
    // The button's tag carries the chosen amount in whole units, and its title repeats that
    // amount's row: 100 元 is the third row, index 2.
    EXPECT_EQ(s->depositButton->tag(), 100);
    EXPECT_EQ(s->depositButton->currentTitle(), s->depositArray[2]);
    // Every row of the list stands under a 1-point "cz-line" across its width.
    auto* list = s->depositTableView.get();
    for (int row = 0; row < int(s->depositArray.size()); ++row) {
        SCOPED_TRACE(row);
        auto cell = s->tableViewCellForRowAtIndexPath(list, {0, row});
        ui::ImageView* line = nullptr;
        // Picks out the image view that really has an image, so a cell with an empty image view,
        // or with no line at all, fails the assertion below.
        for (auto& v : cell->contentView()->subviews())
            if (auto* iv = dynamic_cast<ui::ImageView*>(v.get()); iv && iv->image()) line = iv;
        ASSERT_TRUE(line);
        EXPECT_EQ(line->frame(), ui::Rect(0, 0, list->bounds().Width(), 1));
        EXPECT_EQ(cell->textLabel()->text(), s->depositArray[size_t(row)]);
    }
    ui::WritePicture(Nav()->view(), PicturePath("deposit-amount"));
    // The same handler is called before and after the second picture, so the list is shown for the
    // picture and put away again before the test moves on.
    s->onShowDepositButton(nullptr);
    ui::WritePicture(Nav()->view(), PicturePath("deposit-amount-list"));
    s->onShowDepositButton(nullptr);
    s->onNextButton(nullptr);
    auto confirm = Top<RUXODepositSuccessViewController>();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->depositWay, 2);
    // payMoney counts hundredths of the currency unit: 100 元 become 10000.
    EXPECT_EQ(confirm->httpRequestParam->payMoney, 10000);
    EXPECT_TRUE(
        std::dynamic_pointer_cast<service::HttpRequestUnionPayParam>(confirm->httpRequestParam));
    // The order's panel and the confirm button's artwork.
    EXPECT_TRUE(confirm->bgImageView->image());
    EXPECT_TRUE(confirm->okButton->backgroundImageForState(ui::ControlStateNormal));
    EXPECT_TRUE(confirm->okButton->backgroundImageForState(ui::ControlStateHighlighted));
    EXPECT_EQ(confirm->moneyLabel->text(), "100元");
    EXPECT_EQ(confirm->sourceLabel->text(), "银联手机支付");
    ui::WritePicture(Nav()->view(), PicturePath("deposit-confirm"));
}

// Runs typed amounts through the free amount field and the next button. An accepted amount reaches
// the confirmation as hundredths, such as 500 to 50000; a refused one leaves the same amount
// screen on top with one toast. The 9999 case shows that PayPal's limit of 500 does not bind
// Alipay.
TEST_F(DepositAmountTest, OtherAmountLimits) {
    struct Case {
        int channel;  // 1 Alipay, 4 PayPal
        const char* text;
        int payMoney;  // 0: refused
        const char* toast;
    } cases[] = {
        {4, "501", 0, "充值金额必须小于等于500美元"},
        {4, "500", 50000, nullptr},
        {1, "9999", 999900, nullptr},
        {1, "", 0, "请输入充值金额"},
        {1, "-5", 0, "请输入充值金额"},  // no negative order
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The previous case left an amount or confirmation screen on the stack. Choose needs the
        // chooser on top again.
        Nav()->popToRootViewControllerAnimated(false);
        auto s =
            Choose(c.channel == 4 ? chooser->_paypalButton.get() : chooser->_AlipayButton.get());
        // The field's unit is the channel's; its placeholder shows while it is empty.
        EXPECT_EQ(s->_otherMoneyUnit->text(), c.channel == 4 ? "美元" : "元");
        OtherAmount(s.get(), c.text);
        // Tag 0 marks the free amount: no preset is chosen, and the amount has to come from the
        // text field.
        EXPECT_EQ(s->depositButton->tag(), 0);
        EXPECT_FALSE(s->otherMoneyView->isHidden());
        // Placeholder and preview label are opposites: an empty field shows the first, a typed
        // text the second, even when that text is later refused.
        EXPECT_EQ(s->otherMoneyTextPlaceHolder->isHidden(), *c.text != 0);
        EXPECT_EQ(s->otherMoneyLabel->isHidden(), *c.text == 0);
        if (c.payMoney == 50000) ui::WritePicture(Nav()->view(), PicturePath("deposit-other"));
        s->onNextButton(nullptr);
        if (c.payMoney) {
            auto confirm = Top<RUXODepositSuccessViewController>();
            ASSERT_TRUE(confirm);
            EXPECT_EQ(confirm->httpRequestParam->payMoney, c.payMoney);
        } else {
            EXPECT_EQ(Top<RUXODepositViewController>(), s);
            // The whole list is compared, so a second toast or a wrong one fails as well.
            EXPECT_EQ(Toasts(s->view()), std::vector<std::string>{c.toast});
        }
    }
}

// The other amount keeps six characters, never a part of one.
TEST_F(DepositAmountTest, OtherAmountKeepsSixCharacters) {
    auto s = Choose(chooser->_AlipayButton.get());
    // Each of the Chinese characters takes three bytes in UTF-8, so the seven typed are 21 bytes
    // and the six kept are 18. A limit counted in bytes would keep just two of them.
    const std::pair<std::string, std::string> cases[] = {
        {"1234567", "123456"}, {"一二三四五六七", "一二三四五六"}, {"12一", "12一"}};
    for (const auto& [typed, kept] : cases) {
        OtherAmount(s.get(), typed);
        EXPECT_EQ(s->otherMoneyTextView->text(), kept);
    }
}

// The promotion's "ratio" is a percentage and may have a fraction.
TEST_F(DepositAmountTest, FractionalBonusCounts) {
    // Replaces the fixture's 15 percent before the channel is chosen. 12.5 percent of 100000 coins
    // is 12500, which cutting the ratio to 12 would turn into 12000.
    service.SetEntranceAnswer("10005014", Answer(200, R"({"TagCode":0,"ratio":12.5})"));
    auto s = Choose(chooser->_UppayButton.get());
    ASSERT_GE(s->depositArray.size(), 3u);
    EXPECT_EQ(s->depositArray[2], "充值100元可获得112500秀币");
}

// The bonus is the exact percentage of the coins, rounded down once: a whole
// percentage is never a coin short (in binary floating point 0.12 × 100000
// falls just below 12000), and fractions keep their digits.
TEST_F(DepositAmountTest, BonusIsExactForEveryPercentage) {
    struct Case {
        const char* ratio;  // as the answer writes it
        const char* row;    // the row of 100 元
    } cases[] = {
        {"1", "充值100元可获得101000秀币"},
        {"3", "充值100元可获得103000秀币"},
        {"12", "充值100元可获得112000秀币"},
        {"29", "充值100元可获得129000秀币"},
        {"12.5", "充值100元可获得112500秀币"},
        // No exact binary fraction: 0.029 as a float is 0.0289999992.
        {"2.9", "充值100元可获得102900秀币"},
        {"\"2.9\"", "充值100元可获得102900秀币"},
        {"0.0015", "充值100元可获得100001秀币"},
        // No promotion: no bonus.
        {"0", "充值100元可获得100000秀币"},
        {"-12", "充值100元可获得100000秀币"},
        {"\"12 percent\"", "充值100元可获得100000秀币"},
        {"1e999", "充值100元可获得100000秀币"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.ratio);
        // The ratio is pasted into the JSON as raw text, so quoted numbers and exponents reach the
        // parser exactly as the table writes them. The row for 0.0015 shows the rounding: 1.5
        // coins of bonus become 1.
        service.SetEntranceAnswer(
            "10005014", Answer(200, std::string(R"({"TagCode":0,"ratio":)") + c.ratio + "}"));
        auto s = Choose(chooser->_UppayButton.get());
        ASSERT_GE(s->depositArray.size(), 3u);
        EXPECT_EQ(s->depositArray[2], c.row);
        // Puts the chooser back on top for the next ratio.
        Nav()->popViewControllerAnimated(false);
    }
    // Every whole percentage with every preset amount of every channel (in
    // floating point half of these pairs came out one coin short).
    for (int percent = 1; percent <= 100; ++percent) {
        auto ratio = store::bonusRatioOfText(std::to_string(percent));
        ASSERT_TRUE(ratio);
        for (int amount : {30, 50, 100, 300, 500, 1000})
            for (long long rate : {1000LL, 6000LL}) {
                // The rate is a long long, so the product and the expected value are computed in
                // 64-bit integers. The division comes last, which rounds down once, just as the
                // helper must.
                const long long coins = amount * rate;
                EXPECT_EQ(store::coinsWithBonus(coins, *ratio), coins + coins * percent / 100)
                    << percent << "% of " << coins;
            }
    }
}

// A PayPal other amount of six digits is more coins than an int holds.
TEST_F(DepositAmountTest, LargestOtherAmountPreview) {
    auto s = Choose(chooser->_paypalButton.get());
    OtherAmount(s.get(), "999999");
    // 999999 dollars at 6000 coins are 5999994000, and 15 percent adds 899999100. The sum is about
    // three times the largest 32-bit int.
    EXPECT_EQ(s->otherMoneyLabel->text(), "充值999999美元可获得6899993100秀币。");
}

// The ratio is a fraction of the coins rather than a percentage, so the percent sign's 100 is
// already in the denominator: 12.50 loses its trailing zero and becomes 125/1000. It is not
// reduced further, as 12/100 shows. The largest percentage taken is 1000000, and the smallest
// power of ten is 1e-16, whose denominator of 10^18 still fits 64 bits where 10^19 would not. Text
// that is not wholly a decimal number gives no ratio.
TEST(BonusRatioTest, DecimalTextsAndHostileOnes) {
    using R = store::BonusRatio;
    struct Case {
        std::string text;
        std::optional<R> ratio;
    } cases[] = {
        {"12", R{12, 100}},
        {"12.50", R{125, 1000}},
        {"+.5", R{5, 1000}},
        {"1.25e1", R{125, 1000}},
        {"1e+20", std::nullopt},
        {"1000000", R{10000, 1}},
        {"1000000.5", std::nullopt},
        {"1e-16", R{1, 1000000000000000000}},
        {"1e-17", std::nullopt},
        {"1234567890123456", std::nullopt},
        {"12.", R{12, 100}},
        {".", std::nullopt},
        {"", std::nullopt},
        {"1e", std::nullopt},
        {"1e99999999999", std::nullopt},
        {"12%", std::nullopt},
        {"0x10", std::nullopt},
        {std::string(100000, '9'), std::nullopt},
    };
    for (auto& c : cases) {
        // Cuts the trace text, or a failure of the last case would print 100000 digits.
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(store::bonusRatioOfText(c.text), c.ratio);
    }
    // The result stops at the largest long long instead of overflowing.
    EXPECT_EQ(store::coinsWithBonus(LLONG_MAX, R{10000, 1}), LLONG_MAX);
}

// Follows a card recharge of 60 元 through the card screen. A card must be worth at least the
// amount, so 50 is refused there and 100 is accepted. In the order cardValue stays in whole 元
// while payMoney is in hundredths, hence 100 beside 6000.
TEST_F(DepositAmountTest, CardFaceValueAndOperator) {
    auto s = Choose(chooser->_ShengzhouxingButton.get());
    EXPECT_EQ(s->depositButton->tag(), 50);
    OtherAmount(s.get(), "60");
    s->onNextButton(nullptr);
    auto card = Top<RUXODepositNextViewController>();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->cardPriceButton->tag(), 100);  // the first face value of at least 60
    card->tableViewDidSelectRowAtIndexPath(card->cardPriceTableView.get(), {0, 3});  // 50
    // Serial number and password are filled in before the first attempt, so the face value is the
    // one thing left to refuse.
    card->cardSerialNOTextField->setText("123");
    card->cardPwdTextField->setText("456");
    card->onNextButton(nullptr);
    EXPECT_EQ(Toasts(card->view()), std::vector<std::string>{"充值金额不能大于充值卡的面额"});
    card->tableViewDidSelectRowAtIndexPath(card->cardPriceTableView.get(), {0, 4});  // 100
    // The row index of the operator list is also the order's cardType, and the confirmation
    // derives its source text from it.
    card->tableViewDidSelectRowAtIndexPath(card->cardTypeTableView.get(), {0, 2});
    card->onNextButton(nullptr);
    auto confirm = Top<RUXODepositSuccessViewController>();
    ASSERT_TRUE(confirm);
    auto order =
        std::dynamic_pointer_cast<service::HttpRequestShenZhouFuParam>(confirm->httpRequestParam);
    ASSERT_TRUE(order);
    EXPECT_EQ(order->cardType, 2);
    EXPECT_EQ(order->cardValue, 100);
    EXPECT_EQ(order->cardCode, "123");
    EXPECT_EQ(order->payMoney, 6000);
    EXPECT_EQ(confirm->sourceLabel->text(), "中国电信充值卡");
}

}  // namespace

namespace {

TEST_F(DepositAmountTest, ChannelNoticeLines) {
    struct Case {
        ui::Button* channel;
        bool shown;
        std::string notice;
    } cases[] = {
        {chooser->_AlipayButton.get(), false, ""},
        {chooser->_UppayButton.get(), true, "银联手机支付单卡每日累计交易限额为500元"},
        {chooser->_ShengzhouxingButton.get(), true, "请使用面额不小于充值金额的充值卡"},
        {chooser->_paypalButton.get(), true,
         "单个PayPal帐号每笔交易限额为500美元，每日累计交易限额为1000美元"},
    };
    for (const auto& c : cases) {
        auto s = Choose(c.channel);
        // Comes after Choose because the trace uses the title of the opened screen.
        SCOPED_TRACE(s->title());
        const auto& subviews = s->view()->subviews();
        ASSERT_GE(subviews.size(), 3u);
        // The label is the second subview. The first one is hidden and shown together with it, so
        // both are checked by position.
        EXPECT_EQ(subviews[1].get(), s->noticeLabel.get());
        EXPECT_EQ(!subviews[0]->isHidden(), c.shown);
        EXPECT_EQ(!subviews[1]->isHidden(), c.shown);
        if (c.shown) {
            EXPECT_EQ(s->noticeLabel->text(), c.notice);
        }
        // The rest of the screen makes room for the notice line.
        EXPECT_EQ(s->nameLabel->frame().Y(), c.shown ? 20 + 45 : 20);
        EXPECT_EQ(s->depositButton->frame().Y(), c.shown ? 100 + 45 : 100);
        EXPECT_EQ(s->noticeLabel->frame().Y(), 10);
        if (s->depositWay == 4) ui::WritePicture(Nav()->view(), PicturePath("deposit-paypal"));
        Nav()->popViewControllerAnimated(false);
    }
}

}  // namespace
