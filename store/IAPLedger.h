#pragma once
// The app's own record of paid purchases the server has answered with a code
// it does not know: when the first such answer came and how many followed,
// so they are retried for a bounded time; past it, the purchase is kept here
// (order, user, receipt) for customer service and reported once. One small
// file per transaction, written whole and renamed into place, so launches
// sharing the data folder never overwrite each other's records.

#include <optional>
#include <string>
#include <vector>

namespace iap {

struct LedgerRecord {
    std::string transactionId;
    std::string orderId;
    std::string productId;
    std::string receipt;
    int userId = 0;
    double firstUnknownAnswer = 0;  // seconds since 1970
    int lastCode = 0;
    int attempts = 0;
    bool kept = false;  // retries are over; finished on the store's queue
};

class Ledger {
  public:
    // Records at most this many kept purchases are listed.
    static constexpr size_t kMaxListed = 1000;

    // `directory` empty: "iap-ledger" in the app's data folder.
    explicit Ledger(std::string directory = {});

    std::optional<LedgerRecord> read(const std::string& transactionId) const;
    // A kept record is flushed to the disk before this returns: the store's
    // queue forgets the purchase right after. A retry count need not be.
    bool write(const LedgerRecord& record) const;
    void remove(const std::string& transactionId) const;
    // Kept purchases, by transaction id.
    std::vector<LedgerRecord> kept() const;
    // At launch: removes what writes killed before their rename left behind.
    void removeStaleWrites() const;

  private:
    std::string directory() const;
    std::string pathFor(const std::string& transactionId) const;
    std::string directory_;
};

}  // namespace iap
