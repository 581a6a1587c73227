#pragma once
// Calls the per-frame update(dt) of every scheduled target once per frame:
// negative priorities first (ascending), then priority 0 in scheduling order,
// then positive priorities (ascending).

#include <unordered_map>

#include "engine/GxObject.h"

namespace gx {

struct tListEntry {
    tListEntry* prev;
    tListEntry* next;
    GxObject* target;
    int priority;
    bool paused;
    bool markedForDeletion;
};

struct tHashUpdateEntry {
    tListEntry** list;
    tListEntry* entry;
    GxObject* target;
};

class GxScheduler : public GxObject {
  public:
    GxScheduler() = default;
    ~GxScheduler() override;

    void update(float dt) override;

    void scheduleUpdateForTarget(GxObject* target, int priority, bool paused);
    void unscheduleUpdateForTarget(const GxObject* target);
    void unscheduleAllForTarget(GxObject* target);
    void unscheduleAllWithMinPriority(int minPriority);
    void unscheduleAll();
    void pauseTarget(GxObject* target);
    void resumeTarget(GxObject* target);
    bool isTargetPaused(GxObject* target) const;
    bool isScheduled(const GxObject* target) const { return m_hashForUpdates.count(target) > 0; }

    void removeUpdateFromHash(tListEntry* entry);
    // Updates given so far to targets other than action managers (whose own
    // work shows as running actions).
    unsigned long otherUpdates() const { return m_uOtherUpdates; }

  private:
    void updateTarget(GxObject* target, float dt);
    void priorityIn(tListEntry** list, GxObject* target, int priority, bool paused);
    void appendIn(tListEntry** list, GxObject* target, bool paused);

    tListEntry* m_pUpdatesNegList = nullptr;
    tListEntry* m_pUpdates0List = nullptr;
    tListEntry* m_pUpdatesPosList = nullptr;
    std::unordered_map<const GxObject*, tHashUpdateEntry*> m_hashForUpdates;
    bool m_bUpdateHashLocked = false;
    unsigned long m_uOtherUpdates = 0;
};

}  // namespace gx
