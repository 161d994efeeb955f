// Page keys: the page shortcuts, the window's history keys and the input-method guard; each key acts only where the page leaves it. (Zoom is the window's own: its keys and the level kept per site are native.)

const shortcuts = {
  '[': () => window.history.back(),
  ']': () => window.history.forward(),
  r: () => window.location.reload(),
  ArrowUp: () => window.scrollTo(0, 0),
  ArrowDown: () => window.scrollTo(0, document.body.scrollHeight),
};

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

document.addEventListener('DOMContentLoaded', () => {
  if (window.nimbConfig?.disabled_web_shortcuts !== true) {
    listenForShortcuts();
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
