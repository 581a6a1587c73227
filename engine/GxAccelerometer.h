#pragma once
// The accelerometer bridge. There is no motion sensor here: the dispatcher
// keeps its delegate and interval, and readings enter through
// accelerometerDidAccelerate() (tests), adjusted for the interface orientation.

namespace gx {

struct GxAcceleration {
    double x = 0;
    double y = 0;
    double z = 0;
    double timestamp = 0;
};

class GxAccelerometerDelegate {
  public:
    virtual ~GxAccelerometerDelegate() = default;
    virtual void didAccelerate(GxAcceleration* accelerationValue) = 0;
};

// Interface orientations as the status bar reports them.
enum {
    kGxOrientationPortrait = 1,
    kGxOrientationPortraitUpsideDown = 2,
    kGxOrientationLandscapeLeft = 3,
    kGxOrientationLandscapeRight = 4
};

class AccelerometerDispatcher {
  public:
    static AccelerometerDispatcher* sharedAccelerometerDispather();
    static void purgeSharedAccelerometerDispather();

    void addDelegate(GxAccelerometerDelegate* delegate);  // not owned
    GxAccelerometerDelegate* delegate() const { return delegate_; }
    // True while the (absent) platform sensor would report to this dispatcher.
    bool isSensorDelegate() const { return sensorDelegate_; }
    void setAccelerometerInterval(double interval) { interval_ = interval; }
    double accelerometerInterval() const { return interval_; }

    // A platform reading.
    void accelerometerDidAccelerate(double x, double y, double z, double timestamp);
    static void setStatusBarOrientation(int orientation);
    static int statusBarOrientation();

  private:
    GxAccelerometerDelegate* delegate_ = nullptr;
    GxAcceleration acceleration_;
    bool sensorDelegate_ = false;
    double interval_ = 0;
};

// The director's accelerometer object.
class GxAccelerometer {
  public:
    void setDelegate(GxAccelerometerDelegate* delegate);
    void setAccelerometerInterval(float interval);
};

}  // namespace gx
