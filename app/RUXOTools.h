#pragma once
// Text utilities of the screens: the network check with its "NoNetwork"
// toast, the bad-word filter and the checks built on its word table, nickname
// checks, city names, relative dates, a date stamp and upright photos.
// Texts are examined in UTF-16 units, as the client counts characters.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"

namespace ui {
class ViewController;
}

class RUXOTools {
  public:
    // One-character key (UTF-16) -> words filed under it, in file order.
    using FilterTable = std::map<char16_t, std::vector<std::u16string>>;

    static bool checkNetworkConnection(ui::ViewController* screen);
    static bool isNetworkConnection();

    static std::shared_ptr<const FilterTable> initFilterDic();
    static void unInitFilterDic();
    // The resource's lines (split at "\n"); empty when it cannot be read.
    static std::vector<std::string> loadWordsFile(const std::string& name);

    static std::string filterBadWords(const std::string& text);
    static bool validTextContent(const std::string& text);
    static bool validNickname(const std::string& nickname);
    static bool validNicknameLength(const std::string& nickname);

    // Ids from 1; nothing for ids below 1, past the list, or a bad city file.
    static std::optional<std::string> getCityByCityId(int cityId);

    // Dates are seconds since 1970; "now" is the process's wall clock.
    static std::string stringFromDate(double date);
    static std::string stringFromDate(double date, double now);
    static std::string getTimeStamp(double date);

    static gfx::ImagePtr rotateImage(const gfx::ImagePtr& photo);
};
