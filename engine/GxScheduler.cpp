/*
 * Keeps scheduled targets in three doubly linked lists, split by the sign of their priority, plus
 * a hash that finds a target's entry without walking them. A target is retained when its entry is
 * inserted and released when the entry is removed. update() calls the targets list by list and
 * then sweeps out the entries marked for deletion. Unscheduling removes an entry at once when no
 * update is running, but only marks it during one, so the list being walked stays intact.
 */
#include "engine/GxScheduler.h"

#include <utlist.h>

#include "engine/GxActionManager.h"
#include "engine/GxMacros.h"
#include "platform/foundation/RunLoop.h"

namespace gx {

GxScheduler::~GxScheduler() {
    unscheduleAll();
}

// Inserts before the first entry with a strictly greater priority, so equal priorities keep
// scheduling order: adding -3 to a list of -3, -1 puts it between the two.
void GxScheduler::priorityIn(tListEntry** list, GxObject* target, int priority, bool paused) {
    tListEntry* entry = new tListEntry{nullptr, nullptr, target, priority, paused, false};
    if (!*list) {
        DL_APPEND(*list, entry);
    } else {
        bool added = false;
        for (tListEntry* e = *list; e; e = e->next) {
            if (priority < e->priority) {
                // In a utlist list the head's prev points at the tail, so linking by hand through
                // prev works only past the head; DL_PREPEND also moves the head pointer.
                if (e == *list) {
                    DL_PREPEND(*list, entry);
                } else {
                    entry->next = e;
                    entry->prev = e->prev;
                    e->prev->next = entry;
                    e->prev = entry;
                }
                added = true;
                break;
            }
        }
        if (!added) DL_APPEND(*list, entry);
    }
    m_hashForUpdates[target] = new tHashUpdateEntry{list, entry, target};
    target->retain();
}

void GxScheduler::appendIn(tListEntry** list, GxObject* target, bool paused) {
    tListEntry* entry = new tListEntry{nullptr, nullptr, target, 0, paused, false};
    DL_APPEND(*list, entry);
    m_hashForUpdates[target] = new tHashUpdateEntry{list, entry, target};
    target->retain();
}

void GxScheduler::scheduleUpdateForTarget(GxObject* target, int priority, bool paused) {
    plat::RunLoop::Main().RequestRefresh();  // resting refreshes run it
    auto it = m_hashForUpdates.find(target);
    if (it != m_hashForUpdates.end()) {
        // A target unscheduled earlier in the running update still has its entry, and clearing the
        // mark revives it. The entry keeps its old priority and paused state; the arguments passed
        // here are not applied.
        it->second->entry->markedForDeletion = false;
        return;
    }
    if (priority == 0) {
        appendIn(&m_pUpdates0List, target, paused);
    } else if (priority < 0) {
        priorityIn(&m_pUpdatesNegList, target, priority, paused);
    } else {
        priorityIn(&m_pUpdatesPosList, target, priority, paused);
    }
}

// Removes immediately, whatever the lock says, so during an update it may be called only from the
// sweep. The target is read out of the element first because both records are freed before the
// release.
void GxScheduler::removeUpdateFromHash(tListEntry* entry) {
    auto it = m_hashForUpdates.find(entry->target);
    if (it == m_hashForUpdates.end()) return;
    tHashUpdateEntry* element = it->second;
    GX_ASSERT((element->entry)->prev != nullptr, "removeUpdateFromHash");
    DL_DELETE(*element->list, element->entry);
    delete element->entry;
    GxObject* target = element->target;
    m_hashForUpdates.erase(it);
    delete element;
    // Last: the target may be destroyed here and call back into a consistent scheduler.
    target->release();
}

void GxScheduler::unscheduleUpdateForTarget(const GxObject* target) {
    if (!target) return;
    auto it = m_hashForUpdates.find(target);
    if (it == m_hashForUpdates.end()) return;
    if (m_bUpdateHashLocked) {
        it->second->entry->markedForDeletion = true;
    } else {
        removeUpdateFromHash(it->second->entry);
    }
}

void GxScheduler::unscheduleAllForTarget(GxObject* target) {
    if (!target) return;
    unscheduleUpdateForTarget(target);
}

// With -2 this drops negative entries of priority -2 and -1 and everything in the other two lists;
// with 5 it touches only positive entries of 5 or more.
void GxScheduler::unscheduleAllWithMinPriority(int minPriority) {
    tListEntry *entry, *tmp;
    if (minPriority < 0) {
        DL_FOREACH_SAFE(m_pUpdatesNegList, entry, tmp) {
            if (entry->priority >= minPriority) unscheduleUpdateForTarget(entry->target);
        }
    }
    if (minPriority <= 0) {
        DL_FOREACH_SAFE(m_pUpdates0List, entry, tmp) {
            unscheduleUpdateForTarget(entry->target);
        }
    }
    DL_FOREACH_SAFE(m_pUpdatesPosList, entry, tmp) {
        if (entry->priority >= minPriority) unscheduleUpdateForTarget(entry->target);
    }
}

void GxScheduler::unscheduleAll() {
    // The lowest int, written as a subtraction because 2147483648 does not fit an int literal.
    unscheduleAllWithMinPriority(-2147483647 - 1);
}

void GxScheduler::pauseTarget(GxObject* target) {
    auto it = m_hashForUpdates.find(target);
    if (it != m_hashForUpdates.end()) it->second->entry->paused = true;
}

void GxScheduler::resumeTarget(GxObject* target) {
    plat::RunLoop::Main().RequestRefresh();
    auto it = m_hashForUpdates.find(target);
    if (it != m_hashForUpdates.end()) it->second->entry->paused = false;
}

bool GxScheduler::isTargetPaused(GxObject* target) const {
    auto it = m_hashForUpdates.find(target);
    return it != m_hashForUpdates.end() && it->second->entry->paused;
}

void GxScheduler::updateTarget(GxObject* target, float dt) {
    if (!dynamic_cast<GxActionManager*>(target)) ++m_uOtherUpdates;
    target->update(dt);
}

void GxScheduler::update(float dt) {
    m_bUpdateHashLocked = true;
    tListEntry *entry, *tmp;
    DL_FOREACH_SAFE(m_pUpdatesNegList, entry, tmp) {
        // Both flags are read just before the call, so a target paused or unscheduled by an
        // earlier one is skipped in this same pass.
        if (!entry->paused && !entry->markedForDeletion) updateTarget(entry->target, dt);
    }
    DL_FOREACH_SAFE(m_pUpdates0List, entry, tmp) {
        if (!entry->paused && !entry->markedForDeletion) updateTarget(entry->target, dt);
    }
    DL_FOREACH_SAFE(m_pUpdatesPosList, entry, tmp) {
        if (!entry->paused && !entry->markedForDeletion) updateTarget(entry->target, dt);
    }
    // The lock stays on during the sweep: a target destroyed here may unschedule others, and
    // marking them keeps the saved next entry valid. A mark set behind the sweep waits for the
    // next update.
    DL_FOREACH_SAFE(m_pUpdatesNegList, entry, tmp) {
        if (entry->markedForDeletion) removeUpdateFromHash(entry);
    }
    DL_FOREACH_SAFE(m_pUpdates0List, entry, tmp) {
        if (entry->markedForDeletion) removeUpdateFromHash(entry);
    }
    DL_FOREACH_SAFE(m_pUpdatesPosList, entry, tmp) {
        if (entry->markedForDeletion) removeUpdateFromHash(entry);
    }
    m_bUpdateHashLocked = false;
}

}  // namespace gx
