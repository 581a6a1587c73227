#pragma once
// Private to the view toolkit: a page of the real web engine, laid out and
// painted off screen into shared memory. All pages share one engine context
// (its processes are large); the engine's callbacks arrive on the main run
// loop, which waits on the engine's event loop with its own work.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Types.h"

namespace ui {

enum class WebNavigationType;

class WebEnginePage {
  public:
    struct Client {
        virtual ~Client() = default;
        // A navigation of the main frame or a subframe: `answer(false)`
        // refuses it. The answer may come later; an answer never given
        // refuses.
        virtual void enginePolicy(const std::string& url, WebNavigationType type,
                                  std::function<void(bool)> answer) = 0;
        virtual void engineLoadStarted() = 0;
        virtual void engineLoadFinished() = 0;
        virtual void engineLoadFailed(int code, const std::string& message) = 0;
        // A new picture of the page arrived.
        virtual void engineFrame() = 0;
    };

    // nullptr when the engine cannot start here.
    static std::unique_ptr<WebEnginePage> Create(Client* client, int width, int height);
    ~WebEnginePage();
    WebEnginePage(const WebEnginePage&) = delete;
    WebEnginePage& operator=(const WebEnginePage&) = delete;

    void loadURL(const std::string& url);
    void loadHTML(const std::string& html, const std::string& baseURL);
    void stop();
    void reload();
    void goBack();
    void resize(int width, int height);

    // Runs the script in the page and waits for its answer (up to `timeout`
    // seconds, running the engine's events meanwhile); nullopt when it
    // failed or timed out. Undefined and null answer "".
    std::optional<std::string> evaluate(const std::string& script, double timeout = 3);
    // Starts a script without waiting; `done` (may be empty) gets the answer.
    void evaluateAsync(const std::string& script,
                       std::function<void(std::optional<std::string>)> done);

    enum class Pointer { Down, Up, Move };
    void pointer(Pointer kind, double x, double y);

    // The last complete picture of the page (nullptr before the first).
    ImagePtr frame() const { return frame_; }
    int framesReceived() const { return frames_; }
    bool isLoading() const;

    struct Impl;

  private:
    WebEnginePage() = default;
    std::unique_ptr<Impl> impl_;
    ImagePtr frame_;
    int frames_ = 0;
    friend struct Impl;
};

// Whether the engine can be started (checks once).
bool WebEngineAvailable();

// At the start of main, before any thread reads the environment: our views
// are drawn off screen and expose nothing to assistive tools, so an empty
// bus address keeps the engine's accessibility bridge off (otherwise it
// warns on every start when no session bus is found); a value the user set
// is kept. The engine itself writes nothing to the environment when it
// starts, since other threads may be reading it then.
void ChooseWebEngineEnvironment();

}  // namespace ui
