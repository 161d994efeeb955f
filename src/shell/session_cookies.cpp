// Keeping the site's session cookies: the engine's cookie manager on one side, the file of
// util/session_cookie_file.h on the other.
#include "shell/session_cookies.h"

#include <libsoup/soup.h>

#include <utility>

#include "shell/cookies.h"
#include "util/contract.h"
#include "util/guarded.h"
#include "util/warning.h"

namespace shell {
namespace {

// Long enough for a network process that starts on a loaded machine; a page that waits longer
// loads without the cookies rather than not at all.
constexpr guint kRestoreWaitMs = 5000;
// Soon after a sign-in, and seldom enough for a site that sets cookies all the time.
constexpr guint kSaveAfterChangeMs = 1000;
constexpr guint kSaveIntervalSeconds = 60;
constexpr guint kExitWaitMs = 1000;

SoupSameSitePolicy soup_same_site(util::SameSite same_site) {
    switch (same_site) {
        case util::SameSite::None:
            return SOUP_SAME_SITE_POLICY_NONE;
        case util::SameSite::Strict:
            return SOUP_SAME_SITE_POLICY_STRICT;
        case util::SameSite::Lax:
            break;
    }
    return SOUP_SAME_SITE_POLICY_LAX;
}

util::SameSite same_site_of(SoupCookie* cookie) {
    switch (soup_cookie_get_same_site_policy(cookie)) {
        case SOUP_SAME_SITE_POLICY_NONE:
            return util::SameSite::None;
        case SOUP_SAME_SITE_POLICY_STRICT:
            return util::SameSite::Strict;
        default:
            return util::SameSite::Lax;
    }
}

struct SoupCookieFree {
    void operator()(SoupCookie* cookie) const noexcept { soup_cookie_free(cookie); }
};

// A session cookie: the engine keeps it while its network process runs, and no longer.
std::unique_ptr<SoupCookie, SoupCookieFree> soup_cookie(const util::SessionCookie& kept) {
    std::unique_ptr<SoupCookie, SoupCookieFree> cookie(
        soup_cookie_new(kept.name.c_str(), kept.value.c_str(), kept.domain.c_str(), kept.path.c_str(), -1));
    soup_cookie_set_secure(cookie.get(), kept.secure);
    soup_cookie_set_http_only(cookie.get(), kept.http_only);
    soup_cookie_set_same_site_policy(cookie.get(), soup_same_site(kept.same_site));
    return cookie;
}

}  // namespace

// What an engine callback holds: the keeper while it lives, and the loop that waits for a read.
struct SessionCookies::Callback {
    std::weak_ptr<SessionCookies*> keeper;
    GMainLoop* done = nullptr;  // a reference of its own

    ~Callback() {
        if (done) {
            g_main_loop_quit(done);
            g_main_loop_unref(done);
        }
    }
    SessionCookies* get() const {
        auto alive = keeper.lock();
        return alive ? *alive : nullptr;
    }
};

std::unique_ptr<SessionCookies> SessionCookies::start(WebKitWebContext* context, std::string_view site_origin,
                                                      const std::filesystem::path& data_directory) {
    const auto origin = util::uri_origin(site_origin);
    if (!origin) return nullptr;
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context);
    WebKitCookieManager* manager = data ? webkit_website_data_manager_get_cookie_manager(data) : nullptr;
    if (!manager) return nullptr;
    return std::make_unique<SessionCookies>(manager, *origin, data_directory / contract::kSessionCookiesFile);
}

SessionCookies::SessionCookies(WebKitCookieManager* manager, const util::Origin& site, std::filesystem::path file)
    : manager_(retain(manager)),
      host_(site.host),
      origin_(site.web_text()),
      file_(std::move(file)),
      cancellable_(adopt(g_cancellable_new())),
      self_(std::make_shared<SessionCookies*>(this)) {
    restore();
    changed_handler_ = g_signal_connect(manager_.get(), "changed", G_CALLBACK(on_manager_changed), this);
    save_every_minute_ = g_timeout_add_seconds(kSaveIntervalSeconds, on_save_interval, this);
}

SessionCookies::~SessionCookies() {
    *self_ = nullptr;
    g_cancellable_cancel(cancellable_.get());
    g_signal_handler_disconnect(manager_.get(), changed_handler_);
    for (guint source : {restore_late_, save_soon_, save_every_minute_})
        if (source) g_source_remove(source);
    // A held navigation goes on: the page loads, without what had not arrived.
    for (auto& decision : held_) webkit_policy_decision_use(decision.get());
}

void SessionCookies::restore() {
    std::vector<util::SessionCookie> kept = util::read_session_cookie_file(file_);
    std::erase_if(kept,
                  [this](const util::SessionCookie& cookie) { return !util::is_site_cookie(cookie.domain, host_); });
    if (kept.empty()) return;
    restoring_ = true;
    adding_ = kept.size();
    // Asked before any view of the context exists: the engine starts its network process now,
    // beside the web process that the first view starts.
    for (const util::SessionCookie& cookie : kept)
        webkit_cookie_manager_add_cookie(manager_.get(), soup_cookie(cookie).get(), cancellable_.get(), on_cookie_added,
                                         new Callback{self_});
    restore_late_ = g_timeout_add(kRestoreWaitMs, on_restore_late, this);
}

void SessionCookies::on_cookie_added(GObject* manager, GAsyncResult* result, gpointer data) noexcept {
    std::unique_ptr<Callback> callback(static_cast<Callback*>(data));
    g_autoptr(GError) error = nullptr;
    webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(manager), result, &error);
    SessionCookies* self = callback->get();
    if (!self) return;
    if (error) util::warn("restoring a cookie of the site failed", error->message);
    util::guarded("restoring the site's cookies failed", [self] {
        if (self->adding_ > 0 && --self->adding_ == 0) self->restored();
    });
}

gboolean SessionCookies::on_restore_late(gpointer data) noexcept {
    auto* self = static_cast<SessionCookies*>(data);
    self->restore_late_ = 0;
    util::warn("restoring the site's cookies takes too long", "the page loads without them");
    util::guarded("restoring the site's cookies failed", [self] { self->restored(); });
    return G_SOURCE_REMOVE;
}

void SessionCookies::restored() {
    restoring_ = false;
    if (restore_late_) g_source_remove(std::exchange(restore_late_, 0));
    for (auto& decision : std::exchange(held_, {})) webkit_policy_decision_use(decision.get());
}

bool SessionCookies::hold_navigation(WebKitPolicyDecision* decision) {
    if (!restoring_) return false;
    held_.push_back(retain(decision));
    return true;
}

void SessionCookies::on_manager_changed(WebKitCookieManager*, gpointer data) noexcept {
    auto* self = static_cast<SessionCookies*>(data);
    if (!self->save_soon_) self->save_soon_ = g_timeout_add(kSaveAfterChangeMs, on_save_soon, self);
}

gboolean SessionCookies::on_save_soon(gpointer data) noexcept {
    auto* self = static_cast<SessionCookies*>(data);
    self->save_soon_ = 0;
    util::guarded("saving the site's cookies failed", [self] { self->save(); });
    return G_SOURCE_REMOVE;
}

// For a change the engine did not signal, and for the app that is killed before it ends.
gboolean SessionCookies::on_save_interval(gpointer data) noexcept {
    util::guarded("saving the site's cookies failed", [data] { static_cast<SessionCookies*>(data)->save(); });
    return G_SOURCE_CONTINUE;
}

void SessionCookies::save() {
    if (restoring_) return;
    // A change while a read is under way may have come after the engine answered it.
    if (reading_) {
        read_again_ = true;
        return;
    }
    read_engine_cookies(nullptr);
}

void SessionCookies::save_before_exit() {
    for (guint* source : {&save_soon_, &save_every_minute_})
        if (*source) g_source_remove(std::exchange(*source, 0));
    if (restoring_) return;  // the file keeps what it had: the engine never got all of it
    struct Wait {
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        guint timeout = 0;
    } wait;
    read_engine_cookies(wait.loop);
    wait.timeout = g_timeout_add(
        kExitWaitMs,
        [](gpointer data) noexcept {
            auto* wait = static_cast<Wait*>(data);
            wait->timeout = 0;
            g_main_loop_quit(wait->loop);
            return G_SOURCE_REMOVE;
        },
        &wait);
    g_main_loop_run(wait.loop);
    if (wait.timeout) g_source_remove(wait.timeout);
    // A read that is late keeps a reference of its own to the loop.
    g_main_loop_unref(wait.loop);
}

void SessionCookies::read_engine_cookies(GMainLoop* done) {
    reading_ = true;
    auto* callback = new Callback{self_, done ? g_main_loop_ref(done) : nullptr};
    // Before WebKitGTK 2.42, those the engine sends to the site's top page: one only for deeper
    // paths is not kept.
    shell::read_engine_cookies(manager_.get(), origin_ + "/", cancellable_.get(), on_cookies_read, callback);
}

void SessionCookies::on_cookies_read(GObject* manager, GAsyncResult* result, gpointer data) noexcept {
    std::unique_ptr<Callback> callback(static_cast<Callback*>(data));
    g_autoptr(GError) error = nullptr;
    GList* cookies = read_engine_cookies_finish(manager, result, &error);
    SessionCookies* self = callback->get();
    util::guarded("saving the site's cookies failed", [&] {
        if (!self) return;
        self->reading_ = false;
        if (error) return util::warn("reading the site's cookies failed", error->message);
        std::vector<util::SessionCookie> kept;
        for (GList* item = cookies; item; item = item->next) {
            auto* cookie = static_cast<SoupCookie*>(item->data);
            // A cookie with an expiry is the engine's own file's to keep.
            if (soup_cookie_get_expires(cookie) || !util::is_site_cookie(soup_cookie_get_domain(cookie), self->host_))
                continue;
            const char* path = soup_cookie_get_path(cookie);
            kept.push_back({.domain = soup_cookie_get_domain(cookie),
                            .path = path ? path : "/",
                            .name = soup_cookie_get_name(cookie),
                            .value = soup_cookie_get_value(cookie),
                            .secure = soup_cookie_get_secure(cookie) != FALSE,
                            .http_only = soup_cookie_get_http_only(cookie) != FALSE,
                            .same_site = same_site_of(cookie)});
        }
        self->write(kept);
        if (std::exchange(self->read_again_, false) && !callback->done) self->save();
    });
    g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
}

void SessionCookies::write(const std::vector<util::SessionCookie>& cookies) {
    std::string text = util::encode_session_cookies(cookies);
    if (text == written_) return;
    std::error_code missing;
    // A site that never signs in with a session cookie leaves no file behind.
    if (cookies.empty() && !std::filesystem::exists(file_, missing)) {
        written_ = std::move(text);
        return;
    }
    if (auto replaced = util::write_session_cookie_file(file_, text); !replaced)
        return util::warn("saving the site's cookies failed", replaced.error());
    written_ = std::move(text);
}

}  // namespace shell
