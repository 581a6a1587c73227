#pragma once
// The window, the application object, and screen and device information of a
// 1024 x 768 landscape tablet. Touches enter through the window: tests tap
// views with the helpers at the end of this file.

#include <map>
#include <set>

#include "platform/ui/View.h"

namespace ui {

class Window : public View {
  public:
    Window();
    explicit Window(const Rect& frame);
    ~Window() override;

    ViewController* rootViewController() const { return root_.get(); }
    void setRootViewController(std::shared_ptr<ViewController> vc);
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    static Window* keyWindow();

    // Touch delivery: hit test on Began, then the same view receives the
    // later phases; recognisers on the view and its ancestors see it first.
    void sendTouch(Point locationInWindow, TouchPhase phase, int tapCount = 1);
    View* touchedView() const { return touchView_; }
    // While a screen transition moves in this window (a presentation, a
    // dismissal, a push or a pop) no touch reaches anything in it, as the
    // tablet ignores touches until the transition ends: the window answers
    // no view to every hit test for as long as a returned hold lives. A hold
    // that outlives the window does nothing.
    std::shared_ptr<void> holdTouches();
    bool holdsTouches() const { return *touchHolds_ > 0; }
    View* hitTest(Point p) override;

    void layoutSubviews() override;
    // The status bar strip above the root screen (when the root stands below it).
    void drawRect(gfx::BitmapContext& ctx, const Rect& rect) override;
    std::uint64_t contentSignature() const override;
    // The strip's clock; empty: the local time. Pictures compared with
    // references fix it.
    static std::string& statusBarClockText();
    // Holds the strip's clock at its present reading until released, so
    // that all of one frame, drawn in pieces, shows one time.
    static void pinStatusBarClock(bool pinned);

  private:
    bool showsStatusBar() const;
    static std::string statusBarClock();
    std::shared_ptr<ViewController> root_;
    Touch touch_;
    View* touchView_ = nullptr;
    std::weak_ptr<View> touchViewKeep_;
    std::vector<std::shared_ptr<GestureRecognizer>> touchGestures_;
    bool gestureTookTouch_ = false;
    std::shared_ptr<int> touchHolds_ = std::make_shared<int>(0);
};

class Screen {
  public:
    static Screen& mainScreen();
    // The landscape screen the client runs on.
    Rect bounds() const { return Rect(0, 0, 1024, 768); }
    // Below the 20-point status bar unless the application hides it.
    Rect applicationFrame() const;
    static constexpr double kStatusBarHeight = 20;
    double scale() const { return scale_; }
    void setScale(double s) { scale_ = s > 0 ? s : 1; }  // tests
    double brightness = 0.5;

  private:
    double scale_ = 1;
};

enum class UserInterfaceIdiom { Phone = 0, Pad = 1 };

class Device {
  public:
    static Device& currentDevice();
    std::string name = "Showroom Tablet";
    std::string model = "iPad";
    std::string localizedModel = "iPad";
    std::string systemName = "iPhone OS";
    std::string systemVersion = "5.1";
    // Hardware model identifier, as the device probe reads it.
    std::string machine = "iPad2,1";
    UserInterfaceIdiom userInterfaceIdiom = UserInterfaceIdiom::Pad;
    InterfaceOrientation orientation = InterfaceOrientation::LandscapeLeft;
    bool multitaskingSupported = true;
    std::string identifierForVendor = "8C1A2F0E-3B7D-4C55-9E61-2D4F7A0B9C13";
    // Whether the toolkit sends appearance events to screens it did not show
    // itself: a screen whose view comes into or leaves a window, and the
    // child screens (addChildViewController) of one that hears them. Off, a
    // container that shows or hides a child's view sends them itself.
    bool forwardsAppearanceToChildren = true;
    // What the toolkit does: systems before 5.0 forward nothing.
    bool forwardsAppearance() const;
};

enum RemoteNotificationType : unsigned {
    RemoteNotificationTypeNone = 0,
    RemoteNotificationTypeBadge = 1 << 0,
    RemoteNotificationTypeSound = 1 << 1,
    RemoteNotificationTypeAlert = 1 << 2,
};

class Application;

// The application delegate's hooks; all optional.
class ApplicationDelegate {
  public:
    virtual ~ApplicationDelegate() = default;
    virtual bool applicationDidFinishLaunchingWithOptions(
        Application*, const std::map<std::string, std::string>&) {
        return true;
    }
    virtual bool applicationHandleOpenURL(Application*, const std::string& /*url*/) {
        return false;
    }
    virtual void applicationDidRegisterForRemoteNotificationsWithDeviceToken(
        Application*, const std::string& /*token*/) {}
    virtual void applicationDidFailToRegisterForRemoteNotificationsWithError(
        Application*, const std::string& /*error*/) {}
    virtual void applicationDidReceiveRemoteNotification(Application*,
                                                         const std::string& /*payloadJson*/) {}
    virtual void applicationWillResignActive(Application*) {}
    virtual void applicationDidEnterBackground(Application*) {}
    virtual void applicationWillEnterForeground(Application*) {}
    virtual void applicationDidBecomeActive(Application*) {}
    virtual void applicationWillTerminate(Application*) {}
    virtual void applicationDidReceiveMemoryWarning(Application*) {}
    virtual Window* window() const { return nullptr; }
};

// Notification names posted on the foundation's notification center.
inline constexpr const char* kApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActive";
inline constexpr const char* kApplicationWillResignActiveNotification =
    "ApplicationWillResignActive";
inline constexpr const char* kApplicationWillTerminateNotification = "ApplicationWillTerminate";
inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification =
    "ApplicationDidReceiveMemoryWarning";

class Application {
  public:
    static Application& sharedApplication();

    ApplicationDelegate* delegate() const { return delegate_; }
    void setDelegate(ApplicationDelegate* d) { delegate_ = d; }
    Window* keyWindow() const { return Window::keyWindow(); }

    // Opening another application or page: counted, and the last few kept;
    // answers whether some handler took it (tests install one; by default
    // http(s) counts as taken). Web addresses go to the opener where one is
    // installed (the desktop window installs the user's browser); any other
    // scheme that no handler takes is refused and logged (throttled: a flood
    // of addresses from outside makes one line a second).
    bool openURL(const std::string& url);
    bool canOpenURL(const std::string& url) const;
    // Addresses come from outside (push notices, pages) for as long as the
    // app runs, so only the last kKeptOpenedURLs are kept, oldest first.
    static constexpr std::size_t kKeptOpenedURLs = 16;
    const std::vector<std::string>& openedURLs() const { return opened_; }
    // Every address handed to openURL since the start (or the last reset).
    std::size_t openedURLCount() const { return openedCount_; }
    void setURLHandler(std::function<bool(const std::string&)> canOpen) {
        canOpen_ = std::move(canOpen);
    }
    void setURLOpener(std::function<bool(const std::string&)> opener) {
        opener_ = std::move(opener);
    }

    // Remote notifications: the request is recorded and handed to the push
    // layer when one is installed; the outcome comes from it (or from the
    // test) through the two deliver calls.
    void registerForRemoteNotificationTypes(unsigned types);
    void setRemoteNotificationRegistrar(std::function<void(unsigned types)> registrar) {
        registrar_ = std::move(registrar);
    }
    unsigned registeredNotificationTypes() const { return registeredTypes_; }
    int registrationRequests() const { return registrationRequests_; }
    void deliverDeviceToken(const std::string& token);
    void deliverRegistrationError(const std::string& error);
    void deliverRemoteNotification(const std::string& payloadJson);

    int applicationIconBadgeNumber = 0;
    bool idleTimerDisabled = false;
    bool networkActivityIndicatorVisible = false;
    InterfaceOrientation statusBarOrientation = InterfaceOrientation::LandscapeLeft;
    bool statusBarHidden = false;

    enum class State { Active, Inactive, Background };
    State applicationState() const { return state_; }
    // Life-cycle events, sent to the delegate and posted as notifications.
    void becomeActive();
    void resignActive();
    void terminate();
    void simulateMemoryWarning();

    // Clears recorded URLs and registrations (tests).
    void resetForTesting();

  private:
    ApplicationDelegate* delegate_ = nullptr;
    std::vector<std::string> opened_;
    std::size_t openedCount_ = 0;
    std::function<bool(const std::string&)> canOpen_;
    std::function<bool(const std::string&)> opener_;
    unsigned registeredTypes_ = 0;
    int registrationRequests_ = 0;
    std::function<void(unsigned)> registrar_;
    State state_ = State::Active;
};

// ---- Test helpers: touches at a view's centre or a point in it ----

// Began + Ended at the centre of the view's visible frame; false when the
// view is not in a window or something else is on top of that point.
bool Tap(View* view);
bool TapAt(View* view, Point pointInView);
// Began at `from`, moved to `to`, ended there (points in the view).
bool Drag(View* view, Point from, Point to);

}  // namespace ui
