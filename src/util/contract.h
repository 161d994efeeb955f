// Names and texts that others rely on, in one place so that none changes by accident.
//
// Pages rely on the globals: the site's own scripts and the app's page scripts (src/inject/*.js,
// src/shell/api.js, which spell the same names) call them by these names. Stored files are found
// again by their names, so a data directory written by an earlier version keeps working. Users
// read the texts, search the web for them and script against the action names. Changing any of
// them breaks a page, loses stored data or surprises a user.
#pragma once

#include <string_view>

namespace contract {

// --- page globals and the bridge ---
inline constexpr std::string_view kConfigGlobal = "nimbConfig";  // window.nimbConfig
inline constexpr std::string_view kToastFunction = "nimbToast";  // nimbToast(text)
// window.webkit.messageHandlers.trellin, behind window.trellin (api.js).
inline constexpr const char* kBridgeHandler = "trellin";
// The main window's label: the one window whose pages may use the bridge.
inline constexpr const char* kMainWindowLabel = "nimb";

// --- files in the data directories ---
inline constexpr std::string_view kWindowStateFile = ".window-state";  // in <config>/<app id>/
inline constexpr std::string_view kPermissionsFile = "permissions";    // in <config>/<product>/
inline constexpr std::string_view kZoomLevelsFile = "zoom-levels";     // in <config>/<product>/
inline constexpr std::string_view kCookiesFile = "cookies";            // in <config>/<product>/
// The site's cookies without an expiry, which the engine's cookie file never holds.
inline constexpr std::string_view kSessionCookiesFile = "session-cookies";  // in <config>/<product>/

// --- download notices (English, Chinese) ---
inline constexpr std::string_view kDownloadStarted = "Start downloading~";
inline constexpr std::string_view kDownloadStartedZh = "开始下载中~";
inline constexpr std::string_view kDownloadSucceeded = "Download successful, saved to download directory~";
inline constexpr std::string_view kDownloadSucceededZh = "下载成功，已保存到下载目录~";
inline constexpr std::string_view kDownloadFailed = "Download failed, please check your network connection~";
inline constexpr std::string_view kDownloadFailedZh = "下载失败，请检查你的网络连接~";
// Failures that the network has nothing to do with: the user can act on each.
inline constexpr std::string_view kDownloadDiskFull = "Download failed, the disk is full~";
inline constexpr std::string_view kDownloadDiskFullZh = "下载失败，磁盘空间已满~";
inline constexpr std::string_view kDownloadFolderNotWritable = "Download failed, the download folder is not writable~";
inline constexpr std::string_view kDownloadFolderNotWritableZh = "下载失败，下载目录没有写入权限~";
inline constexpr std::string_view kDownloadFolderMissing = "Download failed, the download folder does not exist~";
inline constexpr std::string_view kDownloadFolderMissingZh = "下载失败，下载目录不存在~";
inline constexpr std::string_view kDownloadNameRefused = "Download failed, the file name is not allowed~";
inline constexpr std::string_view kDownloadNameRefusedZh = "下载失败，文件名不被允许~";
inline constexpr std::string_view kDownloadAccessRefused = "Download failed, access was refused~";
inline constexpr std::string_view kDownloadAccessRefusedZh = "下载失败，访问被拒绝~";

// --- the app's error page (English, Chinese); its title is "<app name> - <heading>" ---
inline constexpr std::string_view kPageUnreachable = "Can't reach the page";
inline constexpr std::string_view kPageUnreachableZh = "无法打开页面";
inline constexpr std::string_view kPageRetrying =
    "The app tries again by itself, and at once when the network is back.";
inline constexpr std::string_view kPageRetryingZh = "应用会自动重试，网络恢复后会立即重新加载。";
inline constexpr std::string_view kPageCrashed = "The page stopped working";
inline constexpr std::string_view kPageCrashedZh = "页面停止运行";
inline constexpr std::string_view kPageCrashedDetail =
    "Its web process ended unexpectedly several times within a minute.";
inline constexpr std::string_view kPageCrashedDetailZh = "页面的网页进程在一分钟内多次意外结束。";
inline constexpr std::string_view kPageRetry = "Retry";
inline constexpr std::string_view kPageRetryZh = "重试";

// --- start-up failures: the first words of the line, before the reason ---
inline constexpr std::string_view kBadAppDocument = "Failed to parse nimb config: ";
inline constexpr std::string_view kNoConfigDirectory = "Failed to get data dirname";
inline constexpr std::string_view kCannotCreateDirectory = "Can't create dir ";
inline constexpr std::string_view kNoWindows = "index out of bounds: the len is 0 but the index is 0";
inline constexpr std::string_view kNoWindowConfiguration = "At least one window configuration is required";
inline constexpr std::string_view kBadUrlType = "url type can only be web or local";
inline constexpr std::string_view kShortcutFailed = "Error registering global evoke shortcuts!: ";

// --- what the window and the tray say ---
inline constexpr const char* kLeavePage = "Leave page?";
inline constexpr const char* kLeavePageDetail = "Changes that you made may not be saved.";
// Followed by the window's title and a closing quotation mark.
inline constexpr const char* kLeavePageWindow = "In the window \u201c";
inline constexpr const char* kLeavePageLeave = "_Leave";
inline constexpr const char* kLeavePageStay = "_Stay";
inline constexpr const char* kOpenLinkInBrowser = "Open Link in Browser";
inline constexpr const char* kResetZoom = "Reset Zoom";
inline constexpr const char* kTrayShow = "Show";
inline constexpr const char* kTrayHide = "Hide";
inline constexpr const char* kTrayQuit = "Quit";

// --- actions on the session bus: `gapplication action <app id> <name>` ---
inline constexpr std::string_view kToggleWindowAction = "toggle-window";
inline constexpr std::string_view kShowWindowAction = "show-window";
inline constexpr std::string_view kQuitAction = "quit";

}  // namespace contract
