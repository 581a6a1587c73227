#pragma once
// Per-frame autorelease pool and the process-wide stack of pools. The
// director pushes one pool at start and pops (empties) it after every frame.

#include "engine/GxObject.h"

namespace gx {

class GxArray;

class GxAutoreleasePool : public GxObject {
  public:
    GxAutoreleasePool();
    ~GxAutoreleasePool() override;

    void addObject(GxObject* object);
    void removeObject(GxObject* object);
    void clear();

    GxArray* getManagedObjectArray() const { return m_pManagedObjectArray; }

  private:
    GxArray* m_pManagedObjectArray;
};

class GxPoolManager {
  public:
    static GxPoolManager* sharedPoolManager();
    static void purgePoolManager();

    GxPoolManager();
    ~GxPoolManager();

    void finalize();
    void push();
    void pop();
    void addObject(GxObject* object);
    void removeObject(GxObject* object);

    GxAutoreleasePool* getCurPool() const { return m_pCurReleasePool; }
    unsigned int poolCount() const;

  private:
    GxArray* m_pReleasePoolStack;
    GxAutoreleasePool* m_pCurReleasePool;
};

}  // namespace gx
