// A gift cut off by leaving the room: the engine is torn down at whatever
// point the gift had reached, and every engine object goes with it, however
// many gifts are cut off one after another.
#include <string>

#include "GiftSceneTestSupport.h"
#include "engine/GxObject.h"
#include "gift/GiftSWFScene.h"

namespace gifttest {
namespace {

class SilentSound : public gift::GiftSoundFacade {
  public:
    void preloadEffect(const std::string&) override {}
    void playEffect(const std::string&, bool) override {}
    void stopAllEffects() override {}
    void unloadEffect(const std::string&) override {}
    void end() override {}
};

class GiftCutOffTest : public GiftSceneTest {
  protected:
    void SetUp() override {
        GiftSceneTest::SetUp();
        gift::GiftSWFScene::setSoundFacade(&sound_);
    }
    void TearDown() override {
        GiftSceneTest::TearDown();
        gift::GiftSWFScene::setSoundFacade(nullptr);
    }
    SilentSound sound_;
};

TEST_F(GiftCutOffTest, EveryKindCutOffAtAnyPointLeavesNoEngineObject) {
    const struct {
        const char* name;
        gift::GiftKind kind;
        std::string path;
        int count;
    } gifts[] = {
        {"gif", gift::GiftKind::Gif, std::string(SHOWROOM_FIXTURES_DIR) + "/gift/anim.gif", 1},
        {"particle", gift::GiftKind::Particle, Scenes("icon.png"), 51},
        {"shape", gift::GiftKind::Shape, Scenes("icon.png"), 99},
        {"sequence", gift::GiftKind::Sequence, Scenes("seq/anim.xml"), 3},
        {"swf", gift::GiftKind::Swf, Scenes("swf/gift.sam"), 1},
    };
    // Queued but not yet shown, at its first frame, and half a second in.
    const double cutAfter[] = {0, 1.0 / 30, 0.5};
    for (const auto& g : gifts) {
        for (double seconds : cutAfter) {
            SCOPED_TRACE(std::string(g.name) + " cut after " + std::to_string(seconds) + " s");
            for (int round = 0; round < 3; ++round) {
                start(160, 120);
                ASSERT_TRUE(host_.runGift(g.kind, g.path, g.count));
                if (seconds > 0) runSeconds(seconds);
                host_.stop();
                EXPECT_EQ(gx::GxObject::liveObjectCount(), baseline_) << "round " << round;
            }
        }
    }
}

}  // namespace
}  // namespace gifttest
