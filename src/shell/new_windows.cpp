#include "shell/new_windows.h"

#include <algorithm>
#include <string>

#include "shell/external.h"
#include "shell/page_window_gate.h"
#include "shell/popup.h"
#include "util/guarded.h"

namespace shell {
namespace {

const char* request_uri(WebKitNavigationAction* action) {
    return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

}  // namespace

NewWindows::NewWindows(WebKitWebView* view, Setup setup) : view_(view), setup_(std::move(setup)) {
    g_signal_connect(view_, "create", G_CALLBACK(on_view_create), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_view_decide_policy), this);
}

NewWindows::~NewWindows() {
    *self_ = nullptr;
    popups_.clear();
    g_signal_handlers_disconnect_by_data(view_, this);
}

NewWindowRoute NewWindows::route(const char* uri, bool by_script, std::string opener_origin) const {
    if (!setup_.rule) return NewWindowRoute::Browser;
    return setup_.rule({.uri = uri ? uri : "", .opener_origin = std::move(opener_origin), .by_script = by_script});
}

std::string NewWindows::page_origin() const { return setup_.page_origin ? setup_.page_origin() : std::string(); }

GtkWidget* NewWindows::on_view_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self) noexcept {
    return util::guarded("opening a window failed", static_cast<GtkWidget*>(nullptr),
                         [&] { return static_cast<NewWindows*>(self)->create(view, action); });
}

// window.open, and a link to a new window that decide_new_window let through.
GtkWidget* NewWindows::create(WebKitWebView* view, WebKitNavigationAction* action) {
    const char* uri = request_uri(action);
    const bool by_script = webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    switch (route(uri, by_script, page_origin())) {
        case NewWindowRoute::AppWindow:
        case NewWindowRoute::Undecided:
        case NewWindowRoute::File:
            return setup_.open_page_window ? GTK_WIDGET(setup_.open_page_window(view)) : nullptr;
        case NewWindowRoute::SignInPopup: {
            // A sign-in page is a popup however it is opened; any other site only while it keeps
            // its opener: one opened with "noopener" is the browser's, as a link would be.
            std::function<void()> without_opener;
            if (uri && route(uri, false, page_origin()) != NewWindowRoute::SignInPopup)
                without_opener = [address = std::string(uri)] { open_in_browser(address); };
            return open_popup(view, std::move(without_opener));
        }
        case NewWindowRoute::Browser:
            if (uri) open_in_browser(uri);
            return nullptr;
    }
    return nullptr;
}

// Related to the opener's view for window.opener, without the app's scripts.
GtkWidget* NewWindows::open_popup(WebKitWebView* opener, std::function<void()> without_opener) {
    auto popup = std::make_unique<Popup>(
        opener, setup_.parent,
        [weak = std::weak_ptr<NewWindows*>(self_)](Popup* gone) {
            if (auto self = weak.lock(); self && *self)
                std::erase_if((*self)->popups_, [gone](const auto& owned) { return owned.get() == gone; });
        },
        std::move(without_opener));
    GtkWidget* view = GTK_WIDGET(popup->view());
    popups_.push_back(std::move(popup));
    return view;
}

gboolean NewWindows::on_view_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer self) noexcept {
    auto* windows = static_cast<NewWindows*>(self);
    return util::guarded("deciding where a page goes failed", false, [&] {
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
            type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            auto* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri = request_uri(action);
            if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return windows->decide_new_window(decision, uri);
            if (windows->setup_.gate && windows->setup_.gate->awaits_first_address() &&
                windows->decide_first_address(decision, uri))
                return true;
        }
        if (decide_download(decision, type, windows->setup_.saved_link)) return true;
        const auto& hold = windows->setup_.hold_navigation;
        return type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && hold && hold(decision);
    });
}

// A link to a new window. A page of the app or content the page made gets a window of the app,
// a sign-in page a popup, both of which the engine asks for with "create" next; every other
// address goes to the browser.
bool NewWindows::decide_new_window(WebKitPolicyDecision* decision, const char* uri) {
    const NewWindowRoute to = route(uri, false, page_origin());
    if (to != NewWindowRoute::Browser) return false;
    if (uri) open_in_browser(uri);
    webkit_policy_decision_ignore(decision);
    return true;
}

// A page window's first real address, as a request of its opener's script: the window is one that
// the opener's page opened.
bool NewWindows::decide_first_address(WebKitPolicyDecision* decision, const char* uri) {
    const NewWindowRoute to = route(uri, true, setup_.opener_origin);
    switch (to) {
        case NewWindowRoute::Undecided:
        case NewWindowRoute::AppWindow:
        case NewWindowRoute::SignInPopup:  // the opener's scripts stay out of its pages, as in a popup
            setup_.gate->first_address(to);
            return false;
        case NewWindowRoute::File:
            // Saved through the download flow; the window goes once the download has started,
            // which closing it now could cancel.
            setup_.gate->first_address(to);
            webkit_policy_decision_download(decision);
            return true;
        case NewWindowRoute::Browser:
            if (uri) open_in_browser(uri);
            webkit_policy_decision_ignore(decision);
            setup_.gate->first_address(to);
            return true;
    }
    return false;
}

}  // namespace shell
