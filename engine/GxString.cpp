/*
 * Converts text to numbers and flags, and compares and copies string objects.
 */
#include "engine/GxString.h"

#include <cstdlib>

namespace gx {

// Reads the leading number and ignores the rest: "12px" gives 12 and "px" gives 0.
int GxString::intValue() const {
    return m_sString.empty() ? 0 : std::atoi(m_sString.c_str());
}

float GxString::floatValue() const {
    return m_sString.empty() ? 0.0f : static_cast<float>(std::atof(m_sString.c_str()));
}

// The match is exact, so "False" and "00" count as true.
bool GxString::boolValue() const {
    return !(m_sString.empty() || m_sString == "0" || m_sString == "false");
}

// Null or an object of another type compares unequal, since the cast gives null.
bool GxString::isEqual(const GxObject* other) {
    const GxString* s = dynamic_cast<const GxString*>(other);
    return s && s->m_sString == m_sString;
}

GxObject* GxString::copyWithZone(GxZone*) {
    return new GxString(m_sString);
}

GxString* GxString::create(const std::string& text) {
    GxString* s = new GxString(text);
    s->autorelease();
    return s;
}

}  // namespace gx
