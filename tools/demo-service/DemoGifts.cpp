/*
 * Publishes the demo's gift pictures and animation packages as static files. Icons are drawn in
 * memory, while the GIF and the two zips come from the fixtures directory. ReadFile and ZipFolder
 * report failure as an empty string, which InstallDemoGifts turns into its false result.
 */
#include "tools/demo-service/DemoGifts.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "tests/support/zip/ZipBytes.h"
#include "tools/demo-service/DemoPictures.h"

namespace demo {

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

std::string ZipFolder(const std::string& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return {};
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file()) continue;
        // Entries carry the bare file name, so each file lies at the root of the archive.
        entries.emplace_back(entry.path().filename().string(), ReadFile(entry.path()));
    }
    return testsupport::ZipBytes(entries);
}

bool InstallDemoGifts(testsupport::FakeService& service, const std::string& fixturesDir) {
    const struct {
        int id;
        const char* name;
    } gifts[] = {{12, "玫瑰"}, {13, "糖"}, {14, "跑车"}, {15, "钻戒"}, {16, "星"}};
    for (const auto& g : gifts) {
        const std::string id = std::to_string(g.id);
        // Both sizes share one seed, so a gift keeps its colours: id 12 uses seed 84 at 64 and at
        // 32 pixels.
        service.SetStaticFile("/gift/icon/" + id + ".png", DrawPicture(g.id * 7, g.name, 64));
        service.SetStaticFile("/gift/small/" + id + ".png", DrawPicture(g.id * 7, g.name, 32));
    }
    const fs::path dir = fs::path(fixturesDir) / "gift";
    const std::string gif = ReadFile(dir / "anim.gif");
    const std::string sequence = ZipFolder((dir / "scenes" / "seq").string());
    const std::string swf = ZipFolder((dir / "scenes" / "swf-sheet").string());
    // All three fixtures must be present before any of them is served; the drawn icons are already
    // in place by then.
    if (gif.empty() || sequence.empty() || swf.empty()) return false;
    service.SetStaticFile("/gift/gif/16.gif", gif);
    service.SetStaticFile("/gift/zip/12.zip", sequence);
    service.SetStaticFile("/gift/zip/14.zip", swf);
    return true;
}

}  // namespace demo
