/*
 * Forms the scene tree: a node holds its children in an array, while a child points back to its
 * parent without a reference. Entering and leaving pass down the tree and switch the running flag,
 * which decides whether new actions and updates start paused. Geometry setters mark cached
 * matrices dirty, and nodeToParentTransform rebuilds on demand. visit puts that matrix on the GL
 * stack, sorts the children if their order is stale, and draws the subtree.
 */
#include "engine/GxNode.h"

#include <cfloat>
#include <cmath>

#include "engine/GxAction.h"
#include "engine/GxActionManager.h"
#include "engine/GxCamera.h"
#include "engine/GxDirector.h"
#include "engine/GxGrid.h"
#include "engine/GxMacros.h"
#include "engine/GxScheduler.h"
#include "engine/math/GLMatrix.h"

namespace gx {

namespace {
// Shared by all nodes. addChild and reorderChild each take the next number, so among siblings of
// equal z the one added or reordered last sorts last. Starting at 1 keeps new numbers above the 0
// that visit leaves on nodes already drawn.
unsigned int s_globalOrderOfArrival = 1;
}

unsigned int GxNode::globalOrderOfArrival() {
    return s_globalOrderOfArrival;
}

GxNode::GxNode() {
    // The director must already have its action manager and scheduler, as both are retained
    // without a null check. Each node holds its own reference to them until they are replaced or
    // the node is destroyed.
    GxDirector* director = GxDirector::sharedDirector();
    m_pActionManager = director->getActionManager();
    m_pActionManager->retain();
    m_pScheduler = director->getScheduler();
    m_pScheduler->retain();
}

GxNode::~GxNode() {
    GX_SAFE_RELEASE(m_pActionManager);
    GX_SAFE_RELEASE(m_pScheduler);
    GX_SAFE_RELEASE(m_pCamera);
    GX_SAFE_RELEASE(m_pGrid);
    GX_SAFE_RELEASE(m_pShaderProgram);
    GX_SAFE_RELEASE(m_pUserObject);
    // A child that is retained elsewhere outlives this node, so its bare parent pointer is cleared
    // before the array is released.
    if (m_pChildren && m_pChildren->count() > 0) {
        GxObject* child = nullptr;
        GXARRAY_FOREACH(m_pChildren, child) {
            static_cast<GxNode*>(child)->setParent(nullptr);
        }
    }
    GX_SAFE_RELEASE(m_pChildren);
}

GxNode* GxNode::create() {
    return gxCreateAutoreleased<GxNode>();
}

void GxNode::update(float) {}

bool GxNode::init() {
    return true;
}

void GxNode::setZOrder(int z) {
    _setZOrder(z);
    // reorderChild also gives the node a new arrival number, so setting the z it already has still
    // moves it behind its siblings of that z in drawing order, and thus on top of them. The direct
    // call above covers a node without a parent.
    if (m_pParent) m_pParent->reorderChild(this, z);
}
void GxNode::_setZOrder(int z) {
    m_nZOrder = z;
}
int GxNode::getZOrder() const {
    return m_nZOrder;
}

void GxNode::setVertexZ(float z) {
    // Needs no dirty flag: transform() writes this value into the GL matrix on every call, outside
    // the cached 2D transform.
    m_fVertexZ = z;
}
float GxNode::getVertexZ() const {
    return m_fVertexZ;
}

void GxNode::setScaleX(float s) {
    m_fScaleX = s;
    // The two flags are cleared separately, by nodeToParentTransform and parentToNodeTransform. A
    // setter that changes geometry has to raise both, or one of the cached matrices goes stale.
    m_bTransformDirty = m_bInverseDirty = true;
}
float GxNode::getScaleX() const {
    return m_fScaleX;
}
void GxNode::setScaleY(float s) {
    m_fScaleY = s;
    m_bTransformDirty = m_bInverseDirty = true;
}
float GxNode::getScaleY() const {
    return m_fScaleY;
}
void GxNode::setScale(float s) {
    m_fScaleX = m_fScaleY = s;
    m_bTransformDirty = m_bInverseDirty = true;
}
float GxNode::getScale() const {
    // Speaks for both axes only while they are equal; after setScaleX or setScaleY it reports the
    // x factor alone.
    return m_fScaleX;
}

void GxNode::setPosition(const GxPoint& p) {
    m_obPosition = p;
    m_bTransformDirty = m_bInverseDirty = true;
}
const GxPoint& GxNode::getPosition() const {
    return m_obPosition;
}
void GxNode::setPosition(float x, float y) {
    setPosition(GxPoint(x, y));
}
void GxNode::getPosition(float* x, float* y) const {
    *x = m_obPosition.x;
    *y = m_obPosition.y;
}
void GxNode::setPositionX(float x) {
    setPosition(GxPoint(x, m_obPosition.y));
}
float GxNode::getPositionX() const {
    return m_obPosition.x;
}
void GxNode::setPositionY(float y) {
    setPosition(GxPoint(m_obPosition.x, y));
}
float GxNode::getPositionY() const {
    return m_obPosition.y;
}

void GxNode::setSkewX(float s) {
    m_fSkewX = s;
    m_bTransformDirty = m_bInverseDirty = true;
}
float GxNode::getSkewX() const {
    return m_fSkewX;
}
void GxNode::setSkewY(float s) {
    m_fSkewY = s;
    m_bTransformDirty = m_bInverseDirty = true;
}
float GxNode::getSkewY() const {
    return m_fSkewY;
}

void GxNode::setAnchorPoint(const GxPoint& p) {
    if (p.equals(m_obAnchorPoint)) return;
    m_obAnchorPoint = p;
    // The anchor is a fraction of the content size, cached in points: 0.5 of a width of 200 gives
    // 100. setContentSize repeats this calculation, so the cached value follows whichever of the
    // two changes.
    m_obAnchorPointInPoints = GxPoint(m_obContentSize.width * p.x, m_obContentSize.height * p.y);
    m_bTransformDirty = m_bInverseDirty = true;
}
const GxPoint& GxNode::getAnchorPoint() const {
    return m_obAnchorPoint;
}
const GxPoint& GxNode::getAnchorPointInPoints() const {
    return m_obAnchorPointInPoints;
}

void GxNode::setContentSize(const GxSize& s) {
    // An unchanged size leaves the cached anchor and matrices as they are, so subclasses cannot
    // count on work being done here for an equal size.
    if (s.equals(m_obContentSize)) return;
    m_obContentSize = s;
    m_obAnchorPointInPoints = GxPoint(s.width * m_obAnchorPoint.x, s.height * m_obAnchorPoint.y);
    m_bTransformDirty = m_bInverseDirty = true;
}
const GxSize& GxNode::getContentSize() const {
    return m_obContentSize;
}

void GxNode::setVisible(bool v) {
    m_bVisible = v;
}
bool GxNode::isVisible() const {
    return m_bVisible;
}

void GxNode::setRotation(float r) {
    m_fRotationX = m_fRotationY = r;
    m_bTransformDirty = m_bInverseDirty = true;
}
float GxNode::getRotation() const {
    // Like getScale, reports the x value alone, which differs from the y value after setRotationX
    // or setRotationY.
    return m_fRotationX;
}
void GxNode::setRotationX(float r) {
    m_fRotationX = r;
    m_bTransformDirty = m_bInverseDirty = true;
}
float GxNode::getRotationX() const {
    return m_fRotationX;
}
void GxNode::setRotationY(float r) {
    m_fRotationY = r;
    m_bTransformDirty = m_bInverseDirty = true;
}
float GxNode::getRotationY() const {
    return m_fRotationY;
}

void GxNode::setOrderOfArrival(unsigned int o) {
    m_uOrderOfArrival = o;
}
unsigned int GxNode::getOrderOfArrival() const {
    return m_uOrderOfArrival;
}
void GxNode::setGLServerState(unsigned int s) {
    m_eGLServerState = s;
}
unsigned int GxNode::getGLServerState() const {
    return m_eGLServerState;
}

void GxNode::ignoreAnchorPointForPosition(bool ignore) {
    if (ignore != m_bIgnoreAnchorPointForPosition) {
        m_bIgnoreAnchorPointForPosition = ignore;
        m_bTransformDirty = m_bInverseDirty = true;
    }
}
bool GxNode::isIgnoreAnchorPointForPosition() const {
    return m_bIgnoreAnchorPointForPosition;
}

GxGridBase* GxNode::getGrid() const {
    return m_pGrid;
}
void GxNode::setGrid(GxGridBase* grid) {
    // Retaining first keeps the grid alive when the same one is set again. The user object and
    // shader setters below follow the same order.
    GX_SAFE_RETAIN(grid);
    GX_SAFE_RELEASE(m_pGrid);
    m_pGrid = grid;
}
int GxNode::getTag() const {
    return m_nTag;
}
void GxNode::setTag(int tag) {
    m_nTag = tag;
}
void* GxNode::getUserData() const {
    return m_pUserData;
}
void GxNode::setUserData(void* d) {
    // A bare pointer that the node neither retains nor frees; the caller manages its lifetime.
    m_pUserData = d;
}
GxObject* GxNode::getUserObject() const {
    return m_pUserObject;
}
void GxNode::setUserObject(GxObject* o) {
    GX_SAFE_RETAIN(o);
    GX_SAFE_RELEASE(m_pUserObject);
    m_pUserObject = o;
}
void GxNode::setShaderProgramObject(GxObject* program) {
    GX_SAFE_RETAIN(program);
    GX_SAFE_RELEASE(m_pShaderProgram);
    m_pShaderProgram = program;
}

GxCamera* GxNode::getCamera() {
    // Created on first request, with the reference from new released in the destructor. Once it
    // exists, transform() applies it, so even a call that only looks at the camera adds that step
    // to drawing.
    if (!m_pCamera) m_pCamera = new GxCamera();
    return m_pCamera;
}

bool GxNode::isRunning() const {
    return m_bRunning;
}

// No script engine is installed, so the handler is only remembered.
void GxNode::registerScriptHandler(int handler) {
    unregisterScriptHandler();
    m_nScriptHandler = handler;
}
void GxNode::unregisterScriptHandler() {
    m_nScriptHandler = 0;
}

void GxNode::childrenAlloc() {
    m_pChildren = new GxArray();
    m_pChildren->initWithCapacity(4);
}

GxNode* GxNode::getChildByTag(int tag) {
    if (m_pChildren && m_pChildren->count() > 0) {
        GxObject* child = nullptr;
        GXARRAY_FOREACH(m_pChildren, child) {
            GxNode* node = static_cast<GxNode*>(child);
            // Looks at direct children only and returns the first match in array order. With
            // duplicate tags the result can change after the children are sorted.
            if (node->m_nTag == tag) return node;
        }
    }
    return nullptr;
}

GxArray* GxNode::getChildren() const {
    return m_pChildren;
}
unsigned int GxNode::getChildrenCount() const {
    return m_pChildren ? m_pChildren->count() : 0;
}

void GxNode::addChild(GxNode* child, int zOrder, int tag) {
    // The child must not be null and should have no parent, since nothing here detaches it from an
    // earlier one.
    if (!m_pChildren) childrenAlloc();
    insertChild(child, zOrder);
    child->m_nTag = tag;
    child->setParent(this);
    child->setOrderOfArrival(s_globalOrderOfArrival++);
    // A running parent has already passed through its own enter calls, so the child gets both at
    // once. Otherwise they come later, when the parent enters. The parent pointer and arrival
    // number are set by then.
    if (m_bRunning) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

void GxNode::addChild(GxNode* child, int zOrder) {
    addChild(child, zOrder, child->m_nTag);
}
void GxNode::addChild(GxNode* child) {
    addChild(child, child->m_nZOrder, child->m_nTag);
}

void GxNode::insertChild(GxNode* child, int z) {
    // The child is appended at the end and the array sorted only at the next visit, so adding many
    // children costs one sort.
    m_bReorderChildDirty = true;
    m_pChildren->addObject(child);
    child->_setZOrder(z);
}

void GxNode::setParent(GxNode* parent) {
    m_pParent = parent;
}
GxNode* GxNode::getParent() const {
    return m_pParent;
}

void GxNode::removeFromParent() {
    removeFromParentAndCleanup(true);
}

void GxNode::removeFromParentAndCleanup(bool cleanup) {
    // The parent's array may hold the last reference, in which case this node is destroyed during
    // the call; a caller without its own reference must not touch it afterwards.
    if (m_pParent) m_pParent->removeChild(this, cleanup);
}

void GxNode::removeChild(GxNode* child) {
    removeChild(child, true);
}

void GxNode::removeChild(GxNode* child, bool cleanup) {
    if (!m_pChildren) return;
    // A node that is not a direct child is ignored, so it gets no exit or cleanup calls from here.
    if (m_pChildren->containsObject(child)) detachChild(child, cleanup);
}

void GxNode::removeChildByTag(int tag) {
    removeChildByTag(tag, true);
}

void GxNode::removeChildByTag(int tag, bool cleanup) {
    GxNode* child = getChildByTag(tag);
    if (child) removeChild(child, cleanup);
}

void GxNode::removeAllChildren() {
    removeAllChildrenWithCleanup(true);
}

void GxNode::removeAllChildrenWithCleanup(bool cleanup) {
    if (!m_pChildren || m_pChildren->count() == 0) return;
    GxObject* child = nullptr;
    GXARRAY_FOREACH(m_pChildren, child) {
        GxNode* node = static_cast<GxNode*>(child);
        if (m_bRunning) {
            node->onExitTransitionDidStart();
            node->onExit();
        }
        // Without cleanup the node keeps its actions and scheduled updates. They were paused by
        // onExit and continue if the node is added and entered again.
        if (cleanup) node->cleanup();
        node->setParent(nullptr);
    }
    // Emptied only after the loop, so the array keeps the nodes alive through their exit and
    // cleanup calls.
    m_pChildren->removeAllObjects();
}

void GxNode::detachChild(GxNode* child, bool doCleanup) {
    if (m_bRunning) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (doCleanup) child->cleanup();
    child->setParent(nullptr);
    // Must stay last: dropping the array's reference may destroy the child, which the steps above
    // still use.
    m_pChildren->removeObject(child);
}

void GxNode::reorderChild(GxNode* child, int zOrder) {
    m_bReorderChildDirty = true;
    // The fresh number places the child after its siblings of equal z, even when its z is
    // unchanged.
    child->setOrderOfArrival(s_globalOrderOfArrival++);
    child->_setZOrder(zOrder);
}

void GxNode::sortAllChildren() {
    // Past this check m_pChildren must exist; visit calls in only when there are children. The
    // sort moves bare pointers inside the array, so no reference count changes.
    if (!m_bReorderChildDirty) return;
    unsigned int length = m_pChildren->count();
    GxObject** x = m_pChildren->data->arr;
    // Stable insertion sort: by z-order, then by order of arrival.
    for (unsigned int i = 1; i < length; ++i) {
        // Held aside because the shifts below overwrite its slot. With z and arrival A(0,1),
        // B(-1,2), C(0,3), B moves in front of A, and C stays put since 3 is not below 1, giving
        // B, A, C.
        GxNode* tempItem = static_cast<GxNode*>(x[i]);
        int j = static_cast<int>(i) - 1;
        while (j >= 0) {
            GxNode* nj = static_cast<GxNode*>(x[j]);
            if (tempItem->m_nZOrder < nj->m_nZOrder ||
                (tempItem->m_nZOrder == nj->m_nZOrder &&
                 tempItem->m_uOrderOfArrival < nj->m_uOrderOfArrival)) {
                x[j + 1] = x[j];
                --j;
            } else {
                break;
            }
        }
        // If the item belongs in front of everything, j has reached -1 and it lands in slot 0.
        x[j + 1] = tempItem;
    }
    m_bReorderChildDirty = false;
}

void GxNode::draw() {}

void GxNode::visit() {
    // Hides the whole subtree, as children are visited only from here.
    if (!m_bVisible) return;
    mxGLPushMatrix();
    if (m_pGrid && m_pGrid->isActive()) m_pGrid->beforeDraw();
    transform();

    if (m_pChildren && m_pChildren->count() > 0) {
        sortAllChildren();
        unsigned int i = 0;
        // Children of negative z are drawn beneath the node. The loop stops at the first z of 0 or
        // more, which is correct only because the array has just been sorted. With z values -2, 0,
        // 3 it visits one child and leaves i at 1, where the second loop carries on after draw().
        // The count is read again on each pass in case a visit changes it.
        for (; i < m_pChildren->count(); ++i) {
            GxNode* child = static_cast<GxNode*>(m_pChildren->objectAtIndex(i));
            if (!child || child->m_nZOrder >= 0) break;
            child->visit();
        }
        draw();
        for (; i < m_pChildren->count(); ++i) {
            GxNode* child = static_cast<GxNode*>(m_pChildren->objectAtIndex(i));
            if (child) child->visit();
        }
    } else {
        draw();
    }

    // The node's place is now fixed by the array itself. The sort is stable, so drawn siblings
    // with 0 keep their order, and one added or reordered later has a higher number and goes
    // behind them.
    m_uOrderOfArrival = 0;
    if (m_pGrid && m_pGrid->isActive()) m_pGrid->afterDraw(this);
    // Undoes the push at the top, so siblings start from the parent's matrix again. A return added
    // between the two would leave the stack unbalanced.
    mxGLPopMatrix();
}

void GxNode::transformAncestors() {
    if (m_pParent) {
        // Recursing before transforming applies the root first and the direct parent last. The
        // node's own transform is not included.
        m_pParent->transformAncestors();
        m_pParent->transform();
    }
}

void GxNode::transform() {
    mxMat4 transfrom4x4;
    GxAffineTransform tmpAffine = nodeToParentTransform();
    CGAffineToGL(&tmpAffine, transfrom4x4.mat);
    // Element 14 is the z translation in GL's column-major layout, which the 2D transform does not
    // supply.
    transfrom4x4.mat[14] = m_fVertexZ;
    mxGLMultMatrix(&transfrom4x4);

    // The camera is skipped while a grid is active. Otherwise it is applied around the anchor
    // point: move there, locate, move back.
    if (m_pCamera && !(m_pGrid && m_pGrid->isActive())) {
        bool translate = m_obAnchorPointInPoints.x != 0.0f || m_obAnchorPointInPoints.y != 0.0f;
        if (translate) mxGLTranslatef(m_obAnchorPointInPoints.x, m_obAnchorPointInPoints.y, 0);
        m_pCamera->locate();
        if (translate) mxGLTranslatef(-m_obAnchorPointInPoints.x, -m_obAnchorPointInPoints.y, 0);
    }
}

void GxNode::onEnter() {
    if (m_pChildren) {
        GxObject* child = nullptr;
        GXARRAY_FOREACH(m_pChildren, child) {
            static_cast<GxNode*>(child)->onEnter();
        }
    }
    // Lifts the pause on actions and updates that were added before the node was running. Children
    // have entered by now, while this node's running flag is raised last.
    resumeSchedulerAndActions();
    m_bRunning = true;
}

void GxNode::onEnterTransitionDidFinish() {
    if (m_pChildren) {
        GxObject* child = nullptr;
        GXARRAY_FOREACH(m_pChildren, child) {
            static_cast<GxNode*>(child)->onEnterTransitionDidFinish();
        }
    }
}

void GxNode::onExitTransitionDidStart() {
    if (m_pChildren) {
        GxObject* child = nullptr;
        GXARRAY_FOREACH(m_pChildren, child) {
            static_cast<GxNode*>(child)->onExitTransitionDidStart();
        }
    }
}

void GxNode::onExit() {
    // Reverses onEnter: this node is paused and marked as not running before its children exit.
    // Its actions and updates are only paused here; cleanup is what removes them.
    pauseSchedulerAndActions();
    m_bRunning = false;
    if (m_pChildren) {
        GxObject* child = nullptr;
        GXARRAY_FOREACH(m_pChildren, child) {
            static_cast<GxNode*>(child)->onExit();
        }
    }
}

void GxNode::cleanup() {
    // Removes actions and scheduled calls for the whole subtree. A node added again after this
    // does not get them back.
    stopAllActions();
    m_pScheduler->unscheduleAllForTarget(this);
    if (m_pChildren) {
        GxObject* child = nullptr;
        GXARRAY_FOREACH(m_pChildren, child) {
            static_cast<GxNode*>(child)->cleanup();
        }
    }
}

void GxNode::setActionManager(GxActionManager* actionManager) {
    if (actionManager != m_pActionManager) {
        // Must precede the swap, because stopAllActions works on the current manager. Running
        // actions are dropped and not carried over to the new one.
        stopAllActions();
        GX_SAFE_RETAIN(actionManager);
        GX_SAFE_RELEASE(m_pActionManager);
        m_pActionManager = actionManager;
    }
}
GxActionManager* GxNode::getActionManager() const {
    return m_pActionManager;
}

void GxNode::setScheduler(GxScheduler* scheduler) {
    if (scheduler != m_pScheduler) {
        // Existing schedules stay behind with the old scheduler and are removed there, so the node
        // has to schedule its updates again after a change.
        m_pScheduler->unscheduleAllForTarget(this);
        GX_SAFE_RETAIN(scheduler);
        GX_SAFE_RELEASE(m_pScheduler);
        m_pScheduler = scheduler;
    }
}
GxScheduler* GxNode::getScheduler() const {
    return m_pScheduler;
}

GxAction* GxNode::runAction(GxAction* action) {
    // On a node that is not running the action is added paused, and onEnter resumes it. An action
    // can therefore be set up before the node joins the scene.
    m_pActionManager->addAction(action, this, !m_bRunning);
    return action;
}

void GxNode::stopAllActions() {
    m_pActionManager->removeAllActionsFromTarget(this);
}
void GxNode::stopAction(GxAction* action) {
    m_pActionManager->removeAction(action);
}
unsigned int GxNode::numberOfRunningActions() {
    return m_pActionManager->numberOfRunningActionsInTarget(this);
}

void GxNode::scheduleUpdate() {
    scheduleUpdateWithPriority(0);
}
void GxNode::scheduleUpdateWithPriority(int priority) {
    // Follows the same rule as runAction: scheduled as paused until the node enters.
    m_pScheduler->scheduleUpdateForTarget(this, priority, !m_bRunning);
}
void GxNode::unscheduleUpdate() {
    m_pScheduler->unscheduleUpdateForTarget(this);
}

void GxNode::pauseSchedulerAndActions() {
    m_pScheduler->pauseTarget(this);
    m_pActionManager->pauseTarget(this);
}

void GxNode::resumeSchedulerAndActions() {
    m_pScheduler->resumeTarget(this);
    m_pActionManager->resumeTarget(this);
}

void GxNode::updateTransform() {
    if (m_pChildren) {
        GxObject* child = nullptr;
        GXARRAY_FOREACH(m_pChildren, child) {
            static_cast<GxNode*>(child)->updateTransform();
        }
    }
}

GxAffineTransform GxNode::nodeToParentTransform() {
    if (m_bTransformDirty) {
        float x = m_obPosition.x;
        float y = m_obPosition.y;
        // Adding the anchor here makes the position mean the node's origin corner. With position
        // 10, anchor 50 and scale 1, x becomes 60 and the anchor offset below brings it back to
        // 10. At scale 2 the offset is 100 and x ends at -40, so the node grows around its anchor.
        if (m_bIgnoreAnchorPointForPosition) {
            x += m_obAnchorPointInPoints.x;
            y += m_obAnchorPointInPoints.y;
        }
        float cx = 1, sx = 0, cy = 1, sy = 0;
        if (m_fRotationX || m_fRotationY) {
            // The minus sign makes positive degrees turn clockwise with y pointing up: at 90, the
            // point (1,0) goes to (0,-1).
            float radiansX = -GX_DEGREES_TO_RADIANS(m_fRotationX);
            float radiansY = -GX_DEGREES_TO_RADIANS(m_fRotationY);
            cx = cosf(radiansX);
            sx = sinf(radiansX);
            cy = cosf(radiansY);
            sy = sinf(radiansY);
        }
        bool needsSkew = (m_fSkewX || m_fSkewY);
        // Without skew the anchor offset, scaled and rotated, is folded straight into the
        // translation. With skew it has to pass through the skew as well, so it is left for the
        // translate step further down.
        if (!needsSkew && !m_obAnchorPointInPoints.equals(GxPointZero)) {
            x += cy * -m_obAnchorPointInPoints.x * m_fScaleX +
                 -sx * -m_obAnchorPointInPoints.y * m_fScaleY;
            y += sy * -m_obAnchorPointInPoints.x * m_fScaleX +
                 cx * -m_obAnchorPointInPoints.y * m_fScaleY;
        }
        // The y rotation turns the node's x axis and the x rotation its y axis. With equal values
        // this is a plain rotation; different values shear the node.
        m_sTransform = GxAffineTransformMake(cy * m_fScaleX, sy * m_fScaleX, -sx * m_fScaleY,
                                             cx * m_fScaleY, x, y);
        if (needsSkew) {
            GxAffineTransform skewMatrix =
                GxAffineTransformMake(1.0f, tanf(GX_DEGREES_TO_RADIANS(m_fSkewY)),
                                      tanf(GX_DEGREES_TO_RADIANS(m_fSkewX)), 1.0f, 0.0f, 0.0f);
            // The skew comes first in the concatenation, so it acts on the node's own coordinates
            // before scale, rotation and position.
            m_sTransform = GxAffineTransformConcat(skewMatrix, m_sTransform);
            if (!m_obAnchorPointInPoints.equals(GxPointZero)) {
                m_sTransform = GxAffineTransformTranslate(m_sTransform, -m_obAnchorPointInPoints.x,
                                                          -m_obAnchorPointInPoints.y);
            }
        }
        m_bTransformDirty = false;
    }
    return m_sTransform;
}

GxAffineTransform GxNode::parentToNodeTransform() {
    if (m_bInverseDirty) {
        // Goes through nodeToParentTransform so that pending changes are included. Both cached
        // matrices are relative to the parent, so a moving parent does not invalidate them.
        m_sInverse = GxAffineTransformInvert(nodeToParentTransform());
        m_bInverseDirty = false;
    }
    return m_sInverse;
}

GxAffineTransform GxNode::nodeToWorldTransform() {
    GxAffineTransform t = nodeToParentTransform();
    // Each ancestor's matrix is applied after those below it. With zero anchors, a node at (10,0)
    // in a parent at (100,50) puts its origin at (110,50). The result is not cached, since changes
    // in ancestors raise no flag here. Cameras, grids and vertex z play no part in it.
    for (GxNode* p = m_pParent; p; p = p->getParent()) {
        t = GxAffineTransformConcat(t, p->nodeToParentTransform());
    }
    return t;
}

GxAffineTransform GxNode::worldToNodeTransform() {
    return GxAffineTransformInvert(nodeToWorldTransform());
}

GxPoint GxNode::convertToNodeSpace(const GxPoint& worldPoint) {
    // Walks the ancestors and inverts a matrix on every call; to convert many points, fetch
    // worldToNodeTransform once and reuse it.
    return GxPointApplyAffineTransform(worldPoint, worldToNodeTransform());
}

GxPoint GxNode::convertToWorldSpace(const GxPoint& nodePoint) {
    return GxPointApplyAffineTransform(nodePoint, nodeToWorldTransform());
}

GxRect GxNode::boundingBox() {
    // Gives the box in the parent's coordinates, from this node's content size alone; children
    // that stick out are not counted.
    GxAffineTransform t = nodeToParentTransform();
    GxPoint p[4] = {
        GxPointApplyAffineTransform(GxPoint(0, 0), t),
        GxPointApplyAffineTransform(GxPoint(m_obContentSize.width, 0), t),
        GxPointApplyAffineTransform(GxPoint(0, m_obContentSize.height), t),
        GxPointApplyAffineTransform(GxPoint(m_obContentSize.width, m_obContentSize.height), t)};
    // All four corners are compared because rotation can make any of them the extreme. A 100 by 50
    // node at the origin with zero anchor, turned by 90 degrees, has corners (0,0), (0,-100),
    // (50,0) and (50,-100), which gives origin (0,-100) and size 50 by 100.
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (const GxPoint& q : p) {
        minX = std::fmin(minX, q.x);
        maxX = std::fmax(maxX, q.x);
        minY = std::fmin(minY, q.y);
        maxY = std::fmax(maxY, q.y);
    }
    return GxRect(minX, minY, maxX - minX, maxY - minY);
}

// --- GxNodeRGBA ---

GxNodeRGBA* GxNodeRGBA::create() {
    return gxCreateAutoreleased<GxNodeRGBA>();
}

}  // namespace gx
