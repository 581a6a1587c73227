#pragma once
// Set of objects ordered by pointer value, each member retained once.

#include <set>

#include "engine/GxObject.h"

namespace gx {

class GxSet : public GxObject {
  public:
    using Container = std::set<GxObject*>;
    using iterator = Container::iterator;

    GxSet() = default;
    ~GxSet() override;

    static GxSet* create();

    GxSet* copy();
    GxSet* mutableCopy();
    void addObject(GxObject* object);
    void removeObject(GxObject* object);
    bool containsObject(GxObject* object) const;
    unsigned int count() const { return static_cast<unsigned int>(m_set.size()); }
    // Smallest member, or null when empty.
    GxObject* anyObject() const { return m_set.empty() ? nullptr : *m_set.begin(); }
    iterator begin() { return m_set.begin(); }
    iterator end() { return m_set.end(); }

  private:
    Container m_set;
};

}  // namespace gx
