/*
 * Runs web pages off screen with WPE WebKit and turns them into pictures. One process-wide engine
 * is built on first use; each page wraps a WebKit view whose finished frames arrive as
 * shared-memory buffers, are converted to straight RGBA and kept as the page's latest image, after
 * which the client is told. Load, policy and process signals go to the same client, while input,
 * resizing and scripts go the other way. WebKit calls back through raw pointers, so a page's
 * teardown must cut signals and the backend link before it drops the view. Script and policy
 * answers can come after the page has gone and so keep their own state.
 */
#include "platform/ui/WebEngine.h"

#include <wayland-server.h>
#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/GLibLoopSource.h"
#include "platform/ui/WebView.h"

namespace ui {

namespace {

// Pages larger than this are drawn at this size (a bound on shared memory).
constexpr int kMaxSide = 4096;

// Never torn down: the context lasts as long as the process, and pages borrow it.
struct Engine {
    bool ok = false;
    WebKitWebContext* context = nullptr;
};

// The page processes' own memory watch. By default it acts only near the
// machine's whole memory, so a chat page kept what a flood made it take for
// as long as the room stayed open. Against this limit a page past a third of
// it drops caches and collects garbage, past half more thoroughly, looked at
// every few seconds.
constexpr guint kPageMemoryLimitMB = 200;
constexpr double kPageMemoryPollSeconds = 5;

// The caller owns the result and frees it.
WebKitMemoryPressureSettings* PagePressureSettings() {
    WebKitMemoryPressureSettings* s = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(s, kPageMemoryLimitMB);
    webkit_memory_pressure_settings_set_poll_interval(s, kPageMemoryPollSeconds);
    return s;
}

// The static initializer runs once, so a failed start is final: later calls get the same Engine
// with ok false and do not try again.
Engine& SharedEngine() {
    static Engine e = [] {
        Engine out;
        // The fdo backend must be loaded by name before the first view, and
        // its shared-memory export set up: no display or GPU is needed then.
        if (!wpe_loader_init("libWPEBackend-fdo-1.0.so.1")) {
            plat::Log(plat::LogLevel::Error, "web", "the fdo backend could not be loaded");
            return out;
        }
        if (!wpe_fdo_initialize_shm()) {
            plat::Log(plat::LogLevel::Error, "web", "shared-memory export unavailable");
            return out;
        }
        // Nothing is kept on disk: no cookies, caches or storage between runs.
        WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
        WebKitMemoryPressureSettings* pressure = PagePressureSettings();
        out.context =
            WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                            "memory-pressure-settings", pressure, nullptr));
        // The context took its own copy of these settings and its own reference to the data
        // manager, so both local ones are let go here.
        webkit_memory_pressure_settings_free(pressure);
        g_object_unref(data);
        webkit_web_context_set_cache_model(out.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        out.ok = out.context != nullptr;
        // Added only once the context exists, so a failed start leaves the run loop as it was.
        if (out.ok) plat::RunLoop::Main().SetExternalSource(DefaultGLibSource());
        return out;
    }();
    return e;
}

// Keeps a side within 1 to kMaxSide: 0 or a negative becomes 1, 5000 becomes 4096.
int Clamp(int v) {
    return std::max(1, std::min(v, kMaxSide));
}

// The cast keeps the low 32 bits, so the value wraps to 0 about every 49.7 days. It comes from the
// steady clock and is no time of day.
uint32_t NowMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

// The engine's view owns its backend and may outlive our page (pending
// script answers hold it): the backend is destroyed by the engine's own
// destroy notification, and frames arriving after the page went are handed
// straight back.
struct BackendLink {
    // Null once the page has gone; OnShmBuffer checks it before touching the page.
    WebEnginePage::Impl* page = nullptr;
    wpe_view_backend_exportable_fdo* exportable = nullptr;
};

// Signal handlers and the BackendLink hold this object's raw address, so it must stay at one place
// on the heap until the destructor has cut both.
struct WebEnginePage::Impl {
    WebEnginePage* owner = nullptr;
    Client* client = nullptr;
    BackendLink* link = nullptr;
    // The same pointer as link->exportable, not owned here: OnBackendGone destroys it, so it is
    // usable only while the view is held.
    wpe_view_backend_exportable_fdo* exportable = nullptr;
    WebKitWebView* view = nullptr;
    int width = 1, height = 1;
    // Policy answers hold this weakly: once it has expired with the Impl, they no longer touch the
    // view.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // The pixels are copied before the buffer goes back, since the engine may draw into it again
    // afterwards. The client is called last, so nothing here uses the page once its code has run.
    // It is also called for a frame copyFrame turned down; the earlier picture then stays.
    static void OnShmBuffer(void* data, wpe_fdo_shm_exported_buffer* buffer) {
        auto* link = static_cast<BackendLink*>(data);
        Impl* self = link->page;
        wl_shm_buffer* shm = wpe_fdo_shm_exported_buffer_get_shm_buffer(buffer);
        if (shm && self) self->copyFrame(shm);
        // Hand the buffer back and ask for the next frame; without both the
        // engine stops after its first (blank) picture.
        wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(link->exportable,
                                                                             buffer);
        wpe_view_backend_exportable_fdo_dispatch_frame_complete(link->exportable);
        if (shm && self && self->client) self->client->engineFrame();
    }

    // Once the view's backend wrapper exists, this is the one place that frees the link and its
    // exportable.
    static void OnBackendGone(gpointer data) {
        auto* link = static_cast<BackendLink*>(data);
        wpe_view_backend_exportable_fdo_destroy(link->exportable);
        delete link;
    }

    void copyFrame(wl_shm_buffer* shm) {
        const int w = wl_shm_buffer_get_width(shm), h = wl_shm_buffer_get_height(shm);
        const int stride = wl_shm_buffer_get_stride(shm);
        const uint32_t format = wl_shm_buffer_get_format(shm);
        // The stride check keeps each row's reads inside the row; the size limit bounds the copy
        // at 4096 x 4096 x 4 bytes, 64 MiB.
        if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || stride < w * 4) return;
        if (format != WL_SHM_FORMAT_ARGB8888 && format != WL_SHM_FORMAT_XRGB8888) return;
        std::vector<uint8_t> rgba(size_t(w) * h * 4);
        // Between begin and end, libwayland guards the reads against the other process shrinking
        // the shared memory, which would otherwise crash this one.
        wl_shm_buffer_begin_access(shm);
        const auto* src = static_cast<const uint8_t*>(wl_shm_buffer_get_data(shm));
        for (int y = 0; y < h; ++y) {
            // Source rows are stride bytes apart and may have padding; the copy's rows are packed
            // at w * 4.
            const uint8_t* s = src + size_t(y) * stride;
            uint8_t* d = rgba.data() + size_t(y) * w * 4;
            for (int x = 0; x < w; ++x, s += 4, d += 4) {
                // Premultiplied B, G, R, A in memory; the image wants straight RGBA.
                const uint8_t a = format == WL_SHM_FORMAT_XRGB8888 ? 255 : s[3];
                // A clear pixel has no colour to recover, and the division below needs a nonzero
                // alpha.
                if (a == 0) {
                    d[0] = d[1] = d[2] = d[3] = 0;
                    continue;
                }
                // Undoes the premultiplying, with a / 2 added to round to nearest: colour 64 at
                // alpha 128 gives (16320 + 64) / 128 = 128. A colour above its alpha would pass
                // 255, so it is capped: 200 at alpha 100 gives 510, stored as 255.
                d[0] = static_cast<uint8_t>(std::min(255, (s[2] * 255 + a / 2) / a));
                d[1] = static_cast<uint8_t>(std::min(255, (s[1] * 255 + a / 2) / a));
                d[2] = static_cast<uint8_t>(std::min(255, (s[0] * 255 + a / 2) / a));
                d[3] = a;
            }
        }
        wl_shm_buffer_end_access(shm);
        // The count rises only with a new picture, so a changed count means a changed frame_.
        if (auto img = gfx::Image::Create(w, h, std::move(rgba))) {
            owner->frame_ = img;
            ++owner->frames_;
        }
    }

    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // FALSE leaves responses to WebKit's default handling; TRUE below tells it that the
        // decision will be made here, perhaps later.
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(nav);
        WebKitURIRequest* req = webkit_navigation_action_get_request(action);
        const char* uri = req ? webkit_uri_request_get_uri(req) : nullptr;
        // The cast relies on WebNavigationType numbering its values as WebKit does; anything above
        // 5 is folded onto 5.
        auto kind = static_cast<WebNavigationType>(
            std::min<int>(webkit_navigation_action_get_navigation_type(action), 5));
        // The decision stays open until the client answers (on the run loop);
        // one never answered is refused when the last copy of the answer goes.
        struct Pending {
            WebKitPolicyDecision* decision;
            bool newWindow;
            std::weak_ptr<bool> alive;
            WebKitWebView* view;
            std::string url;
            bool answered = false;
            void decide(bool allow) {
                // The first answer counts. Later ones do nothing, and neither does the
                // destructor's refusal after a real answer.
                if (answered) return;
                answered = true;
                // A new window opens nowhere here: it loads in this page.
                if (allow && newWindow) {
                    webkit_policy_decision_ignore(decision);
                    // Only the URL is carried over, so this is a fresh load without the original
                    // request's method or body. If the page has gone, the answer just closes the
                    // decision.
                    if (alive.lock()) webkit_web_view_load_uri(view, url.c_str());
                } else if (allow) {
                    webkit_policy_decision_use(decision);
                } else {
                    webkit_policy_decision_ignore(decision);
                }
            }
            ~Pending() {
                decide(false);
                g_object_unref(decision);
            }
        };
        // The added reference keeps the decision valid after this handler returns; the destructor
        // gives it back.
        std::shared_ptr<Pending> pending(
            new Pending{WEBKIT_POLICY_DECISION(g_object_ref(decision)),
                        type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION, self->alive,
                        self->view, uri ? uri : ""});
        std::string url = pending->url;
        auto answer = [pending](bool allow) { pending->decide(allow); };
        // Without a client there is nobody to ask, so the navigation goes ahead at once.
        if (self->client)
            self->client->enginePolicy(url, kind, answer);
        else
            answer(true);
        return TRUE;
    }

    static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (!self->client) return;
        if (event == WEBKIT_LOAD_STARTED) self->client->engineLoadStarted();
        // WebKit also reports a load as finished after it failed, so the client can hear
        // engineLoadFailed and then engineLoadFinished for the same load.
        if (event == WEBKIT_LOAD_FINISHED) self->client->engineLoadFinished();
    }

    // Returning TRUE keeps WebKit from showing its own error page.
    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // A load replaced by another, or refused by the policy, is no failure
        // the page's owner reports.
        if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
            g_error_matches(error, WEBKIT_POLICY_ERROR,
                            WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
            return TRUE;
        // Errors in WebKit's network domain count as a failed connection; those of other domains
        // are reported as a missing file.
        if (self->client)
            self->client->engineLoadFailed(error && error->domain == WEBKIT_NETWORK_ERROR
                                               ? kWebErrorCannotConnect
                                               : kWebErrorFileDoesNotExist,
                                           std::string("could not load ") + (uri ? uri : ""));
        return TRUE;
    }

    // Reported to the client as a failed load; nothing is reloaded here.
    static void OnTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                             gpointer data) {
        auto* self = static_cast<Impl*>(data);
        plat::Logf(plat::LogLevel::Error, "web", "page process ended (%d)",
                   static_cast<int>(reason));
        if (self->client)
            self->client->engineLoadFailed(kWebErrorCannotConnect, "page process ended");
    }
};

// The first call starts the engine, so it can take noticeably longer than later ones.
bool WebEngineAvailable() {
    return SharedEngine().ok;
}

// Returns nullptr when the engine did not start or the exportable could not be made. The client is
// not owned.
std::unique_ptr<WebEnginePage> WebEnginePage::Create(Client* client, int width, int height) {
    Engine& e = SharedEngine();
    if (!e.ok) return nullptr;
    std::unique_ptr<WebEnginePage> page(new WebEnginePage());
    auto impl = std::make_unique<Impl>();
    impl->owner = page.get();
    impl->client = client;
    impl->width = Clamp(width);
    impl->height = Clamp(height);
    // Static because the exportable calls back through this table for as long as it lives, which
    // can be longer than the page. Only the shared-memory slot is filled.
    static const wpe_view_backend_exportable_fdo_client exportClient = {
        nullptr, nullptr, &Impl::OnShmBuffer, nullptr, nullptr};
    // Made before the exportable, which needs it as callback data; its own exportable field is
    // filled in right after.
    auto* link = new BackendLink{impl.get(), nullptr};
    link->exportable =
        wpe_view_backend_exportable_fdo_create(&exportClient, link, impl->width, impl->height);
    // No wrapper owns the link yet, so it is deleted by hand; from webkit_web_view_backend_new on,
    // OnBackendGone does it.
    if (!link->exportable) {
        delete link;
        return nullptr;
    }
    impl->link = link;
    impl->exportable = link->exportable;
    wpe_view_backend* backend = wpe_view_backend_exportable_fdo_get_view_backend(impl->exportable);
    WebKitWebViewBackend* wrapper =
        webkit_web_view_backend_new(backend, &Impl::OnBackendGone, link);
    impl->view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(wrapper, e.context));
    WebKitSettings* settings = webkit_web_view_get_settings(impl->view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_default_charset(settings, "utf-8");
    // A fully transparent background lets the page's own alpha reach the copied frame.
    WebKitColor clear = {0, 0, 0, 0};
    webkit_web_view_set_background_color(impl->view, &clear);
    g_signal_connect(impl->view, "decide-policy", G_CALLBACK(&Impl::OnDecidePolicy), impl.get());
    g_signal_connect(impl->view, "load-changed", G_CALLBACK(&Impl::OnLoadChanged), impl.get());
    g_signal_connect(impl->view, "load-failed", G_CALLBACK(&Impl::OnLoadFailed), impl.get());
    g_signal_connect(impl->view, "web-process-terminated", G_CALLBACK(&Impl::OnTerminated),
                     impl.get());
    // Moving the unique_ptr leaves the Impl at its address, so the pointers given to the signals
    // and the link stay good.
    page->impl_ = std::move(impl);
    return page;
}

// The order matters: the client and the signals are cut first, so closing the view cannot call
// back into a page half gone. Script calls still waiting keep the view alive past this, and their
// callbacks still run.
WebEnginePage::~WebEnginePage() {
    if (!impl_) return;
    *impl_->alive = false;
    impl_->client = nullptr;
    if (impl_->view) {
        g_signal_handlers_disconnect_by_data(impl_->view, impl_.get());
        webkit_web_view_try_close(impl_->view);
    }
    // Cut before the last reference goes: the backend may go with it.
    impl_->link->page = nullptr;
    if (impl_->view) g_object_unref(impl_->view);
}

void WebEnginePage::loadURL(const std::string& url) {
    webkit_web_view_load_uri(impl_->view, url.c_str());
}

// An empty baseURL is passed as null, which makes WebKit use about:blank as the base.
void WebEnginePage::loadHTML(const std::string& html, const std::string& baseURL) {
    webkit_web_view_load_html(impl_->view, html.c_str(),
                              baseURL.empty() ? nullptr : baseURL.c_str());
}

void WebEnginePage::stop() {
    webkit_web_view_stop_loading(impl_->view);
}

void WebEnginePage::reload() {
    webkit_web_view_reload(impl_->view);
}

void WebEnginePage::goBack() {
    webkit_web_view_go_back(impl_->view);
}

bool WebEnginePage::isLoading() const {
    return webkit_web_view_is_loading(impl_->view);
}

void WebEnginePage::resize(int width, int height) {
    width = Clamp(width);
    height = Clamp(height);
    // Compared after clamping, so going from 5000 to 6000 wide changes nothing. The last picture
    // keeps its old size until the engine delivers a new frame.
    if (width == impl_->width && height == impl_->height) return;
    impl_->width = width;
    impl_->height = height;
    wpe_view_backend_dispatch_set_size(
        wpe_view_backend_exportable_fdo_get_view_backend(impl_->exportable), width, height);
}

namespace {

// Carries the callback through WebKit's C interface; OnScriptDone takes ownership and frees it.
struct ScriptCall {
    std::function<void(std::optional<std::string>)> done;
};

// Answers nullopt when the script failed and an empty string for undefined or null, so a script
// returning "" looks the same as one returning nothing. It uses only the view and the call, never
// the page, which may have gone by now.
void OnScriptDone(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
    GError* error = nullptr;
    WebKitJavascriptResult* js =
        webkit_web_view_run_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    std::optional<std::string> answer;
    if (js) {
        JSCValue* v = webkit_javascript_result_get_js_value(js);
        if (jsc_value_is_undefined(v) || jsc_value_is_null(v)) {
            answer = std::string();
        } else {
            char* s = jsc_value_to_string(v);
            answer = s ? s : "";
            g_free(s);
        }
        webkit_javascript_result_unref(js);
    }
    if (error) g_error_free(error);
    if (call->done) call->done(std::move(answer));
}

}  // namespace

// Returns at once; done runs later, from the GLib main context.
void WebEnginePage::evaluateAsync(const std::string& script,
                                  std::function<void(std::optional<std::string>)> done) {
    auto* call = new ScriptCall{std::move(done)};
    webkit_web_view_run_javascript(impl_->view, script.c_str(), nullptr, &OnScriptDone, call);
}

// Waits by running the GLib main context here, so frames, load events and policy questions can
// reach the client before this returns. Nullopt means an error or a timeout; with a timeout of 0
// the script is still sent but not waited for.
std::optional<std::string> WebEnginePage::evaluate(const std::string& script, double timeout) {
    struct State {
        bool finished = false;
        std::optional<std::string> answer;
    };
    // Shared with the callback, so an answer that comes after the timeout is written to live
    // memory instead of a stack frame that has gone.
    auto state = std::make_shared<State>();
    evaluateAsync(script, [state](std::optional<std::string> a) {
        state->finished = true;
        state->answer = std::move(a);
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    while (!state->finished && std::chrono::steady_clock::now() < end) {
        // Does not block, so the deadline is checked on every round; the half-millisecond sleep
        // keeps an idle wait from taking a whole core.
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
    }
    return state->answer;
}

// Coordinates are cut to whole pixels towards zero, so 12.9 becomes 12. Any kind but Move is sent
// as button 1, with state 1 for Down and 0 otherwise.
void WebEnginePage::pointer(Pointer kind, double x, double y) {
    wpe_input_pointer_event e{};
    e.time = NowMs();
    e.x = static_cast<int>(x);
    e.y = static_cast<int>(y);
    if (kind == Pointer::Move) {
        e.type = wpe_input_pointer_event_type_motion;
    } else {
        e.type = wpe_input_pointer_event_type_button;
        e.button = 1;
        e.state = kind == Pointer::Down ? 1 : 0;
        e.modifiers = kind == Pointer::Down ? wpe_input_pointer_modifier_button1 : 0;
    }
    wpe_view_backend_dispatch_pointer_event(
        wpe_view_backend_exportable_fdo_get_view_backend(impl_->exportable), &e);
}

// The final 0 keeps a value already set. Child processes inherit the environment as it is when
// they start, so this must run before the engine launches its own.
void ChooseWebEngineEnvironment() {
    setenv("WEBKIT_A11Y_BUS_ADDRESS", "", 0);
}

}  // namespace ui
