/*
 * Reads XML and binary property lists into engine containers and resolves relative names through
 * the application bundle. readPlistFile loads the file and picks the form by its first bytes; for
 * XML, plistValue, plistDict and plistArray call one another down the element tree. Each builder
 * hands its caller one reference, which is released once the value is in its container. XML
 * numbers and booleans become strings.
 */
#include <sys/stat.h>
#include <tinyxml2.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "engine/GxArray.h"
#include "engine/GxBinaryPlist.h"
#include "engine/GxDictionary.h"
#include "engine/GxFileUtils.h"
#include "engine/GxString.h"
#include "platform/foundation/Bundle.h"

namespace gx {

namespace {

// Deeper nesting than any sprite sheet needs is treated as damage.
constexpr int kMaxPlistDepth = 64;

// Rewrites a number in a uniform form: integer "007" gives "7", and real "0.50" gives "0.5". Null
// or text without a leading number gives "0", and integers out of range stop at the limits of long
// long.
std::string numberText(const char* text, bool isReal) {
    if (!text) text = "";
    if (!isReal) {
        long long v = std::strtoll(text, nullptr, 10);
        return std::to_string(v);
    }
    double d = std::strtod(text, nullptr);
    char buf[64];
    // Without a format, to_chars writes the shortest text that reads back as the same double,
    // which fits easily in 64 bytes.
    auto res = std::to_chars(buf, buf + sizeof(buf), d);
    return std::string(buf, res.ptr);
}

GxObject* plistValue(const tinyxml2::XMLElement* e, int depth);

// Keys and values are sibling elements, so the loop takes them in pairs. An element that is not a
// key is passed over where a key is expected, and a last key without a value ends the loop.
GxDictionary* plistDict(const tinyxml2::XMLElement* e, int depth) {
    GxDictionary* dict = new GxDictionary();
    for (const tinyxml2::XMLElement* k = e->FirstChildElement(); k; k = k->NextSiblingElement()) {
        if (std::strcmp(k->Name(), "key") != 0) continue;
        const tinyxml2::XMLElement* v = k->NextSiblingElement();
        if (!v) break;
        GxObject* value = plistValue(v, depth + 1);
        if (value) {
            dict->setObject(value, std::string(k->GetText() ? k->GetText() : ""));
            value->release();
        }
        // Moves onto the value, so that the loop's own step lands on the next key.
        k = v;
    }
    return dict;
}

GxArray* plistArray(const tinyxml2::XMLElement* e, int depth) {
    GxArray* array = new GxArray();
    for (const tinyxml2::XMLElement* v = e->FirstChildElement(); v; v = v->NextSiblingElement()) {
        GxObject* value = plistValue(v, depth + 1);
        // A skipped kind leaves no gap: an integer, a date and an integer give an array of two,
        // and later indexes shift down.
        if (value) {
            array->addObject(value);
            value->release();
        }
    }
    return array;
}

// A new object (reference count 1), or null for kinds that are skipped.
GxObject* plistValue(const tinyxml2::XMLElement* e, int depth) {
    // Bounds the recursion. The root has depth 0, so an element at depth 64 is still built and one
    // at 65 is dropped with all it contains.
    if (depth > kMaxPlistDepth) return nullptr;
    const char* n = e->Name();
    if (!std::strcmp(n, "dict")) return plistDict(e, depth);
    if (!std::strcmp(n, "array")) return plistArray(e, depth);
    if (!std::strcmp(n, "string")) return new GxString(e->GetText() ? e->GetText() : "");
    if (!std::strcmp(n, "integer")) return new GxString(numberText(e->GetText(), false));
    if (!std::strcmp(n, "real")) return new GxString(numberText(e->GetText(), true));
    if (!std::strcmp(n, "true")) return new GxString("1");
    if (!std::strcmp(n, "false")) return new GxString("0");
    return nullptr;  // data, date
}

// The top-level dictionary or array of a property-list file in either form
// (chosen by its first bytes), or null when it does not parse.
GxObject* readPlistFile(const std::string& path) {
    std::string bytes;
    if (!gxReadRegularFile(path, GxFileUtils::kMaxFileSize, &bytes)) return nullptr;
    const auto* raw = reinterpret_cast<const unsigned char*>(bytes.data());
    if (gxLooksLikeBinaryPlist(raw, bytes.size()))
        return gxReadBinaryPlist(raw, bytes.size(), kMaxPlistDepth);
    tinyxml2::XMLDocument doc;
    if (doc.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS) return nullptr;
    const tinyxml2::XMLElement* root = doc.RootElement();
    // Steps through the plist wrapper; a bare dict or array as the root is accepted too.
    if (root && !std::strcmp(root->Name(), "plist")) root = root->FirstChildElement();
    if (!root) return nullptr;
    if (!std::strcmp(root->Name(), "dict")) return plistDict(root, 0);
    if (!std::strcmp(root->Name(), "array")) return plistArray(root, 0);
    return nullptr;
}

}  // namespace

std::string GxFileUtilsIOS::getWritablePath() {
    return plat::Bundle::Main().DataDirectory() + "/";
}

bool GxFileUtilsIOS::isAbsolutePath(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

// Absolute paths are tested on disk, where a folder counts as existing; relative ones are looked
// up in the bundle.
bool GxFileUtilsIOS::isFileExist(const std::string& path) {
    if (path.empty()) return false;
    if (path[0] == '/') {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
    return !plat::Bundle::Main().PathForResource(path).empty();
}

std::string GxFileUtilsIOS::fullPathInDirectory(const std::string& directory,
                                                const std::string& name) {
    if (name.empty()) return std::string();  // a folder is no resource
    if (!directory.empty() && directory[0] == '/') {
        std::string path = directory + name;
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? path : std::string();
    }
    // The bundle's own path is returned here, not the joined text, and it is empty when the
    // resource is not found.
    return plat::Bundle::Main().PathForResource(directory + name);
}

// A file that fails to parse or holds an array at the top gives a new empty dictionary, so callers
// get an object to release in either case, unlike the base version's null.
GxDictionary* GxFileUtilsIOS::dictionaryFromPlist(const char* name) {
    GxObject* top = readPlistFile(fullPathForFilename(name ? name : ""));
    if (auto* dict = dynamic_cast<GxDictionary*>(top)) return dict;
    if (top) top->release();
    return new GxDictionary();
}

GxArray* GxFileUtilsIOS::arrayFromPlist(const char* name) {
    GxObject* top = readPlistFile(fullPathForFilename(name ? name : ""));
    if (auto* array = dynamic_cast<GxArray*>(top)) return array;
    if (top) top->release();
    return new GxArray();
}

}  // namespace gx
