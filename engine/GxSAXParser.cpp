/*
 * Turns XML into delegator calls: parse() loads a file, parseBuffer() builds the whole document,
 * and XmlSaxHander then walks it in document order. A malformed document is therefore rejected
 * before the first event is sent. With no delegator set the walk still runs and can still succeed.
 */
#include "engine/GxSAXParser.h"

#include <cstring>
#include <vector>

#include "engine/GxFileUtils.h"

namespace gx {

bool XmlSaxHander::VisitEnter(const tinyxml2::XMLElement& element,
                              const tinyxml2::XMLAttribute* firstAttribute) {
    // An element with x=1 and y=2 yields x, 1, y, 2, null; one without attributes yields an array
    // holding just the null. The array dies on return and the strings die with the document, so a
    // receiver must copy what it keeps.
    std::vector<const char*> attsVector;
    for (const tinyxml2::XMLAttribute* attrib = firstAttribute; attrib; attrib = attrib->Next()) {
        attsVector.push_back(attrib->Name());
        attsVector.push_back(attrib->Value());
    }
    attsVector.push_back(nullptr);
    if (GxSAXDelegator* d = m_pParser->getDelegator()) {
        d->startElement(m_pParser, element.Value(), attsVector.data());
    }
    return true;
}

bool XmlSaxHander::VisitExit(const tinyxml2::XMLElement& element) {
    if (GxSAXDelegator* d = m_pParser->getDelegator()) d->endElement(m_pParser, element.Value());
    return true;
}

bool XmlSaxHander::Visit(const tinyxml2::XMLText& text) {
    if (GxSAXDelegator* d = m_pParser->getDelegator()) {
        d->textHandler(m_pParser, text.Value(), static_cast<int>(std::strlen(text.Value())));
    }
    return true;
}

bool GxSAXParser::init(const char*) {
    return true;
}

bool GxSAXParser::parse(const char* file) {
    unsigned long size = 0;
    unsigned char* buffer = GxFileUtils::sharedFileUtils()->getFileData(file, "rt", &size);
    if (!buffer) return false;
    if (size == 0) {
        delete[] buffer;
        return false;
    }
    bool ret = parseBuffer(reinterpret_cast<const char*>(buffer), static_cast<unsigned int>(size));
    delete[] buffer;
    return ret;
}

// Size 0 counts as an empty document and returns true here, whereas parse() rejects an empty file.
bool GxSAXParser::parseBuffer(const char* xml, unsigned int size) {
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLError err = doc.Parse(xml, size);
    // A damaged document is a failure, not a partial success; a document of
    // whitespace only has nothing to report and is no error.
    if (err != tinyxml2::XML_SUCCESS && err != tinyxml2::XML_ERROR_EMPTY_DOCUMENT) return false;
    XmlSaxHander handler(this);
    return doc.Accept(&handler);
}

}  // namespace gx
