#pragma once
// Event-style XML reading: the whole document is parsed, then replayed as
// start-element, end-element and text events to a receiver.

#include <tinyxml2.h>

namespace gx {

class GxSAXDelegator {
  public:
    virtual ~GxSAXDelegator() = default;
    // atts: name, value, name, value, ..., null.
    virtual void startElement(void* ctx, const char* name, const char** atts) = 0;
    virtual void endElement(void* ctx, const char* name) = 0;
    virtual void textHandler(void* ctx, const char* s, int len) = 0;
};

class GxSAXParser {
  public:
    GxSAXParser() = default;

    bool init(const char* encoding);
    // False for a missing, empty or malformed file.
    bool parse(const char* file);
    bool parseBuffer(const char* xml, unsigned int size);
    void setDelegator(GxSAXDelegator* delegator) { m_pDelegator = delegator; }
    GxSAXDelegator* getDelegator() const { return m_pDelegator; }

  private:
    GxSAXDelegator* m_pDelegator = nullptr;
};

class XmlSaxHander : public tinyxml2::XMLVisitor {
  public:
    explicit XmlSaxHander(GxSAXParser* parser) : m_pParser(parser) {}

    bool VisitEnter(const tinyxml2::XMLElement& element,
                    const tinyxml2::XMLAttribute* firstAttribute) override;
    bool VisitExit(const tinyxml2::XMLElement& element) override;
    bool Visit(const tinyxml2::XMLText& text) override;
    bool Visit(const tinyxml2::XMLUnknown&) override { return true; }

  private:
    GxSAXParser* m_pParser;
};

}  // namespace gx
