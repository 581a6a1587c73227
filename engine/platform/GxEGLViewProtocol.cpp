/*
 * Maps design points to screen pixels and turns raw touches into engine touch objects.
 * setDesignResolutionSize fixes the scales and the viewport rectangle; the viewport, scissor and
 * touch conversions then all rest on them. Touch ids pass through a table of slots that begin
 * fills, move reads, and end or cancel empties before the delegate hears of it. That table belongs
 * to the process, not to one view object.
 */
#include "engine/platform/GxEGLViewProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/GxDictionary.h"
#include "engine/GxDirector.h"
#include "engine/GxInteger.h"
#include "engine/GxSet.h"
#include "engine/GxTouch.h"

namespace gx {

namespace {

constexpr int kMaxTouches = 5;

// Each filled slot owns one reference to its touch. Bit i of the mask is set while slot i is
// taken, and the dictionary maps a platform id to its slot; all three must change together.
GxTouch* s_touchSlots[kMaxTouches] = {};
unsigned int s_touchSlotBits = 0;

// Made by static initialisation and kept for the whole process.
GxDictionary s_touchIdToSlot;

GxDictionary& touchIdToSlot() {
    return s_touchIdToSlot;
}

// Claims the lowest free slot as well as finding it: with bits 00101, slot 1 is returned and the
// bits become 00111. Gives -1 when all are taken.
int getUnUsedIndex() {
    unsigned int temp = s_touchSlotBits;
    for (int i = 0; i < kMaxTouches; i++) {
        if (!(temp & 0x00000001)) {
            s_touchSlotBits |= (1u << i);
            return i;
        }
        temp >>= 1;
    }
    return -1;
}

void removeUsedIndexBit(int index) {
    // Shifting by a negative or too large count is undefined, so such an index is ignored.
    if (index < 0 || index >= kMaxTouches) return;
    s_touchSlotBits &= ~(1u << index);
}

}  // namespace

GxEGLViewProtocol::GxEGLViewProtocol() {
    std::memset(m_szViewName, 0, sizeof(m_szViewName));
}

GxEGLViewProtocol::~GxEGLViewProtocol() = default;

unsigned int GxEGLViewProtocol::touchSlotBits() {
    return s_touchSlotBits;
}

// Drops touches in progress without telling the delegate. Later moves and ends for their ids are
// ignored, as the ids are no longer mapped.
void GxEGLViewProtocol::resetTouchTable() {
    for (GxTouch*& t : s_touchSlots) {
        if (t) t->release();
        t = nullptr;
    }
    s_touchSlotBits = 0;
    touchIdToSlot().removeAllObjects();
}

// Example with a 1024 x 768 screen and a 480 x 320 design: the raw scales are 2.13 and 2.4.
// No-border takes 2.4, so the viewport is 1152 wide and starts at x = -64, cropped on both sides.
// Show-whole takes 2.13 and leaves bars of about 43 pixels above and below. Other policies not
// named below keep both scales and stretch to fill the screen.
void GxEGLViewProtocol::setDesignResolutionSize(float width, float height,
                                                ResolutionPolicy policy) {
    // The size is a divisor below; a zero leaves the earlier setup untouched.
    if (width == 0.0f || height == 0.0f) return;
    m_obDesignResolutionSize.setSize(width, height);
    m_fScaleX = m_obScreenSize.width / m_obDesignResolutionSize.width;
    m_fScaleY = m_obScreenSize.height / m_obDesignResolutionSize.height;

    if (policy == kResolutionNoBorder) {
        m_fScaleX = m_fScaleY = std::max(m_fScaleX, m_fScaleY);
    } else if (policy == kResolutionShowWhole) {
        m_fScaleX = m_fScaleY = std::min(m_fScaleX, m_fScaleY);
    } else if (policy == kResolutionKeepHeight) {
        m_fScaleX = m_fScaleY;
        // The design width gives way here: 1024 / 2.4 = 426.67 is rounded up to 427 whole points,
        // so the viewport may slightly overhang the screen.
        m_obDesignResolutionSize.width = std::ceil(m_obScreenSize.width / m_fScaleX);
    } else if (policy == kResolutionKeepWidth) {
        m_fScaleY = m_fScaleX;
        m_obDesignResolutionSize.height = std::ceil(m_obScreenSize.height / m_fScaleY);
    }

    float viewPortW = m_obDesignResolutionSize.width * m_fScaleX;
    float viewPortH = m_obDesignResolutionSize.height * m_fScaleY;
    m_obViewPortRect.setRect((m_obScreenSize.width - viewPortW) / 2,
                             (m_obScreenSize.height - viewPortH) / 2, viewPortW, viewPortH);
    m_eResolutionPolicy = policy;

    // Comes last because the keep-height and keep-width cases change the design size.
    GxDirector::sharedDirector()->setWinSize(m_obDesignResolutionSize);
}

const GxSize& GxEGLViewProtocol::getDesignResolutionSize() const {
    return m_obDesignResolutionSize;
}

const GxSize& GxEGLViewProtocol::getFrameSize() const {
    return m_obScreenSize;
}

// Leaves scales, viewport and policy as they were; setDesignResolutionSize has to run afterwards
// to fit them to the new size.
void GxEGLViewProtocol::setFrameSize(float width, float height) {
    m_obDesignResolutionSize = m_obScreenSize = GxSize(width, height);
}

// Only no-border crops the design. In the 480 x 320 example about 426.67 x 320 points stay
// visible, starting at x = 26.67.
GxSize GxEGLViewProtocol::getVisibleSize() const {
    if (m_eResolutionPolicy == kResolutionNoBorder) {
        return GxSize(m_obScreenSize.width / m_fScaleX, m_obScreenSize.height / m_fScaleY);
    }
    return m_obDesignResolutionSize;
}

GxPoint GxEGLViewProtocol::getVisibleOrigin() const {
    if (m_eResolutionPolicy == kResolutionNoBorder) {
        return GxPoint((m_obDesignResolutionSize.width - m_obScreenSize.width / m_fScaleX) / 2,
                       (m_obDesignResolutionSize.height - m_obScreenSize.height / m_fScaleY) / 2);
    }
    return GxPointZero;
}

// With a null delegate touches go unreported, but the slot table is still kept up to date.
void GxEGLViewProtocol::setTouchDelegate(EGLTouchDelegate* delegate) {
    m_pDelegate = delegate;
}

// The casts cut toward zero, and the origin is added first, so a position is truncated once, as a
// sum. Sizes take the scale alone.
void GxEGLViewProtocol::viewportInPixels(float x, float y, float w, float h, int out[4]) const {
    out[0] = static_cast<int>(x * m_fScaleX + m_obViewPortRect.origin.x);
    out[1] = static_cast<int>(y * m_fScaleY + m_obViewPortRect.origin.y);
    out[2] = static_cast<int>(w * m_fScaleX);
    out[3] = static_cast<int>(h * m_fScaleY);
}

// Without GL these only compute; the GL view overrides them to apply the box.
void GxEGLViewProtocol::applyViewportInPoints(float, float, float, float) {}
void GxEGLViewProtocol::applyScissorInPoints(float, float, float, float) {}
bool GxEGLViewProtocol::isScissorOn() {
    return false;
}
GxRect GxEGLViewProtocol::getScissorRectInPoints() {
    return GxRectZero;
}

void GxEGLViewProtocol::setViewName(const char* name) {
    if (name && std::strlen(name) > 0) {
        // strncpy writes no terminator when the name fills the limit, hence the explicit one. A
        // null or empty name keeps the old one.
        std::strncpy(m_szViewName, name, kViewNameBytes);
        m_szViewName[kViewNameBytes] = '\0';
    }
}

void GxEGLViewProtocol::onTouchesBegin(int num, int ids[], float xs[], float ys[]) {
    GxSet set;
    for (int i = 0; i < num; ++i) {
        int id = ids[i];
        // A repeated begin for a live id is skipped. The test is on the stored object's pointer,
        // so slot 0 counts as present too.
        if (touchIdToSlot().objectForKey(id)) continue;
        int unusedIndex = getUnUsedIndex();
        if (unusedIndex == -1) continue;  // all five slots taken
        GxTouch* touch = s_touchSlots[unusedIndex] = new GxTouch();
        // Undoes the viewport mapping: with origin -64 and scale 2.4, pixel x = 176 becomes (176 +
        // 64) / 2.4 = 100 points.
        touch->setTouchInfo(unusedIndex, (xs[i] - m_obViewPortRect.origin.x) / m_fScaleX,
                            (ys[i] - m_obViewPortRect.origin.y) / m_fScaleY);
        GxInteger* slot = new GxInteger(unusedIndex);
        touchIdToSlot().setObject(slot, id);
        // Drops the creator's reference; the dictionary's own keeps the number alive.
        slot->release();
        set.addObject(touch);
    }
    if (set.count() == 0 || !m_pDelegate) return;
    m_pDelegate->touchesBegan(&set, nullptr);
}

void GxEGLViewProtocol::onTouchesMove(int num, int ids[], float xs[], float ys[]) {
    GxSet set;
    for (int i = 0; i < num; ++i) {
        GxInteger* index = static_cast<GxInteger*>(touchIdToSlot().objectForKey(ids[i]));
        // Ids that found no free slot at their begin were never mapped, so their moves are passed
        // over here.
        if (!index) continue;
        GxTouch* touch = s_touchSlots[index->getValue()];
        if (!touch) return;  // a mapping without its touch: stop this call
        touch->setTouchInfo(index->getValue(), (xs[i] - m_obViewPortRect.origin.x) / m_fScaleX,
                            (ys[i] - m_obViewPortRect.origin.y) / m_fScaleY);
        set.addObject(touch);
    }
    if (set.count() == 0 || !m_pDelegate) return;
    m_pDelegate->touchesMoved(&set, nullptr);
}

void GxEGLViewProtocol::collectEndingTouches(GxSet& set, int num, int ids[], float xs[],
                                             float ys[]) {
    for (int i = 0; i < num; ++i) {
        int id = ids[i];
        GxInteger* index = static_cast<GxInteger*>(touchIdToSlot().objectForKey(id));
        if (!index) continue;
        // Copied out now, since removing the id below may free the number object.
        int slot = index->getValue();
        GxTouch* touch = s_touchSlots[slot];
        if (!touch) return;
        touch->setTouchInfo(slot, (xs[i] - m_obViewPortRect.origin.x) / m_fScaleX,
                            (ys[i] - m_obViewPortRect.origin.y) / m_fScaleY);
        // Must come before the release: the set's reference keeps the touch alive until the
        // delegate has seen it.
        set.addObject(touch);
        s_touchSlots[slot]->release();
        s_touchSlots[slot] = nullptr;
        removeUsedIndexBit(slot);
        touchIdToSlot().removeObjectForKey(id);
    }
}

// Unlike begin and move, this calls the delegate even with an empty set. The slots are already
// free by then, and the set lets go of its touches on return, so a delegate that keeps one must
// retain it.
void GxEGLViewProtocol::onTouchesEnd(int num, int ids[], float xs[], float ys[]) {
    GxSet set;
    collectEndingTouches(set, num, ids, xs, ys);
    if (m_pDelegate) m_pDelegate->touchesEnded(&set, nullptr);
}

void GxEGLViewProtocol::onTouchesCancel(int num, int ids[], float xs[], float ys[]) {
    GxSet set;
    collectEndingTouches(set, num, ids, xs, ys);
    if (m_pDelegate) m_pDelegate->touchesCancelled(&set, nullptr);
}

}  // namespace gx
