/*
 * Wraps a std::string as an engine object with number and flag conversions, so that text can sit
 * in the engine's containers.
 */
#pragma once
// Byte-string object; no encoding is assumed.

#include <string>

#include "engine/GxObject.h"

namespace gx {

class GxString : public GxObject {
  public:
    GxString() = default;
    // Null becomes empty text, as a std::string must not be built from a null pointer.
    explicit GxString(const char* text) : m_sString(text ? text : "") {}
    explicit GxString(const std::string& text) : m_sString(text) {}

    // Valid only until the string changes or the object is destroyed.
    const char* getCString() const { return m_sString.c_str(); }
    unsigned int length() const { return static_cast<unsigned int>(m_sString.size()); }
    const std::string& getString() const { return m_sString; }
    int intValue() const;
    float floatValue() const;
    bool boolValue() const;

    bool isEqual(const GxObject* other) override;
    GxObject* copyWithZone(GxZone* zone) override;

    static GxString* create(const std::string& text);

    std::string m_sString;
};

}  // namespace gx
