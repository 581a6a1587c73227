#pragma once
// The flying messages and accepted songs and dares that cross the room's
// right pane. Each starts at once at its own height and crosses the whole
// pane; a room sends them far slower than they cross. Under a flood, past
// kMaxInFlight lines in flight, the newest wait in a queue of at most
// kMaxWaiting, as texts not yet laid out, the oldest waiting dropped first;
// a waiting line starts when one in flight has crossed.

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

#include "platform/foundation/ThrottledLog.h"
#include "platform/ui/View.h"

namespace room {

class CrossingLines : public std::enable_shared_from_this<CrossingLines> {
  public:
    // A line crosses a 944-point pane in (its width + 944) / 60 s: the
    // longest a room shows (4,000 points) in some 82 s, a 100-character
    // message in some 77 s, so two a second, the most a room meets, keep up
    // to 165 in flight. Each keeps of its picture only the tiles the pane
    // shows (the pane's width and two tiles at most) and a recording of one
    // cut line of text.
    static constexpr size_t kMaxInFlight = 176;
    static constexpr size_t kMaxWaiting = 64;

    explicit CrossingLines(const std::shared_ptr<ui::View>& pane) : pane_(pane) {}
    const ui::View* pane() const { return pane_.lock().get(); }

    // A flying message: the text as built from the chat frame.
    void addFlyMsg(std::string_view text);
    // The user has just sent a flying message of `content`: when the server
    // relays it (a text ending in "说：" and the content) within a minute, it
    // starts at once, whatever a flood keeps waiting. At most kMaxOwn are
    // expected at a time, the oldest forgotten first.
    void expectOwn(std::string_view content);
    static constexpr size_t kMaxOwn = 8;
    // A line is laid out and first drawn as it starts: under a flood, lines
    // arriving together, or taking the places of lines that crossed
    // together, start a few a frame rather than all in one turn of the loop
    // (some 240 a second, far above what a room sends).
    static constexpr int kStartsPerFrame = 4;
    static constexpr double kOwnSeconds = 60;
    // The performer accepted a song (or a dare) that `from` asked for.
    void addVOD(std::string_view from, std::string_view song, bool isMaoXian);
    // Drops what waits; lines in flight cross on.
    void stop();

    size_t inFlight();
    size_t waiting() const { return waiting_.size(); }
    uint64_t dropped() const { return dropped_.total(); }

  private:
    struct Waiting {
        bool vod = false, isMaoXian = false;
        std::string text, song;  // the flying text, or requester and title
    };
    void add(Waiting w);
    // Starts what waits while lines may fly, at most kStartsPerFrame a frame.
    void startWaiting();
    void start(const Waiting& w, ui::View* pane);

    std::weak_ptr<ui::View> pane_;
    std::deque<std::weak_ptr<ui::View>> flying_;
    std::deque<Waiting> waiting_;
    struct Own {
        std::string tail;  // "说：" and the content sent
        double until = 0;
    };
    std::deque<Own> own_;
    bool starting_ = false;
    double frameStart_ = -1;  // the frame whose waiting-line starts are counted
    int startsThisFrame_ = 0;
    bool resumeAsked_ = false;
    // The first drop of a flood is written at once, the rest counted in one
    // line when the queue has drained (or a minute on).
    plat::ThrottledLog dropped_{plat::LogLevel::Warning, "room",
                                "flying lines dropped while waiting to cross", 60};
};

}  // namespace room
