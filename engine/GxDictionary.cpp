/*
 * Stores objects in two structures kept in step: a doubly linked list that gives the iteration
 * order and a hash index that finds an entry by key. The first setObject() fixes the key kind,
 * which decides the index that link() and unlinkAndFree() work on. setObject() retains a value
 * before linking it, and unlinkAndFree() gives that reference back. Lookups return the object
 * without adding a reference.
 */
#include "engine/GxDictionary.h"

#include <cstring>

#include "engine/GxArray.h"
#include "engine/GxFileUtils.h"
#include "engine/GxString.h"

namespace gx {

namespace {
// Longer keys are kept as their last MAX_KEY_LEN characters.
std::string storedKey(const std::string& key) {
    if (key.size() <= GxDictElement::MAX_KEY_LEN) return key;
    // A 300-character key starts at 300 - 256 = 44, so its first 44 characters are dropped.
    return key.substr(key.size() - GxDictElement::MAX_KEY_LEN);
}
}  // namespace

GxDictElement::GxDictElement(const std::string& key, GxObject* object)
    : m_iKey(0), m_pObject(object) {
    std::string k = storedKey(key);
    std::memcpy(m_szKey, k.data(), k.size());
    // The buffer has MAX_KEY_LEN + 1 bytes, so the terminator fits even after a full 256-character
    // key.
    m_szKey[k.size()] = '\0';
}

GxDictElement::GxDictElement(int key, GxObject* object) : m_iKey(key), m_pObject(object) {
    m_szKey[0] = '\0';
}

GxDictionary::~GxDictionary() {
    removeAllObjects();
}

GxDictionary* GxDictionary::create() {
    GxDictionary* d = new GxDictionary();
    d->autorelease();
    return d;
}

// The result is not autoreleased here, so the caller has to release it; createWithContentsOfFile()
// hands that duty to the autorelease pool.
GxDictionary* GxDictionary::createWithContentsOfFileThreadSafe(const char* path) {
    return GxFileUtils::sharedFileUtils()->dictionaryFromPlist(path);
}

GxDictionary* GxDictionary::createWithContentsOfFile(const char* path) {
    GxDictionary* d = createWithContentsOfFileThreadSafe(path);
    if (d) d->autorelease();
    return d;
}

// Appends at the tail and indexes the entry. The caller must already have retained the value, set
// the key kind and made sure the key is absent.
void GxDictionary::link(GxDictElement* e) {
    e->m_pPrev = m_pTail;
    e->m_pNext = nullptr;
    if (m_pTail) {
        m_pTail->m_pNext = e;
    } else {
        m_pHead = e;
    }
    m_pTail = e;
    ++m_count;
    if (m_eDictType == kGxDictStr) {
        m_strIndex[e->m_szKey] = e;
    } else {
        m_intIndex[e->m_iKey] = e;
    }
}

void GxDictionary::unlinkAndFree(GxDictElement* e) {
    if (e->m_pPrev) {
        e->m_pPrev->m_pNext = e->m_pNext;
    } else {
        m_pHead = e->m_pNext;
    }
    if (e->m_pNext) {
        e->m_pNext->m_pPrev = e->m_pPrev;
    } else {
        m_pTail = e->m_pPrev;
    }
    --m_count;
    // The index entry goes before the element is deleted, because the key is read from the
    // element.
    if (m_eDictType == kGxDictStr) {
        m_strIndex.erase(e->m_szKey);
    } else {
        m_intIndex.erase(e->m_iKey);
    }
    // The value is released last, when list, count and index no longer mention it, so a destructor
    // that comes back to this dictionary finds it consistent.
    GxObject* value = e->m_pObject;
    delete e;
    value->release();
}

GxObject* GxDictionary::objectForKey(const std::string& key) const {
    // A lookup with the wrong kind of key finds nothing, as does one in a dictionary that has had
    // no entry yet.
    if (m_eDictType != kGxDictStr) return nullptr;
    auto it = m_strIndex.find(key);
    return it == m_strIndex.end() ? nullptr : it->second->m_pObject;
}

GxObject* GxDictionary::objectForKey(int key) const {
    if (m_eDictType != kGxDictInt) return nullptr;
    auto it = m_intIndex.find(key);
    return it == m_intIndex.end() ? nullptr : it->second->m_pObject;
}

const GxString* GxDictionary::valueForKey(const std::string& key) const {
    GxString* s = dynamic_cast<GxString*>(objectForKey(key));
    if (s) return s;
    return GxString::create("");
}

void GxDictionary::setObject(GxObject* value, const std::string& key) {
    if (m_eDictType == kGxDictUnknown) m_eDictType = kGxDictStr;
    // Looked up by the stored form so a long key never gets two entries.
    auto it = m_strIndex.find(storedKey(key));
    if (it == m_strIndex.end()) {
        value->retain();
        // Setting the same object again keeps its place, but a different one moves the key to the
        // end: with a, b stored, replacing a gives b, a.
        link(new GxDictElement(key, value));
    } else if (it->second->m_pObject != value) {
        GxObject* old = it->second->m_pObject;
        // The old value may hold the only reference to the new one, so it is kept alive until the
        // new value has been retained and linked.
        old->retain();
        unlinkAndFree(it->second);
        value->retain();
        link(new GxDictElement(key, value));
        old->release();
    }
}

void GxDictionary::setObject(GxObject* value, int key) {
    if (m_eDictType == kGxDictUnknown) m_eDictType = kGxDictInt;
    auto it = m_intIndex.find(key);
    if (it == m_intIndex.end()) {
        value->retain();
        link(new GxDictElement(key, value));
    } else if (it->second->m_pObject != value) {
        GxObject* old = it->second->m_pObject;
        // Same guard as in the string overload: releasing the old value first could destroy the
        // new one.
        old->retain();
        unlinkAndFree(it->second);
        value->retain();
        link(new GxDictElement(key, value));
        old->release();
    }
}

void GxDictionary::removeObjectForKey(const std::string& key) {
    if (m_eDictType != kGxDictStr) return;
    auto it = m_strIndex.find(key);
    if (it != m_strIndex.end()) unlinkAndFree(it->second);
}

void GxDictionary::removeObjectForKey(int key) {
    if (m_eDictType != kGxDictInt) return;
    auto it = m_intIndex.find(key);
    if (it != m_intIndex.end()) unlinkAndFree(it->second);
}

void GxDictionary::removeObjectsForKeys(GxArray* keys) {
    GxObject* obj = nullptr;
    GXARRAY_FOREACH(keys, obj) {
        // Each element must be a GxString, as the cast is unchecked. On an integer dictionary the
        // call removes nothing.
        removeObjectForKey(static_cast<GxString*>(obj)->getString());
    }
}

// The key kind survives emptying, so a string dictionary still rejects integer lookups afterwards.
void GxDictionary::removeAllObjects() {
    while (m_pHead) unlinkAndFree(m_pHead);
}

GxArray* GxDictionary::allKeys() const {
    if (m_count == 0) return nullptr;
    GxArray* keys = GxArray::createWithCapacity(static_cast<unsigned int>(m_count));
    for (GxDictElement* e = m_pHead; e; e = e->m_pNext) {
        if (m_eDictType == kGxDictStr) {
            keys->addObject(GxString::create(e->m_szKey));
        } else {
            // Integer keys come back as decimal text, 42 as "42", and need converting before an
            // integer lookup.
            keys->addObject(GxString::create(std::to_string(e->m_iKey)));
        }
    }
    return keys;
}

// Copies the values too, not just the references, and keeps their order. The caller owns the
// returned dictionary.
GxObject* GxDictionary::copyWithZone(GxZone*) {
    GxDictionary* copy = new GxDictionary();
    for (GxDictElement* e = m_pHead; e; e = e->m_pNext) {
        GxObject* value = e->m_pObject->copy();
        if (!value) continue;  // not copyable
        if (m_eDictType == kGxDictStr) {
            copy->setObject(value, std::string(e->m_szKey));
        } else {
            copy->setObject(value, e->m_iKey);
        }
        // setObject() took its own reference, so the one from copy() is given up here; otherwise
        // the value would leak.
        value->release();
    }
    return copy;
}

}  // namespace gx
