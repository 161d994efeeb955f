// Link routing: which link clicks the app saves with its download command, and which become requests for a new window for the native side to route.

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
// A page may define its own version of this function and of externalTargetLink.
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

document.addEventListener('DOMContentLoaded', () => {
  // The API as it stands when the document is parsed: later changes by the page do not reach these calls.
  const scriptApi = window.trellin;
  const invoke = scriptApi.invoke;

  function handleDownloadLink(url, filename) {
    // Sent without waiting: the native side reports downloads, failed ones too, with toasts, so
    // a refusal is no news for the page.
    invoke.call(scriptApi, 'download_file', { params: { url, filename } }).catch(() => {});
  }

  // The clicks that are saved if the page leaves them.
  const savedClicks = new WeakSet();

  // Runs `act` once every listener of the page has had the click, unless one of them cancelled it,
  // as a browser opens a tab for a Ctrl+click only where the page lets it: a page that binds the
  // click keeps it. The listener that decides is added to the last node the click reaches as the
  // click starts its way, so it comes after the page's own listeners there too, while the click's
  // default action can still be cancelled; a click whose propagation the page stops never gets there.
  function whenThePageLeavesIt(event, act) {
    const path = event.composedPath();
    const last = event.bubbles ? path[path.length - 1] : path[0];
    const atTheEnd = (seen) => {
      if (seen !== event) {
        return;
      }
      last.removeEventListener('click', atTheEnd);
      if (!event.defaultPrevented) {
        act();
      }
    };
    last.addEventListener('click', atTheEnd);
    setTimeout(() => last.removeEventListener('click', atTheEnd), 0);
  }

  function isSpecialDownload(url) {
    return ['blob', 'data'].some((scheme) => url.startsWith(scheme));
  }

  function isDownloadRequired(url, anchorElement, event) {
    return anchorElement.download || event.metaKey || event.ctrlKey || isDownloadLink(url);
  }

  function opensNewWindow(anchorElement) {
    return !['', '_self', '_top', '_parent'].includes(anchorElement.target.toLowerCase());
  }

  // Makes this one click on a link to this window a request for a new window, which the native
  // side routes by its address as it does every other: a window of the app for the app's own
  // site, the browser for the rest. The page's link keeps its own target for what comes after:
  // the click's default action has read it by the time any timer runs.
  function requestNewWindow(anchorElement) {
    if (opensNewWindow(anchorElement)) {
      return;
    }
    const target = anchorElement.getAttribute('target');
    anchorElement.target = '_blank';
    setTimeout(() => {
      if (target === null) {
        anchorElement.removeAttribute('target');
      } else {
        anchorElement.setAttribute('target', target);
      }
    }, 0);
  }

  // What one click on a link does: show here, save, or ask for a new window. Links to other
  // windows are left to the native side; every other link stays in this window. A link of the
  // page's own site to a new window is the engine's even when its address looks like a file: the
  // answer decides whether a page opens or a file is saved. Saving waits for the page's listeners.
  function routeLinkClick(event, anchorElement) {
    const newWindow = opensNewWindow(anchorElement);
    if (!newWindow) {
      anchorElement.target = '_self';
    }
    const absoluteUrl = new URL(anchorElement.href).toString();
    const filename = anchorElement.download || getFilenameFromUrl(absoluteUrl);

    if (externalTargetLink() && new URL(absoluteUrl).host !== window.location.host) {
      requestNewWindow(anchorElement);
      return;
    }

    const savedByTheEngine =
      newWindow &&
      new URL(absoluteUrl).origin === window.location.origin &&
      !anchorElement.hasAttribute('download') &&
      !event.ctrlKey &&
      !event.metaKey;
    if (
      isDownloadRequired(absoluteUrl, anchorElement, event) &&
      !externalDownLoadLink() &&
      !isSpecialDownload(absoluteUrl) &&
      !savedByTheEngine
    ) {
      savedClicks.add(event);
      whenThePageLeavesIt(event, () => {
        event.preventDefault();
        handleDownloadLink(absoluteUrl, filename);
      });
    }
  }

  // Capture phase on the document: sees the link as the click starts, before the page's own
  // handlers on the link's path can change where it goes.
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
          // A click that the document's listener saves, or that the page has cancelled, has its one action.
          if (!url || isSpecialDownload(url) || event.defaultPrevented || savedClicks.has(event)) {
            return;
          }
          if (isExternalLink(anchorElement)) {
            requestNewWindow(anchorElement);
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
});
