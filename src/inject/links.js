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
    // Sent without waiting: the native side reports downloads with toasts.
    invoke.call(scriptApi, 'download_file', { params: { url, filename } });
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
  // answer decides whether a page opens or a file is saved.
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
