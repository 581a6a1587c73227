#pragma once
// The tour: drives the running app the way a person would, one step per
// screen, writing a picture of the whole window per step and one line per
// step on standard output.

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/graphics/Image.h"

class RUXOAppDelegate;
class RUXOViewController;
class RUXONewNameCardViewController;
namespace room {
class RUXOVideoChatViewController;
}

namespace client {

struct TourSettings {
    std::string screenshots;  // "" writes no pictures
    double roomSeconds = 8;
    double pictureTimeout = 15;  // the longest wait for a screen or the first video picture
    // The longest wait for a page of the web engine to be loaded and drawn.
    // Each page starts its own web process, which a busy machine can hold
    // back for half a minute (runnable, but given a few percent of a core).
    double pageTimeout = 60;
};

class Tour {
  public:
    Tour(RUXOAppDelegate& app, TourSettings settings);
    // 0 when every step did what it should; otherwise the reason is in failure().
    // `only` names the steps to take (in tour order); empty: all of them.
    int run(const std::vector<std::string>& only = {});
    const std::string& failure() const { return failure_; }
    // Where the pictures come from, for example a window's own pixels; by
    // default the key window drawn by the headless renderer.
    void setCapture(std::function<gfx::ImagePtr()> capture) { capture_ = std::move(capture); }
    // Once this holds (the window was closed), every wait ends and no
    // further step starts.
    void setCancelled(std::function<bool()> cancelled) { cancelled_ = std::move(cancelled); }
    // Told the name of every picture as it is taken (also when none is
    // written), while the screen shows it.
    void setObserver(std::function<void(const std::string& picture)> observer) {
        observer_ = std::move(observer);
    }
    // How the push step sends a notice through the service's push gateway;
    // false when the gateway has no device to send to.
    void setPushSender(std::function<bool(const nlohmann::json&)> send) {
        pushSender_ = std::move(send);
    }

  private:
    bool step(const std::string& name, const std::function<bool(std::string& detail)>& body);
    bool waitFor(const std::function<bool()>& cond, double seconds);
    void pause(double seconds);
    bool cancelled() const;
    bool shoot(const std::string& name);
    RUXOViewController* root() const;
    room::RUXOVideoChatViewController* openRoom() const;

    bool patch(std::string& detail);
    bool hall(std::string& detail);
    bool rankings(std::string& detail);
    bool followed(std::string& detail);
    bool card(std::string& detail);
    bool album(std::string& detail);
    bool portrait(std::string& detail);
    RUXONewNameCardViewController* ownCard() const;
    bool store(std::string& detail);
    bool login(std::string& detail);
    bool deposit(std::string& detail);
    bool unionpay(std::string& detail);
    bool tasks(std::string& detail);
    bool room(std::string& detail);
    bool gift(std::string& detail);
    bool flying(std::string& detail);
    bool loudspeaker(std::string& detail);
    bool share(std::string& detail);
    bool partnerShares(std::string& detail);
    bool leave(std::string& detail);
    bool settings(std::string& detail);
    bool push(std::string& detail);
    bool texts(std::string& detail);

    RUXOAppDelegate& app_;
    TourSettings settings_;
    int stepNumber_ = 0;
    std::string failure_;
    std::function<gfx::ImagePtr()> capture_;
    std::function<bool()> cancelled_;
    std::function<void(const std::string&)> observer_;
    std::function<bool(const nlohmann::json&)> pushSender_;
};

}  // namespace client
