/*
 * Routes readings to one registered delegate after adjusting the x and y axes for the current
 * interface orientation. GxAccelerometer holds no state: its setters forward to a shared
 * dispatcher that is built on first use. The orientation lives outside the dispatcher, so purging
 * drops the delegate and interval but keeps the orientation.
 */
#include "engine/GxAccelerometer.h"

namespace gx {

namespace {
AccelerometerDispatcher* s_sharedDispatcher = nullptr;
int s_orientation = kGxOrientationPortrait;
}  // namespace

AccelerometerDispatcher* AccelerometerDispatcher::sharedAccelerometerDispather() {
    if (!s_sharedDispatcher) s_sharedDispatcher = new AccelerometerDispatcher();
    return s_sharedDispatcher;
}

void AccelerometerDispatcher::purgeSharedAccelerometerDispather() {
    delete s_sharedDispatcher;
    s_sharedDispatcher = nullptr;
}

// Replaces any earlier delegate; null unregisters, after which readings are dropped.
void AccelerometerDispatcher::addDelegate(GxAccelerometerDelegate* delegate) {
    delegate_ = delegate;
    sensorDelegate_ = delegate != nullptr;
}

void AccelerometerDispatcher::setStatusBarOrientation(int orientation) {
    s_orientation = orientation;
}
int AccelerometerDispatcher::statusBarOrientation() {
    return s_orientation;
}

void AccelerometerDispatcher::accelerometerDidAccelerate(double x, double y, double z,
                                                         double timestamp) {
    if (!delegate_) return;
    acceleration_.x = x;
    acceleration_.y = y;
    acceleration_.z = z;
    acceleration_.timestamp = timestamp;
    // The cases read the parameters x and y, since the fields are overwritten one after the other.
    // In landscape left (0.2, -1) becomes (1, 0.2).
    switch (s_orientation) {
        case kGxOrientationPortraitUpsideDown:
            acceleration_.x = -y;
            acceleration_.y = -x;
            break;
        case kGxOrientationLandscapeLeft:
            acceleration_.x = -y;
            acceleration_.y = x;
            break;
        case kGxOrientationLandscapeRight:
            acceleration_.x = y;
            acceleration_.y = -x;
            break;
        default:
            break;
    }
    // The delegate gets a pointer to the dispatcher's own field, which the next reading
    // overwrites.
    delegate_->didAccelerate(&acceleration_);
}

void GxAccelerometer::setDelegate(GxAccelerometerDelegate* delegate) {
    AccelerometerDispatcher::sharedAccelerometerDispather()->addDelegate(delegate);
}

void GxAccelerometer::setAccelerometerInterval(float interval) {
    AccelerometerDispatcher::sharedAccelerometerDispather()->setAccelerometerInterval(interval);
}

}  // namespace gx
