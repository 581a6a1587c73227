// Gift messages from the chat server play through the room's gift queue with
// the real gift cache and players, rendered on the software GL: each kind of
// player for its gift, one scene at a time, in arrival order, to its end.

#include <filesystem>
#include <fstream>

#include "client/GiftPlayers.h"
#include "engine/GxDirector.h"
#include "engine/GxScene.h"
#include "engine/platform/EAGLView.h"
#include "gift/GiftGifScene.h"
#include "gift/GiftParticleScene.h"
#include "gift/GiftSWFScene.h"
#include "gift/GiftSequenceScene.h"
#include "gift/GiftShapeScene.h"
#include "platform/net/DownloadCache.h"
#include "tests/room/RoomScreenSupport.h"
#include "tests/support/zip/ZipBytes.h"

namespace {

using roomtest::RoomScreenTest;

// Binary mode keeps image and archive bytes unchanged. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Entries are named without the folder, so "seq/anim.xml" on disk goes in as plain "anim.xml".
std::string ZipOf(const std::string& folder, const std::vector<std::string>& names) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& n : names) entries.emplace_back(n, ReadFile(folder + "/" + n));
    return testsupport::ZipBytes(entries);
}

// The kind of scene the director runs now, or "".
std::string RunningKind() {
    // Asking must not bring up a director between two gifts.
    if (!gx::GxDirector::hasSharedDirector()) return "";
    gx::GxScene* scene = gx::GxDirector::sharedDirector()->getRunningScene();
    // The child count is checked first because the kind is read from child 0.
    if (!scene || scene->getChildrenCount() == 0) return "";
    auto* child = scene->getChildren()->objectAtIndex(0);
    if (dynamic_cast<gift::GiftGifScene*>(child)) return "gif";
    if (dynamic_cast<gift::GiftParticleScene*>(child)) return "particle";
    if (dynamic_cast<gift::GiftShapeScene*>(child)) return "shape";
    if (dynamic_cast<gift::GiftSequenceScene*>(child)) return "sequence";
    if (dynamic_cast<gift::GiftSWFScene*>(child)) return "swf";
    // An unknown scene still gets a name, so it lands in the recorded kinds and fails the
    // comparison instead of passing unseen.
    return "other";
}

// Counts direct subviews only; each successful cast adds 1.
int GLViews(ui::View* v) {
    int n = 0;
    for (auto& s : v->subviews()) n += dynamic_cast<gx::EAGLView*>(s.get()) != nullptr;
    return n;
}

// Pushes five gift messages at once, then samples the running scene and the GL views while the run
// loop turns, until five kinds were seen and the queue is empty.
TEST_F(RoomScreenTest, GiftMessagesPlayTheirKindOneAfterAnother) {
    // The players the client program installs.
    auto& rs = room::RoomServices::shared();
    rs.giftResources = client::makeGiftResources();
    rs.makeGiftAnimView = client::makeGiftAnimView;
    // The process id keeps runs at the same time out of each other's downloads.
    const std::string dir = std::filesystem::temp_directory_path() /
                            ("showroom-roomgifts-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    plat::DownloadCache::Shared().SetDirectory(dir + "/downloads");

    const std::string scenes = std::string(SHOWROOM_FIXTURES_DIR) + "/gift/scenes/";
    service.SetStaticFile("/g/anim.gif",
                          ReadFile(std::string(SHOWROOM_FIXTURES_DIR) + "/gift/anim.gif"));
    service.SetStaticFile("/g/small.png", ReadFile(scenes + "icon.png"));
    service.SetStaticFile("/g/seq.zip",
                          ZipOf(scenes + "seq", {"anim.xml", "frames.plist", "frames.png"}));
    service.SetStaticFile("/g/swf.zip", ZipOf(scenes + "swf", {"gift.sam", "star.png", "ring.png",
                                                               "audio1.mp3", "audio2.mp3"}));
    // All gifts share the GIF and the icons; only id, catalogue and zip differ.
    auto gift = [&](int id, int catalog, const std::string& zip) {
        auto g = std::make_shared<service::GiftInfo>();
        g->giftId = id;
        g->catalogId = catalog;
        g->iphoneGif = service.BaseUrl() + "/g/anim.gif";
        g->iphoneSmallIcon = service.BaseUrl() + "/g/small.png";
        g->iphoneIcon = service.BaseUrl() + "/g/small.png";
        g->iphoneZip = service.BaseUrl() + zip;
        return g;
    };
    Enter();
    Stream();
    // The messages below carry just a gift's id; its catalogue and addresses stand only in this
    // list.
    screen->onReceiveGiftListMsg(
        {gift(1, 10, "/g/seq.zip"), gift(2, 1, "/g/seq.zip"), gift(3, 44, "/g/swf.zip")});
    auto push = [&](int giftId, int count) {
        chat.Push(nlohmann::json{
            {"MsgTag", 10010208},
            {"sUserId", 7},
            {"sNickname", "Bo"},
            {"dUserId", 88},
            {"dNickname", "Lan"},
            {"giftId", giftId},
            {"unit", "个"},
            {"giftCount", count},
            {"roomId", 88},
            {"sendPrice", 200},
            {"rsvPrice",
             100}}.dump());
    };
    push(1, 50);  // catalogue 10: the GIF player, whatever the count
    // The same gift plays three ways by its count: 51 as particles, 50 as a shape, 3 as the
    // sequence from its zip.
    push(2, 51);
    push(2, 50);
    push(2, 3);
    push(3, 520);  // catalogue 44: the SwfAnim player

    std::vector<std::string> kinds;
    int mostGLViews = 0;
    ASSERT_TRUE(Pump(
        [&] {
            mostGLViews = std::max(mostGLViews, GLViews(screen->giftBgView.get()));
            const std::string k = RunningKind();
            // Gaps and repeats are dropped: "", gif, gif, "", particle records gif, particle. Two
            // neighbours of one kind would merge, so each message here differs in kind from the
            // one before. A kind that came back later would be a sixth entry.
            if (!k.empty() && (kinds.empty() || kinds.back() != k)) kinds.push_back(k);
            // The fifth kind is recorded while its scene still runs; the empty queue shows that it
            // has ended too.
            return kinds.size() == 5 && screen->giftAnimQueue->OperationCount() == 0;
        },
        120));
    EXPECT_EQ(kinds, (std::vector<std::string>{"gif", "particle", "shape", "sequence", "swf"}));
    // Exactly 1 means that a view was seen and that no sample found two together.
    EXPECT_EQ(mostGLViews, 1);
    ASSERT_TRUE(Pump([&] { return GLViews(screen->giftBgView.get()) == 0; }, 10));
    // The first test guards the second, since asking for the shared director could create one.
    EXPECT_TRUE(!gx::GxDirector::hasSharedDirector() ||
                !gx::GxDirector::sharedDirector()->getRunningScene());
    screen->onBack(nullptr);
    // This removes the downloads as well, as their directory lies inside this one.
    std::filesystem::remove_all(dir);
}

}  // namespace
