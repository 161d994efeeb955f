// navigator.setAppBadge and clearAppBadge where the engine offers none: the count goes to the
// native side, which shows it on the app's launcher in the dock and on the tray.
function provideAppBadge() {
  const api = window.trellin;
  if (!api || typeof navigator.setAppBadge === "function") return;

  function send(count) {
    return api.invoke("set_app_badge", { params: { count } }).then(() => undefined);
  }

  Object.defineProperty(Navigator.prototype, "setAppBadge", {
    configurable: true,
    writable: true,
    value: function setAppBadge(contents) {
      // No number is a flag, which a dock's count cannot show: nothing changes.
      if (contents === undefined) return Promise.resolve();
      const count = Number(contents);
      if (!Number.isFinite(count) || count < 0)
        return Promise.reject(new TypeError("the badge's count must be a number, 0 or more"));
      return send(Math.floor(count));
    },
  });
  Object.defineProperty(Navigator.prototype, "clearAppBadge", {
    configurable: true,
    writable: true,
    value: function clearAppBadge() {
      return send(null);
    },
  });
}
provideAppBadge();
