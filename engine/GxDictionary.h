#pragma once
// Hash dictionary keyed by strings or by integers (one kind per dictionary),
// iterated in insertion order; holds one reference per value.

#include <string>
#include <unordered_map>

#include "engine/GxObject.h"

namespace gx {

class GxArray;
class GxString;

class GxDictElement {
  public:
    static constexpr size_t MAX_KEY_LEN = 256;

    const char* getStrKey() const { return m_szKey; }
    int getIntKey() const { return m_iKey; }
    GxObject* getObject() const { return m_pObject; }
    GxDictElement* next() const { return m_pNext; }

  private:
    friend class GxDictionary;
    GxDictElement(const std::string& key, GxObject* object);
    GxDictElement(int key, GxObject* object);

    char m_szKey[MAX_KEY_LEN + 1];
    int m_iKey;
    GxObject* m_pObject;
    GxDictElement* m_pPrev = nullptr;
    GxDictElement* m_pNext = nullptr;
};

class GxDictionary : public GxObject {
  public:
    enum DictType { kGxDictUnknown = 0, kGxDictStr, kGxDictInt };

    GxDictionary() = default;
    ~GxDictionary() override;

    static GxDictionary* create();
    static GxDictionary* createWithContentsOfFile(const char* path);
    static GxDictionary* createWithContentsOfFileThreadSafe(const char* path);

    unsigned int count() const { return static_cast<unsigned int>(m_count); }
    GxObject* objectForKey(const std::string& key) const;
    GxObject* objectForKey(int key) const;
    const GxString* valueForKey(const std::string& key) const;
    void setObject(GxObject* value, const std::string& key);
    void setObject(GxObject* value, int key);
    void removeObjectForKey(const std::string& key);
    void removeObjectForKey(int key);
    void removeObjectsForKeys(GxArray* keys);
    void removeAllObjects();
    // The keys as GxString objects in iteration order (autoreleased), or null when empty.
    GxArray* allKeys() const;

    GxObject* copyWithZone(GxZone* zone) override;

    DictType getType() const { return m_eDictType; }
    GxDictElement* firstElement() const { return m_pHead; }

  private:
    void link(GxDictElement* e);
    void unlinkAndFree(GxDictElement* e);

    GxDictElement* m_pHead = nullptr;
    GxDictElement* m_pTail = nullptr;
    size_t m_count = 0;
    std::unordered_map<std::string, GxDictElement*> m_strIndex;
    std::unordered_map<int, GxDictElement*> m_intIndex;
    DictType m_eDictType = kGxDictUnknown;
};

}  // namespace gx

// Walks the entries in insertion order; the successor is read first, so the
// body may remove the current entry.
#define GXDICT_FOREACH(dict, el)                                              \
    for (::gx::GxDictElement* el = (dict) ? (dict)->firstElement() : nullptr, \
                              *__next__##el = el ? el->next() : nullptr;      \
         el != nullptr; el = __next__##el, __next__##el = el ? el->next() : nullptr)
