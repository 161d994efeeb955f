// Saved-link bursts: blob and data links clicked several at once are each saved, not only the last.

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
