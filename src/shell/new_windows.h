// Where a view's requests for new windows go, decided by the application's one rule and carried
// out here: a window of the app, a sign-in popup, a saved file or the default browser. The view's
// only "create" and "decide-policy" handlers are these; the latter also asks the download rules
// (engine_downloads.h) about navigations and answers, and the application whether it holds a
// navigation for now.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/engine_downloads.h"
#include "shell/page_requests.h"

namespace shell {

class PageWindowGate;
class Popup;

class NewWindows {
public:
    struct Setup {
        NewWindowHandler rule;  // none: every address goes to the browser
        // The origin of the page that runs in the view now, which asks for the windows.
        std::function<std::string()> page_origin;
        // For a window that a page opened: the origin of that page.
        std::string opener_origin;
        LinkDownloadRule saved_link;     // none: every link is shown
        GtkWindow* parent = nullptr;     // what a sign-in popup stays over
        PageWindowGate* gate = nullptr;  // for a window that a page opened: its first address
        // A navigation shown here that the application holds for now (until the app's kept
        // cookies are in): whether it took the decision.
        std::function<bool(WebKitPolicyDecision*)> hold_navigation;
        // A hidden window of the app whose view is related to the opener's; returns its view.
        std::function<WebKitWebView*(WebKitWebView* opener)> open_page_window;
    };
    NewWindows(WebKitWebView* view, Setup setup);
    NewWindows(const NewWindows&) = delete;
    NewWindows& operator=(const NewWindows&) = delete;
    ~NewWindows();

    // The rule's route for a request; without a rule, the browser.
    NewWindowRoute route(const char* uri, bool by_script, std::string opener_origin) const;

private:
    static GtkWidget* on_view_create(WebKitWebView*, WebKitNavigationAction*, gpointer self) noexcept;
    static gboolean on_view_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                          gpointer self) noexcept;
    GtkWidget* create(WebKitWebView* view, WebKitNavigationAction* action);
    // Whether the navigation was decided here (else the engine goes on).
    bool decide_new_window(WebKitPolicyDecision* decision, const char* uri);
    bool decide_first_address(WebKitPolicyDecision* decision, const char* uri);
    GtkWidget* open_popup(WebKitWebView* opener, std::function<void()> without_opener);
    std::string page_origin() const;

    WebKitWebView* view_;
    Setup setup_;
    std::vector<std::unique_ptr<Popup>> popups_;
    // Held by the popups' farewells, which come after the event that destroyed them.
    std::shared_ptr<NewWindows*> self_ = std::make_shared<NewWindows*>(this);
};

}  // namespace shell
