/*
 * Turns resource names into full paths and reads files or zip entries into new buffers, through
 * one shared instance built on first use. A name passes through the path cache, then the filename
 * lookup dictionary, then a probe of the search paths combined with the resolution directories.
 * The first hit is cached under the name as requested and stays in use until clearPathCache. The
 * readers check type and size before they allocate.
 */
#include "engine/GxFileUtils.h"

#include <minizip/unzip.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "engine/GxDictionary.h"
#include "engine/GxMacros.h"
#include "engine/GxString.h"

namespace gx {

namespace {
GxFileUtils* s_sharedFileUtils = nullptr;
bool s_popupNotify = true;
}  // namespace

GxFileUtils* GxFileUtils::sharedFileUtils() {
    if (!s_sharedFileUtils) {
        // The base class has pure virtual methods, so the platform subclass is built and handed
        // out through the base pointer.
        s_sharedFileUtils = new GxFileUtilsIOS();
        s_sharedFileUtils->init();
    }
    return s_sharedFileUtils;
}

void GxFileUtils::purgeSharedFileUtils() {
    delete s_sharedFileUtils;
    // Reset so that the next sharedFileUtils call builds a new instance with an empty cache. The
    // notify flag lives outside the instance and keeps its value.
    s_sharedFileUtils = nullptr;
}

GxFileUtils::~GxFileUtils() {
    GX_SAFE_RELEASE(m_pFilenameLookup);
}

long GxFileUtils::getClassTypeInfo() {
    static const long id = static_cast<long>(gxTypeNameHash("N2gx11GxFileUtilsE"));
    return id;
}

bool GxFileUtils::init() {
    // One search path and one empty resolution directory let the nested loops in
    // fullPathForFilename probe at least once before anything is configured.
    m_searchPaths.push_back(m_strRootPath);
    m_resolutionDirs.push_back("");
    return true;
}

void GxFileUtils::clearPathCache() {
    m_pathCache.clear();
}

namespace {
// Checked before opening so a pipe or device never blocks the open.
bool isRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

bool gxReadRegularFile(const std::string& path, unsigned long maxSize, std::string* out) {
    out->clear();
    if (!isRegularFile(path)) return false;
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) return false;
    // The open handle is checked again, because the path may have come to name something else
    // since the first check.
    struct stat st;
    // Folders and special files fail like missing files; sizes are checked
    // before anything is allocated.
    if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<unsigned long>(st.st_size) > maxSize) {
        std::fclose(fp);
        return false;
    }
    out->resize(static_cast<size_t>(st.st_size));
    size_t got = out->empty() ? 0 : std::fread(out->data(), 1, out->size(), fp);
    // Cuts the string back to the bytes actually read, so no zero fill from the first resize
    // remains at its end.
    out->resize(got);
    std::fclose(fp);
    return true;
}

unsigned char* GxFileUtils::getFileData(const char* name, const char* mode, unsigned long* size) {
    *size = 0;
    if (!name || !mode) return nullptr;
    std::string full = fullPathForFilename(name);
    if (!isRegularFile(full)) return nullptr;
    FILE* fp = std::fopen(full.c_str(), mode);
    if (!fp) return nullptr;
    struct stat st;
    if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<unsigned long>(st.st_size) > kMaxFileSize) {
        std::fclose(fp);
        return nullptr;
    }
    unsigned long length = static_cast<unsigned long>(st.st_size);
    // An empty file gets a one-byte buffer and size 0, so a null result means failure and not
    // emptiness.
    unsigned char* buffer = new unsigned char[length > 0 ? length : 1];
    *size = length > 0 ? std::fread(buffer, 1, length, fp) : 0;
    std::fclose(fp);
    return buffer;
}

unsigned char* GxFileUtils::getFileDataFromZip(const char* zipPath, const char* name,
                                               unsigned long* size) {
    *size = 0;
    if (!zipPath || !name || !*zipPath) return nullptr;
    unzFile file = unzOpen(zipPath);
    if (!file) return nullptr;
    unsigned char* buffer = nullptr;
    // The last argument makes minizip compare entry names case-sensitively.
    if (unzLocateFile(file, name, 1) == UNZ_OK) {
        char fileName[260];
        unz_file_info info;
        if (unzGetCurrentFileInfo(file, &info, fileName, sizeof(fileName), nullptr, 0, nullptr,
                                  0) == UNZ_OK &&
            info.uncompressed_size <= kMaxFileSize && unzOpenCurrentFile(file) == UNZ_OK) {
            buffer = new unsigned char[info.uncompressed_size > 0 ? info.uncompressed_size : 1];
            int got =
                unzReadCurrentFile(file, buffer, static_cast<unsigned>(info.uncompressed_size));
            if (got < 0 || static_cast<unsigned long>(got) != info.uncompressed_size) {
                delete[] buffer;  // a short or broken entry is no data
                buffer = nullptr;
            } else {
                *size = info.uncompressed_size;
            }
            unzCloseCurrentFile(file);
        }
    }
    unzClose(file);
    return buffer;
}

// Falls back to the given name when there is no dictionary, no entry, a value that is not a
// string, or an empty string. The name must not be null, since it is copied into a std::string.
std::string GxFileUtils::lookupFilename(const char* name) {
    std::string newName;
    if (m_pFilenameLookup) {
        GxString* s = dynamic_cast<GxString*>(m_pFilenameLookup->objectForKey(name));
        if (s && s->length() > 0) newName = s->getString();
    }
    if (newName.empty()) newName = name;
    return newName;
}

// The resolution directory goes between the name's own folder and the file. With name "ui/a.png",
// resolution directory "hd/" and search path "res/", the directory is "res/ui/hd/" and the file
// "a.png".
std::string GxFileUtils::buildPathForFilename(const std::string& name,
                                              const std::string& resolutionDir,
                                              const std::string& searchPath) {
    std::string file = name;
    std::string dirPart;
    size_t pos = name.find_last_of('/');
    if (pos != std::string::npos) {
        dirPart = name.substr(0, pos + 1);
        file = name.substr(pos + 1);
    }
    return fullPathInDirectory(searchPath + dirPart + resolutionDir, file);
}

std::string GxFileUtils::fullPathForFilename(const char* name) {
    if (!name) return "";
    std::string requested(name);
    if (isAbsolutePath(requested)) return requested;
    auto cached = m_pathCache.find(requested);
    if (cached != m_pathCache.end()) return cached->second;

    std::string newName = lookupFilename(name);
    // Search paths outrank resolution directories: with paths A/ and B/ and directories "hd/" and
    // "", the order is A/hd/, A/, B/hd/, B/.
    for (const std::string& searchPath : m_searchPaths) {
        for (const std::string& resolutionDir : m_resolutionDirs) {
            std::string full = buildPathForFilename(newName, resolutionDir, searchPath);
            if (!full.empty()) {
                // Only hits are stored, so a file that appears later can still be found.
                m_pathCache[requested] = full;
                return full;
            }
        }
    }
    // A miss returns the request itself, so a non-empty result does not prove that the file
    // exists.
    return requested;
}

// Joins the folder of relativeFile to the mapped name without checking that the file exists:
// "maps/a.tmx" and "t.png" give "maps/t.png". A relativeFile that is null or has no slash gives
// just the mapped name.
const char* GxFileUtils::pathBesideFile(const char* name, const char* relativeFile) {
    std::string rel = relativeFile ? relativeFile : "";
    size_t pos = rel.find_last_of('/');
    std::string result = pos == std::string::npos ? std::string() : rel.substr(0, pos + 1);
    result += lookupFilename(name);
    return GxString::create(result)->getCString();
}

// Replaces the list and ends each non-empty entry with a slash. An empty entry means no subfolder;
// it keeps the caller's position, or goes last as the fallback when absent, so {"hd"} becomes
// {"hd/", ""}.
void GxFileUtils::setResolutionDirectories(const std::vector<std::string>& dirs) {
    bool existsEmpty = false;
    m_resolutionDirs.clear();
    for (const std::string& entry : dirs) {
        std::string dir = entry;
        if (!existsEmpty && dir.empty()) existsEmpty = true;
        if (!dir.empty() && dir.back() != '/') dir += "/";
        m_resolutionDirs.push_back(dir);
    }
    if (!existsEmpty) m_resolutionDirs.push_back("");
}

void GxFileUtils::addResolutionDirectory(const char* dir) {
    m_resolutionDirs.push_back(dir ? dir : "");
}

const std::vector<std::string>& GxFileUtils::getResolutionDirectories() {
    return m_resolutionDirs;
}

// Relative entries are placed under the root path. The root keeps its position if an entry equals
// it and is otherwise added last, so it is still searched after the caller's paths.
void GxFileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    bool existsRoot = false;
    m_searchPaths.clear();
    for (const std::string& entry : paths) {
        std::string full = isAbsolutePath(entry) ? entry : m_strRootPath + entry;
        if (!full.empty() && full.back() != '/') full += "/";
        if (!existsRoot && full == m_strRootPath) existsRoot = true;
        m_searchPaths.push_back(full);
    }
    if (!existsRoot) m_searchPaths.push_back(m_strRootPath);
}

const std::vector<std::string>& GxFileUtils::getSearchPaths() {
    return m_searchPaths;
}

bool GxFileUtils::isAbsolutePath(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

void GxFileUtils::setNotifyFlag(bool notify) {
    s_popupNotify = notify;
}
bool GxFileUtils::getNotifyFlag() {
    return s_popupNotify;
}

// Installs the "filenames" dictionary of a property list whose metadata version is 1. Another
// version, or no metadata, leaves the current mapping in place, while a version 1 file without a
// "filenames" dictionary clears it.
void GxFileUtils::loadFilenameLookupFile(const char* name) {
    std::string full = fullPathForFilename(name);
    if (full.empty()) return;
    GxDictionary* dict = dictionaryFromPlist(full.c_str());
    if (!dict) return;
    GxDictionary* metadata = dynamic_cast<GxDictionary*>(dict->objectForKey("metadata"));
    if (metadata) {
        GxString* version = dynamic_cast<GxString*>(metadata->objectForKey("version"));
        if (version && version->intValue() == 1) {
            setFilenameLookup(dynamic_cast<GxDictionary*>(dict->objectForKey("filenames")));
        }
    }
    // Drops the caller's reference to the outer dictionary; the inner one survives because
    // setFilenameLookup retained it.
    dict->release();
}

void GxFileUtils::setFilenameLookup(GxDictionary* dict) {
    // Retaining before releasing keeps the dictionary alive when the one already installed is
    // passed again. Null removes the mapping.
    GX_SAFE_RETAIN(dict);
    GX_SAFE_RELEASE(m_pFilenameLookup);
    m_pFilenameLookup = dict;
}

std::string GxFileUtils::fullPathInDirectory(const std::string& directory,
                                             const std::string& name) {
    std::string path = directory + name;
    return isFileExist(path) ? path : std::string();
}

// The base reads no property lists, and loadFilenameLookupFile treats this null as nothing to
// load.
GxDictionary* GxFileUtils::dictionaryFromPlist(const char*) {
    return nullptr;
}
GxArray* GxFileUtils::arrayFromPlist(const char*) {
    return nullptr;
}

}  // namespace gx
