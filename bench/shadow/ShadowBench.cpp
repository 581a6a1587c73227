// Shadow costs, run by hand (median times): a frame of a dialog over a dimmed screen with
// its frame's shadow and without, and a frame of a glowing moving line (its
// kept drawing copied) against the glowing text drawn once.
//
//   shadow_bench [frames]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Text.h"
#include "platform/ui/Render.h"
#include "room/views/GlowLabel.h"

namespace {

// The median time of n runs, in milliseconds (steadier than the mean on a
// shared machine).
double MsPer(int n, const std::function<void(int)>& f) {
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f(i);
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    // The dialog: a 540 x 620 sheet on a dimmed 1024 x 768 screen.
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 1024, 768));
    root->setBackgroundColor(ui::Color::RGBA(0.3, 0.3, 0.35));
    auto container = std::make_shared<ui::View>(ui::Rect(242, 74, 540, 620));
    auto face = std::make_shared<ui::View>(ui::Rect(0, 0, 540, 620));
    face->setBackgroundColor(ui::Color::White());
    container->addSubview(face);
    root->addSubview(container);
    gfx::BitmapContext screen(root->bounds().size, 2);
    for (double opacity : {0.0, 0.5}) {
        container->layer().shadowOpacity = opacity;
        container->layer().shadowRadius = 10;
        container->layer().shadowPath = ui::Rect(0, 0, 540, 620);
        container->layer().shadowPathCornerRadius = 4;
        container->keptShadow().reset();
        const double first = MsPer(
            1, [&](int) { ui::RenderViewInto(screen, root.get(), 0, 0, 2048, 1536, nullptr); });
        const double each = MsPer(frames, [&](int i) {
            container->setCenter({512.0 + (i % 2), 384});  // moved: the kept shadow is copied
            ui::RenderViewInto(screen, root.get(), 0, 0, 2048, 1536, nullptr);
        });
        std::printf("dialog frame, shadow %s: first %.2f ms, each %.2f ms (scale 2)\n",
                    opacity > 0 ? "on " : "off", first, each);
    }
    // The glowing line: 30-point bold text, moved a pixel a frame.
    room::GlowLabel label(ui::Rect(0, 0, 10, 10));
    label.setFont(ui::Font::BoldSystem(30));
    label.setText("Lan对Mei说：晚上好，今天的歌真好听");
    label.setTextColor(ui::Color::White());
    label.color = ui::Color::RGBA(1, 1, 0);
    const ui::Size size = gfx::MeasureText(label.text(), label.font());
    gfx::BitmapContext pane(ui::Size{1400, 120}, 2);
    const double once = MsPer(frames, [&](int) {
        gfx::BitmapContext c(ui::Size{size.width + 20, size.height + 20}, 2);
        label.drawTextInRectDirectly(c, ui::Rect(ui::Point{10, 10}, size));
    });
    const double copied = MsPer(frames, [&](int i) {
        pane.Save();
        pane.Translate(700 - i, 40);
        label.drawTextInRect(pane, ui::Rect(ui::Point{}, size));
        pane.Restore();
    });
    gfx::TextStyle plain;
    plain.font = label.font();
    plain.color = ui::Color::White();
    const double bare = MsPer(frames, [&](int) {
        gfx::BitmapContext c(ui::Size{size.width + 20, size.height + 20}, 2);
        c.DrawText(label.text(), ui::Rect(ui::Point{10, 10}, size), plain);
    });
    // The glow as 32 faint copies of the text around it, as it was drawn
    // without a blur.
    const double copies = MsPer(frames, [&](int) {
        gfx::BitmapContext c(ui::Size{size.width + 20, size.height + 20}, 2);
        for (int k = 0; k < 33; ++k)
            c.DrawText(label.text(), ui::Rect(ui::Point{10.0 + k % 3, 10.0 + k % 2}, size), plain);
    });
    std::printf("former glow of 32 copies: %.2f ms\n", copies);
    std::printf(
        "glowing line (%.0f x %.0f pt, scale 2): glow drawn %.2f ms, plain text %.2f ms, "
        "kept picture copied %.3f ms a frame\n",
        size.width, size.height, once, bare, copied);
    return 0;
}
