/*
 * Provides static helpers for the screens, whose one shared state is the bad-word table behind a
 * mutex. initFilterDic has to build that table first: without it filterBadWords returns its text
 * unchanged and validTextContent accepts everything. Both walk the text in UTF-16 units, look up
 * the words filed under each unit and let LongestMatch decide. Word lists and cities come from
 * bundled resources, and a failed read looks the same as an empty file. Relative dates are worded
 * from a calendar difference in local time.
 */
#include "app/RUXOTools.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>

#include "app/Overlays.h"
#include "app/RUXOAppDelegateProtocol.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Utf16.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

constexpr size_t kMaxWordFileBytes = 4u * 1024 * 1024;
constexpr size_t kMaxCityFileBytes = 4u * 1024 * 1024;

std::mutex g_tableMutex;
// A published table is never altered, only dropped as a whole. Readers copy the pointer under the
// lock and scan without it, so a reset meanwhile leaves their table alive.
std::shared_ptr<const RUXOTools::FilterTable> g_table;

std::shared_ptr<const RUXOTools::FilterTable> Table() {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    return g_table;
}

bool IsLower(char16_t c) {
    return c < 0xD800 || c >= 0xE000 ? g_unichar_islower(c) : false;
}
char16_t Upper(char16_t c) {
    if (c >= 0xD800 && c < 0xE000) return c;
    gunichar u = g_unichar_toupper(c);
    // One unit in, one unit out: an upper-case form beyond 0xFFFF is refused, which keeps lengths
    // and positions unchanged.
    return u <= 0xFFFF ? char16_t(u) : c;
}
// Letters of any script, marks and digits.
bool IsWordChar(char16_t c) {
    // Half a surrogate pair is no code point GLib could classify, so a character such as U+1F600
    // counts as a separator and is skipped inside a match.
    if (c >= 0xD800 && c < 0xE000) return false;
    return g_unichar_isalnum(c) || g_unichar_ismark(c);
}
bool SameIgnoringCase(char16_t a, char16_t b) {
    return a == b || Upper(a) == Upper(b);
}

// Grows the collected text from position i as the filter does; answers the
// longest complete word (and where it ended) or nothing.
struct Match {
    // Points into the table's word list, so it holds only while the caller keeps its pointer to
    // the table.
    const std::u16string* word = nullptr;
    size_t end = 0;
};
// The caller has matched the unit at i through the table key, so d starts with it. With the word
// "abc" and the text "a-b-c!", the dashes are passed over, d grows to "abc" at index 4, and the
// answer is that word with end 4.
Match LongestMatch(const std::u16string& t, size_t i, char16_t first,
                   const std::vector<std::u16string>& words) {
    std::u16string d(1, first);
    Match best;
    for (size_t j = i + 1; j < t.size(); ++j) {
        if (!IsWordChar(t[j])) continue;  // skipped, does not stop the match
        d.push_back(t[j]);
        bool anyPrefix = false;
        for (const auto& w : words) {
            if (w.size() < d.size()) continue;
            bool prefix = true;
            for (size_t k = 0; k < d.size() && prefix; ++k) prefix = SameIgnoringCase(w[k], d[k]);
            if (!prefix) continue;
            anyPrefix = true;
            // Later hits overwrite earlier ones: with "ab" and "abc" listed, the text "abc" gives
            // end 2, while "abx" keeps "ab" with end 1.
            if (w.size() == d.size()) best = {&w, j};
        }
        if (!anyPrefix) break;
    }
    return best;
}

std::string ReadResource(const std::string& name, size_t maxBytes) {
    std::string path = plat::Bundle::Main().PathForResource(name);
    if (path.empty()) return {};
    std::vector<uint8_t> bytes;
    if (!gfx::ReadFileBytes(path, bytes, maxBytes)) return {};
    return std::string(bytes.begin(), bytes.end());
}

std::u16string UpperAll(const std::u16string& s) {
    std::u16string out = s;
    for (auto& c : out) c = Upper(c);
    return out;
}

struct LocalDate {
    int year, month, day, hour, minute;
};
LocalDate Local(double t) {
    time_t tt = static_cast<time_t>(std::floor(t));
    struct tm tm {};
    localtime_r(&tt, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
}

// Calendar date of t moved by `days` whole days.
std::tuple<int, int, int> ShiftedDate(double t, int days) {
    time_t tt = static_cast<time_t>(std::floor(t));
    struct tm tm {};
    localtime_r(&tt, &tm);
    // mktime normalises the day, so 32 January becomes 1 February and day 0 the last day of the
    // month before.
    tm.tm_mday += days;
    tm.tm_hour = 12;  // away from daylight-saving edges
    tm.tm_isdst = -1;
    time_t moved = mktime(&tm);
    struct tm out {};
    localtime_r(&moved, &out);
    return {out.tm_year + 1900, out.tm_mon + 1, out.tm_mday};
}

// The difference from `from` to `to` (from <= to) in calendar years, then
// days, hours, minutes and seconds.
struct Diff {
    long years = 0, days = 0, hours = 0, minutes = 0, seconds = 0;
};
Diff Difference(double from, double to) {
    Diff d;
    time_t f = static_cast<time_t>(std::floor(from));
    const time_t t = static_cast<time_t>(std::floor(to));
    struct tm base {};
    localtime_r(&f, &base);
    auto addYears = [&](int y) {
        // Each try counts from the original date, so a 29 February that becomes 1 March in one
        // year does not shift the years after it.
        struct tm m = base;
        m.tm_year += y;
        m.tm_isdst = -1;
        return mktime(&m);
    };
    // A low first guess, since no calendar year is longer than 366 days; the loop climbs from
    // there to the last anniversary not after t.
    long y = (t - f) / (366L * 86400);
    while (addYears(int(y + 1)) <= t) ++y;
    d.years = y;
    time_t start = addYears(int(y));
    struct tm sb {};
    localtime_r(&start, &sb);
    auto addDays = [&](long n) {
        struct tm m = sb;
        m.tm_mday += int(n);
        m.tm_isdst = -1;
        return mktime(&m);
    };
    // Starts a day short because a day with a clock change is not 86400 seconds long. Without such
    // changes, 10 March 2023 08:00 to 12 March 2024 09:30 gives 1 year, a guess of 1 day raised to
    // 2, and a rest of 5400 seconds, which is 1 hour 30 minutes.
    long days = std::max(0L, long((t - start) / 86400) - 1);
    while (addDays(days + 1) <= t) ++days;
    d.days = days;
    long rest = long(t - addDays(days));
    if (rest < 0) rest = 0;
    d.hours = rest / 3600;
    d.minutes = (rest % 3600) / 60;
    d.seconds = rest % 60;
    return d;
}

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
    char buf[128];
    va_list ap;
    va_start(ap, fmt);
    // Output beyond 127 bytes is cut off, so this suits short texts only.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

}  // namespace

// ---- Network ----

bool RUXOTools::isNetworkConnection() {
    return plat::Reachability::isInternetReachable() || plat::Reachability::isLocalWiFiReachable();
}

bool RUXOTools::checkNetworkConnection(ui::ViewController* screen) {
    if (isNetworkConnection()) return true;
    ui::View* parent = nullptr;
    if (screen) parent = screen->view();
    if (!parent) {
        // The root screen serves only if its view is already loaded, so showing a toast does not
        // make it load.
        if (auto* d = CurrentAppDelegateProtocol())
            if (auto* root = d->getRootViewController(); root && root->isViewLoaded())
                parent = root->view();
    }
    if (!parent) parent = ui::Window::keyWindow();
    if (parent) ToastView(parent, plat::Localized("NoNetwork")).show();
    return false;
}

// ---- Word table ----

std::vector<std::string> RUXOTools::loadWordsFile(const std::string& name) {
    std::string text = ReadResource(name, kMaxWordFileBytes);
    if (text.empty()) return {};
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t nl = text.find('\n', start);
        // What follows the last newline is a line too: "a\nb\n" gives "a", "b" and an empty
        // string, so the callers here skip empty lines.
        lines.push_back(
            text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

std::shared_ptr<const RUXOTools::FilterTable> RUXOTools::initFilterDic() {
    if (auto t = Table()) return t;
    // Filled outside the lock, so two first callers may both read the file; whichever publishes
    // first wins and both return that table.
    auto table = std::make_shared<FilterTable>();
    for (const auto& line : loadWordsFile("words.txt")) {
        std::u16string w = ui::ToUtf16(line);
        if (w.empty()) continue;
        char16_t key = IsLower(w[0]) ? Upper(w[0]) : w[0];
        (*table)[key].push_back(std::move(w));
    }
    std::lock_guard<std::mutex> lock(g_tableMutex);
    if (!g_table) g_table = std::move(table);
    return g_table;
}

void RUXOTools::unInitFilterDic() {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    g_table.reset();
}

std::string RUXOTools::filterBadWords(const std::string& text) {
    auto table = Table();
    if (!table || text.empty()) return text;
    const std::u16string t = ui::ToUtf16(text);
    std::u16string r;
    for (size_t i = 0; i < t.size();) {
        const char16_t c = t[i];
        const char16_t k = IsLower(c) ? Upper(c) : c;
        auto it = table->find(k);
        if (it == table->end() || it->second.empty()) {
            r.push_back(c);
            ++i;
            continue;
        }
        Match m = LongestMatch(t, i, k, it->second);
        if (m.word) {
            // One asterisk for each unit of the word, not of the stretch it covered: "a-b-c!"
            // becomes "***!", as the dashes go with the match and the scan resumes at index 5.
            r.append(m.word->size(), u'*');
            i = m.end + 1;
        } else {
            r.push_back(c);
            ++i;
        }
    }
    return ui::FromUtf16(r);
}

bool RUXOTools::validTextContent(const std::string& text) {
    auto table = Table();
    if (!table || text.empty()) return true;
    const std::u16string t = ui::ToUtf16(text);
    for (size_t i = 0; i < t.size(); ++i) {
        auto it = table->find(Upper(t[i]));
        if (it == table->end() || it->second.empty()) continue;
        if (LongestMatch(t, i, t[i], it->second).word) return false;
    }
    return true;
}

bool RUXOTools::validNickname(const std::string& nickname) {
    // A listed entry found anywhere in the name rejects it, even inside a longer word, and
    // separators are not skipped as they are in the table search. The list is read on each call,
    // so this part works without initFilterDic.
    const std::u16string name = UpperAll(ui::ToUtf16(nickname));
    for (const auto& line : loadWordsFile("nickname.txt")) {
        if (line.empty()) continue;
        if (name.find(UpperAll(ui::ToUtf16(line))) != std::u16string::npos) return false;
    }
    return validTextContent(nickname);
}

bool RUXOTools::validNicknameLength(const std::string& nickname) {
    size_t n = ui::Utf16Length(nickname);
    return n >= 3 && n <= 20;
}

// ---- Cities ----

std::optional<std::string> RUXOTools::getCityByCityId(int cityId) {
    if (cityId < 1) {
        plat::Logf(plat::LogLevel::Info, "RUXOTools", "cityId Error: %d", cityId);
        return std::nullopt;
    }
    std::string text = ReadResource("city.json", kMaxCityFileBytes);
    nlohmann::json cities = plat::ReadJsonLogged(text, "RUXOTools").value_or(nlohmann::json());
    // An id is a position in the array: id 1 reads element 0. JSON that could not be read has
    // become null above, which is no array.
    if (!cities.is_array() || size_t(cityId) > cities.size()) return std::nullopt;
    const auto& city = cities[size_t(cityId) - 1];
    if (!city.is_object() || !city.contains("name") || !city["name"].is_string())
        return std::nullopt;
    return city["name"].get<std::string>();
}

// ---- Dates ----

std::string RUXOTools::stringFromDate(double date) {
    return stringFromDate(date, plat::WallTime());
}

std::string RUXOTools::stringFromDate(double date, double now) {
    if (!std::isfinite(date) || !std::isfinite(now)) return "";
    const bool future = date > now;
    Diff d = future ? Difference(now, date) : Difference(date, now);
    const LocalDate dd = Local(date);
    if (d.years >= 1) return Format("%02d-%02d-%02d", dd.year % 100, dd.month, dd.day);
    // Whole calendar dates, so a date a month back never reads as yesterday.
    const auto dateOfD = std::make_tuple(dd.year, dd.month, dd.day);
    const bool isTomorrow = dateOfD == ShiftedDate(now, 1);
    const bool isYesterday = dateOfD == ShiftedDate(now, -1);
    // On Monday at 20:00, Sunday 10:00 is 34 hours back and reads as yesterday; Saturday 23:00
    // also has d.days 1 but gets month and day.
    if (d.days >= 1) {
        if (future && isTomorrow)
            return Format("%s %02d:%02d", plat::Localized("Tomorrow").c_str(), dd.hour, dd.minute);
        if (!future && isYesterday)
            return Format("%s %02d:%02d", plat::Localized("Yestoday").c_str(), dd.hour, dd.minute);
        return Format("%2d月%2d日 %02d:%02d", dd.month, dd.day, dd.hour, dd.minute);
    }
    const std::string when = plat::Localized(future ? "later" : "ago");
    // Under a day apart, a date that is not today must be the neighbouring one. At 20:00, 10:00
    // the same day is 10 hours back and shows its clock time, while 15:00 shows as 5 hours.
    if (d.hours >= 9) {
        const bool today = dateOfD == ShiftedDate(now, 0);
        std::string word = plat::Localized(today ? "Today" : future ? "Tomorrow" : "Yestoday");
        return Format("%s %02d:%02d", word.c_str(), dd.hour, dd.minute);
    }
    if (d.hours >= 1)
        return Format("%ld%s%s", d.hours, plat::Localized("hours").c_str(), when.c_str());
    if (d.minutes >= 1)
        return Format("%ld%s%s", d.minutes, plat::Localized("minutes").c_str(), when.c_str());
    return Format("%ld%s%s", d.seconds, plat::Localized("seconds").c_str(), when.c_str());
}

std::string RUXOTools::getTimeStamp(double date) {
    const LocalDate d = Local(date);
    // Local calendar date without separators: 5 March 2024 gives 20240305.
    return Format("%d%02d%02d", d.year, d.month, d.day);
}

// ---- Photos ----

gfx::ImagePtr RUXOTools::rotateImage(const gfx::ImagePtr& photo) {
    if (!photo) return nullptr;
    if (!gfx::IsValidOrientation(int(photo->Orientation()))) {
        plat::Log(plat::LogLevel::Error, "RUXOTools", "Invalid image orientation");
        return nullptr;
    }
    // An upright photo comes back as the same object, not a copy.
    if (photo->Orientation() == gfx::ImageOrientation::Up) return photo;
    return photo->Upright();
}
