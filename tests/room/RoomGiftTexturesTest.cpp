// Every kind of gift drawn over a room whose video plays looks exactly as the
// same gift drawn alone: each gift brings up its own engine and GL context
// and takes it down again, and nothing of one gift's textures or GL state may
// reach the next, nor may the video's pictures reach the gift's pixels.
#include <cstdlib>
#include <thread>

#include "engine/GxDirector.h"
#include "engine/GxScene.h"
#include "engine/platform/EAGLView.h"
#include "gift/GiftAnimView.h"
#include "gift/GiftGifScene.h"
#include "platform/ui/Render.h"
#include "tests/room/RoomScreenSupport.h"

namespace {

using roomtest::RoomScreenTest;

std::string Scenes(const std::string& name) {
    return std::string(SHOWROOM_FIXTURES_DIR) + "/gift/" + name;
}

struct Kind {
    const char* name;
    std::string path;  // what the player would have fetched and unpacked
    int count;
};

const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"gif", Scenes("anim.gif"), 1},
        {"particle", Scenes("scenes/icon.png"), 3},
        {"shape", Scenes("scenes/icon.png"), 520},
        {"sequence", Scenes("scenes/seq/anim.xml"), 1},
        {"swf", Scenes("scenes/swf/gift.sam"), 1},
    };
    return kinds;
}

std::unique_ptr<GiftEngineAnimView> Player(const Kind& kind, ui::View* parent) {
    auto msg = std::make_shared<service::GiftMsgInfo>();
    msg->count = kind.count;
    const std::string name = kind.name;
    if (name == "gif") return std::make_unique<GiftGifEngineAnimView>(parent, msg);
    if (name == "particle") return std::make_unique<GiftParticleAnimView>(parent, msg);
    if (name == "shape") return std::make_unique<GiftShapeAnimView>(parent, msg);
    if (name == "sequence") return std::make_unique<GiftSequenceAnimView>(parent, msg);
    return std::make_unique<GiftSWFAnimView>(parent, msg);
}

// Colour bars that move with `n`, as a test stream shows them.
std::shared_ptr<VideoImage> Bars(int n) {
    static const uint8_t colours[7][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255},
                                          {0, 255, 0},     {255, 0, 255}, {255, 0, 0},
                                          {0, 0, 255}};
    auto image = std::make_shared<VideoImage>();
    image->width = 320;
    image->height = 240;
    image->pixels.resize(size_t(320) * 240 * 4);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8_t* c = colours[((x + n * 7) / 46) % 7];
            uint8_t* p = &image->pixels[(size_t(y) * 320 + x) * 4];
            p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
        }
    return image;
}

class RoomGiftTexturesTest : public RoomScreenTest {
  protected:
    static constexpr int kFrames = 24;

    // Brings the gift's engine up over `parent`, draws kFrames frames of
    // 1/30 s from a fixed random seed, keeps the last one and takes the
    // engine down as the gift queue does.
    plat::gl::Frame Draw(const Kind& kind, ui::View* parent, bool withVideo) {
        auto player = Player(kind, parent);
        std::srand(7);
        gx::GxScene* scene = player->runScene(kind.path);
        EXPECT_NE(scene, nullptr) << kind.name;
        if (!scene) return {};
        auto* eagl = gx::EAGLView::sharedEGLView();
        eagl->renderer()->surface().SetCaptureOnPresent(true);
        gx::GxDirector* director = gx::GxDirector::sharedDirector();
        if (auto* gif = dynamic_cast<gift::GiftGifScene*>(scene->getChildren()->objectAtIndex(0))) {
            // The decoder thread fills its queue first, so every run shows
            // the same frame at the same step.
            auto* frames = gif->frameManager();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (frames->queuedCount() < 6 && !frames->isFinished() &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        }
        plat::gl::Frame frame;
        for (int i = 0; i < kFrames; ++i) {
            if (withVideo) {
                // A new picture of the stream, shown and drawn by the window
                // between the gift's frames.
                auto* target = screen->videoView->target();
                target->setImageForUpdate(Bars(i));
                target->update();
                if (i % 6 == 0) {
                    EXPECT_NE(ui::RenderView(window.get()), nullptr);
                }
            }
            clock->Advance(1.0 / 30);
            director->mainLoop();
        }
        frame = eagl->renderer()->surface().LastPresentedFrame();
        if (withVideo) CheckComposited(*eagl, frame, kind.name);
        player->onStop();
        return frame;
    }

    // The window shows the gift's pixels over the video: each drawn pixel
    // is the gift's colour laid over what the window shows without it.
    void CheckComposited(gx::EAGLView& eagl, const plat::gl::Frame& frame, const char* kind) {
        ui::View* video = screen->videoView.get();
        const ui::Rect g = eagl.convertRectToView(eagl.bounds(), window.get());
        const ui::Rect v = video->convertRectToView(video->bounds(), window.get());
        // The gift is laid over the picture, not beside it.
        EXPECT_EQ(g, v) << kind;
        eagl.setHidden(true);
        gfx::ImagePtr under = ui::RenderView(window.get());
        eagl.setHidden(false);
        gfx::ImagePtr shown = ui::RenderView(window.get());
        ASSERT_TRUE(under && shown);
        const auto& u = under->RGBA();
        const auto& s = shown->RGBA();
        const int W = shown->PixelWidth();
        int drawn = 0, wrong = 0;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                const uint8_t* f = frame.Pixel(x, y);
                const double wx = g.X() + x, wy = g.Y() + y;
                if (f[3] == 0 || wx < v.X() || wy < v.Y() || wx >= v.MaxX() || wy >= v.MaxY())
                    continue;
                ++drawn;
                const size_t at = (size_t(wy) * W + size_t(wx)) * 4;
                for (int c = 0; c < 3; ++c) {
                    // The engine draws premultiplied colours; the window
                    // holds straight ones, so an additive glow brighter
                    // than its alpha shows as bright as its alpha allows.
                    const double want =
                        std::min(f[c], f[3]) + u[at + c] * (255 - f[3]) / 255.0;
                    if (std::abs(s[at + c] - want) > 3) {
                        ++wrong;
                        break;
                    }
                }
            }
        EXPECT_GT(drawn, 0) << kind << ": nothing of the gift shows over the video";
        EXPECT_EQ(wrong, 0) << kind << ": " << wrong << " of " << drawn
                            << " gift pixels show something else";
    }
};

bool SameFrame(const plat::gl::Frame& a, const plat::gl::Frame& b) {
    return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
}

int DrawnPixels(const plat::gl::Frame& f) {
    int n = 0;
    for (size_t i = 3; i < f.rgba.size(); i += 4) n += f.rgba[i] != 0;
    return n;
}

TEST_F(RoomGiftTexturesTest, EveryKindOverThePlayingVideoDrawsAsItDoesAlone) {
    Enter();
    Stream();
    ui::View* over = screen->giftBgView.get();
    ASSERT_NE(over, nullptr);

    // Each kind alone over a bare view of the same size, first thing.
    auto bare = std::make_shared<ui::View>(over->frame());
    std::map<std::string, plat::gl::Frame> alone;
    for (const Kind& kind : Kinds()) {
        alone[kind.name] = Draw(kind, bare.get(), false);
        ASSERT_GT(DrawnPixels(alone[kind.name]), 200) << kind.name << " drew nothing";
    }

    // Then in the room, in an order that changes every round, so each kind
    // follows every other one.
    const size_t n = Kinds().size();
    for (int round = 0; round < 20; ++round) {
        for (size_t i = 0; i < n; ++i) {
            const Kind& kind = Kinds()[(i * (round % (n - 1) + 1) + round) % n];
            const plat::gl::Frame shown = Draw(kind, over, true);
            ASSERT_TRUE(SameFrame(shown, alone[kind.name]))
                << kind.name << " in round " << round << " differs from the gift drawn alone";
            ASSERT_FALSE(HasFatalFailure());
        }
    }
    EXPECT_FALSE(gx::GxDirector::hasSharedDirector());
}

}  // namespace
