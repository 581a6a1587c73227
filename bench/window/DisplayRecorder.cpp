/*
 * Captures an X display's root window at a steady pace on a background thread. The constructor
 * opens the connection, tries to set up a shared-memory image and starts the thread, which from
 * then on is the one reading the screen. begin() and end() only flip a flag and empty or hand over
 * the picture list under the mutex, so the thread idles through its periods between recordings.
 * When the display cannot be opened there is no Impl and no thread, and recordings come back
 * empty.
 */
#include "DisplayRecorder.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstring>

namespace {
using Clock = std::chrono::steady_clock;
}

struct DisplayRecorder::Impl {
    Display* dpy = nullptr;
    // Through shared memory when the server offers it: a copy of the screen
    // then costs a few milliseconds, not tens, and the rate holds under load.
    XImage* shared = nullptr;
    XShmSegmentInfo segment{};

    // Leaves `shared` null on each early return, which makes run() fetch pictures with XGetImage
    // instead.
    void shareMemory(int width, int height) {
        if (!XShmQueryExtension(dpy)) return;
        const int screen = DefaultScreen(dpy);
        XImage* img =
            XShmCreateImage(dpy, DefaultVisual(dpy, screen), unsigned(DefaultDepth(dpy, screen)),
                            ZPixmap, nullptr, &segment, unsigned(width), unsigned(height));
        if (!img) return;
        segment.shmid =
            shmget(IPC_PRIVATE, size_t(img->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
        if (segment.shmid < 0) {
            XDestroyImage(img);
            return;
        }
        segment.shmaddr = img->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
        segment.readOnly = False;
        const bool attached =
            segment.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(dpy, &segment);
        // Waits until the server has handled the attach, because the segment is marked for removal
        // next.
        XSync(dpy, False);
        // Removed now: the segment goes when both sides let go of it.
        shmctl(segment.shmid, IPC_RMID, nullptr);
        if (!attached) {
            if (segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment.shmaddr);
            img->data = nullptr;
            XDestroyImage(img);
            return;
        }
        shared = img;
    }
    ~Impl() {
        if (!shared) return;
        XShmDetach(dpy, &segment);
        XDestroyImage(shared);
        shmdt(segment.shmaddr);
    }
};

DisplayRecorder::DisplayRecorder(const std::string& display, double picturesPerSecond)
    : period_(1.0 / picturesPerSecond) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return;
    impl_ = std::make_unique<Impl>();
    impl_->dpy = dpy;
    width_ = DisplayWidth(dpy, DefaultScreen(dpy));
    height_ = DisplayHeight(dpy, DefaultScreen(dpy));
    impl_->shareMemory(width_, height_);
    // Started last, since run() reads the connection, size and shared image without a lock.
    thread_ = std::thread([this] { run(); });
}

DisplayRecorder::~DisplayRecorder() {
    stop_ = true;
    // The thread must be gone before the image and then the connection it uses are released; ~Impl
    // still needs the connection open to detach.
    if (thread_.joinable()) thread_.join();
    if (!impl_) return;
    Display* dpy = impl_->dpy;
    impl_.reset();
    XCloseDisplay(dpy);
}

double DisplayRecorder::now() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Counts intervals, not pictures: 31 pictures spanning 1 s give 30.
double DisplayRecorder::rate(const std::vector<Picture>& p) {
    if (p.size() < 2 || p.back().t <= p.front().t) return 0;
    return double(p.size() - 1) / (p.back().t - p.front().t);
}

void DisplayRecorder::windowOrigin(unsigned long window, int& x, int& y) const {
    x = y = 0;
    if (!impl_) return;
    // Its own connection: the recording thread keeps the other one busy.
    Display* d = XOpenDisplay(DisplayString(impl_->dpy));
    if (!d) return;
    Window child = 0;
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    XCloseDisplay(d);
}

void DisplayRecorder::begin() {
    std::lock_guard<std::mutex> lock(mutex_);
    pictures_.clear();
    recording_ = true;
}

std::vector<Picture> DisplayRecorder::end() {
    std::lock_guard<std::mutex> lock(mutex_);
    recording_ = false;
    return std::move(pictures_);
}

void DisplayRecorder::run() {
    Display* dpy = impl_->dpy;
    const Window root = DefaultRootWindow(dpy);
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period_));
    auto next = Clock::now();
    while (!stop_) {
        bool want;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            want = recording_;
        }
        // The screen is copied outside the lock, so begin() and end() need not wait for it.
        if (want) {
            Picture p;
            p.t = now();
            XImage* img = impl_->shared;
            if (img && !XShmGetImage(dpy, root, img, 0, 0, AllPlanes)) img = nullptr;
            if (!impl_->shared)
                img = XGetImage(dpy, root, 0, 0, unsigned(width_), unsigned(height_), AllPlanes,
                                ZPixmap);
            // Rows are copied one by one because bytes_per_line may exceed width * 4; images of
            // another pixel size are dropped.
            if (img && img->bits_per_pixel == 32) {
                p.px.resize(size_t(width_) * size_t(height_));
                for (int y = 0; y < height_; ++y)
                    std::memcpy(&p.px[size_t(y) * size_t(width_)],
                                img->data + size_t(y) * size_t(img->bytes_per_line),
                                size_t(width_) * 4);
                std::lock_guard<std::mutex> lock(mutex_);
                // Checked again, as end() may have come during the copy.
                if (recording_) pictures_.push_back(std::move(p));
            }
            // An XGetImage picture is new each time; the shared one is reused until ~Impl.
            if (img && img != impl_->shared) XDestroyImage(img);
        }
        next += period;
        const auto late = Clock::now();
        // At 30 a second the period is about 33 ms; after a 50 ms copy the schedule restarts from
        // now.
        if (next < late) next = late;  // a late picture does not bunch up the next ones
        std::this_thread::sleep_until(next);
    }
}
