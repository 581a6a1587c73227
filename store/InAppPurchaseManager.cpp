#include "store/InAppPurchaseManager.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "app/RUXOAppDelegateProtocol.h"
#include "app/RUXOBaseViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "service/LoginUserInfoMgr.h"
#include "service/PaymentRequests.h"
#include "store/FirstRechargeManager.h"
#include "store/IAPLedger.h"
#include "store/StoreHelpers.h"

namespace {
InAppPurchaseManager* gInstance = nullptr;
std::function<double()> gWallClock;

double wallNow() {
    return gWallClock ? gWallClock() : plat::WallTime();
}

// Ids named in a report of several transactions.
constexpr size_t kReportedIds = 3;
constexpr size_t kConfirmationLanes = 4;
constexpr double kSaveInterval = 1.0;

bool paid(const sk::TransactionPtr& t) {
    return t && (t->transactionState == sk::TransactionState::Purchased ||
                 t->transactionState == sk::TransactionState::Restored);
}

// What the server is shown of a queued transaction: a restored one stands
// for the purchase it restores.
sk::TransactionPtr reportedOf(const sk::TransactionPtr& t) {
    if (t->transactionState == sk::TransactionState::Restored && t->originalTransaction)
        return t->originalTransaction;
    return t;
}
}  // namespace

namespace iap {

bool isDefiniteRefusal(int tagCode) {
    return tagCode == kReceiptInvalid || tagCode == kOrderUnknown || tagCode == kReceiptUsed;
}

std::string encodeNote(const PaymentNote& note) {
    service::Json j{{"orderId", note.orderId}, {"userId", note.userId}};
    if (note.firstConfirmationSent) j["firstSent"] = true;
    return j.dump();
}

PaymentNote decodeNote(const std::string& text) {
    PaymentNote note;
    auto j = plat::ReadJson(text).value_or(service::Json());
    if (!j.is_object()) {
        note.orderId = text;
        return note;
    }
    if (auto o = j.find("orderId"); o != j.end() && o->is_string())
        note.orderId = o->get<std::string>();
    if (auto u = j.find("userId"); u != j.end() && u->is_number_integer())
        note.userId = u->get<int>();
    if (auto f = j.find("firstSent"); f != j.end() && f->is_boolean())
        note.firstConfirmationSent = f->get<bool>();
    return note;
}

bool paidFor(const PaymentNote& note, int userId) {
    return note.userId != 0 && note.userId == userId;
}

}  // namespace iap

void InAppPurchaseManager::setWallClockForTesting(std::function<double()> clock) {
    gWallClock = std::move(clock);
}

InAppPurchaseManager* InAppPurchaseManager::getInstance() {
    if (!gInstance) gInstance = new InAppPurchaseManager();
    return gInstance;
}

void InAppPurchaseManager::releaseInstance() {
    delete gInstance;
    gInstance = nullptr;
}

InAppPurchaseManager::~InAppPurchaseManager() {
    *alive_ = false;
    auto& queue = sk::PaymentQueue::defaultQueue();
    if (!unsaved_.empty()) queue.finishTransactions(unsaved_);
    // The app is ending: no later turn of the loop will save.
    queue.flush();
    if (observing_) queue.removeTransactionObserver(this);
}

void InAppPurchaseManager::initialize() {
    if (observing_) return;
    observing_ = true;
    iap::Ledger().removeStaleWrites();
    sk::PaymentQueue::defaultQueue().addTransactionObserver(this);
}

bool InAppPurchaseManager::canMakePurchases() const {
    return sk::PaymentQueue::canMakePayments();
}

void InAppPurchaseManager::requestProductsInfo(const std::vector<std::string>& productIds) {
    auto request = std::make_shared<sk::ProductsRequest>(
        std::set<std::string>(productIds.begin(), productIds.end()));
    request->delegate = this;
    request->start();  // the request keeps itself alive until it answers
}

bool InAppPurchaseManager::purchaseProduct(const std::string& productId, const std::string& orderId,
                                           int userId) {
    // The note grows by the mark before its first confirmation: it must still
    // read back then.
    if (iap::encodeNote({orderId, userId, true}).size() > sk::PaymentQueue::kMaxNoteBytes) {
        plat::Logf(plat::LogLevel::Warning, "store",
                   "order id of %zu bytes too long to keep with its payment", orderId.size());
        return false;
    }
    return sk::PaymentQueue::defaultQueue().addPayment(
        sk::Payment{productId, 1, iap::encodeNote({orderId, userId})});
}

void InAppPurchaseManager::setDelegate(InAppPurchaseManagerDelegate* delegate) {
    delegate_ = delegate;
    if (delegate_) confirmPendingTransactions();
}

void InAppPurchaseManager::productsRequestDidReceiveResponse(sk::ProductsRequest*,
                                                             const sk::ProductsResponse& response) {
    if (delegate_) delegate_->didReceiveProductsResponse(&response.products);
    for (auto& id : response.invalidProductIdentifiers)
        plat::Logf(plat::LogLevel::Info, "store", "Invalid product id: %s", id.c_str());
}

void InAppPurchaseManager::paymentQueueUpdatedTransactions(
    sk::PaymentQueue*, const std::vector<sk::TransactionPtr>& transactions) {
    // What one update hands over (all the orders left open, at launch) is
    // confirmed as one round over a few lanes.
    std::vector<sk::TransactionPtr> open;
    for (auto& t : transactions)
        if (auto o = dispatch(t)) open.push_back(std::move(o));
    if (!open.empty()) confirmInBackground(open);
}

void InAppPurchaseManager::onTransactionCompleted(const sk::TransactionPtr& transaction) {
    if (auto o = dispatch(transaction)) confirmInBackground({o});
}

sk::TransactionPtr InAppPurchaseManager::dispatch(const sk::TransactionPtr& transaction) {
    if (!transaction) return nullptr;
    using S = sk::TransactionState;
    S state = transaction->transactionState;
    if (state == S::Purchasing) return nullptr;
    if (paid(transaction)) {
        // Finished only once the server has given its verdict on the receipt.
        if (confirming_.count(transaction.get())) return nullptr;
        if (delegate_) delegate_->didCompleteTransaction(reportedOf(transaction));
        if (confirming_.count(transaction.get())) return nullptr;
        // Claimed now, so that the same transaction twice in one update is
        // confirmed once.
        confirming_.insert(transaction.get());
        return transaction;
    }
    if (delegate_ && state == S::Failed) {
        if (transaction->errorCode == sk::kErrorPaymentCancelled)
            delegate_->didCancelTransaction();
        else
            delegate_->didCompleteTransaction(nullptr);
    }
    // Nothing was paid: nothing to keep.
    sk::PaymentQueue::defaultQueue().finishTransaction(transaction);
    return nullptr;
}

sk::TransactionPtr InAppPurchaseManager::queued(const sk::TransactionPtr& reported) {
    if (!reported) return nullptr;
    for (auto& t : sk::PaymentQueue::defaultQueue().transactions())
        if (t == reported || (t->originalTransaction && t->originalTransaction == reported))
            return t;
    return nullptr;
}

iap::PaymentNote InAppPurchaseManager::noteOf(const sk::TransactionPtr& reported) {
    if (!reported) return {};
    auto t = queued(reported);
    return iap::decodeNote((t ? t : reported)->payment.applicationUsername);
}

void InAppPurchaseManager::willConfirm(const sk::TransactionPtr& reported) {
    if (auto t = queued(reported)) confirming_.insert(t.get());
}

bool InAppPurchaseManager::markFirstConfirmation(const sk::TransactionPtr& t) {
    auto note = iap::decodeNote(t->payment.applicationUsername);
    if (note.firstConfirmationSent) return false;
    note.firstConfirmationSent = true;
    // A note too long to hold the mark counts as sent: the receipt is checked
    // rather than skipped again at every launch.
    return sk::PaymentQueue::defaultQueue().setApplicationUsername(t, iap::encodeNote(note));
}

bool InAppPurchaseManager::takeFirstConfirmation(const sk::TransactionPtr& reported) {
    if (!reported) return false;
    auto t = queued(reported);
    const bool first = markFirstConfirmation(t ? t : reported);
    // A mark only in memory is lost with this launch, and the next would
    // send a first confirmation again.
    const bool onDisk = sk::PaymentQueue::defaultQueue().flush();
    return first && onDisk;
}

InAppPurchaseManager::Verdict InAppPurchaseManager::judge(
    const sk::TransactionPtr& t, const std::optional<service::Json>& answer,
    std::vector<sk::TransactionPtr>& finish) {
    if (!answer) return Verdict::Open;
    const int code = store::tagCode(answer);
    const bool refused = iap::isDefiniteRefusal(code);
    iap::Ledger ledger;
    if (code == 0 || refused) {
        if (!t) return Verdict::AlreadySettled;
        ledger.remove(reportedOf(t)->transactionIdentifier);
        finish.push_back(t);
        return refused ? Verdict::Refused : Verdict::Confirmed;
    }
    // A code the app does not know is no verdict, for a while.
    if (!t) return Verdict::Open;
    auto reported = reportedOf(t);
    const double now = wallNow();
    auto record = ledger.read(reported->transactionIdentifier);
    if (!record) {
        auto note = iap::decodeNote(t->payment.applicationUsername);
        record = iap::LedgerRecord{};
        record->transactionId = reported->transactionIdentifier;
        record->orderId = note.orderId;
        record->userId = note.userId;
        record->productId = reported->payment.productIdentifier;
        record->receipt = reported->transactionReceipt;
        record->firstUnknownAnswer = now;
    }
    ++record->attempts;
    record->lastCode = code;
    record->kept = now - record->firstUnknownAnswer >= iap::kUnknownCodeRetrySeconds;
    // Finished on the store's queue only once the ledger holds it.
    if (!ledger.write(*record) || !record->kept) return Verdict::Open;
    plat::Logf(plat::LogLevel::Warning, "store",
               "purchase %s kept after a week of answers %d; finished on the store's queue",
               record->transactionId.c_str(), code);
    finish.push_back(t);
    return Verdict::Kept;
}

InAppPurchaseManager::Verdict InAppPurchaseManager::settle(
    const sk::TransactionPtr& reported, const std::optional<service::Json>& answer) {
    auto t = queued(reported);
    if (t) confirming_.erase(t.get());
    std::vector<sk::TransactionPtr> finish;
    Verdict v = judge(t, answer, finish);
    // A verdict is on disk by the time anyone is told of it.
    auto& queue = sk::PaymentQueue::defaultQueue();
    queue.finishTransactions(finish);
    queue.flush();
    return v;
}

bool InAppPurchaseManager::creditIfOwn(const iap::PaymentNote& note,
                                       const std::optional<service::Json>& answer) {
    auto user = store::currentUser();
    if (!iap::paidFor(note, user.userId)) {
        plat::Logf(plat::LogLevel::Warning, "store",
                   "order %s was paid for user %d, not for the logged-in user %d",
                   note.orderId.c_str(), note.userId, user.userId);
        return false;
    }
    // The paying user's balance after the credit, however often it is asked;
    // a negative one is no balance.
    if (const auto money = store::strictBalance(answer, "showMoney")) store::setUserMoney(*money);
    return true;
}

std::vector<std::string> InAppPurchaseManager::keptPurchases() const {
    std::vector<std::string> ids;
    for (auto& r : iap::Ledger().kept()) ids.push_back(r.transactionId);
    return ids;
}

size_t InAppPurchaseManager::pendingCount() const {
    size_t n = 0;
    for (auto& t : sk::PaymentQueue::defaultQueue().transactions()) n += paid(t) ? 1 : 0;
    return n;
}

void InAppPurchaseManager::confirmPendingTransactions() {
    std::vector<sk::TransactionPtr> open;
    for (auto& t : sk::PaymentQueue::defaultQueue().transactions())
        if (paid(t) && !confirming_.count(t.get())) open.push_back(t);
    if (!open.empty()) confirmInBackground(open);
}

namespace {
struct Confirmation {
    sk::TransactionPtr transaction;  // as queued
    service::HttpRequestIAPOKParam param;
};
// Answers handed from the background queue to the main loop; the main loop
// takes whatever has arrived in one go, so a long round of answers is
// judged, and saved, in few steps.
struct Round {
    std::mutex mutex;
    std::vector<std::pair<size_t, std::optional<service::Json>>> answers;
};
}  // namespace

void InAppPurchaseManager::confirmInBackground(const std::vector<sk::TransactionPtr>& ts) {
    auto jobs = std::make_shared<std::vector<Confirmation>>();
    const bool reviewing = service::LoginUserInfoMgr::sharedInstance().isReviewing();
    for (auto& t : ts) {
        confirming_.insert(t.get());
        auto reported = reportedOf(t);
        Confirmation c{t, {}};
        c.param.orderId = iap::decodeNote(t->payment.applicationUsername).orderId;
        c.param.iphoneChargeId = reported->transactionIdentifier;
        c.param.receiptData = reported->transactionReceipt;
        // In review mode only a transaction's first attempt skips the receipt check.
        if (markFirstConfirmation(t) && reviewing) c.param.skipVerify = 1;
        jobs->push_back(std::move(c));
    }
    // The marks are on disk before any request skips the check: a launch
    // after a crash must not send a second first attempt. Marks that cannot
    // be saved now (another launch holds the file) send none.
    if (!sk::PaymentQueue::defaultQueue().flush())
        for (auto& c : *jobs) c.param.skipVerify = 0;
    backgroundConfirmations_ += int(jobs->size());
    auto round = std::make_shared<Round>();
    auto alive = alive_;
    auto drain = [this, alive, jobs, round] {
        if (!*alive) return;
        std::vector<std::pair<size_t, std::optional<service::Json>>> answers;
        {
            std::lock_guard<std::mutex> lock(round->mutex);
            answers.swap(round->answers);
        }
        std::vector<sk::TransactionPtr> finish;
        std::optional<service::Json> credited;
        for (auto& [index, answer] : answers) {
            const auto& t = (*jobs)[index].transaction;
            --backgroundConfirmations_;
            auto reported = reportedOf(t);
            // Settled meanwhile (by the screen, or by another process).
            auto queuedNow = queued(reported);
            Verdict v = judge(queuedNow, answer, finish);
            // One being finished stays claimed until it is.
            if (finish.empty() || finish.back() != queuedNow) confirming_.erase(t.get());
            if (v == Verdict::Open) {
                plat::Logf(plat::LogLevel::Warning, "store",
                           "confirmation of %s still open (TagCode %d); kept for a retry",
                           reported->transactionIdentifier.c_str(), store::tagCode(answer));
            } else if (v == Verdict::Refused || v == Verdict::Kept) {
                plat::Logf(plat::LogLevel::Warning, "store", "HttpRequestIAPSuccessParam failed:%d",
                           store::tagCode(answer));
                unreported_.push_back(reported->transactionIdentifier);
            } else if (v == Verdict::Confirmed &&
                       creditIfOwn(iap::decodeNote(t->payment.applicationUsername), answer)) {
                credited = answer;
            }
        }
        finishSettled(finish);
        if (credited) {
            ui::ViewController* root = nullptr;
            if (auto* app = CurrentAppDelegateProtocol()) root = app->getRootViewController();
            if (auto* base = dynamic_cast<RUXOBaseViewController*>(root))
                base->showToastView(plat::Localized("DepositSuccess"));
            plat::NotificationCenter::Default().Post(store::kMyInfoChangedNotification);
            FirstRechargeManager::sharedInstance()->showFirstRechargeRewardView();
        }
        if (backgroundConfirmations_ == 0) reportRefusals();
    };
    // A long backlog goes out over a few lanes, each one request at a time.
    const size_t lanes = std::min(kConfirmationLanes, jobs->size());
    for (size_t lane = 0; lane < lanes; ++lane) {
        plat::DispatchQueue::CreateSerial("IAPRecharge")->Async([jobs, round, drain, lane, lanes] {
            for (size_t i = lane; i < jobs->size(); i += lanes) {
                auto answer = store::sendRequest((*jobs)[i].param);
                bool first;
                {
                    std::lock_guard<std::mutex> lock(round->mutex);
                    first = round->answers.empty();
                    round->answers.emplace_back(i, std::move(answer));
                }
                if (first) plat::DispatchAsyncMain(drain);
            }
        });
    }
}

// The store's queue is saved once a round is over, or at most once a second
// during a long one: a transaction settled but not yet saved when the app
// dies is only confirmed again, which credits nothing twice.
void InAppPurchaseManager::finishSettled(const std::vector<sk::TransactionPtr>& settled) {
    unsaved_.insert(unsaved_.end(), settled.begin(), settled.end());
    const double now = plat::Now();
    if (backgroundConfirmations_ > 0 && now - lastSave_ < kSaveInterval) return;
    lastSave_ = now;
    auto finish = std::move(unsaved_);
    unsaved_.clear();
    auto& queue = sk::PaymentQueue::defaultQueue();
    queue.finishTransactions(finish);
    queue.flush();
    for (auto& t : finish) confirming_.erase(t.get());
}

void InAppPurchaseManager::reportRefusals() {
    if (unreported_.empty()) return;
    std::sort(unreported_.begin(), unreported_.end());
    std::string message;
    if (unreported_.size() == 1) {
        message = "再次确认订单失败。该笔交易号为" + unreported_[0] + "，请提供给客服处理。";
    } else {
        std::string ids;
        for (size_t i = 0; i < unreported_.size() && i < kReportedIds; ++i)
            ids += (i ? "、" : "") + unreported_[i];
        message = std::to_string(unreported_.size()) + "笔订单确认失败，交易号为" + ids +
                  (unreported_.size() > kReportedIds ? "等" : "") + "，请提供给客服处理。";
    }
    unreported_.clear();
    auto alert = std::make_shared<ui::AlertView>("", message, nullptr, plat::Localized("OK"));
    alert->show();
}
