// The gift animation views: the player chosen for a gift, the count view,
// zipped packages, and the engine brought up and torn down around one gift
// on a worker thread, rendered on the software GL with a virtual clock.

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/GxDirector.h"
#include "engine/GxLayer.h"
#include "engine/GxScene.h"
#include "engine/platform/EAGLView.h"
#include "gift/GiftAnimView.h"
#include "gift/GiftGifAnimView.h"
#include "gift/GiftPackage.h"
#include "gift/GiftResourceManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/NamedImages.h"
#include "platform/net/DownloadCache.h"
#include "platform/ui/Render.h"
#include "tests/support/fake/FakeService.h"

namespace fs = std::filesystem;

namespace {

// mkdtemp fills in the X's of the local array and returns a pointer to it; the conversion to
// std::string copies the name out before the array goes away. The caller removes the directory.
std::string makeTempDir() {
    char tmpl[] = "/tmp/showroom-giftview-XXXXXX";
    return mkdtemp(tmpl);
}

// Sets just the catalogue and the count. A test that plays the gift must add the resource URL its
// player reads, as makeView does.
std::shared_ptr<service::GiftMsgInfo> giftMsg(int catalog, int count) {
    auto msg = std::make_shared<service::GiftMsgInfo>();
    msg->giftInfo = std::make_shared<service::GiftInfo>();
    msg->giftInfo->catalogId = catalog;
    msg->count = count;
    return msg;
}

// For a link entry, content is the path the link points to, stored as the entry's data.
struct ZipEntry {
    std::string name;
    std::string content;
    bool link = false;
};

// Writes a zip; a link entry carries a Unix symlink mode.
void writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    // APPEND_STATUS_CREATE starts the archive afresh, so writing to an existing path replaces the
    // old zip. The tests that reuse one path rely on this.
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    // A failed ASSERT returns from this function alone, so the calling test is marked failed but
    // carries on. The macro also needs the function to return void.
    ASSERT_TRUE(zf);
    for (const auto& e : entries) {
        zip_fileinfo info{};
        // Unix mode bits sit in the upper 16 bits of a zip entry's external attributes. The
        // S_IFLNK type there is all that tells a link from a regular file.
        if (e.link) info.external_fa = (static_cast<uLong>(S_IFLNK | 0777)) << 16;
        // The 3 << 8 near the end is the "version made by" field with Unix as its host system.
        // Without it a reader need not take the external attributes as a Unix mode, and the link
        // entry would pass for a plain file. The negative window bits ask for raw deflate, which
        // is what zip entries hold.
        ASSERT_EQ(zipOpenNewFileInZip4_64(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0,
                                          nullptr, Z_DEFLATED, 6, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                          Z_DEFAULT_STRATEGY, nullptr, 0, 3 << 8, 0, 0),
                  ZIP_OK);
        zipWriteInFileInZip(zf, e.content.data(), static_cast<unsigned>(e.content.size()));
        zipCloseFileInZip(zf);
    }
    // Closing writes the central directory, so the file cannot be read as a zip before this call.
    zipClose(zf, nullptr);
}

// A missing file reads as an empty string, so comparing the result with some non-empty text also
// checks that the file exists. Binary mode matters because zips, images and GIFs pass through here
// to the fake service.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// The table walks the edges of the choice. Catalogue 10 gives the GIF player even at count 50,
// which for catalogue 1 means a shape. For catalogue 1, 49 is still a sequence, 50 is a shape and
// 51 falls to particles, while 520 and 3344 are shapes again.
TEST(GiftAnimViewChoice, PlayerFollowsCatalogueAndCount) {
    struct Case {
        int catalog, count;
        const char* player;
    } cases[] = {
        {10, 50, "gif"},     {44, 3, "swf"},      {1, 1, "sequence"},
        {1, 49, "sequence"}, {1, 50, "shape"},    {1, 3344, "shape"},
        {1, 520, "shape"},   {1, 51, "particle"}, {1, 10000, "particle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.catalog) + "/" + std::to_string(c.count));
        // The views are created but not played, so they need neither a parent nor any resource
        // URL.
        auto view = createGiftAnimView(nullptr, giftMsg(c.catalog, c.count));
        // The first type that matches names the player. A null view fails each cast and ends as
        // "?", which shows up as a plain mismatch instead of a crash.
        std::string got = dynamic_cast<GiftGifEngineAnimView*>(view.get())  ? "gif"
                          : dynamic_cast<GiftSWFAnimView*>(view.get())      ? "swf"
                          : dynamic_cast<GiftSequenceAnimView*>(view.get()) ? "sequence"
                          : dynamic_cast<GiftShapeAnimView*>(view.get())    ? "shape"
                          : dynamic_cast<GiftParticleAnimView*>(view.get()) ? "particle"
                                                                            : "?";
        EXPECT_EQ(got, c.player);
    }
}

TEST(GiftCountViewTest, SitsBottomRightAndDrawsDigitsRightToLeft) {
    // Digit images of distinct colours, so the drawing shows which went where.
    std::string dir = makeTempDir();
    for (int d = 0; d < 10; ++d) {
        gfx::BitmapContext ctx(gfx::Size{20, 26});
        // The digit is coded in the red channel as d / 10, so 3 is drawn with red 0.3 and 4 with
        // red 0.4. Blue stays full, so even digit 0 is not black.
        ctx.SetFillColor(gfx::Color::RGBA(d / 10.0, 0, 1, 1));
        ctx.FillRect(gfx::Rect(0, 0, 20, 26));
        ASSERT_TRUE(ctx.MakeImage()->WritePNG(dir + "/" + std::to_string(d) + ".png"));
    }
    // The resource directories and the image cache are shared by the whole process. The old
    // directories are put back at the end, and the cache is cleared after each switch so that no
    // image loaded from the other set is reused.
    auto oldDirs = gfx::ResourceDirectories();
    gfx::SetResourceDirectories({dir});
    gfx::ClearImageCache();

    auto parent = std::make_shared<ui::View>(ui::Rect(0, 0, 400, 300));
    struct Case {
        int count;
        bool shown;
        double width;
    } cases[] = {{0, false, 0}, {1, false, 0}, {7, true, 20}, {3344, true, 86}};
    // Counts 0 and 1 get no count view. Each digit is 20 wide with a gap of 2 between digits, so
    // 3344 needs 4 * 20 + 3 * 2 = 86.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        GiftAnimView view(parent.get(), giftMsg(1, c.count));
        auto host = std::make_shared<ui::View>(ui::Rect(0, 0, 400, 300));
        view.addCountView(host.get());
        ASSERT_EQ(host->subviews().size(), c.shown ? 1u : 0u);
        if (!c.shown) continue;
        ui::Rect frame = host->subviews()[0]->frame();
        // The margin is 20 from the right and the bottom of the host. For 3344 that gives x = 400
        // - 86 - 20 = 294 and y = 300 - 26 - 20 = 254.
        EXPECT_EQ(frame, ui::Rect(400 - c.width - 20, 300 - 26 - 20, c.width, 26));
    }

    GiftCountView count(ui::Rect(0, 0, 86, 26), 3344);
    auto image = ui::RenderView(&count);
    ASSERT_TRUE(image);
    // 3344 from the right: 4 at x 66, 4 at 44, 3 at 22, 3 at 0.
    const int expected[] = {3, 3, 4, 4};
    for (int i = 0; i < 4; ++i) {
        // Samples the middle of each digit: the cells start every 22 pixels, so x is 10, 32, 54
        // and 76. Staying clear of the edges keeps the 2-pixel gaps out of the reading.
        uint32_t px = image->PixelAt(i * 22 + 10, 13);
        // Red is the top byte of the pixel. Digit 3 should read about 76 and digit 4 about 102, so
        // a tolerance of 2 absorbs rounding and still tells neighbouring digits apart.
        int red = static_cast<int>(px >> 24);
        EXPECT_NEAR(red, expected[i] * 255 / 10, 2) << "digit " << i;
    }
    gfx::SetResourceDirectories(oldDirs);
    gfx::ClearImageCache();
    fs::remove_all(dir);
}

// A fresh directory for each test, which lets a test count or scan everything in it to find what
// unpacking left behind.
class GiftPackageTest : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = makeTempDir(); }
    void TearDown() override { fs::remove_all(dir_); }
    std::string dir_;
};

TEST_F(GiftPackageTest, UnpacksOnceBesideTheZip) {
    std::string zip = dir_ + "/abc123";  // cached bodies have no extension
    // b.xml is stored ahead of a.xml on purpose: the lookup below must return a.xml, so the choice
    // goes by name and not by the order in the archive.
    writeZip(zip,
             {{"b.xml", "second"}, {"a.xml", "first"}, {"img/1.png", "png"}, {"c.sam", "sam"}});
    std::string folder = gift::giftPackageFolder(zip);
    // A name without an extension cannot double as the folder's name, because the zip already has
    // that path, so a suffix is added. A .zip extension is simply dropped.
    EXPECT_EQ(folder, zip + ".unzipped");
    EXPECT_EQ(gift::giftPackageFolder(dir_ + "/pack.zip"), dir_ + "/pack");

    ASSERT_TRUE(gift::unpackGiftPackage(zip, folder));
    EXPECT_EQ(readFile(folder + "/img/1.png"), "png");
    EXPECT_EQ(gift::firstGiftPackageEntry(folder, ".xml"), folder + "/a.xml");
    EXPECT_EQ(gift::firstGiftPackageEntry(folder, ".sam"), folder + "/c.sam");
    EXPECT_EQ(gift::firstGiftPackageEntry(folder, ".json"), "");

    // A newer zip does not unpack again.
    writeZip(zip, {{"a.xml", "changed"}});
    // An existing folder counts as success and its files are left alone, so the text is still
    // "first" although the zip now says "changed".
    ASSERT_TRUE(gift::unpackGiftPackage(zip, folder));
    EXPECT_EQ(readFile(folder + "/a.xml"), "first");
    // Nothing but the zip and its folder beside it.
    int entries = 0;
    for (auto& e : fs::directory_iterator(dir_)) entries += e.path().string() != zip;
    EXPECT_EQ(entries, 1);
}

TEST_F(GiftPackageTest, HostileEntriesStayInsideAndLimitsHold) {
    std::string zip = dir_ + "/evil.zip";
    // Each of the first five entries is a different way to point outside the folder: climbing at
    // once, an absolute path, climbing after going down, backslashes as separators, and a link.
    // The last one is ordinary, and must not be unpacked either.
    writeZip(zip, {{"../outside.xml", "x"},
                   {"/tmp/absolute.xml", "x"},
                   {"sub/../../up.xml", "x"},
                   {"win\\..\\x.xml", "x"},
                   {"link.xml", "/etc/passwd", true},
                   {"ok.xml", "fine"}});
    // Refused whole: a package with one hostile entry is not used at all.
    std::string folder = gift::giftPackageFolder(zip);
    EXPECT_FALSE(gift::unpackGiftPackage(zip, folder));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(dir_ + "/outside.xml"));
    // /tmp is shared, so a file of that name may already be there for other reasons. It counts
    // against the test only if it holds the text written here.
    EXPECT_FALSE(fs::exists("/tmp/absolute.xml") && readFile("/tmp/absolute.xml") == "x");
    EXPECT_FALSE(fs::exists(dir_ + "/up.xml"));

    // Each case breaks one limit and keeps the other: three one-byte files against 2 entries and
    // 1000 bytes, then a single file of 5000 bytes against 10 entries and 4096 bytes. The run of
    // one letter deflates to far less than 4096, so the second limit is on the unpacked size.
    struct Case {
        const char* name;
        std::vector<ZipEntry> entries;
        gift::GiftPackageLimits limits;
    } cases[] = {
        {"too many entries", {{"a.xml", "1"}, {"b.xml", "2"}, {"c.xml", "3"}}, {2, 1000}},
        {"too large", {{"a.xml", std::string(5000, 'z')}}, {10, 4096}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string z = dir_ + "/limit.zip";
        writeZip(z, c.entries);
        EXPECT_FALSE(gift::unpackGiftPackage(z, dir_ + "/limit", c.limits));
        EXPECT_FALSE(fs::exists(dir_ + "/limit"));
        fs::remove(z);
    }

    // Not a zip at all.
    std::ofstream(dir_ + "/junk.zip") << "PK but not really";
    // The text begins with the two letters that open a zip but has no archive structure behind
    // them, so the first bytes alone must not be enough. No folder may be left after the failure.
    EXPECT_FALSE(gift::unpackGiftPackage(dir_ + "/junk.zip", dir_ + "/junk"));
    EXPECT_FALSE(fs::exists(dir_ + "/junk"));
    // Only leftovers of the fixtures: no temporary folders.
    for (auto& e : fs::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos);
}

TEST(GiftConditionLockTest, PlayEndBeforeTheWaitIsNotLost) {
    GiftAnimView view(nullptr, giftMsg(10, 1));
    // This end comes while nobody waits, so it has to be remembered. The first wait then uses it
    // up, which is why the worker's wait further down needs an end of its own.
    view.playEnded();
    view.waitUntilPlayEnd();  // returns at once
    std::atomic<bool> released{false};
    std::thread worker([&] {
        view.waitUntilPlayEnd();
        released = true;
    });
    // Holds whether or not the worker has started yet. It would catch a first end that was not
    // used up and let the second wait through.
    EXPECT_FALSE(released);
    // The worker may not have reached its wait by now. That is harmless, since an early end is
    // kept, so the join cannot hang on this race.
    view.playEnded();
    worker.join();
    EXPECT_TRUE(released);
}

// ---- the engine around one gift ----

namespace {

// A player whose scene is a plain red layer, timed like the particle player.
class RedAnimView : public GiftEngineAnimView {
  public:
    using GiftEngineAnimView::GiftEngineAnimView;
    // What showTime answers. With gif set, it is the time the scene stays up after its play end
    // instead of the whole show.
    double seconds = 4.0;
    bool gif = false;
    // Makes createScene return null, standing in for a resource from which no scene could be made.
    // Such a call is not counted in scenesMade.
    bool noScene = false;
    std::string packageExt;
    // Lets a test tell a gift given up before its scene, where this stays 0, from one that got as
    // far as making it.
    std::atomic<int> scenesMade{0};
    gx::GxScene* createScene(const std::string&) override {
        if (noScene) return nullptr;
        ++scenesMade;
        gx::GxScene* scene = gx::GxScene::create();
        scene->addChild(gx::GxLayerColor::create(gx::gxc4(255, 0, 0, 255)));
        return scene;
    }

  protected:
    std::string resourceUrl() const override {
        return _giftMsg->giftInfo->iphoneSmallIcon.value_or("");
    }
    std::string packageEntryExtension() const override { return packageExt; }
    double showTime(gx::GxScene*) override { return seconds; }
    bool waitsForPlayEnd() const override { return gif; }
};

class GiftEngineViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(service_.Start());
        plat::Config::Set("HttpTimeout", "2");
        dir_ = makeTempDir();
        plat::DownloadCache::Shared().SetDirectory(dir_ + "/downloads");
        // The test's own thread plays the main thread, so blocks sent to the main loop run only
        // while a test pumps it with RunUntil or RunFor.
        plat::RunLoop::Main().BindToCurrentThread();
        service_.SetStaticFile("/g/icon.png", "icon");
        parent_ = std::make_shared<ui::View>(ui::Rect(0, 0, 160, 120));
    }
    // The order matters: the service stops first, then the background queues get time to drain and
    // the main loop is reset. The directory goes last, when nothing should still be writing
    // downloads into it.
    void TearDown() override {
        service_.Stop();
        plat::DispatchQueue::WaitIdle(10);
        plat::RunLoop::Main().Reset();
        plat::Config::Clear("HttpTimeout");
        fs::remove_all(dir_);
    }

    // The view gets parent_ as a raw pointer, so it must not outlive the fixture. The message is
    // also held in msgs_ until the fixture goes.
    std::unique_ptr<RedAnimView> makeView(int count, const std::string& path = "/g/icon.png") {
        auto msg = giftMsg(1, count);
        msg->giftInfo->iphoneSmallIcon = service_.BaseUrl() + path;
        msgs_.push_back(msg);
        return std::make_unique<RedAnimView>(parent_.get(), msg);
    }

    // Runs runAnimSync on a queue of one as the room does, pumping the main
    // loop meanwhile; `during` runs on the main thread once the engine is up.
    GiftAnimResult play(GiftEngineAnimView& view, const std::function<void()>& during = {}) {
        // result is a plain variable written by the worker. Storing done after it, and reading
        // result only once done has been seen, is what makes handing it over between the threads
        // sound.
        std::atomic<bool> done{false};
        GiftAnimResult result{};
        auto queue = plat::OperationQueue::Create("giftAnimQueue", 1);
        // The block captures locals of this function by reference, so play must not return while
        // it runs. The final wait on the queue is there for that.
        queue->AddOperationWithBlock([&] {
            result = view.runAnimSync();
            done = true;
        });
        // Waits for done as well as for the engine, so a gift that ends without an engine does not
        // use up the time limit. In that case `during` is skipped and none of its checks run; the
        // caller learns of it from the result.
        if (during) {
            EXPECT_TRUE(
                plat::RunLoop::Main().RunUntil([&] { return done || view.engineRunning(); }, 30));
            if (view.engineRunning()) during();
        }
        if (!plat::RunLoop::Main().RunUntil([&] { return done.load(); }, 60)) {
            ADD_FAILURE() << "runAnimSync did not return";
            view.onStop();  // lets a stuck worker go, so the test ends
            plat::RunLoop::Main().RunUntil([&] { return done.load(); }, 10);
        }
        queue->WaitUntilAllOperationsAreFinished(10);
        return result;
    }

    // Looks at the direct subviews of the parent only, which is where the engine's view is put.
    bool hasGLView() const {
        for (const auto& v : parent_->subviews())
            if (dynamic_cast<gx::EAGLView*>(v.get())) return true;
        return false;
    }

    testsupport::FakeService service_;
    std::string dir_;
    std::shared_ptr<ui::View> parent_;
    std::vector<std::shared_ptr<service::GiftMsgInfo>> msgs_;
};

}  // namespace

TEST_F(GiftEngineViewTest, ShowsTheSceneForItsTimeThenTearsTheEngineDown) {
    // Times are taken with plat::Now, which follows this clock, so seconds of showing can be
    // checked without spending them.
    plat::ScopedVirtualClock clock;
    for (int round = 0; round < 2; ++round) {  // the second gift finds a fresh engine
        SCOPED_TRACE(round);
        // A count of 12 is above 1, so a count view exists and the subview check below has
        // something to find.
        auto view = makeView(12);
        double start = plat::Now();
        double shownAt = 0;
        plat::gl::Frame frame;
        // An ASSERT inside this block leaves only the block. The gift still plays to its end and
        // the checks after play still run.
        auto result = play(*view, [&] {
            shownAt = plat::Now();
            EXPECT_TRUE(hasGLView());
            EXPECT_TRUE(gx::GxApplication::sharedApplication());
            gx::EAGLView* eagl = gx::EAGLView::sharedEGLView();
            ASSERT_TRUE(eagl);
            EXPECT_EQ(eagl->frame(), parent_->frame());
            // The count view rides on the GL view.
            EXPECT_EQ(eagl->subviews().size(), 1u);
            eagl->renderer()->surface().SetCaptureOnPresent(true);
            auto* director = gx::GxDirector::sharedDirector();
            // A still scene is drawn once, then the engine rests.
            unsigned target = director->getTotalFrames() + 1;
            ASSERT_TRUE(plat::RunLoop::Main().RunUntil(
                [&] { return director->getTotalFrames() >= target; }, 10));
            plat::RunLoop::Main().RunFor(0.2);
            frame = eagl->renderer()->surface().LastPresentedFrame();
        });
        EXPECT_EQ(result, GiftAnimResult::Played);
        // The engine may have been up for a moment before the main loop noticed it, hence the 0.2
        // s of slack. The next check starts its clock before play and so can ask for the full 4 s.
        EXPECT_GE(plat::Now() - shownAt, 4.0 - 0.2);
        EXPECT_GE(plat::Now() - start, 4.0);
        ASSERT_FALSE(frame.empty());
        EXPECT_EQ(frame.width, 160);
        // The centre of the 160 by 120 view. Red is the top byte and alpha the lowest, so this
        // value is opaque red.
        EXPECT_EQ(frame.At(80, 60), 0xFF0000FFu);
        EXPECT_TRUE(view->isStopped());
        EXPECT_FALSE(hasGLView());
        EXPECT_FALSE(gx::GxApplication::sharedApplication());
        view->onStop();  // the room's late stop does nothing
    }
}

TEST_F(GiftEngineViewTest, RoomStopDuringTheWaitEndsAtOnce) {
    plat::ScopedVirtualClock clock;
    auto view = makeView(1);
    view->seconds = 1000;  // would hold the room's queue for long
    double stoppedAt = 0;
    auto result = play(*view, [&] {
        view->onStop();
        stoppedAt = plat::Now();
        // onStop called on the main thread takes the engine down before it returns, since the loop
        // is not pumped between the two.
        EXPECT_FALSE(hasGLView());
        EXPECT_FALSE(gx::GxApplication::sharedApplication());
    });
    // A gift stopped after its scene came up still counts as Played. Stopped is the answer when
    // the stop comes before there was anything to show.
    EXPECT_EQ(result, GiftAnimResult::Played);
    EXPECT_LT(plat::Now() - stoppedAt, 1.0);
    EXPECT_EQ(view->scenesMade, 1);
}

TEST_F(GiftEngineViewTest, GifWaitsForItsPlayEndOrItsStop) {
    plat::ScopedVirtualClock clock;
    struct Case {
        const char* name;
        bool stop;
    } cases[] = {{"play end", false}, {"stopped", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = makeView(1);
        view->gif = true;
        view->seconds = GiftGifEngineAnimView::kAfterEnd;
        double endedAt = 0;
        auto result = play(*view, [&] {
            // Two seconds is well beyond the 0.5 s of holding after the end, so an engine still
            // running here shows that the hold has not begun to count.
            plat::RunLoop::Main().RunFor(2.0);
            EXPECT_TRUE(view->engineRunning());  // no end yet, no time limit
            endedAt = plat::Now();
            if (c.stop)
                view->onStop();
            else
                giftScenePlayEnded(view.get());
        });
        EXPECT_EQ(result, GiftAnimResult::Played);
        EXPECT_FALSE(gx::GxApplication::sharedApplication());
        if (!c.stop) {
            // After a play end the scene is held for a further kAfterEnd. A stop cuts that short,
            // so the stopped case is not measured.
            EXPECT_GE(plat::Now() - endedAt, 0.5);
        }
    }
    // No GIF scene: no play end would come, the worker goes on regardless.
    auto view = makeView(1);
    view->gif = true;
    view->noScene = true;
    view->seconds = 0.5;
    EXPECT_EQ(play(*view), GiftAnimResult::Played);
    EXPECT_FALSE(gx::GxApplication::sharedApplication());
}

TEST_F(GiftEngineViewTest, NothingShownWithoutResourceOrEntryOrAfterAnEarlyStop) {
    plat::ScopedVirtualClock clock;
    {
        auto view = makeView(1, "/g/missing.png");
        // No file was registered under this path, so the fetch yields nothing and the gift is
        // given up before a scene is made.
        EXPECT_EQ(play(*view), GiftAnimResult::NoResource);
        EXPECT_EQ(view->scenesMade, 0);
    }
    {
        // The icon is no zip: no entry to start from.
        auto view = makeView(1);
        view->packageExt = ".xml";
        EXPECT_EQ(play(*view), GiftAnimResult::NoPackageEntry);
        EXPECT_EQ(view->scenesMade, 0);
    }
    {
        // A package with its entry: unpacked into the cache beside the zip.
        std::string zip = dir_ + "/pack.zip";
        writeZip(zip, {{"anim.xml", "<x/>"}});
        service_.SetStaticFile("/g/pack.zip", readFile(zip));
        auto view = makeView(1, "/g/pack.zip");
        view->packageExt = ".xml";
        view->seconds = 0.5;
        EXPECT_EQ(play(*view), GiftAnimResult::Played);
        EXPECT_EQ(view->scenesMade, 1);
        // The folder is derived from the path of the cached download, not from the zip built in
        // dir_, so this finds the files only if the view unpacked its own cached copy.
        auto cached = plat::DownloadCache::Shared().CachedPath(service_.BaseUrl() + "/g/pack.zip");
        ASSERT_TRUE(cached);
        EXPECT_EQ(readFile(gift::giftPackageFolder(*cached) + "/anim.xml"), "<x/>");
    }
    {
        // The room left while the resource was fetched.
        service_.SetHang("/g/slow.png", true);
        auto view = makeView(1, "/g/slow.png");
        std::atomic<bool> done{false};
        GiftAnimResult result{};
        // play would act only once the engine is up, and here the stop has to fall before that, so
        // the worker is run by hand.
        std::thread worker([&] {
            result = view->runAnimSync();
            done = true;
        });
        ASSERT_TRUE(service_.WaitForRequests(1, 10));
        view->onStop();
        // The fetch is allowed to succeed after the stop. With a body delivered, the result can be
        // Stopped only because of the stop, and not NoResource.
        service_.SetHang("/g/slow.png", false);
        service_.SetStaticFile("/g/slow.png", "late");
        // The loop is pumped until the worker is done, and only then joined. A join blocks this
        // thread, which is also the main loop, so a worker waiting on main-thread work would never
        // finish.
        ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return done.load(); }, 30));
        worker.join();
        EXPECT_EQ(result, GiftAnimResult::Stopped);
        EXPECT_EQ(view->scenesMade, 0);
        EXPECT_FALSE(gx::GxApplication::sharedApplication());
        EXPECT_FALSE(hasGLView());
    }
}

// Every player with its real scene, from the fake service's files: the time
// the engine stays up follows each player's rule.
TEST_F(GiftEngineViewTest, EveryPlayerShowsItsSceneForItsTime) {
    const std::string scenes = std::string(SHOWROOM_FIXTURES_DIR) + "/gift/scenes/";
    // Builds the archive in dir_ and returns its bytes for the service to hand out. The names are
    // stored without the folder, so the entries lie at the root of the package.
    auto zipOf = [&](const std::string& folder, std::vector<std::string> names) {
        std::vector<ZipEntry> entries;
        for (const auto& n : names) entries.push_back({n, readFile(scenes + folder + "/" + n)});
        std::string zip = dir_ + "/" + folder + ".zip";
        writeZip(zip, entries);
        return readFile(zip);
    };
    service_.SetStaticFile("/g/anim.gif",
                           readFile(std::string(SHOWROOM_FIXTURES_DIR) + "/gift/anim.gif"));
    service_.SetStaticFile("/g/small.png", readFile(scenes + "icon.png"));
    service_.SetStaticFile("/g/seq.zip", zipOf("seq", {"anim.xml", "frames.plist", "frames.png"}));
    service_.SetStaticFile("/g/swf.zip", zipOf("swf", {"gift.sam", "star.png", "ring.png",
                                                       "audio1.mp3", "audio2.mp3"}));

    // The lower bounds allow 0.1 s for the engine being noticed late. For the GIF that is 6 * 0.2
    // + 0.5 = 1.7, less 0.1, so 1.6 s. The sequence lasts only 1.5 s but is held for its minimum
    // of 3 s.
    struct Case {
        const char* name;
        int catalog, count;
        double minTime, maxTime;
    } cases[] = {
        {"gif: its six 0.2 s frames, then 0.5 s", 10, 1, 1.2 + 0.5 - 0.1, 3.0},
        {"particles: 4 s", 1, 51, 4.0 - 0.1, 4.5},
        {"shape: 6 s", 1, 50, 6.0 - 0.1, 6.5},
        {"sequence of 1.5 s: at least 3 s", 1, 3, 3.0 - 0.1, 3.5},
        {"swf: its scene's 2 s of frames and 0.5 s", 44, 1, 2.5 - 0.1, 3.0},
    };
    plat::ScopedVirtualClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto msg = giftMsg(c.catalog, c.count);
        // All three URLs are set in each case, so the player has to pick the right one itself.
        // Only the zip differs, since catalogue 44 needs the package with the .sam entry.
        msg->giftInfo->iphoneGif = service_.BaseUrl() + "/g/anim.gif";
        msg->giftInfo->iphoneSmallIcon = service_.BaseUrl() + "/g/small.png";
        msg->giftInfo->iphoneZip =
            service_.BaseUrl() + (c.catalog == 44 ? "/g/swf.zip" : "/g/seq.zip");
        auto view = createGiftAnimView(parent_.get(), msg);
        auto* engineView = dynamic_cast<GiftEngineAnimView*>(view.get());
        ASSERT_TRUE(engineView);
        double startedAt = 0;
        bool hadScene = false;
        auto result = play(*engineView, [&] {
            // The clock starts once the engine is up, so time spent fetching and unpacking does
            // not count against the upper bound.
            startedAt = plat::Now();
            // The scene runs from the first frame on.
            hadScene = plat::RunLoop::Main().RunUntil(
                [] { return gx::GxDirector::sharedDirector()->getRunningScene() != nullptr; }, 1);
        });
        EXPECT_EQ(result, GiftAnimResult::Played);
        EXPECT_TRUE(hadScene);
        double shown = plat::Now() - startedAt;
        EXPECT_GE(shown, c.minTime);
        EXPECT_LE(shown, c.maxTime);
        EXPECT_FALSE(hasGLView());
        EXPECT_FALSE(gx::GxApplication::sharedApplication());
    }
}

TEST_F(GiftEngineViewTest, PlainGifPlayerShowsTheGifForItsWholeSeconds) {
    service_.SetStaticFile("/g/anim.gif",
                           readFile(std::string(SHOWROOM_FIXTURES_DIR) + "/gift/anim.gif"));
    plat::ScopedVirtualClock clock;
    for (int catalog : {10, 1}) {
        SCOPED_TRACE(catalog);
        auto msg = giftMsg(catalog, 5);
        msg->giftInfo->iphoneGif = service_.BaseUrl() + "/g/anim.gif";
        GiftGifAnimView view(parent_.get(), msg);
        std::atomic<bool> done{false};
        GiftAnimResult result{};
        std::thread worker([&] {
            result = view.runAnimSync();
            done = true;
        });
        // This player shows itself as a tagged view in the parent, so the test waits for the tag
        // where play would wait for a running engine. Checking done as well ends the wait early if
        // nothing is shown.
        ASSERT_TRUE(plat::RunLoop::Main().RunUntil(
            [&] { return done || parent_->viewWithTag(GiftGifAnimView::kViewTag); }, 30));
        const double shownAt = plat::Now();
        auto* outer = parent_->viewWithTag(GiftGifAnimView::kViewTag);
        ASSERT_TRUE(outer);
        // Catalogues 10 and 44 stand alone; others sit on the clarity backdrop.
        auto* gif =
            dynamic_cast<ui::ImageView*>(catalog == 10 ? outer : outer->subviews()[0].get());
        ASSERT_TRUE(gif);
        EXPECT_EQ(gif->animationImages.size(), 6u);  // six frames of 0.2 s
        EXPECT_TRUE(gif->isAnimating());
        EXPECT_EQ(gif->frame().size, parent_->frame().size);
        // In both layouts the count view is a direct child of the outer view, beside the image
        // when there is a backdrop.
        bool counted = false;
        for (auto& s : outer->subviews())
            counted |= dynamic_cast<GiftCountView*>(s.get()) != nullptr;
        EXPECT_TRUE(counted);
        ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return done.load(); }, 30));
        worker.join();
        EXPECT_EQ(result, GiftAnimResult::Played);
        // Six frames of 0.2 s make 1.2 s, and the fraction is dropped, so the GIF is up for 1 s
        // and not for its full length.
        EXPECT_NEAR(plat::Now() - shownAt, 1.0, 0.05);  // 1.2 s in whole seconds
        EXPECT_FALSE(parent_->viewWithTag(GiftGifAnimView::kViewTag));
    }
}

// A GIF of a few hundred bytes declaring full-size images: the plain player
// needs all its frames at once, and holds no more than its frame budget.
TEST_F(GiftEngineViewTest, PlainGifPlayerHoldsABoundedNumberOfFrames) {
    std::string gifBytes = "GIF89a";
    // GIF stores 16-bit numbers with the low byte first: 2048 goes out as 0x00, 0x08.
    auto word = [&](int v) {
        gifBytes += char(v & 0xFF);
        gifBytes += char(v >> 8);
    };
    word(2048);
    word(2048);
    // The length is given outright because the bytes contain zeros; built from the literal alone,
    // the string would stop at the first one.
    gifBytes += std::string("\x80\0\0", 3);  // a two-entry global table
    gifBytes += std::string("\0\0\0\xFF\xFF\xFF", 6);
    for (int i = 0; i < 16; ++i) {
        gifBytes += std::string("\x21\xF9\x04\x08\x0A\0\0\0", 8);  // disposal 2, 0.1 s
        gifBytes += ',';
        for (int v : {0, 0, 2048, 2048}) word(v);
        gifBytes += std::string("\0\x02\0", 3);  // no local table, code size 2, no data
    }
    gifBytes += ';';
    service_.SetStaticFile("/g/many.gif", gifBytes);
    plat::ScopedVirtualClock clock;
    auto msg = giftMsg(10, 5);
    msg->giftInfo->iphoneGif = service_.BaseUrl() + "/g/many.gif";
    GiftGifAnimView view(parent_.get(), msg);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        view.runAnimSync();
        done = true;
    });
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil(
        [&] { return done || parent_->viewWithTag(GiftGifAnimView::kViewTag); }, 30));
    auto* gif = dynamic_cast<ui::ImageView*>(parent_->viewWithTag(GiftGifAnimView::kViewTag));
    ASSERT_TRUE(gif);
    // One decoded frame takes 2048 * 2048 * 4 = 16,777,216 bytes, so all 16 would need 256 MiB
    // from a file of a few hundred bytes.
    const size_t frameBytes = size_t(2048) * 2048 * 4;
    EXPECT_EQ(gif->animationImages.size(), GiftGifAnimView::kMaxFrameBytes / frameBytes);
    // Keeps the check above meaningful: if the budget had room for all 16 frames, nothing would
    // have been cut.
    EXPECT_LT(gif->animationImages.size(), 16u);
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return done.load(); }, 30));
    worker.join();
}

// Packages are unpacked beside their zips in the download cache, as the
// engine views do: the unpacked folders count toward the cache's bound, and
// a package evicted takes its folder along.
TEST_F(GiftEngineViewTest, UnpackedPackagesKeepToTheDownloadCacheBound) {
    auto& cache = plat::DownloadCache::Shared();
    // The cache is shared by the whole process, so its bound is saved here and put back at the
    // end.
    const size_t bound = cache.MaxTotalBytes();
    // 716,800 bytes. Two unpacked packages take 614,400 and fit with their small zips; a third
    // brings the total to 921,600, so an older one has to go.
    cache.SetMaxTotalBytes(700u << 10);
    std::vector<std::string> zips, folders;
    for (int i = 0; i < 4; ++i) {
        // Small zips of 300 KB of frames each.
        const std::string local = dir_ + "/p" + std::to_string(i) + ".zip";
        // A run of one letter deflates to almost nothing, so nearly all the weight is in the
        // unpacked folders. The test would miss its point if the zips themselves filled the cache.
        writeZip(local, {{"anim.xml", std::string(300 << 10, char('a' + i))}});
        const std::string path = "/g/p" + std::to_string(i) + ".zip";
        service_.SetStaticFile(path, readFile(local));
        auto zip = GiftResourceManager::getInstance()->getFilePathSync(service_.BaseUrl() + path);
        ASSERT_TRUE(zip);
        // The downloads happen within moments of each other, so their ages are set apart by hand:
        // the first zip becomes 10 hours old and the last 7, which makes the first clearly the
        // oldest.
        fs::last_write_time(*zip, fs::file_time_type::clock::now() - std::chrono::hours(10 - i));
        const std::string folder = gift::giftPackageFolder(*zip);
        ASSERT_TRUE(gift::unpackGiftPackage(*zip, folder)) << i;
        EXPECT_EQ(gift::firstGiftPackageEntry(folder, ".xml"), folder + "/anim.xml");
        // Checked after each round and not just at the end, so the total has to be back within the
        // bound as soon as a package is unpacked.
        EXPECT_LE(cache.TotalBytes(), cache.MaxTotalBytes()) << i;
        zips.push_back(*zip);
        folders.push_back(folder);
    }
    // The oldest went whole, the newest stays whole.
    EXPECT_FALSE(fs::exists(zips.front()));
    EXPECT_FALSE(fs::exists(folders.front()));
    EXPECT_TRUE(fs::exists(zips.back()));
    // The last package was written with i = 3, so its letter is 'a' + 3 = 'd'. Comparing the whole
    // text shows that the folder was neither evicted nor cut short.
    EXPECT_EQ(readFile(folders.back() + "/anim.xml"), std::string(300 << 10, 'd'));
    cache.SetMaxTotalBytes(bound);
}
