// What a page asks of the app beyond its scripts, in the shell's neutral terms: a context menu,
// a permission, a popup window. The app answers through the handlers it sets on the builder.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shell {

class Window;

// The context-menu items that the shell can take out; every other item stays.
enum class MenuEntry {
    OpenLinkInNewWindow,
    DownloadLinkedFile,
    OpenImageInNewWindow,
    DownloadImage,
    OpenFrameInNewWindow,
    OpenMediaInNewWindow,
    DownloadMedia,
    InspectElement,
};

struct ContextMenuRequest {
    std::string link_uri;  // empty when the menu is not for a link
};

struct ContextMenuChoice {
    std::vector<MenuEntry> removed;
    bool open_link_in_browser = false;  // adds "Open Link in Browser" for the link, first
    bool inspector = false;             // the engine's developer tools are switched on
};

using ContextMenuHandler = std::function<ContextMenuChoice(const ContextMenuRequest&)>;

enum class PermissionKind {
    Notifications,
    Geolocation,
    Camera,
    Microphone,
    CameraAndMicrophone,
    ScreenSharing,
    ClipboardRead,
    Other,  // anything else the engine may ask: refused without asking
};

struct PermissionRequest {
    // The origin of the frame that asks, as self.origin writes it (scheme://host[:port]), "null"
    // for an opaque document. The engine names no frame, so it is the frame that has the focus,
    // followed down from the top document through the frames it can reach; "" when the focus is
    // in a frame it cannot reach, which is of another origin.
    std::string origin;
    PermissionKind kind;
    bool delegated = false;  // the engine says the embedding page granted the frame this permission
};

// Answers exactly once, now or later; what is not answered counts as refused.
using PermissionAnswer = std::function<void(bool allowed)>;
using PermissionHandler = std::function<void(Window&, const PermissionRequest&, PermissionAnswer)>;

// Where a window that a page opens (window.open, a link to a new window) goes, by its address.
enum class NewWindowRoute {
    AppWindow,    // a page of the app's own site: a window of the app, related to its opener
    SignInPopup,  // a popup window that keeps its opener, without the app's scripts: a sign-in page
    Undecided,    // no address yet (about:blank): its first real address decides
    File,         // content the page made (blob:, data:): saved, and no window stays
    Browser,      // any other address: the default browser, and no window stays
};
// A request for a new window: where to, and who asks.
struct NewWindowRequest {
    std::string uri;
    std::string opener_origin;  // "scheme://host:port" of the page that asks
    bool by_script = false;     // window.open (or a window it opened), not a link to a new window
};
using NewWindowHandler = std::function<NewWindowRoute(const NewWindowRequest& request)>;

// Page zoom in percent, kept per origin ("scheme://host:port") by the application.
enum class ZoomStep { In, Out, Reset };
struct ZoomHandlers {
    std::function<int(const std::string& origin)> level;                // none: 100
    std::function<int(const std::string& origin, ZoomStep step)> step;  // none: the zoom keys do nothing
    // What a page of the origin stored as its zoom in its local storage, the old way: the level to
    // show once it is taken over.
    std::function<int(const std::string& origin, const std::string& stored)> take_over;  // none: left
};

// A certificate the engine accepts for one host, whatever its errors. Only test builds name one:
// their local https server has a certificate made for the tests.
struct TestCertificate {
    std::string host;
    std::string pem;
};

struct PageHandlers {
    ContextMenuHandler context_menu;  // none: the engine's menu as it is
    PermissionHandler permission;     // none: every request refused
    NewWindowHandler new_window;      // none: no window is opened
    ZoomHandlers zoom;
    // The answers already given, so that Notification.permission tells them from the start.
    std::vector<std::string> notifications_allowed, notifications_denied;
    std::vector<std::string> spelling_languages;      // empty: no spell checking
    bool mock_capture_devices = false;                // test builds: the engine's fake camera and microphone
    std::optional<TestCertificate> test_certificate;  // test builds only
};

}  // namespace shell
