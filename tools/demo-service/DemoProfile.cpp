/*
 * Keeps the demo account's album, portrait and premium number in one process-wide state and
 * answers the requests that change them. InstallDemoProfile seeds the album and registers the
 * handlers; uploads, deletions and number changes then edit the state under its mutex.
 * DecorateOwnProfile copies the current state into a profile answer, so the next profile shows
 * what earlier requests did. A folder of drawn photos is also made for the picker, and the
 * returned path is meant for RemoveDemoPhotoLibrary.
 */
#include "tools/demo-service/DemoProfile.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include <unistd.h>

#include "platform/foundation/Config.h"
#include "platform/graphics/Image.h"
#include "tools/demo-service/DemoPictures.h"

namespace demo {

namespace {

using json = nlohmann::json;
using testsupport::Answer;
using testsupport::RecordedRequest;

// A day in milliseconds, as a double: 30 days make 2,592,000,000, which would overflow a 32-bit
// int.
constexpr double kDay = 86400000;

struct ProfileState {
    std::mutex mutex;
    std::vector<json> photos;
    std::string portrait;
    // Shared by seeded and uploaded pictures, so ids are unique across both. It starts at 1, which
    // leaves 0 free to mean no photo.
    int nextId = 1;
    int luckyId = 888888;
};

// A function-local static is built once, on first use, and lets DecorateOwnProfile reach the state
// without being handed the service.
ProfileState& State() {
    static ProfileState state;
    return state;
}

Answer Ok(const json& j) {
    return Answer{200, j.dump()};
}

}  // namespace

void DecorateOwnProfile(json& me) {
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    me["getPhotoListResult"] = {{"photoList", s.photos}};
    // Until a portrait is uploaded, the profile keeps whatever portrait it came with.
    if (!s.portrait.empty()) me["portrait_path_128"] = s.portrait;
    me["luckyId"] = s.luckyId;
}

std::string InstallDemoProfile(testsupport::FakeService& service) {
    const std::string base = service.BaseUrl();
    auto& s = State();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Installing again empties the album but does not reset nextId, so new pictures get new
        // addresses: after a first install with ids 1 to 3, the next one starts at 4.
        s.photos.clear();
        const char* names[] = {"海边", "山顶", "夜景"};
        for (int i = 0; i < 3; ++i) {
            const std::string id = std::to_string(s.nextId);
            service.SetStaticFile("/static/album/" + id + ".png",
                                  DrawPicture(5000 + i, names[i], 480));
            // The thumbnail uses the same seed without a label, so it matches the full picture's
            // colours.
            service.SetStaticFile("/static/album/" + id + "s.png", DrawPicture(5000 + i, "", 128));
            s.photos.push_back({{"photoId", s.nextId},
                                {"photoName", names[i]},
                                {"photoURL", base + "/static/album/" + id + ".png"},
                                {"mobilethumburl", base + "/static/album/" + id + "s.png"}});
            ++s.nextId;
        }
    }

    // The upload address carries the picture kind for the upload server.
    service.SetEntranceHandler("10004001", [base](const RecordedRequest& r) {
        const int type = r.parameter ? r.parameter->value("pictureType", 0) : 0;
        return Ok({{"TagCode", 0}, {"url", base + "/upload?type=" + std::to_string(type)}});
    });
    // The handler refers to the service itself to publish what was posted, so the service must
    // outlive it.
    service.SetPathHandler("/upload", [base, &service](const RecordedRequest& r) {
        // Both checks come before an id is taken, so a refused upload changes nothing. rc 1 means
        // the form was not exactly one inputFile part, rc 2 that its bytes did not decode as JPEG.
        if (r.files.size() != 1 || r.files[0].name != "inputFile") return Ok({{"rc", 1}});
        const std::string& bytes = r.files[0].content;
        if (!gfx::DecodeJPEG(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
            return Ok({{"rc", 2}});
        auto& st = State();
        std::lock_guard<std::mutex> lock(st.mutex);
        const int id = st.nextId++;
        const std::string url = base + "/static/upload/" + std::to_string(id) + ".jpg";
        service.SetStaticFile("/static/upload/" + std::to_string(id) + ".jpg", bytes);
        auto type = r.query.find("type");
        // The type is the pictureType that 10004001 put into the upload address. Type 2 adds to
        // the album; any other value, or none, replaces the portrait.
        if (type != r.query.end() && type->second == "2")
            st.photos.push_back(
                {{"photoId", id}, {"photoName", ""}, {"photoURL", url}, {"mobilethumburl", url}});
        else
            st.portrait = url;
        return Ok({{"rc", 0},
                   {"body",
                    {{"fileId", id},
                     {"fileUrl", url},
                     {"thumbUrl",
                      json::array({{{"ruxo_photo_128", url}}, {{"ruxo_portrait_128", url}}})}}}});
    });
    service.SetEntranceHandler("10004002", [](const RecordedRequest& r) {
        const int id = r.parameter ? r.parameter->value("photoId", 0) : 0;
        auto& st = State();
        std::lock_guard<std::mutex> lock(st.mutex);
        // An unknown id removes nothing and is still answered with 0. A missing photoId becomes 0,
        // which matches no picture.
        std::erase_if(st.photos, [id](const json& p) { return p.value("photoId", 0) == id; });
        return Ok({{"TagCode", 0}});
    });
    service.SetEntranceHandler("10005045", [](const RecordedRequest& r) {
        const int user = r.parameter ? r.parameter->value("userId", 0) : 0;
        if (user != kDemoUserId) return Ok({{"TagCode", 0}, {"luckyIdList", json::array()}});
        auto& st = State();
        std::lock_guard<std::mutex> lock(st.mutex);
        return Ok({{"TagCode", 0},
                   {"validLuckyId", st.luckyId},
                   {"luckyIdList",
                    {{{"luckyId", 888888}, {"leftTime", 30 * kDay}},
                     {{"luckyId", 666666}, {"leftTime", 7 * kDay}},
                     {{"luckyId", 520520}, {"leftTime", 0}}}}});
    });
    service.SetEntranceHandler("10005046", [](const RecordedRequest& r) {
        auto& st = State();
        std::lock_guard<std::mutex> lock(st.mutex);
        // Without a luckyId in the request the current number stays.
        if (r.parameter) st.luckyId = r.parameter->value("luckyId", st.luckyId);
        return Ok({{"TagCode", 0}});
    });
    service.SetEntranceAnswer("10005033", Ok({{"TagCode", 0}}));

    // A few pictures for the picker, unless a library is configured.
    if (!plat::Config::Get("PhotoLibrary").empty()) return {};
    std::error_code ec;
    // The process id in the name keeps demos running side by side out of each other's folders.
    const auto folder = std::filesystem::temp_directory_path(ec) /
                        ("showroom-demo-photos-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder, ec);
    if (ec) return {};
    const char* labels[] = {"花园", "猫咪", "日落", "城市"};
    for (int i = 0; i < 4; ++i) {
        std::ofstream out(folder / ("photo-" + std::to_string(i + 1) + ".png"), std::ios::binary);
        out << DrawPicture(6100 + i * 7, labels[i], 640);
    }
    plat::Config::Set("PhotoLibrary", folder.string());
    return folder.string();
}

void RemoveDemoPhotoLibrary(const std::string& folder) {
    // An empty path means this run made no folder, so neither files nor the PhotoLibrary setting
    // may be touched.
    if (folder.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    plat::Config::Clear("PhotoLibrary");
}

}  // namespace demo
