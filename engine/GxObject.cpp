/*
 * Implements reference counting for engine objects. An object starts with one reference owned by
 * its creator and deletes itself when release brings the count to zero, so callers must not touch
 * it afterwards. The pool manager takes over a pending release through autorelease.
 */
#include "engine/GxObject.h"

#include <cctype>

#include "engine/GxAutoreleasePool.h"

namespace gx {

namespace {
unsigned int g_uObjectCount = 0;
unsigned long g_uLiveObjects = 0;
}  // namespace

GxObject* GxCopying::copyWithZone(GxZone*) {
    return nullptr;
}

// Case does not matter: "ab" and "AB" both go from 65 to 0x41006611. An empty string gives 0, and
// null is not accepted.
uint32_t gxTypeNameHash(const char* typeName) {
    uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(typeName); *p; ++p) {
        h = h * 16777619u;
        h ^= static_cast<uint32_t>(std::toupper(*p));
    }
    return h;
}

GxObject::GxObject() : m_uID(++g_uObjectCount), m_uReference(1), m_uAutoReleaseCount(0) {
    ++g_uLiveObjects;
}

GxObject::~GxObject() {
    // An over-released object still sitting in the pool must not leave a
    // dangling pointer there.
    if (m_uAutoReleaseCount > 0) {
        GxPoolManager::sharedPoolManager()->removeObject(this);
    }
    --g_uLiveObjects;
}

unsigned long GxObject::liveObjectCount() {
    return g_uLiveObjects;
}

GxObject* GxObject::copyWithZone(GxZone*) {
    return nullptr;
}

bool GxObject::isEqual(const GxObject* other) {
    return this == other;
}

void GxObject::update(float) {}

void GxObject::retain() {
    ++m_uReference;
}

void GxObject::release() {
    --m_uReference;
    if (m_uReference == 0) delete this;
}

GxObject* GxObject::autorelease() {
    GxPoolManager::sharedPoolManager()->addObject(this);
    return this;
}

GxObject* GxObject::copy() {
    // Yields null unless the class overrides copyWithZone.
    return copyWithZone(nullptr);
}

}  // namespace gx
