#pragma once
// The desktop display: the key window's view tree shown in a window of the
// machine, at the tablet's 1024 x 768 points scaled to fit (letterboxed),
// with the mouse as a finger, the wheel as scrolling and the keyboard as the
// tablet's keyboard. It runs on the main run loop: a 60 Hz timer takes the
// window's events and redraws when something may have changed.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Window.h"

namespace ui {

struct WindowDisplayOptions {
    std::string title = "Showroom";
    // Initial window size in screen pixels; 0 takes the design size.
    int width = 0;
    int height = 0;
    bool resizable = true;
};

// Where the design area lies in a drawable of the given pixel size.
struct Letterbox {
    double scale = 1;  // drawable pixels per point
    int x = 0, y = 0, width = 0, height = 0;
    static Letterbox Fit(int drawableWidth, int drawableHeight, Size design);
    // A drawable pixel in points of the design area (may lie outside it).
    Point ToPoints(double px, double py) const;
};

class WindowDisplay {
  public:
    // Whether a window can be opened here (a display server to talk to).
    static bool DisplayAvailable();
    // Opens the window over `root` (normally the key window) and starts
    // serving it on the main run loop. Null when no window can be opened.
    static std::unique_ptr<WindowDisplay> Open(Window* root, const WindowDisplayOptions& = {});
    ~WindowDisplay();
    WindowDisplay(const WindowDisplay&) = delete;
    WindowDisplay& operator=(const WindowDisplay&) = delete;

    // Takes pending window events and redraws when needed (the timer calls
    // this; tests may too).
    void Pump();
    // Draws the tree now and shows it.
    void Redraw();
    // Draws the tree now and answers the window's own pixels of the design
    // area, read back from what it shows.
    ImagePtr ReadBack();

    bool isClosed() const { return closed_; }
    // Runs when the person closes the window; the default ends the
    // application (its terminate path) and stops the main run loop.
    void setCloseHandler(std::function<void()> handler) { onClose_ = std::move(handler); }
    // The Escape key; answers whether something went back.
    void setBackHandler(std::function<bool()> handler) { onBack_ = std::move(handler); }

    // Frames shown, and frames drawn but not shown since they equalled the
    // picture on the window.
    std::uint64_t framesDrawn() const { return framesDrawn_; }
    std::uint64_t framesUnchanged() const { return framesUnchanged_; }
    // Pixels drawn again so far: only the boxes around views that changed
    // (and, after any work, views whose drawing cannot be compared) are.
    std::uint64_t pixelsDrawn() const { return pixelsDrawn_; }
    // Tests: after each frame, draw the whole tree afresh and count frames
    // whose picture differs from what drawing only the changes made.
    void setCheckDrawing(bool on) { checkDrawing_ = on; }
    std::uint64_t drawingMismatches() const { return drawingMismatches_; }
    // How long the last frame took to draw and show, in seconds.
    double lastDrawSeconds() const { return lastDrawSeconds_; }
    Letterbox letterbox() const { return box_; }

  private:
    struct Impl;
    explicit WindowDisplay(Window* root);
    void handleEvent(const void* event);
    bool needsRedraw();
    void draw(bool readBack, ImagePtr* out);
    void close();

    Window* root_;
    bool keyframesMoving_ = false;
    std::unique_ptr<Impl> impl_;
    Letterbox box_;
    bool closed_ = false;
    bool dirty_ = true;
    bool fullRedraw_ = true;
    bool volatileDue_ = true;
    bool inPump_ = false;
    bool checkDrawing_ = false;
    std::uint64_t pixelsDrawn_ = 0;
    std::uint64_t drawingMismatches_ = 0;
    bool redrawWanted_ = false;
    double lastDrawAt_ = 0;
    bool mouseDown_ = false;
    std::uint64_t framesDrawn_ = 0;
    std::uint64_t framesUnchanged_ = 0;
    double lastDrawSeconds_ = 0;
    std::uint64_t lastWork_ = 0;
    std::uint64_t lastDisplayRequests_ = 0;
    std::function<void()> onClose_;
    std::function<bool()> onBack_;
};

}  // namespace ui
