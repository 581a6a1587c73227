/*
 * Fetches the activity list and its pictures on a background queue, then builds the strip's page
 * buttons on the main loop. With two or more activities the pages stand in a column with a copy of
 * the last one on top and a copy of the first one at the bottom, so the scroll callback can jump
 * from a copy to the real page unseen. A repeating timer steps through the pages; a drag stops it
 * and the end of the drag starts it again.
 */
#include "app/ActivityView.h"

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/graphics/NamedImages.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Window.h"
#include "service/HallRequests.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"

namespace {
// Stores the picture through a temporary file, so that an interrupted
// download never leaves a partial picture that would be used for good.
void DownloadPicture(const std::string& url, const std::string& path) {
    plat::HttpRequest req;
    req.url = url;
    req.maxAnswerBytes = ActivityView::kMaxPictureBytes;
    auto res = plat::PerformHttp(req);
    // A failure leaves no file behind, and the caller drops an activity whose file is missing.
    if (!res.ok || res.status != 200 || res.body.empty()) return;
    // The temporary file lies beside its target, so the rename stays within one file system.
    const std::string tmp = path + ".part";
    {
        // The inner block closes the stream, and so flushes it, before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out.write(res.body.data(), std::streamsize(res.body.size()))) return;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) std::filesystem::remove(tmp, ec);
}
}  // namespace

ActivityView::ActivityView(const ui::Rect& frame) : ui::View(frame) {
    scrollView = std::make_shared<ui::ScrollView>(bounds());
    scrollView->delegate = this;
    scrollView->showsVerticalScrollIndicator = false;
    addSubview(scrollView);
    // The close picture is a bar button's (3:2); the button keeps its shape.
    closeButton = std::make_shared<ui::Button>(ui::Rect{frame.size.width - 64, 4, 60, 40});
    closeButton->setImage(gfx::ImageNamed("close-btn.png"));
    closeButton->addTarget(
        this, [this](ui::Control*) { onCloseClicked(); }, ui::ControlEventTouchUpInside);
    addSubview(closeButton);
}

ActivityView::~ActivityView() {
    *alive_ = false;
    // The timer's callback holds a plain pointer to this view, and the scroll view is shared and
    // may outlive it, so both ties are cut here.
    stopTimer();
    scrollView->delegate = nullptr;
}

std::string ActivityView::getActivityImage(int activityId) {
    auto dir = std::filesystem::path(plat::Bundle::Main().CachesDirectory()) / "activity";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return (dir / (std::to_string(activityId) + ".png")).string();
}

void ActivityView::getActivityList() {
    std::weak_ptr<bool> alive = alive_;
    // The strong reference keeps the view alive through the downloads and the hand-over to the
    // main loop.
    auto self = std::static_pointer_cast<ActivityView>(ptr());
    plat::DispatchQueue::Global(plat::QueuePriority::Low)->Async([self] {
        auto text =
            service::HttpSyncRequest::requestWithPostObject(service::HttpRequestActivityParam());
        if (!text) return;
        auto answer = service::parseJSONObject(*text);
        if (!answer || service::answerTagCode(*answer) != 0) return;
        std::vector<std::shared_ptr<service::ActivityInfo>> kept;
        if (answer->contains("activityList") && (*answer)["activityList"].is_array())
            for (const auto& e : (*answer)["activityList"]) {
                auto info = std::make_shared<service::ActivityInfo>();
                service::setJSONObjectValue(e, *info);
                // The file is named by the activity's id; when it already exists it is used as it
                // is, without a download.
                const std::string path = getActivityImage(info->activityId);
                std::error_code ec;
                if (!std::filesystem::exists(path, ec) && info->topMobileURL)
                    DownloadPicture(*info->topMobileURL, path);
                if (!std::filesystem::exists(path, ec)) continue;
                // From here on the field holds a local path instead of a web address;
                // setActivityContent loads the picture from it without checking for a value.
                info->topMobileURL = path;
                kept.push_back(info);
            }
        if (kept.empty()) return;
        // The array and the views are changed on the main loop, where the timer and the scroll
        // callbacks also read them.
        plat::RunLoop::Main().Post([self, kept] {
            self->activityArray = kept;
            self->setActivityContent();
        });
    });
}

// With three activities, slots 0 to 4 show the indices 2, 0, 1, 2, 0. The content is then five
// heights tall and the strip starts at one height, on the real first page. A single activity gets
// one button, with no copies and no timer.
void ActivityView::setActivityContent() {
    const double w = bounds().size.width, h = bounds().size.height;
    const int n = int(activityArray.size());
    // Walks a copy of the list, since removing a view changes the original.
    for (auto& v : std::vector<ui::ViewPtr>(scrollView->subviews())) v->removeFromSuperview();
    currentPage = 0;
    numberOfPages = n;
    auto page = [&](int slot, int index) {
        auto b = std::make_shared<ui::Button>(ui::Rect{0, slot * h, w, h});
        // The tag is the array index and not the slot, so a tap on a copy opens the same activity
        // as the real page.
        b->setTag(index);
        auto img = gfx::Image::FromFile(*activityArray[index]->topMobileURL);
        if (n == 1)
            b->setImage(img);
        else
            b->setBackgroundImage(img);
        b->addTarget(
            this, [this](ui::Control* c) { showAcitvityDetail(c); }, ui::ControlEventTouchUpInside);
        scrollView->addSubview(b);
    };
    if (n == 1) {
        page(0, 0);
    } else if (n >= 2) {
        page(0, n - 1);
        for (int i = 1; i <= n; ++i) page(i, i - 1);
        page(n + 1, 0);
        scrollView->setContentSize({w, (n + 2) * h});
        scrollView->setContentOffset({0, h}, false);
        startTimer();
    }
    if (delegate) delegate->activityViewReadyToShow(this);
}

void ActivityView::startTimer() {
    // Cancelling first keeps a second start from leaving two timers running.
    stopTimer();
    timer = plat::RunLoop::Main().AddTimer(kStepInterval, true, [this] { scrollToNextPage(); });
}

void ActivityView::stopTimer() {
    if (timer) plat::RunLoop::Main().CancelTimer(timer);
    timer = 0;
}

void ActivityView::scrollToNextPage() {
    // One activity is a still picture: there is no next page to go to.
    if (activityArray.size() < 2) return;
    // One step is for the copy on top, the other for moving on. With three activities and
    // currentPage 2, this scrolls to slot 4, the copy of the first page, and scrollViewDidScroll
    // then jumps back to slot 1.
    scrollView->setContentOffset({0, bounds().size.height * (currentPage + 2)}, true);
}

void ActivityView::scrollViewDidScroll(ui::ScrollView* sv) {
    const double h = bounds().size.height;
    const int n = int(activityArray.size());
    // Besides the single picture, this rules out a division by a zero height.
    if (h <= 0 || n < 2) return;
    // The position in page heights. Exactly 0 or n + 1 means the strip rests on a copy, and the
    // unanimated jump shows the same picture. In between, with three activities, 2.5 gives page 1,
    // and 0.5 gives page 0 because trunc rounds -0.5 towards zero.
    const double p = sv->contentOffset().y / h;
    if (p == 0) {
        currentPage = n - 1;
        sv->setContentOffset({0, n * h}, false);
    } else if (p == n + 1) {
        currentPage = 0;
        sv->setContentOffset({0, h}, false);
    } else {
        currentPage = int(std::trunc(p - 1));
    }
}

void ActivityView::scrollViewWillBeginDragging(ui::ScrollView*) {
    stopTimer();
}

void ActivityView::scrollViewDidEndDraggingWillDecelerate(ui::ScrollView*, bool) {
    // Starting afresh gives the page left by the finger a full interval.
    if (activityArray.size() >= 2) startTimer();
}

void ActivityView::showAcitvityDetail(ui::Control* button) {
    const int index = button ? button->tag() : -1;
    if (index < 0 || index >= int(activityArray.size())) return;
    if (const auto& url = activityArray[index]->activityURL)
        ui::Application::sharedApplication().openURL(*url);
}

void ActivityView::onCloseClicked() {
    stopTimer();
    if (delegate) delegate->activityViewClosed(this);
}
