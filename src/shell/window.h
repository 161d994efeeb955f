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
#include "shell/close_protocol.h"
#include "shell/display.h"
#include "shell/engine_downloads.h"
#include "shell/gobject.h"
#include "shell/page_requests.h"
#include "shell/plugin.h"
#include "shell/prompt.h"
#include "util/http_cookie.h"

namespace shell {

class FindBar;
class NewWindows;
class Notifier;
class PageWindowGate;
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
    // Hands the downloads that the view starts to the application's download flow; `started`
    // runs as each one starts.
    virtual void route_downloads(WebKitWebView* view, std::function<void()> started) = 0;
    // The links that are saved rather than shown.
    virtual const LinkDownloadRule& link_download_rule() const = 0;
    // A page of the window has committed, or finished loading.
    virtual void page_load_changed(WebKitLoadEvent event) = 0;
    // Whether the application holds the view's navigation for now (it takes the decision).
    virtual bool holds_navigation(WebKitPolicyDecision* decision) = 0;
    virtual Notifier& notifier() = 0;
    virtual GtkApplication* gtk_application() const = 0;
    // What a window is called while its page has no title.
    virtual const std::string& product_name() const = 0;
    // The page of the window has a new title ("" for none).
    virtual void page_title_changed(Window& window, std::string_view title) = 0;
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

// A style sheet for the top frame of every page from document start, at author level (the
// cascade treats it as one of the page's own sheets), except on pages whose address matches a
// pattern of `blocked_pages` ("scheme://host/*", as the engine's user content takes them).
struct PageStyleSheet {
    std::string source;
    std::vector<std::string> blocked_pages;
};

struct WindowDescription {
    std::string label;
    std::string url;    // absolute, or a path of the embedded assets
    std::string title;  // while the page has none; empty: the product name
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
    std::string opener_origin = {};  // of the page that opened it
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
    // Shows the window, restored and focused. The activation token that the desktop gave with
    // the user's request (a notification's click) lets it take the focus from the window that
    // has it, where the desktop keeps windows from taking it unasked.
    void bring_forward(const std::string& activation_token = {});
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
    // Lets the page answer beforeunload as close_asking_page does, without closing the window:
    // `decided` gets whether the page may go (see CloseProtocol::ask_page).
    void ask_page_to_close(CloseProtocol::Decided decided);

    void go_back();
    void go_forward();
    void open_find_bar();
    // The print dialog for the page.
    void print();
    // The page's zoom, one step, kept for its site by the application.
    void zoom(ZoomStep step);
    int zoom_percent() const;
    // Asks the user a yes/no question about the page in a dialog over the window.
    void ask(const Prompt& prompt, std::function<void(PromptAnswer)> answer);
    // The origin (scheme://host:port, the port always written) of the main-frame URI at the last
    // load commit: the page that now runs.
    const std::string& committed_origin() const { return committed_origin_; }

private:
    // The close protocol's hold on the view.
    class ClosingView final : public ClosingPage {
    public:
        explicit ClosingView(WebKitWebView* view) : view_(view) {}
        ~ClosingView();
        void try_close() override { webkit_web_view_try_close(view_); }
        void when_page_answered(std::function<void()> answered) override;
        void let_go();  // the view is going: no answer comes any more

    private:
        static void on_page_answered(GObject* view, GAsyncResult* result, gpointer answered) noexcept;
        WebKitWebView* view_;
        GPtr<GCancellable> cancellable_ = adopt(g_cancellable_new());
    };

    void build_view(const WindowDescription& description);
    void build_widgets(const WindowDescription& description);
    // Lets go of everything that holds the window's widgets, while they are certainly alive.
    void let_go_of_widgets();
    void destroy_after_event();
    void run_print_dialog(WebKitPrintOperation* operation);

    static gboolean on_window_delete_event(GtkWidget*, GdkEvent*, gpointer self) noexcept;
    static gboolean on_window_configure_event(GtkWidget*, GdkEventConfigure*, gpointer self) noexcept;
    static gboolean on_window_state_event(GtkWidget*, GdkEventWindowState*, gpointer self) noexcept;
    static void on_window_destroy(GtkWidget*, gpointer self) noexcept;
    static void on_view_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self) noexcept;
    static gboolean on_view_button_press_event(GtkWidget*, GdkEventButton*, gpointer self) noexcept;
    static gboolean on_window_key_press_event(GtkWidget*, GdkEventKey*, gpointer self) noexcept;
    static gboolean on_view_key_press_event(GtkWidget*, GdkEventKey*, gpointer self) noexcept;
    static void on_view_close(WebKitWebView*, gpointer self) noexcept;
    static gboolean on_view_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer self) noexcept;
    static gboolean on_view_print(WebKitWebView*, WebKitPrintOperation*, gpointer self) noexcept;
    static gboolean on_view_show_notification(WebKitWebView*, WebKitNotification*, gpointer self) noexcept;
    static void on_view_ready_to_show(WebKitWebView*, gpointer self) noexcept;
    static void on_view_title(WebKitWebView*, GParamSpec*, gpointer self) noexcept;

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
    void zoom_in() { zoom(ZoomStep::In); }
    void zoom_out() { zoom(ZoomStep::Out); }
    void reset_zoom() { zoom(ZoomStep::Reset); }
    // The kept level of the page's site, and once the zoom the page kept in its own storage.
    void apply_zoom();
    void take_over_page_zoom();
    static void on_page_zoom_read(GObject* view, GAsyncResult* result, gpointer read) noexcept;
    static gboolean on_view_scroll_event(GtkWidget*, GdkEventScroll*, gpointer self) noexcept;

    WindowHost& host_;
    std::string label_;
    bool page_window_ = false;
    std::string opener_origin_;    // a window that a page opened: that page's origin
    GtkWindow* window_ = nullptr;  // owned by GTK's toplevel list until destroyed
    WebKitWebView* view_ = nullptr;
    GPtr<WebKitUserContentManager> content_manager_;
    std::unique_ptr<Bridge::Connection> bridge_;
    std::string committed_origin_;
    std::string untitled_;          // the window's name while its page has no title
    GtkWidget* overlay_ = nullptr;  // holds the view, and the find bar once there is one
    std::unique_ptr<FindBar> find_bar_;
    GPtr<GtkPrintSettings> print_settings_;  // the last print's, offered again to the next
    std::shared_ptr<PageWindowGate> gate_;   // a window that a page opened, until it is shown or gone
    std::unique_ptr<NewWindows> new_windows_;
    std::unique_ptr<ClosingView> closing_view_;
    std::unique_ptr<CloseProtocol> closing_;
    bool fullscreen_ = false;
    double zoom_scrolled_ = 0;  // Ctrl+wheel deltas not yet a step
    int last_x_ = 0, last_y_ = 0;
    bool has_position_ = false;
    struct Press {
        guint button = 0;
        int x_root = 0, y_root = 0;
        guint32 time = 0;
    } last_press_;
};

}  // namespace shell
