#pragma once
// Reference-counted base of every engine object. Lifetime is explicit
// retain/release plus the per-frame autorelease pool (GxAutoreleasePool).

#include <cstdint>

namespace gx {

class GxObject;

// Carries the object a copy is written into, so every level of a class
// hierarchy copies its own fields into the same new object.
struct GxZone {
    explicit GxZone(GxObject* copyObject = nullptr) : m_pCopyObject(copyObject) {}
    GxObject* m_pCopyObject;
};

class GxCopying {
  public:
    virtual GxObject* copyWithZone(GxZone* zone);
};

// A class id derived from the class's type-name string.
class TypeInfo {
  public:
    virtual long getClassTypeInfo() = 0;
    virtual ~TypeInfo() = default;
};

// The hash getClassTypeInfo uses: h = h * 16777619 (mod 2^32), then h ^= toupper(c).
uint32_t gxTypeNameHash(const char* typeName);

class GxObject : public GxCopying {
  public:
    GxObject();
    GxObject(const GxObject&) = delete;
    GxObject& operator=(const GxObject&) = delete;

    GxObject* copyWithZone(GxZone* zone) override;
    virtual ~GxObject();
    virtual bool isEqual(const GxObject* other);
    virtual void update(float dt);

    void retain();
    void release();
    GxObject* autorelease();
    unsigned int retainCount() const { return m_uReference; }
    GxObject* copy();

    unsigned int getID() const { return m_uID; }
    unsigned int autoreleaseCount() const { return m_uAutoReleaseCount; }

    // Number of engine objects alive in the process; tests use it to find leaks.
    static unsigned long liveObjectCount();

  protected:
    unsigned int m_uID;
    unsigned int m_uReference;
    unsigned int m_uAutoReleaseCount;

    friend class GxAutoreleasePool;
};

// Two-phase creation shared by the static create functions: construct, init,
// autorelease; null when init fails.
template <class T>
T* gxCreateAutoreleased() {
    T* p = new T();
    if (p->init()) {
        p->autorelease();
        return p;
    }
    delete p;
    return nullptr;
}

}  // namespace gx
