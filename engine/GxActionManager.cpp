/*
 * Keeps one entry per target, found through a map and walked through a linked list in the order
 * the targets were added. addAction() creates the entry and retains the target; update() steps its
 * actions, and the entry goes away with its last action. A step can itself remove actions, so
 * removal is careful during the walk: the action being stepped gets an extra reference, and the
 * entry being walked is marked for update() to delete later.
 */
#include "engine/GxActionManager.h"

#include "engine/GxAction.h"
#include "engine/GxNode.h"
#include "platform/foundation/RunLoop.h"

namespace gx {

GxActionManager::~GxActionManager() {
    removeAllActions();
}

tHashElement* GxActionManager::find(const GxObject* target) const {
    auto it = m_targets.find(target);
    return it == m_targets.end() ? nullptr : it->second;
}

// Takes the entry out of list and map before releasing the target, since that release can destroy
// the node and run its destructor. The target pointer is saved first because the entry is gone by
// then.
void GxActionManager::deleteHashElement(tHashElement* element) {
    gxArrayFree(element->actions);
    if (element->prev) {
        element->prev->next = element->next;
    } else {
        m_pHead = element->next;
    }
    if (element->next) {
        element->next->prev = element->prev;
    } else {
        m_pTail = element->prev;
    }
    m_targets.erase(element->target);
    GxObject* target = element->target;
    delete element;
    target->release();
}

void GxActionManager::actionAllocWithHashElement(tHashElement* element) {
    if (!element->actions) {
        element->actions = gxArrayNew(4);
    } else if (element->actions->num == element->actions->max) {
        gxArrayDoubleCapacity(element->actions);
    }
}

void GxActionManager::removeActionAtIndex(unsigned int index, tHashElement* element) {
    GxAction* action = static_cast<GxAction*>(element->actions->arr[index]);
    // The array gives up its reference below, which could free the action inside its own step().
    // update() drops this extra one afterwards.
    if (action == element->currentAction && !element->currentActionSalvaged) {
        element->currentAction->retain();
        element->currentActionSalvaged = true;
    }
    // If B is removed from A B C D while C is stepped, the index goes from 2 to 1 and the loop's
    // increment lands on D. Removing index 0 during its own step wraps the unsigned index, and the
    // increment brings it back to 0.
    gxArrayRemoveObjectAtIndex(element->actions, index, true);
    // Keep the running walk from skipping the next action.
    if (element->actionIndex >= index) element->actionIndex--;
    if (element->actions->num == 0) {
        // update() still uses this entry and deletes it after the walk.
        if (m_pCurrentTarget == element) {
            m_bCurrentTargetSalvaged = true;
        } else {
            deleteHashElement(element);
        }
    }
}

void GxActionManager::pauseTarget(GxObject* target) {
    if (tHashElement* e = find(target)) e->paused = true;
}

void GxActionManager::resumeTarget(GxObject* target) {
    if (tHashElement* e = find(target)) e->paused = false;
}

bool GxActionManager::isTargetPaused(GxObject* target) {
    tHashElement* e = find(target);
    return e && e->paused;
}

void GxActionManager::addAction(GxAction* action, GxNode* target, bool paused) {
    plat::RunLoop::Main().RequestRefresh();  // resting refreshes run it
    tHashElement* element = find(target);
    if (!element) {
        // The paused argument counts just for a new entry; a target already known keeps its
        // present state.
        element = new tHashElement{nullptr, target, 0, nullptr, false, paused, m_pTail, nullptr};
        target->retain();
        if (m_pTail) {
            m_pTail->next = element;
        } else {
            m_pHead = element;
        }
        m_pTail = element;
        m_targets[target] = element;
    }
    actionAllocWithHashElement(element);
    gxArrayAppendObject(element->actions, action);
    // Started at once, even on a paused target; only the stepping waits.
    action->startWithTarget(target);
}

void GxActionManager::removeAllActions() {
    for (tHashElement *e = m_pHead, *next = nullptr; e; e = next) {
        // Read before the call, which can delete e.
        next = e->next;
        removeAllActionsFromTarget(e->target);
    }
}

void GxActionManager::removeAllActionsFromTarget(GxObject* target) {
    if (!target) return;
    tHashElement* element = find(target);
    if (!element) return;
    // The action being stepped is in this list, so it needs the same extra reference as in
    // removeActionAtIndex().
    if (element->actions && gxArrayContainsObject(element->actions, element->currentAction) &&
        !element->currentActionSalvaged) {
        element->currentAction->retain();
        element->currentActionSalvaged = true;
    }
    if (element->actions) gxArrayRemoveAllObjects(element->actions);
    if (m_pCurrentTarget == element) {
        m_bCurrentTargetSalvaged = true;
    } else {
        deleteHashElement(element);
    }
}

void GxActionManager::removeAction(GxAction* action) {
    if (!action) return;
    // When update() gets here, stop() has already cleared m_pTarget, so the lookup goes by the
    // original target.
    tHashElement* element = find(action->getOriginalTarget());
    if (!element || !element->actions) return;
    unsigned int i = gxArrayGetIndexOfObject(element->actions, action);
    if (i != GX_INVALID_INDEX) removeActionAtIndex(i, element);
}

void GxActionManager::removeActionByTag(unsigned int tag, GxObject* target) {
    tHashElement* element = find(target);
    if (!element || !element->actions) return;
    for (unsigned int i = 0; i < element->actions->num; ++i) {
        GxAction* a = static_cast<GxAction*>(element->actions->arr[i]);
        if (a->getTag() == static_cast<int>(tag) && a->getOriginalTarget() == target) {
            // Only the first match is removed. The loop must end here, as the entry may have been
            // deleted with its last action.
            removeActionAtIndex(i, element);
            break;
        }
    }
}

GxAction* GxActionManager::getActionByTag(unsigned int tag, GxObject* target) {
    tHashElement* element = find(target);
    if (!element || !element->actions) return nullptr;
    for (unsigned int i = 0; i < element->actions->num; ++i) {
        GxAction* a = static_cast<GxAction*>(element->actions->arr[i]);
        if (a->getTag() == static_cast<int>(tag)) return a;
    }
    return nullptr;
}

unsigned int GxActionManager::numberOfRunningActionsInTarget(GxObject* target) {
    tHashElement* element = find(target);
    return element && element->actions ? element->actions->num : 0;
}

void GxActionManager::update(float dt) {
    for (tHashElement *elt = m_pHead, *next = nullptr; elt; elt = next) {
        m_pCurrentTarget = elt;
        m_bCurrentTargetSalvaged = false;
        if (!elt->paused && elt->actions) {
            // The count and the array are read anew each round, since a step can add or remove
            // actions and make the array grow.
            for (elt->actionIndex = 0; elt->actionIndex < elt->actions->num; elt->actionIndex++) {
                elt->currentAction = static_cast<GxAction*>(elt->actions->arr[elt->actionIndex]);
                if (!elt->currentAction) continue;
                elt->currentActionSalvaged = false;
                elt->currentAction->step(dt);
                if (elt->currentActionSalvaged) {
                    // Removed during its own step and kept alive for it.
                    elt->currentAction->release();
                } else if (elt->currentAction->isDone()) {
                    elt->currentAction->stop();
                    GxAction* action = elt->currentAction;
                    // Cleared first, so that removeActionAtIndex() does not take the action for a
                    // running one and add a reference that nothing would release.
                    elt->currentAction = nullptr;
                    removeAction(action);
                }
                elt->currentAction = nullptr;
                // An emptied list has no valid index left to advance from.
                if (!elt->actions || elt->actions->num == 0) break;
            }
        }
        // Read after the steps, as they may have deleted the following entry or appended a new
        // one.
        next = elt->next;
        // The count is checked again because an action may have been added after the list was
        // emptied.
        if (m_bCurrentTargetSalvaged && elt->actions->num == 0) deleteHashElement(elt);
    }
    m_pCurrentTarget = nullptr;
}

}  // namespace gx
