// Page notices: defines nimbToast, the small dark boxes at the bottom right through which the app reports downloads.
document.addEventListener('DOMContentLoaded', () => {
  const bottomPx = 24;
  const stackGapPx = 8;
  // The notices on the page, oldest first: each is drawn above the ones before it, so that a
  // Success that follows its Start at once never hides it, and they close ranks as one goes.
  const shownToasts = [];

  function stackToasts() {
    let bottom = bottomPx;
    for (const shown of shownToasts) {
      const place = `${bottom}px`;
      if (shown.style.bottom !== place) {
        shown.style.bottom = place;
      }
      bottom += shown.getBoundingClientRect().height + stackGapPx;
    }
  }

  window.nimbToast = function (msg) {
    const toastStayMs = 3000;
    // One constant gives both the fade's length in seconds and the delay before removal.
    const fadeSeconds = 0.5;

    const toast = document.createElement('div');
    toast.innerHTML = msg;
    toast.style.cssText =
      'max-width:60%;min-width: 80px;padding:0 12px;height: 32px;color: rgb(255, 255, 255);line-height: 32px;text-align: center;border-radius: 8px;position: fixed; bottom:24px;right: 28px;z-index: 999999;background: rgba(0, 0, 0,.8);font-size: 13px;';
    document.body.appendChild(toast);
    shownToasts.push(toast);
    stackToasts();

    setTimeout(() => {
      toast.style.transition = `transform ${fadeSeconds}s ease-in, opacity ${fadeSeconds}s ease-in`;
      toast.style.opacity = '0';
      setTimeout(() => {
        shownToasts.splice(shownToasts.indexOf(toast), 1);
        document.body.removeChild(toast);
        stackToasts();
      }, fadeSeconds * 1000);
    }, toastStayMs);
  };
});
