/*
 * Builds the web context that the windows' views share, already set up when the caller gets it.
 * make_web_context first makes the website data manager, then a context bound to it, and then
 * passes that context through the helpers here, which add the test certificate, the spelling
 * languages and the notification answers. The page handlers are read while this runs, so later
 * changes to their lists don't reach the context through this code.
 */
#include "shell/web_context.h"

#include <string>
#include <vector>

#include "shell/assets.h"
#include "shell/memory.h"
#include "util/contract.h"
#include "util/warning.h"

namespace shell {
namespace {

// The engine keeps refusing every other certificate that fails its checks, on this host too.
void allow_test_certificate(WebKitWebContext* context, const TestCertificate& accepted) {
    g_autoptr(GError) error = nullptr;
    // The -1 has GLib read the PEM text up to its terminating null. Text that doesn't parse gives
    // null: the context is then built without the exception.
    auto certificate = adopt(g_tls_certificate_new_from_pem(accepted.pem.c_str(), -1, &error));
    if (!certificate) {
        util::warn("reading the test certificate failed", error ? error->message : "unknown error");
        return;
    }
    webkit_web_context_allow_tls_certificate_for_host(context, certificate.get(), accepted.host.c_str());
}

void enable_spelling(WebKitWebContext* context, const std::vector<std::string>& spelling_languages) {
    // With no languages the context's spelling settings stay untouched.
    if (spelling_languages.empty()) return;
    std::vector<const char*> languages;
    // The array borrows the strings' own buffers and ends in null, as the engine expects: "en_US"
    // and "de_DE" make three entries.
    for (const std::string& language : spelling_languages) languages.push_back(language.c_str());
    languages.push_back(nullptr);
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
    webkit_web_context_set_spell_checking_languages(context, languages.data());
}

// Notification.permission reads these synchronously, before any request could be answered.
void initialize_notification_permissions(WebKitWebContext* context, const PageHandlers& handlers) {
    // A null GList is an empty list, so having no stored answers needs no special case.
    GList* allowed = nullptr;
    GList* denied = nullptr;
    for (const std::string& origin : handlers.notifications_allowed)
        allowed = g_list_prepend(allowed, webkit_security_origin_new_for_uri(origin.c_str()));
    for (const std::string& origin : handlers.notifications_denied)
        denied = g_list_prepend(denied, webkit_security_origin_new_for_uri(origin.c_str()));
    webkit_web_context_initialize_notification_permissions(context, allowed, denied);
    // The lists were only lent to the engine; this frees the nodes and drops the reference that
    // each origin was created with.
    g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
    g_list_free_full(denied, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

}  // namespace

GPtr<WebKitWebContext> make_web_context(const std::filesystem::path& data_directory, const PageHandlers& handlers) {
    const std::string data = data_directory.string(), cache = (data_directory / "cache").string();
    set_network_process_memory_limits();
    auto manager =
        adopt(WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                                       data.c_str(), "base-cache-directory", cache.c_str(), nullptr)));
    // May be null, and the property is then left out. It can be set only at construction, hence
    // the two g_object_new calls.
    const MemoryPressureSettingsPtr web_limits = web_process_memory_limits();
    auto context = adopt(WEBKIT_WEB_CONTEXT(
        web_limits ? g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(),
                                  "memory-pressure-settings", web_limits.get(), nullptr)
                   : g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(), nullptr)));
    const std::string cookies = (data_directory / contract::kCookiesFile).string();
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_TEXT);
    register_asset_scheme(context.get());
    if (handlers.test_certificate) allow_test_certificate(context.get(), *handlers.test_certificate);
    enable_spelling(context.get(), handlers.spelling_languages);
    initialize_notification_permissions(context.get(), handlers);
    return context;
}

}  // namespace shell
