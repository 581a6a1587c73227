/*
 * Sends lines of text across a pane while limiting how many fly, wait and start in one frame. New
 * lines join a queue that startWaiting drains through start; it runs again when a line has crossed
 * or the next frame is due. The user's own expected messages skip the queue. The object must be
 * held by a shared_ptr, or the callbacks' weak pointers are empty and waiting lines are not
 * resumed.
 */
#include "room/views/CrossingLines.h"

#include <algorithm>
#include <random>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Text.h"
#include "room/views/LineViews.h"

namespace room {

namespace {

constexpr int kCrossingFontSize = 30;

// 200 plus a pseudo-random 0 to 109: lines that start together cross at
// different heights.
double CrossingLineY() {
    // Seeded once, on first use, and shared by all instances.
    static std::minstd_rand random(std::random_device{}());
    return 200 + double(random() % 110);
}

}  // namespace

void CrossingLines::addFlyMsg(std::string_view text) {
    Waiting w;
    w.text = OneLineText(text);
    // The user's own paid message is not kept waiting behind a flood, nor
    // dropped from its queue: it starts at once.
    const double now = plat::Now();
    // Expired entries go first, so a matching text that comes after the minute waits like the
    // others.
    std::erase_if(own_, [now](const Own& o) { return o.until < now; });
    const auto own = std::find_if(own_.begin(), own_.end(),
                                  [text](const Own& o) { return text.ends_with(o.tail); });
    if (own != own_.end()) {
        // Each expectation serves one message: sending the same text twice leaves two entries, one
        // for each relay.
        own_.erase(own);
        // Neither the flight limit nor the frame's count holds this line back, though start still
        // records it as in flight. With the pane gone it is dropped.
        if (const auto pane = pane_.lock()) start(w, pane.get());
        return;
    }
    add(std::move(w));
}

void CrossingLines::expectOwn(std::string_view content) {
    own_.push_back(Own{"说：" + std::string(content), plat::Now() + kOwnSeconds});
    while (own_.size() > kMaxOwn) own_.pop_front();
}

void CrossingLines::addVOD(std::string_view from, std::string_view song, bool isMaoXian) {
    Waiting w;
    w.vod = true;
    w.isMaoXian = isMaoXian;
    // The requester is a name: the title gets the rest of the line.
    w.text = OneLineText(from, kMaxNameCodePoints);
    w.song = OneLineText(song);
    add(std::move(w));
}

// Expected own messages are kept, so one relayed after this still starts at once.
void CrossingLines::stop() {
    waiting_.clear();
    dropped_.Flush();
}

size_t CrossingLines::inFlight() {
    const auto pane = pane_.lock();
    // A line counts while it is alive and directly inside the pane; the rest are pruned here, so
    // no callback has to remove them.
    std::erase_if(flying_, [&](const std::weak_ptr<ui::View>& weak) {
        auto line = weak.lock();
        return !line || !pane || line->superview() != pane.get();
    });
    return flying_.size();
}

void CrossingLines::add(Waiting w) {
    // Added before trimming: with 64 waiting, the 65th pushes out the oldest and stays itself.
    waiting_.push_back(std::move(w));
    while (waiting_.size() > kMaxWaiting) {
        waiting_.pop_front();
        dropped_.Note("waiting " + std::to_string(kMaxWaiting));
    }
    startWaiting();
}

void CrossingLines::startWaiting() {
    // A line that arrives while this one starts comes back here: one loop.
    if (starting_) return;
    const auto pane = pane_.lock();
    if (!pane) {
        waiting_.clear();
        return;
    }
    starting_ = true;
    while (!waiting_.empty() && inFlight() < kMaxInFlight) {
        constexpr double kFrame = 1.0 / 60;
        const double now = plat::Now();
        // Of ten lines arriving together with room to fly, four start now, four in the next frame
        // and two in the one after.
        if (now - frameStart_ >= kFrame) frameStart_ = now, startsThisFrame_ = 0;
        if (startsThisFrame_ >= kStartsPerFrame) {
            if (!resumeAsked_) {
                // One resume at a time; further calls in the same frame rely on the one already
                // asked for.
                resumeAsked_ = true;
                // Waits out the rest of the frame: 5 ms into it, some 11.7 ms remain.
                plat::DispatchAfter(std::max(0.0, frameStart_ + kFrame - now),
                                    [weak = weak_from_this()] {
                                        if (auto self = weak.lock()) {
                                            // The next frame: its starts are counted afresh.
                                            self->resumeAsked_ = false;
                                            // Reset by hand, since a timer firing slightly early
                                            // would fail the elapsed-time test above.
                                            self->frameStart_ = plat::Now();
                                            self->startsThisFrame_ = 0;
                                            self->startWaiting();
                                        }
                                    });
            }
            break;
        }
        ++startsThisFrame_;
        // Taken out before it starts, because a line arriving meanwhile may add to the queue or
        // trim its front.
        const Waiting w = std::move(waiting_.front());
        waiting_.pop_front();
        start(w, pane.get());
    }
    if (waiting_.empty()) dropped_.Flush();
    starting_ = false;
}

void CrossingLines::start(const Waiting& w, ui::View* pane) {
    std::shared_ptr<LineView> line;
    double width = 0, frameWidth = 0, height = 0;
    if (w.vod) {
        auto vod = std::make_shared<MovingVODView>();
        const ui::Font font = ui::Font::System(kCrossingFontSize);
        // The title gets what the rest of the line leaves.
        const std::string from = CutToWidth(w.text, font, kMaxLineWidth / 2);
        const double rest =
            gfx::MeasureText(MovingVODView::Text(from, "", w.isMaoXian), font).width;
        vod->from = from;
        vod->song = CutToWidth(w.song, font, kMaxLineWidth - rest);
        vod->fontSize = kCrossingFontSize;
        vod->isMaoXian = w.isMaoXian;
        const ui::Size size =
            gfx::MeasureText(MovingVODView::Text(*vod->from, *vod->song, w.isMaoXian), font);
        // The frame is 10 points wider than the measured text here, while a flying message's frame
        // fits its text exactly.
        width = size.width, frameWidth = size.width + 10, height = size.height;
        line = vod;
    } else {
        auto fly = std::make_shared<MovingFlyMsgView>();
        const ui::Font font = ui::Font::BoldSystem(kCrossingFontSize);
        fly->content = CutToWidth(w.text, font, kMaxLineWidth);
        fly->fontSize = kCrossingFontSize;
        const ui::Size size = gfx::MeasureText(*fly->content, font);
        width = frameWidth = size.width, height = size.height;
        line = fly;
    }
    // Held weakly, so this record doesn't keep a crossed line alive.
    flying_.push_back(line);
    StartMovingLine(line, pane, width, CrossingLineY(), frameWidth, height,
                    [weak = weak_from_this()] {
                        if (auto self = weak.lock()) self->startWaiting();
                    });
}

}  // namespace room
