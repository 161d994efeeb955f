// One top-level window with one web view, built from a description. The shell installs no
// handler for files dropped on the view: what happens to them is the page's business.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge.h"
#include "shell/gobject.h"
#include "shell/page_requests.h"
#include "shell/plugin.h"
#include "shell/prompt.h"
#include "util/http_cookie.h"

namespace shell {

class FindBar;
class Notifier;
class Popup;
class Window;

// A close request that its handlers may refuse.
class CloseRequest {
public:
    // page_may_answer: false when a signal ends the program, which waits for no page.
    explicit CloseRequest(bool page_may_answer = true) : page_may_answer_(page_may_answer) {}
    void refuse() { refused_ = true; }
    bool refused() const { return refused_; }
    bool page_may_answer() const { return page_may_answer_; }

private:
    bool refused_ = false;
    bool page_may_answer_ = true;
};

// What a window needs of the application that owns it, and all it knows of it.
class WindowHost {
public:
    // The one context every view is made against.
    virtual WebKitWebContext* web_context() = 0;
    virtual const PageHandlers& page_handlers() const = 0;
    virtual Bridge& bridge() = 0;
    // Hands the downloads that the view starts to the application's download flow.
    virtual void route_downloads(WebKitWebView* view) = 0;
    virtual Notifier& notifier() = 0;
    virtual GtkApplication* gtk_application() const = 0;
    virtual Window* find_window(std::string_view label) const = 0;
    // A window that the page of `opener` opens, with a view related to `opener_view`: hidden
    // until its first page commits.
    virtual Window& open_page_window(Window& opener, WebKitWebView* opener_view) = 0;
    // A signal is ending the program: windows close without asking their pages.
    virtual bool is_ending() const = 0;
    virtual void window_event(Window& window, const WindowEvent& event, CloseRequest* close) = 0;
    // GTK has destroyed the window: the host deletes it.
    virtual void window_destroyed(Window& window) = 0;

protected:
    ~WindowHost() = default;
};

// A rectangle in GTK's logical pixels, with the scale factor that turns it into physical ones.
struct MonitorArea {
    int x = 0, y = 0, width = 0, height = 0;
    int scale = 1;
    int work_width = 0, work_height = 0;  // the area that panels and docks leave to windows
};

// Every monitor of the default display; empty without a display.
std::vector<MonitorArea> display_monitors();

// Whether windows of the default display have a place on a global desktop that the app can
// read and set: X11 does; Wayland keeps positions to the compositor.
bool display_has_global_positions();

// A style sheet for the top frame of every page from document start, at author level (the
// cascade treats it as one of the page's own sheets), except on pages whose address matches a
// pattern of `blocked_pages` ("scheme://host/*", as the engine's user content takes them).
struct PageStyleSheet {
    std::string source;
    std::vector<std::string> blocked_pages;
};

struct WindowDescription {
    std::string label;
    std::string url;  // absolute, or a path of the embedded assets
    std::string title;
    std::string user_agent;
    bool resizable = true;
    bool visible = true;
    bool fullscreen = false;
    double width = 800;  // inner size, logical pixels
    double height = 600;
    bool always_on_top = false;
    std::vector<PageScript> initialization_scripts;  // top frame, document start, in order
    std::vector<PageStyleSheet> style_sheets;
    // Set for a window that a page opens: its view is related to this one (window.opener and
    // postMessage work) and has its user content manager, with the scripts, style sheets and
    // bridge that come with it; the engine loads its first page.
    WebKitWebView* opener_view = nullptr;
};

class Window {
public:
    // Built by the host (Application::build_window), which owns it until GTK destroys it.
    Window(WindowHost& host, WindowDescription description);
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window();

    const std::string& label() const { return label_; }
    // A window that a page opened: not the application's, and nothing saves its state.
    bool is_page_window() const { return page_window_; }
    GtkWindow* gtk_window() const { return window_; }
    // False once GTK has destroyed the window, while the object is still being taken down.
    bool is_open() const { return window_ != nullptr; }
    WebKitWebView* web_view() const { return view_; }

    void show();
    void hide();
    void focus();
    void minimize();
    void unminimize();
    bool is_visible() const;
    bool is_fullscreen() const { return fullscreen_; }
    void set_fullscreen(bool fullscreen);
    bool is_maximized() const;
    void maximize();
    bool is_decorated() const;
    void set_decorated(bool decorated);

    // Size and place as GTK reports and takes them: the inner size and the outer top-left
    // corner, in logical pixels. GTK refuses sizes below one pixel, so resize clamps to one.
    // Without global positions the window has no place to report, and move does nothing.
    struct Size {
        int width = 0, height = 0;
    };
    struct Point {
        int x = 0, y = 0;
    };
    Size inner_size() const;
    void resize(int width, int height);
    std::optional<Point> position() const;
    void move(int x, int y);
    // The factor from logical to physical pixels of the window itself, and of the monitor it
    // is on (nothing before the window has a surface).
    int scale_factor() const;
    std::optional<int> monitor_scale_factor() const;

    // Starts moving the window with the pointer, from the latest press on the page.
    void start_dragging();
    // Runs script in the page's main world; main thread only.
    void evaluate_script(const std::string& script);
    // Hands the cookies that a fetch of `url` may need (see read_view_cookies) to `done`, later, on
    // the main thread; main thread only.
    void read_cookies(const std::string& url, std::function<void(std::vector<util::HttpCookie>)> done);
    // Asks the window to close, as its close button does: handlers may refuse.
    void request_close();
    // Destroys the window after the current event, without asking anyone.
    void close();
    // Lets the page answer beforeunload first: the window closes once the page agrees, and
    // stays open when the user chooses to stay.
    void close_asking_page();

    void go_back();
    void go_forward();
    void open_find_bar();
    // The print dialog for the page.
    void print();
    // Asks the user a yes/no question about the page in a dialog over the window.
    void ask(const Prompt& prompt, std::function<void(PromptAnswer)> answer);
    // The origin (scheme://host:port, the port always written) of the main-frame URI at the last
    // load commit: the page that now runs.
    const std::string& committed_origin() const { return committed_origin_; }

private:
    static gboolean on_window_delete_event(GtkWidget*, GdkEvent*, gpointer self) noexcept;
    static gboolean on_window_configure_event(GtkWidget*, GdkEventConfigure*, gpointer self) noexcept;
    static gboolean on_window_state_event(GtkWidget*, GdkEventWindowState*, gpointer self) noexcept;
    static void on_window_destroy(GtkWidget*, gpointer self) noexcept;
    static void on_view_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self) noexcept;
    static gboolean on_view_button_press_event(GtkWidget*, GdkEventButton*, gpointer self) noexcept;
    static GtkWidget* on_view_create(WebKitWebView*, WebKitNavigationAction*, gpointer self) noexcept;
    static gboolean on_view_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                          gpointer self) noexcept;
    void run_print_dialog(WebKitPrintOperation* operation);
    void stop_page_answer_timeout();
    static void on_page_answered(GObject* view, GAsyncResult* result, gpointer self) noexcept;

    static constexpr guint kPageAnswerSeconds = 10;
    // How long a blank page window waits for an address before it shows as it is: a page that
    // sets one does so at once, or after a request of its own.
    static constexpr guint kBlankWindowMilliseconds = 500;
    static gboolean on_page_answer_timeout(gpointer self) noexcept;

    static gboolean on_window_key_press_event(GtkWidget*, GdkEventKey*, gpointer self) noexcept;
    static gboolean on_view_key_press_event(GtkWidget*, GdkEventKey*, gpointer self) noexcept;
    static void on_view_close(WebKitWebView*, gpointer self) noexcept;
    static gboolean on_view_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer self) noexcept;
    static gboolean on_view_print(WebKitWebView*, WebKitPrintOperation*, gpointer self) noexcept;
    static gboolean on_view_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                         gpointer self) noexcept;
    static gboolean on_view_permission_request(WebKitWebView*, WebKitPermissionRequest*, gpointer self) noexcept;
    static gboolean on_view_show_notification(WebKitWebView*, WebKitNotification*, gpointer self) noexcept;
    static void on_view_ready_to_show(WebKitWebView*, gpointer self) noexcept;
    static void on_view_title(WebKitWebView*, GParamSpec*, gpointer self) noexcept;
    static void on_context_download_started(WebKitWebContext*, WebKitDownload*, gpointer self) noexcept;
    static gboolean on_blank_window_timeout(gpointer self) noexcept;
    // A page window's first real address: whether the navigation may go on here.
    bool decide_first_address(WebKitPolicyDecision* decision, const char* uri);
    // The window's own keys: taken when the page leaves them alone, or the focus is not on it.
    struct WindowKey {
        guint modifiers;
        guint key;
        bool only_while_finding;  // a key of the open find bar
        void (Window::*action)();
    };
    static const WindowKey kWindowKeys[];
    // Whether the press was one of the window's keys, which then acted.
    bool take_window_key(GdkEventKey* event);
    FindBar& find_bar();
    void find_next();
    void find_previous();

    WindowHost& host_;
    std::string label_;
    GtkWindow* window_ = nullptr;  // owned by GTK's toplevel list until destroyed
    WebKitWebView* view_ = nullptr;
    GPtr<WebKitUserContentManager> content_manager_;
    std::unique_ptr<Bridge::Connection> bridge_;
    std::string committed_origin_;
    GtkWidget* overlay_ = nullptr;  // holds the view, and the find bar once there is one
    std::unique_ptr<FindBar> find_bar_;
    GPtr<GtkPrintSettings> print_settings_;  // the last print's, offered again to the next
    std::vector<std::unique_ptr<Popup>> popups_;
    bool page_window_ = false;
    // A page window stays hidden until a page of its own commits (or, blank, a moment longer than
    // a page takes to give it an address): an address that goes to the browser or a file that is
    // saved before a page came leaves no window behind.
    bool awaiting_page_ = false;
    bool address_decided_ = false;  // a page window's first real address has been decided
    guint blank_window_timeout_ = 0;
    guint page_answer_timeout_ = 0;  // while a close waits for the page's beforeunload
    // A close that waits for the page. The engine closes a view by itself when its page takes
    // more than a few tens of milliseconds to answer, unsaved work or not (a busy machine is
    // enough), so while this is set a "close" from the view decides nothing. The page has
    // answered once a script sent after the close comes back, since the web process handles
    // the two in order; if the page asked, the user's answer to "Leave page?" is in by then.
    struct PendingClose {
        bool stay = false;  // the page asked, and the user chose to stay
    };
    std::optional<PendingClose> pending_close_;
    GPtr<GCancellable> page_answer_cancellable_;  // drops the page's answer once the window is gone
    bool closing_ = false;                        // close() has been called: the window goes after the current event
    bool fullscreen_ = false;
    int last_x_ = 0, last_y_ = 0;
    bool has_position_ = false;
    struct Press {
        guint button = 0;
        int x_root = 0, y_root = 0;
        guint32 time = 0;
    } last_press_;
};

}  // namespace shell
