// Page behaviour of the app window: shortcuts and zoom, the drag strip, link routing and download capture.

const shortcuts = {
  '[': () => window.history.back(),
  ']': () => window.history.forward(),
  '-': () => zoomOut(),
  '=': () => zoomIn(),
  '+': () => zoomIn(),
  '0': () => setZoom('100%'),
  r: () => window.location.reload(),
  ArrowUp: () => window.scrollTo(0, 0),
  ArrowDown: () => window.scrollTo(0, document.body.scrollHeight),
};

function setZoom(zoom) {
  document.documentElement.style.zoom = zoom;
  window.localStorage.setItem('htmlZoom', zoom);
}

function zoomCommon(zoomChange) {
  const currentZoom = window.localStorage.getItem('htmlZoom') || '100%';
  setZoom(zoomChange(currentZoom));
}

function zoomIn() {
  zoomCommon((currentZoom) => `${Math.min(parseInt(currentZoom) + 10, 200)}%`);
}

function zoomOut() {
  zoomCommon((currentZoom) => `${Math.max(parseInt(currentZoom) - 10, 30)}%`);
}

// Shortcuts that would take a key from text being edited: indent and dedent in code editors,
// the caret to the start or end of the text.
const textEditingShortcuts = new Set(['[', ']', 'ArrowUp', 'ArrowDown']);

function isEditable(element) {
  if (!(element instanceof Element)) {
    return false;
  }
  if (element.isContentEditable || element instanceof HTMLTextAreaElement) {
    return true;
  }
  if (element instanceof HTMLInputElement) {
    return !['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range', 'reset', 'submit'].includes(element.type);
  }
  return false;
}

function handleShortcut(event) {
  if (!Object.hasOwn(shortcuts, event.key)) {
    return;
  }
  // The element the key goes to, inside any shadow root.
  if (textEditingShortcuts.has(event.key) && isEditable(event.composedPath()[0])) {
    return;
  }
  event.preventDefault();
  shortcuts[event.key]();
}

function isShortcutPress(event) {
  if (event.isComposing) {
    return false;
  }
  if (/windows|linux/i.test(navigator.userAgent) && event.ctrlKey) {
    return true;
  }
  return /macintosh|mac os x/i.test(navigator.userAgent) && event.metaKey;
}

// Runs `act` once every listener of the page has had the key press, unless one of them
// cancelled it: a page that binds the same keys keeps them. The listener that decides is added to
// the window's bubbling phase as the press starts its way, so it comes after the page's own
// listeners there too; a press whose propagation the page stops never gets there.
function whenThePageLeavesIt(event, act) {
  const atTheEnd = (seen) => {
    if (seen !== event) {
      return;
    }
    window.removeEventListener('keydown', atTheEnd);
    if (!event.defaultPrevented) {
      act(event);
    }
  };
  window.addEventListener('keydown', atTheEnd);
  setTimeout(() => window.removeEventListener('keydown', atTheEnd), 0);
}

// Page shortcuts act on the key press.
function listenForShortcuts() {
  window.addEventListener(
    'keydown',
    (event) => {
      if (isShortcutPress(event)) {
        whenThePageLeavesIt(event, handleShortcut);
      }
    },
    true,
  );
}

// The window's history keys, Alt+Left and Alt+Right, whatever the page shortcuts say. The engine's
// own keyboard scrolling takes them before the window would see that the page left them, so they
// act here; the window acts on them itself only where the page does not have the focus.
const historyKeys = {
  ArrowLeft: () => window.history.back(),
  ArrowRight: () => window.history.forward(),
};

function listenForHistoryKeys() {
  window.addEventListener(
    'keydown',
    (event) => {
      if (!event.altKey || event.ctrlKey || event.shiftKey || event.metaKey || !Object.hasOwn(historyKeys, event.key)) {
        return;
      }
      whenThePageLeavesIt(event, () => {
        event.preventDefault();
        historyKeys[event.key]();
      });
    },
    true,
  );
}
listenForHistoryKeys();

// A value the site stored itself may lie outside the zoom steps' bounds; it is applied as it is.
function setDefaultZoom() {
  const storedZoom = window.localStorage.getItem('htmlZoom');
  if (storedZoom) {
    setZoom(storedZoom);
  }
}

function isDownloadLink(url) {
  const fileExtensions = [
    '3gp', '7z', 'ai', 'apk', 'avi', 'bmp', 'csv', 'dmg', 'doc', 'docx',
    'fla', 'flv', 'gif', 'gz', 'gzip', 'ico', 'iso', 'indd', 'jar', 'jpeg',
    'jpg', 'm3u8', 'mov', 'mp3', 'mp4', 'mpa', 'mpg', 'mpeg', 'msi', 'odt',
    'ogg', 'ogv', 'pdf', 'png', 'ppt', 'pptx', 'psd', 'rar', 'raw', 'rss',
    'svg', 'swf', 'tar', 'tif', 'tiff', 'ts', 'txt', 'wav', 'webm', 'webp',
    'wma', 'wmv', 'xls', 'xlsx', 'xml', 'zip', 'json', 'yaml', '7zip', 'mkv',
  ];
  const downloadLinkPattern = new RegExp(`\\.(${fileExtensions.join('|')})$`, 'i');
  return downloadLinkPattern.test(url);
}

// Sites whose links to files are pages to read: a repository host shows
// README.txt, package.json or logo.svg as a page in its own layout.
function externalDownLoadLink() {
  const downloadExemptSites = ['github.com'];
  return downloadExemptSites.includes(window.location.hostname);
}

// Sites whose links to other hosts belong in the browser: a link aggregator
// whose stories are all on other sites.
function externalTargetLink() {
  const openOutsideSites = ['news.ycombinator.com'];
  return openOutsideSites.includes(window.location.hostname);
}

function getFilenameFromUrl(url) {
  const urlPath = new URL(url).pathname;
  return urlPath.substring(urlPath.lastIndexOf('/') + 1);
}

// Blob and data links are saved by the engine: their click becomes a navigation that the
// native side turns into a download. The navigation, not a later fetch or a download started
// anew from the address, is what keeps a blob alive when the page revokes its URL right after
// the click, and the bytes never pass through the page. A frame holds one pending navigation,
// though, and a second one started before the native side has answered the first (within a few
// milliseconds, in a later task) cancels it: a page that clicks several such links in one go
// (a loop of a.click(), an export of three files at once) would get the last file only.
// So the first of them goes through the window's own frame, like any link, and each click that
// comes while that one may still be waiting for its answer is carried by a hidden frame of its
// own: a copy of the link is clicked inside it during the page's click, before the page can
// revoke the blob, and the page's own click is kept from navigating. This is decided when the
// page's listeners have had the click (a listener added last, on the last node the event
// reaches), so a click the page cancels still saves nothing.
// Clicks on links outside the document reach no document or window listener: the page's
// click() and dispatchEvent() are wrapped to see those. A page whose policy forbids frames to
// load data: addresses saves only the first data link of a burst.
function routeSavedLinkBursts() {
  // The answer comes within milliseconds; the margin covers a heavily loaded machine.
  const WINDOW_FRAME_BUSY_MS = 2000;
  // A frame may go once its navigation has become a download; removing it earlier cancels it.
  const FRAME_KEPT_MS = 10000;
  const originalClick = HTMLElement.prototype.click;
  const originalDispatchEvent = EventTarget.prototype.dispatchEvent;
  const createElement = Document.prototype.createElement;
  const watched = new WeakSet();
  let windowFrameBusyUntil = -Infinity;
  let wrappedDispatches = 0;
  const hrefsToRestore = [];

  // The element whose activation the click is, when that is a link to be saved from this frame:
  // the target, or with a bubbling event its nearest ancestor link, unless a control comes first.
  // A link to another window (without a download attribute, which keeps it here) is left as it is.
  function savedLinkOf(path, bubbles) {
    for (const node of bubbles ? path : path.slice(0, 1)) {
      if (node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) {
        if (!node.hasAttribute('href')) {
          continue;
        }
        const here = node.hasAttribute('download') || ['', '_self', '_top', '_parent'].includes(node.target.toLowerCase());
        const saved = node.protocol === 'blob:' || node.protocol === 'data:';
        return here && saved && node.ownerDocument === document ? node : null;
      }
      if (node instanceof Element && node.matches('button, input, select, textarea, summary, label')) {
        return null;
      }
    }
    return null;
  }

  // `name` is the link's download attribute, null when it has none.
  function saveInHiddenFrame(href, name) {
    const frame = createElement.call(document, 'iframe');
    frame.setAttribute('aria-hidden', 'true');
    frame.tabIndex = -1;
    frame.style.setProperty('display', 'none', 'important');
    document.documentElement.appendChild(frame);
    const copy = frame.contentDocument.createElement('a');
    copy.href = href;
    if (name !== null) {
      copy.setAttribute('download', name);
    }
    copy.click();
    setTimeout(() => frame.remove(), FRAME_KEPT_MS);
  }

  // Keeps the page's own click from navigating the window's frame. A script's click is stopped
  // by taking the link's address away until click() or dispatchEvent() returns, which the page
  // does not see (its event is not marked cancelled, and dispatchEvent still returns true);
  // the user's click by cancelling it, as it always can be.
  function stopWindowNavigation(event, link) {
    if (wrappedDispatches > 0 && !event.isTrusted) {
      hrefsToRestore.push([link, link.getAttribute('href')]);
      link.removeAttribute('href');
      return true;
    }
    if (event.cancelable) {
      event.preventDefault();
      return true;
    }
    return false;
  }

  function decide(event, link) {
    if (event.defaultPrevented) {
      return;
    }
    const now = performance.now();
    if (now >= windowFrameBusyUntil) {
      windowFrameBusyUntil = now + WINDOW_FRAME_BUSY_MS;
      return;
    }
    const href = link.href;
    const name = link.getAttribute('download');
    if (stopWindowNavigation(event, link)) {
      saveInHiddenFrame(href, name);
    }
  }

  // Called as the click starts its way (capturing, at the first node of its path).
  function watch(event) {
    if (watched.has(event) || event.type !== 'click' || !(event instanceof MouseEvent)) {
      return;
    }
    watched.add(event);
    const path = event.composedPath();
    const link = savedLinkOf(path, event.bubbles);
    if (!link) {
      return;
    }
    const last = event.bubbles ? path[path.length - 1] : path[0];
    const listener = (seen) => {
      if (seen === event) {
        last.removeEventListener('click', listener);
        decide(event, link);
      }
    };
    last.addEventListener('click', listener);
    // A page that stops the event's propagation leaves the engine's usual way.
    setTimeout(() => last.removeEventListener('click', listener), 0);
  }
  window.addEventListener('click', watch, true);

  // The first node of the path of a click dispatched on `target`, when it is not this window.
  function detachedTop(target) {
    if (!(target instanceof Node)) {
      return null;
    }
    const root = target.getRootNode({ composed: true });
    return root === document ? null : root;
  }

  function whileDispatching(target, dispatch) {
    const top = detachedTop(target);
    const restoreFrom = hrefsToRestore.length;
    top?.addEventListener('click', watch, true);
    wrappedDispatches += 1;
    try {
      return dispatch();
    } finally {
      wrappedDispatches -= 1;
      top?.removeEventListener('click', watch, true);
      for (const [link, href] of hrefsToRestore.splice(restoreFrom)) {
        link.setAttribute('href', href);
      }
    }
  }

  HTMLElement.prototype.click = function click() {
    return whileDispatching(this, () => originalClick.call(this));
  };
  EventTarget.prototype.dispatchEvent = function dispatchEvent(event) {
    return whileDispatching(this, () => originalDispatchEvent.call(this, event));
  };
}
routeSavedLinkBursts();

document.addEventListener('DOMContentLoaded', () => {
  // The API object is read once; open externally is looked up on it at each use.
  const scriptApi = window.trellin;
  const appWindow = scriptApi.window;
  const invoke = scriptApi.invoke;

  function invokeCommand(command, params) {
    // Calls go out without waiting: the native side reports downloads with toasts.
    invoke.call(scriptApi, command, { params });
  }

  // The drag strip: styled only where the title bar is hidden on a Mac, see title_bar.css.
  if (!document.getElementById('nimb-top-dom')) {
    const strip = document.createElement('div');
    strip.id = 'nimb-top-dom';
    document.body.appendChild(strip);
  }
  const dragStrip = document.getElementById('nimb-top-dom');
  dragStrip.addEventListener('touchstart', () => {
    appWindow.startDragging();
  });
  dragStrip.addEventListener('mousedown', (event) => {
    // No text selection or focus change may start from the strip.
    event.preventDefault();
    // The second press of a double click belongs to the full-screen toggle.
    if (event.buttons === 1 && event.detail !== 2) {
      appWindow.startDragging();
    }
  });
  dragStrip.addEventListener('dblclick', () => {
    appWindow.isFullscreen().then((fullscreen) => appWindow.setFullscreen(!fullscreen));
  });

  if (window.nimbConfig?.disabled_web_shortcuts !== true) {
    listenForShortcuts();
  }

  function isSpecialDownload(url) {
    return ['blob', 'data'].some((scheme) => url.startsWith(scheme));
  }

  function isDownloadRequired(url, anchorElement, event) {
    return anchorElement.download || event.metaKey || event.ctrlKey || isDownloadLink(url);
  }

  function handleExternalLink(url) {
    scriptApi.openExternal(url);
  }

  function handleDownloadLink(url, filename) {
    invokeCommand('download_file', { url, filename });
  }

  // The app's own site: that of the address the app opens, else the page's.
  function isOwnSite(url) {
    let own = window.location.origin;
    try {
      own = new URL(window.nimbConfig.url).origin;
    } catch {
      // no configured address: the page's origin stands for it
    }
    return new URL(url, window.location.href).origin === own;
  }

  function opensNewWindow(anchorElement) {
    return !['', '_self', '_top', '_parent'].includes(anchorElement.target.toLowerCase());
  }

  // What one click on a link does: one of show here, save, or hand to the browser. Links to
  // other windows are left to the native side, which gives pages of the app's own site a window
  // of the app and hands every other address to the browser; every other link stays in this
  // window. A link of the app's own site to a new window is the engine's even when its address
  // looks like a file: the answer decides whether a page opens or a file is saved.
  function routeLinkClick(event, anchorElement) {
    const newWindow = opensNewWindow(anchorElement);
    if (!newWindow) {
      anchorElement.target = '_self';
    }
    const absoluteUrl = new URL(anchorElement.href).toString();
    const filename = anchorElement.download || getFilenameFromUrl(absoluteUrl);

    if (externalTargetLink() && new URL(absoluteUrl).host !== window.location.host) {
      event.preventDefault();
      handleExternalLink(absoluteUrl);
      return;
    }

    const savedByTheEngine =
      newWindow && isOwnSite(absoluteUrl) && !anchorElement.hasAttribute('download') && !event.ctrlKey && !event.metaKey;
    if (
      isDownloadRequired(absoluteUrl, anchorElement, event) &&
      !externalDownLoadLink() &&
      !isSpecialDownload(absoluteUrl) &&
      !savedByTheEngine
    ) {
      event.preventDefault();
      handleDownloadLink(absoluteUrl, filename);
    }
  }

  // Capture phase on the document: runs before the page's own handlers on the link's path.
  function detectAnchorElementClick(event) {
    const anchorElement = event.target.closest?.('a');
    if (!anchorElement || !anchorElement.href) {
      return;
    }
    routeLinkClick(event, anchorElement);
  }
  document.addEventListener('click', detectAnchorElementClick, true);

  // Compared with port on both sides, like the document's link listener, so
  // that a same-site link on a page served with a port stays in the app.
  function isExternalLink(anchorElement) {
    return anchorElement.host !== window.location.host;
  }

  // Links that page scripts build and click themselves are how pages open
  // other sites; the document listener alone would miss those never attached
  // to the document. Blob and data links are the web view's own to save, as
  // are those of the page's markup: it reads their bytes where they are, so
  // nothing of them passes through here and none is kept.
  function detectDownloadByCreateAnchor() {
    const originalCreateElement = document.createElement;
    document.createElement = function (tagName) {
      if (tagName !== 'a') {
        return originalCreateElement.call(document, tagName);
      }
      const anchorElement = originalCreateElement.call(document, tagName);
      anchorElement.addEventListener(
        'click',
        (event) => {
          const url = anchorElement.href;
          // A click that the document's listener has already routed has had its one action.
          if (!url || isSpecialDownload(url) || event.defaultPrevented) {
            return;
          }
          if (isExternalLink(anchorElement)) {
            event.preventDefault();
            handleExternalLink(url);
          } else if (!anchorElement.isConnected) {
            // Outside the document, no document listener saw the click: routed as it would be.
            routeLinkClick(event, anchorElement);
          }
        },
        true,
      );
      return anchorElement;
    };
  }
  detectDownloadByCreateAnchor();

  const originalWindowOpen = window.open;
  // The sign-in pages that the app opens in a popup window of its own, which
  // keeps its opener: the same rule as the native side's, over the hosts it
  // lists in nimbSignInHosts.
  function isSignInAddress(url) {
    const hosts = window.nimbSignInHosts;
    let parsed;
    try {
      parsed = new URL(url, window.location.href);
    } catch {
      return false;
    }
    if (!hosts || (parsed.protocol !== 'https:' && parsed.protocol !== 'http:')) {
      return false;
    }
    return hosts.any.includes(parsed.hostname) || (parsed.protocol === 'https:' && hosts.https.includes(parsed.hostname));
  }

  // A window of the app's own site, and a blank one whose first address decides where it goes,
  // are the native side's to open: the page gets a real window either way.
  window.open = function (url, name, specs) {
    if (url !== undefined && url !== null && url !== '' && isSignInAddress(String(url))) {
      return originalWindowOpen.call(window, url, name, specs);
    }
    const features = specs ?? '';
    // Sign in with Apple manages its own window.
    const isAppleSignIn = name === 'AppleAuthentication';
    const hasUrl = url !== undefined && url !== null && url !== '' && String(url) !== 'about:blank';
    let ownSite = false;
    try {
      ownSite = hasUrl && isOwnSite(String(url));
    } catch {
      // an address that does not parse opens nothing of ours
    }
    if (!isAppleSignIn && hasUrl && !ownSite) {
      if (features.includes('height=') || features.includes('width=')) {
        // A sized popup is usually a sign-in dialog that must share this window's session.
        window.location.href = url;
      } else {
        const baseUrl = window.location.origin + window.location.pathname;
        handleExternalLink(new URL(url, baseUrl).toString());
      }
    }
    return originalWindowOpen.call(window, url, name, specs);
  };

  try {
    setDefaultZoom();
  } catch (error) {
    console.log(error);
  }

  // Keys an input method is composing (keyCode 229) must not reach the page's
  // handlers: the Enter that confirms a composition would otherwise submit.
  document.addEventListener(
    'keydown',
    (event) => {
      if (event.keyCode === 229) {
        event.stopPropagation();
      }
    },
    true,
  );
});
