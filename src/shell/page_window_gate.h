// Whether a window that a page opened is shown: it stays hidden until a page of its own commits,
// so that an address that goes to the browser, or a file that is saved, before any page came
// leaves no window behind.
#pragma once

#include <glib.h>

#include <functional>
#include <string_view>

#include "shell/page_requests.h"

namespace shell {

class PageWindowGate {
public:
    struct Actions {
        std::function<void()> show;   // shows the window and gives it the focus
        std::function<void()> close;  // takes the window down
    };
    explicit PageWindowGate(Actions actions);
    PageWindowGate(const PageWindowGate&) = delete;
    PageWindowGate& operator=(const PageWindowGate&) = delete;
    ~PageWindowGate();

    // The engine is ready to show the window (window.open has returned to the page).
    void ready_to_show();
    // Whether the window's first address is still to be decided: until then each navigation of
    // its view asks first_address.
    bool awaits_first_address() const { return awaiting_page_ && !address_decided_; }
    // The route of the first address (not Undecided): a window stays for AppWindow and
    // SignInPopup; for File it goes once the download has started, for Browser at once.
    void first_address(NewWindowRoute route);
    // A page committed in the view.
    void committed(std::string_view uri);
    // The view's download has started: no page will come.
    void download_started();

private:
    static gboolean on_blank_window_timeout(gpointer self) noexcept;
    void stop_blank_window_timeout();
    void open();

    // How long a blank window waits for an address before it shows as it is. The engine says
    // nothing when the opener writes into the blank document, so time tells: a page that gives
    // its window an address does so at once, or after a request of its own.
    static constexpr guint kBlankWindowMilliseconds = 500;

    Actions actions_;
    bool awaiting_page_ = true;
    bool address_decided_ = false;
    guint blank_window_timeout_ = 0;
};

}  // namespace shell
