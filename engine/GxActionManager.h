/*
 * Declares the manager and its entry per target. The map serves lookups and the list gives the
 * walking order; both point to the same entries, so they must change together.
 */
#pragma once
// Holds the running actions per target and steps them once per frame.

#include <unordered_map>

#include "engine/GxObject.h"
#include "engine/gxCArray.h"

namespace gx {

class GxAction;
class GxNode;

struct tHashElement {
    gxArray* actions;
    GxObject* target;
    unsigned int actionIndex;
    // Set while update() handles an action of this entry, null otherwise.
    GxAction* currentAction;
    // True once the running action was removed and retained for the rest of its step.
    bool currentActionSalvaged;
    bool paused;
    tHashElement* prev;
    tHashElement* next;
};

class GxActionManager : public GxObject {
  public:
    GxActionManager() = default;
    ~GxActionManager() override;

    void addAction(GxAction* action, GxNode* target, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(GxObject* target);
    void removeAction(GxAction* action);
    void removeActionByTag(unsigned int tag, GxObject* target);
    GxAction* getActionByTag(unsigned int tag, GxObject* target);
    unsigned int numberOfRunningActionsInTarget(GxObject* target);
    void pauseTarget(GxObject* target);
    void resumeTarget(GxObject* target);
    bool isTargetPaused(GxObject* target);

    void update(float dt) override;
    // Whether some target has actions.
    bool hasActions() const { return !m_targets.empty(); }

  protected:
    void removeActionAtIndex(unsigned int index, tHashElement* element);
    void deleteHashElement(tHashElement* element);
    void actionAllocWithHashElement(tHashElement* element);
    tHashElement* find(const GxObject* target) const;

    std::unordered_map<const GxObject*, tHashElement*> m_targets;
    tHashElement* m_pHead = nullptr;
    tHashElement* m_pTail = nullptr;
    // Entry that update() is walking, null outside it; removal must not delete this one.
    tHashElement* m_pCurrentTarget = nullptr;
    // Set when that entry's list was emptied; reset for each entry.
    bool m_bCurrentTargetSalvaged = false;
};

}  // namespace gx
