#pragma once
// Resource names to full paths (search paths x resolution directories, a
// lookup dictionary, a cache), whole-file reads, and property lists as engine
// dictionaries and arrays.

#include <map>
#include <string>
#include <vector>

#include "engine/GxObject.h"

namespace gx {

class GxArray;
class GxDictionary;

class GxFileUtils : public TypeInfo {
  public:
    // Files larger than this are refused before any allocation.
    static constexpr unsigned long kMaxFileSize = 64ul * 1024 * 1024;

    static GxFileUtils* sharedFileUtils();
    static void purgeSharedFileUtils();

    GxFileUtils() = default;
    ~GxFileUtils() override;

    long getClassTypeInfo() override;

    virtual void clearPathCache();
    // A new[] buffer the caller frees, or null (and *size 0) when unreadable.
    virtual unsigned char* getFileData(const char* name, const char* mode, unsigned long* size);
    virtual unsigned char* getFileDataFromZip(const char* zipPath, const char* name,
                                              unsigned long* size);
    virtual std::string fullPathForFilename(const char* name);
    virtual void loadFilenameLookupFile(const char* name);
    virtual void setFilenameLookup(GxDictionary* dict);
    // Valid until the autorelease pool is drained.
    virtual const char* pathBesideFile(const char* name, const char* relativeFile);
    virtual void setResolutionDirectories(const std::vector<std::string>& dirs);
    virtual void addResolutionDirectory(const char* dir);
    virtual const std::vector<std::string>& getResolutionDirectories();
    virtual void setSearchPaths(const std::vector<std::string>& paths);
    virtual const std::vector<std::string>& getSearchPaths();
    virtual std::string getWritablePath() = 0;
    virtual bool isFileExist(const std::string& path) = 0;
    virtual bool isAbsolutePath(const std::string& path);
    virtual void setNotifyFlag(bool notify);
    virtual bool getNotifyFlag();
    virtual bool init();
    virtual std::string lookupFilename(const char* name);
    virtual std::string buildPathForFilename(const std::string& name,
                                             const std::string& resolutionDir,
                                             const std::string& searchPath);
    virtual std::string fullPathInDirectory(const std::string& directory, const std::string& name);
    // Owned by the caller (reference count 1); null in the base.
    virtual GxDictionary* dictionaryFromPlist(const char* name);
    virtual GxArray* arrayFromPlist(const char* name);

    const std::map<std::string, std::string>& getPathCache() const { return m_pathCache; }
    GxDictionary* getFilenameLookup() const { return m_pFilenameLookup; }

  protected:
    GxDictionary* m_pFilenameLookup = nullptr;
    std::vector<std::string> m_resolutionDirs;
    std::vector<std::string> m_searchPaths;
    std::string m_strRootPath;
    std::map<std::string, std::string> m_pathCache;
};

// The platform instance: the resources folder plays the application bundle's
// role for relative names, and property lists are read in their XML and
// binary forms.
class GxFileUtilsIOS : public GxFileUtils {
  public:
    std::string getWritablePath() override;
    bool isFileExist(const std::string& path) override;
    bool isAbsolutePath(const std::string& path) override;
    std::string fullPathInDirectory(const std::string& directory, const std::string& name) override;
    GxDictionary* dictionaryFromPlist(const char* name) override;
    GxArray* arrayFromPlist(const char* name) override;
};

// Reads a whole regular file, refusing folders, special files and files over
// `maxSize`. False on any failure.
bool gxReadRegularFile(const std::string& path, unsigned long maxSize, std::string* out);

}  // namespace gx
