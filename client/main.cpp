// showroom: the tablet client. It launches the app with every real screen
// plugged in, in a desktop window where there is a display; --demo runs the
// bundled demo service on this machine, --tour walks through the app's
// screens and says whether each did what it should.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/RUXOAppDelegate.h"
#include "app/RUXOViewController.h"
#include "client/ClientInstall.h"
#include "client/DesktopWindow.h"
#include "client/LinkServer.h"
#include "client/LoopProbe.h"
#include "client/ShowroomOptions.h"
#include "client/Tour.h"
#include "client/WindowTexts.h"
#include "platform/audio/OutputDriver.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/HeapReturn.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gl/GLDisplay.h"
#include "platform/graphics/NamedImages.h"
#include "platform/ui/Render.h"
#include "platform/ui/WebEngine.h"
#include "service/JSONMapping.h"
#include "tools/demo-service/DemoStack.h"

#ifndef SHOWROOM_RESOURCES_DIR
#define SHOWROOM_RESOURCES_DIR "resources"
#endif
#ifndef SHOWROOM_FIXTURES_DIR
#define SHOWROOM_FIXTURES_DIR "tests/fixtures"
#endif

namespace {

std::string FromEnv(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// The demo's service lives on fresh ports for one run only, so what the app
// saves during a demo (the login, cached gift lists pointing at those ports,
// downloaded pictures) goes to a private folder that is removed at exit: a
// demo never touches the user's own account or caches, and every tour starts
// from a first launch. SHOWROOM_DATA_DIR / SHOWROOM_CACHE_DIR still win.
class DemoHome {
  public:
    DemoHome() {
        if (std::getenv("SHOWROOM_DATA_DIR") || std::getenv("SHOWROOM_CACHE_DIR")) return;
        std::error_code ec;
        std::string pattern =
            (std::filesystem::temp_directory_path(ec) / "showroom-demo-XXXXXX").string();
        if (ec || !::mkdtemp(pattern.data())) return;
        dir_ = pattern;
        plat::Bundle::Main().SetDataDirectory(dir_ + "/data");
        plat::Bundle::Main().SetCachesDirectory(dir_ + "/caches");
    }
    ~DemoHome() {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    bool isPrivate() const { return !dir_.empty(); }
    DemoHome(const DemoHome&) = delete;
    DemoHome& operator=(const DemoHome&) = delete;

  private:
    std::string dir_;
};

// Takes the links of this data folder for this process, or, when a client
// already runs on it and there is a link to open, hands the link over.
// Returns the exit status when this process has nothing more to do.
std::optional<int> ClaimLinks(const client::ShowroomOptions& options, bool privateDemo,
                              std::unique_ptr<client::LinkServer>& links) {
    std::string error;
    const std::string socket =
        privateDemo ? client::demoLinkSocketPath(error)
                    : client::linkSocketPath(plat::Bundle::Main().DataDirectory(), error);
    if (socket.empty()) {
        plat::Logf(plat::LogLevel::Warning, "links", "links from outside are not taken: %s",
                   error.c_str());
        return std::nullopt;
    }
    // A client on its way out has let go of the socket but not yet of the
    // lock: try again for a moment.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        bool busy = false;
        std::string liveAt;
        links = client::LinkServer::Claim(socket, busy, error, &liveAt);
        if (links) return std::nullopt;
        if (!busy) {
            plat::Logf(plat::LogLevel::Warning, "links", "links from outside are not taken: %s",
                       error.c_str());
            return std::nullopt;
        }
        if (!options.link) {
            plat::Logf(plat::LogLevel::Warning, "links", "another client takes the links at %s",
                       liveAt.c_str());
            return std::nullopt;
        }
        switch (client::handLinkOver(liveAt, *options.link, 10)) {
            case client::HandOver::Delivered:
                std::printf("link handed to the running client\n");
                return 0;
            case client::HandOver::Refused:
                std::fprintf(stderr, "showroom: the running client does not open that link\n");
                return 1;
            case client::HandOver::NoAnswer:
                std::fprintf(stderr, "showroom: the running client did not answer\n");
                return 1;
            case client::HandOver::NoClient:
                break;
        }
        if (std::chrono::steady_clock::now() > until) {
            plat::Logf(plat::LogLevel::Warning, "links",
                       "the client holding this data folder's links does not listen");
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    std::string error;
    auto options = client::parseShowroomOptions(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "showroom: %s\n%s", error.c_str(), client::showroomUsage());
        return 2;
    }
    // The level first: the choices below say what they chose.
    plat::SetLogLevel(options->verbose ? plat::LogLevel::Debug : plat::LogLevel::Warning);
    // Before any thread starts: no later code writes the environment.
    plat::gl::ChooseRasterThreads();
    plat::audio::ChooseOutputDriver();
    ui::ChooseWebEngineEnvironment();
    client::KeepFrameBuffersInTheHeap();

    const std::string resources = FromEnv("SHOWROOM_RESOURCES", SHOWROOM_RESOURCES_DIR);
    plat::Bundle::Main().SetResourcesDirectory(resources);
    gfx::SetResourceDirectories({resources, resources + "/images"});
    plat::RunLoop::Main().BindToCurrentThread();
    // What the heap keeps after a burst goes back once it lies unused.
    plat::HeapReturn::Start();
    if (options->linkSchemes) {
        for (const std::string& scheme : client::linkSchemes()) std::printf("%s\n", scheme.c_str());
        return 0;
    }

    std::unique_ptr<DemoHome> demoHome;
    if (options->demo) demoHome = std::make_unique<DemoHome>();
    std::unique_ptr<client::LinkServer> links;
    if (auto done = ClaimLinks(*options, demoHome && demoHome->isPrivate(), links)) return *done;

    std::unique_ptr<demo::DemoStack> demoStack;
    if (options->demo) {
        demoStack =
            std::make_unique<demo::DemoStack>(FromEnv("SHOWROOM_FIXTURES", SHOWROOM_FIXTURES_DIR));
        if (!demoStack->Start(error)) {
            std::fprintf(stderr, "showroom: demo service: %s\n", error.c_str());
            return 1;
        }
        std::printf("demo service at %s, stream at %s\n", demoStack->BaseUrl().c_str(),
                    demoStack->StreamUrl().c_str());
    } else if (options->service) {
        for (const char* key : {plat::config_keys::kApiHost, plat::config_keys::kWebHost,
                                plat::config_keys::kPayHost})
            plat::Config::Set(key, *options->service);
    }
    const std::vector<std::string> schemes = client::linkSchemes();
    std::optional<std::string> link;
    if (options->link && !(link = client::acceptedLink(*options->link, schemes))) {
        std::fprintf(stderr, "showroom: not a link this client opens\n");
        return 2;
    }

    int status = 0;
    client::InstallClient();
    auto& application = ui::Application::sharedApplication();
    auto delegate = std::make_unique<RUXOAppDelegate>();
    application.setDelegate(delegate.get());
    delegate->applicationDidFinishLaunchingWithOptions(&application, {});
    // How long the launch held the window back, network waits included.
    std::printf("window shown after %.2f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    std::fflush(stdout);
    client::AfterLaunch(*delegate);
    client::StartLoopProbe(*delegate);
    delegate->applicationDidBecomeActive(&application);

    // Closing the window ends the program as a clean stop: whatever runs
    // (the main loop, a timed run or the tour) winds up and the app terminates.
    bool closed = false;
    std::unique_ptr<ui::WindowDisplay> window;
    if (client::wantsWindow(*options, ui::WindowDisplay::DisplayAvailable())) {
        window = client::OpenDesktopWindow(*delegate, [&closed] {
            closed = true;
            plat::RunLoop::Main().Stop();
        });
        if (!window && options->window) {
            std::fprintf(stderr, "showroom: cannot open a window (is DISPLAY set?)\n");
            status = 1;
        }
        if (window) client::PlaySoundOnDevice();
    }
    if (links) {
        links->Start(schemes,
                     [&delegate](const std::string& url) { client::OpenLink(*delegate, url); });
        std::printf("links taken at %s\n", links->path().c_str());
        std::fflush(stdout);
    }
    if (status == 0 && link) client::OpenLink(*delegate, *link);

    if (status == 0 && options->tour) {
        client::TourSettings settings;
        settings.screenshots = options->screenshots.value_or("");
        if (options->seconds) settings.roomSeconds = *options->seconds;
        client::Tour tour(*delegate, settings);
        if (demoStack)
            tour.setPushSender([&demoStack](const nlohmann::json& payload) {
                return demoStack->push().Send(payload);
            });
        if (window) {
            tour.setCapture([&window] { return window->ReadBack(); });
            tour.setCancelled([&closed] { return closed; });
        }
        status = tour.run();
        if (closed) {
            std::printf("tour stopped: the window was closed\n");
            status = 0;
        } else if (status != 0) {
            std::fprintf(stderr, "showroom: tour failed: %s\n", tour.failure().c_str());
        }
    } else if (status == 0 && options->seconds) {
        plat::RunLoop::Main().RunUntil([&closed] { return closed; }, *options->seconds);
        // A timed run leaves a picture of the window as it ended, and what it
        // said in words.
        if (options->screenshots) {
            std::error_code ec;
            std::filesystem::create_directories(*options->screenshots, ec);
            const std::string base = *options->screenshots + "/window";
            const gfx::ImagePtr picture = ui::RenderView(delegate->window());
            if (!picture || !picture->WritePNG(base + ".png") ||
                !client::writeVisibleTexts(delegate->window(), base + ".txt")) {
                std::fprintf(stderr, "showroom: cannot write %s.png and .txt\n", base.c_str());
                status = 1;
            }
        }
    } else if (status == 0) {
        plat::RunLoop::Main().Run();
    }

    links.reset();
    // A room still open stops its player first: its threads must not
    // outlive the program's sound device and loop.
    client::LeaveRoom(*delegate);
    application.terminate();
    window.reset();
    application.setDelegate(nullptr);
    delegate.reset();
    plat::RunLoop::Main().Reset();
    if (demoStack) demoStack->Stop();
    demoHome.reset();
    return status;
}
