/*
 * Wraps a screen in a navigation controller with its own title bar, close button and back button,
 * and presents it as a modal dialog. The show functions go through Present first and then size and
 * decorate the container that the presentation has put around the dialog's view. A process-wide
 * pointer follows the newest dialog, from its constructor until it is closed or destroyed.
 */
#include "app/DialogNavigationController.h"

#include "app/RUXOIconManager.h"
#include "platform/graphics/NamedImages.h"

namespace {
// Not an owner: the constructor sets it, and closing or destruction clears it.
DialogNavigationController* g_current = nullptr;

constexpr unsigned kFlexibleMargins =
    ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin |
    ui::AutoresizingFlexibleTopMargin | ui::AutoresizingFlexibleBottomMargin;

std::shared_ptr<ui::BarButtonItem> ImageBarButton(const char* image,
                                                  std::function<void(ui::Control*)> action,
                                                  const void* target) {
    auto b = std::make_shared<ui::Button>(ui::Rect(0, 0, 60, 40));
    b->setImage(gfx::ImageNamed(image));
    b->addTarget(target, std::move(action), ui::ControlEventTouchUpInside);
    return std::make_shared<ui::BarButtonItem>(b);
}

void HideImageViews(ui::View* container) {
    for (auto& s : container->subviews())
        if (dynamic_cast<ui::ImageView*>(s.get())) s->setHidden(true);
}

}  // namespace

DialogNavigationController::DialogNavigationController(
    const std::shared_ptr<ui::ViewController>& root)
    : ui::NavigationController(root) {
    ui::NavigationBar* bar = navigationBar();
    bar->barStyle = ui::BarStyle::Black;
    disablesAutomaticKeyboardDismissal = false;
    // Our bars always take background images; kBarTagWithoutBackground stays unused.
    gfx::ImagePtr title = gfx::ImageNamed("Dialog_title.png");
    // The title picture is stretched but not shrunk: a 500 point picture on a 540 point screen
    // becomes 540 by 44, while a wider one is used unchanged.
    if (title && root) {
        const double width = root->view()->bounds().size.width;
        if (width > title->PointSize().width)
            title = RUXOIconManager::scaleImageToSize(title, {width, 44});
    }
    bar->setBackgroundImage(title);
    g_current = this;
}

DialogNavigationController::~DialogNavigationController() {
    // The screens hear of the removal from the top of the stack down, while the base class still
    // holds them.
    const auto& stack = viewControllers();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        if (auto* w = dynamic_cast<DialogWillRemove*>(it->get())) w->willRemove();
    // A newer dialog may have taken the pointer over, and it must stay current.
    if (g_current == this) g_current = nullptr;
}

DialogNavigationController* DialogNavigationController::currentShowingDialog() {
    return g_current;
}

void DialogNavigationController::navigationControllerWillShowViewController(
    ui::NavigationController*, ui::ViewController* vc, bool) {
    vc->navigationItem().rightBarButtonItem = ImageBarButton(
        "close-btn.png", [this](ui::Control* s) { onCloseDialog(s); }, this);
    // The first screen has nothing below it to go back to, so it gets the close button alone.
    if (viewControllers().size() > 1)
        vc->navigationItem().leftBarButtonItem = ImageBarButton(
            "back-btn.png", [this](ui::Control* s) { onBack(s); }, this);
}

void DialogNavigationController::onCloseDialog(ui::Control*) {
    // Cleared before the dismissal, so that currentShowingDialog no longer returns this dialog
    // while it animates away.
    g_current = nullptr;
    if (ui::ViewController* presenter = presentingViewController())
        presenter->dismissViewControllerAnimated(true);
}

void DialogNavigationController::onBack(ui::Control*) {
    popViewControllerAnimated(true);
}

void DialogNavigationController::pushViewController(const std::shared_ptr<ui::ViewController>& vc,
                                                    bool animated) {
    if (vc) vc->modalTransitionStyle = ui::ModalTransitionStyle::CrossDissolve;
    ui::NavigationController::pushViewController(vc, animated);
}

void DialogNavigationController::addBackground() {
    gfx::ImagePtr img = gfx::ImageNamed("Dialog.png");
    const ui::Size s = view()->bounds().size;
    // Starts below the 44 point bar: in a view 444 points high it covers 44 to 444. Index 0 puts
    // it behind the screen's content, and the mask lets it follow later size changes.
    auto bg = std::make_shared<ui::ImageView>(ui::Rect(0, 44, s.width, s.height - 44));
    if (img) bg->setImage(img->StretchableCopy(18, 18));
    bg->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    view()->insertSubviewAtIndex(bg, 0);
}

namespace {

// The common step of the show functions. Null means that nothing was presented, because an
// argument was missing or the presentation was refused; they then return false and leave the
// layout alone.
std::shared_ptr<DialogNavigationController> Present(ui::ViewController* presenter,
                                                    const std::shared_ptr<ui::ViewController>& vc,
                                                    bool animated,
                                                    ui::ModalPresentationStyle style) {
    if (!presenter || !vc) return nullptr;
    auto nav = std::make_shared<DialogNavigationController>(vc);
    // The controller is its own delegate, which is what brings the close and back buttons onto its
    // screens. It is set before presenting, so the callback is in place when the first screen
    // appears.
    nav->delegate = nav.get();
    nav->modalPresentationStyle = style;
    // The frame is what moves on screen: it takes the transition its screen asks for.
    nav->modalTransitionStyle = vc->modalTransitionStyle;
    if (!presenter->presentViewController(nav, animated)) return nullptr;
    return nav;
}

}  // namespace

// Here the size covers the whole dialog including its bar, while the other show functions add 44
// points for the bar to the size they are given.
bool showFormSheetDlg(ui::ViewController* presenter, const std::shared_ptr<ui::ViewController>& vc,
                      gfx::Size size, bool animated, ui::ModalPresentationStyle style) {
    auto nav = Present(presenter, vc, animated, style);
    if (!nav) return false;
    ui::View* v = nav->view();
    ui::View* container = v->superview();
    v->setAutoresizingMask(kFlexibleMargins);
    v->setFrame(ui::Rect(0, 0, size.width, size.height));
    // The dialog is already presented, so a missing container costs the decoration but not the
    // success.
    if (!container) return true;
    v->setCenter(container->bounds().Center());
    container->layer().shadowPath = v->frame();
    container->layer().shadowPathCornerRadius = 4;
    // Must run before the new frame picture goes in, since that is an image view in the same
    // container and would be hidden too.
    HideImageViews(container);
    // Eight points larger and centred alike, the picture shows as a 4 point border: a 500 by 400
    // dialog gets a 508 by 408 frame behind it.
    auto frame = std::make_shared<ui::ImageView>(ui::Rect(0, 0, size.width + 8, size.height + 8));
    if (auto img = gfx::ImageNamed("DialogFrm.png")) frame->setImage(img->StretchableCopy(10, 10));
    frame->setAutoresizingMask(kFlexibleMargins);
    frame->setCenter(v->center());
    container->insertSubviewAtIndex(frame, 0);
    return true;
}

bool showFormSheetDlg2(ui::ViewController* presenter, const std::shared_ptr<ui::ViewController>& vc,
                       gfx::Size size, bool animated) {
    auto nav = Present(presenter, vc, animated, ui::ModalPresentationStyle::FormSheet);
    if (!nav) return false;
    if (ui::View* container = nav->view()->superview()) {
        // The centre is fixed at 512, 394. A 540 by 400 screen gives x 242, y 172 and a height of
        // 444; floor keeps the origin on whole points.
        container->setFrame(ui::Rect(std::floor(512 - size.width / 2),
                                     std::floor(394 - (size.height + 44) / 2), size.width,
                                     size.height + 44));
        HideImageViews(container);
    }
    nav->addBackground();
    return true;
}

bool showNaviModalDlg(ui::ViewController* presenter, const std::shared_ptr<ui::ViewController>& vc,
                      gfx::Size size, bool animated) {
    auto nav = Present(presenter, vc, animated, ui::ModalPresentationStyle::PageSheet);
    if (!nav) return false;
    if (ui::View* container = nav->view()->superview()) {
        // Setting the bounds instead of the frame resizes the container around its centre, so it
        // stays where the presentation put it.
        container->setBounds(ui::Rect(0, 0, size.width, size.height + 44));
        HideImageViews(container);
    }
    // Comes after the resizing because the background takes its first size from the view's bounds.
    nav->addBackground();
    return true;
}

bool showNaviModalDlg(ui::ViewController* presenter, const std::shared_ptr<ui::ViewController>& vc,
                      bool animated) {
    // Tested here as well as in Present, because the next line already reads the screen's view.
    if (!vc) return false;
    return showNaviModalDlg(presenter, vc, vc->view()->frame().size, animated);
}

void InstallCustomizedNavigationBar() {
    ui::NavigationBar::setDrawHook(
        [](ui::NavigationBar*, gfx::BitmapContext& ctx, const ui::Rect& rect) {
            gfx::ImagePtr img = gfx::ImageNamed("top-bg");
            // False reports to the bar that the hook has drawn nothing.
            if (!img) return false;
            ctx.DrawImage(*img, rect);
            return true;
        });
}
