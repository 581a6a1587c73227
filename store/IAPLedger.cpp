/*
 * Stores each transaction as one JSON file and turns such files back into LedgerRecords. Reading
 * by id, writing and removing all go through pathFor, while kept() walks the directory and loads
 * the .json files it finds with the same readFile. Nothing but the directory name is held in
 * memory, so each call works on what is on disk at that moment. A file that is missing, oversized,
 * unparsable or without a transaction id counts as no record rather than an error. When to stop
 * retrying is the caller's decision; attempts and kept are only stored here.
 */
#include "store/IAPLedger.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/JsonReader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "service/HttpRequestParam.h"

namespace iap {

namespace {

using service::Json;

// A record holds one receipt; anything larger is not ours.
constexpr size_t kMaxRecordBytes = 256u << 10;
constexpr size_t kMaxText = 64u << 10;

// A missing key, a value of another type and a string over 64 KiB all give an empty string;
// readFile rejects the record for this only when it is the transaction id.
std::string text(const Json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string() || it->get_ref<const std::string&>().size() > kMaxText)
        return {};
    return it->get<std::string>();
}

template <typename T>
T number(const Json& j, const char* key, T fallback) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number()) return fallback;
    return it->get<T>();
}

std::optional<LedgerRecord> readFile(const std::string& path) {
    struct stat st;
    // The size is checked before the buffer is allocated, so a huge file costs no memory.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        size_t(st.st_size) > kMaxRecordBytes)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string body(size_t(st.st_size), '\0');
    in.read(body.data(), std::streamsize(body.size()));
    // The file may have shrunk since stat; only the bytes really read are parsed.
    body.resize(size_t(in.gcount()));
    Json j = plat::ReadJson(body).value_or(Json());
    if (!j.is_object()) return std::nullopt;
    LedgerRecord r;
    r.transactionId = text(j, "transaction");
    if (r.transactionId.empty()) return std::nullopt;
    r.orderId = text(j, "order");
    r.productId = text(j, "product");
    r.receipt = text(j, "receipt");
    r.userId = number<int>(j, "user", 0);
    r.firstUnknownAnswer = number<double>(j, "firstUnknownAnswer", 0);
    r.lastCode = number<int>(j, "lastCode", 0);
    r.attempts = number<int>(j, "attempts", 0);
    auto kept = j.find("kept");
    r.kept = kept != j.end() && kept->is_boolean() && kept->get<bool>();
    return r;
}

}  // namespace

Ledger::Ledger(std::string directory) : directory_(std::move(directory)) {}

std::string Ledger::directory() const {
    return directory_.empty() ? plat::Bundle::Main().DataDirectory() + "/iap-ledger" : directory_;
}

// Identifiers are the store's; a file name is made only of safe characters.
std::string Ledger::pathFor(const std::string& transactionId) const {
    std::string name;
    bool plain = !transactionId.empty() && transactionId.size() <= 100;
    for (char c : transactionId)
        plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_');
    if (plain) {
        name = transactionId;
    } else {
        // For example, "a/b" becomes "x612f62-" plus a hash. The hash covers the whole id, so long
        // ids sharing their first 100 bytes still get separate names, barring a collision.
        for (unsigned char c : transactionId.substr(0, 100)) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", c);
            name += hex;
        }
        name = "x" + name + "-" + std::to_string(std::hash<std::string>{}(transactionId));
    }
    return directory() + "/" + name + ".json";
}

std::optional<LedgerRecord> Ledger::read(const std::string& transactionId) const {
    auto r = readFile(pathFor(transactionId));
    // Guards against two ids meeting in one file name: another transaction's record is never
    // returned as this one's.
    if (r && r->transactionId != transactionId) return std::nullopt;
    return r;
}

bool Ledger::write(const LedgerRecord& r) const {
    std::error_code ec;
    std::filesystem::create_directories(directory(), ec);
    ::chmod(directory().c_str(), 0700);
    // With the replace handler, invalid UTF-8 becomes a replacement character; the default handler
    // would throw.
    const std::string body = Json{
        {"transaction", r.transactionId},
        {"order", r.orderId},
        {"product", r.productId},
        {"receipt", r.receipt},
        {"user", r.userId},
        {"firstUnknownAnswer", r.firstUnknownAnswer},
        {"lastCode", r.lastCode},
        {"attempts", r.attempts},
        {"kept", r.kept}}.dump(-1, ' ', false, Json::error_handler_t::replace);
    const bool ok = plat::ReplaceFile(pathFor(r.transactionId), body, r.kept);
    if (!ok) {
        plat::Logf(plat::LogLevel::Error, "store", "cannot record purchase %s",
                   r.transactionId.c_str());
    }
    return ok;
}

void Ledger::remove(const std::string& transactionId) const {
    ::unlink(pathFor(transactionId).c_str());
}

void Ledger::removeStaleWrites() const {
    plat::RemoveStaleReplacementsIn(directory());
}

std::vector<LedgerRecord> Ledger::kept() const {
    std::vector<LedgerRecord> out;
    std::error_code ec;
    std::filesystem::directory_iterator it(directory(), ec), end;
    // The limit counts kept records, not files visited. A missing directory sets ec and yields an
    // empty list.
    for (; !ec && it != end && out.size() < kMaxListed; it.increment(ec)) {
        if (it->path().extension() != ".json") continue;
        auto r = readFile(it->path().string());
        if (r && r->kept) out.push_back(std::move(*r));
    }
    // Directory iteration has no specified order, hence the sort.
    std::sort(out.begin(), out.end(), [](const LedgerRecord& a, const LedgerRecord& b) {
        return a.transactionId < b.transactionId;
    });
    return out;
}

}  // namespace iap
