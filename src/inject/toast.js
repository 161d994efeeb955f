// Page notices: defines nimbToast, the small dark box at the bottom right through which the app reports downloads.
document.addEventListener('DOMContentLoaded', () => {
  window.nimbToast = function (msg) {
    const toastStayMs = 3000;
    // One constant gives both the fade's length in seconds and the delay before removal.
    const fadeSeconds = 0.5;

    const toast = document.createElement('div');
    toast.innerHTML = msg;
    toast.style.cssText =
      'max-width:60%;min-width: 80px;padding:0 12px;height: 32px;color: rgb(255, 255, 255);line-height: 32px;text-align: center;border-radius: 8px;position: fixed; bottom:24px;right: 28px;z-index: 999999;background: rgba(0, 0, 0,.8);font-size: 13px;';
    document.body.appendChild(toast);

    setTimeout(() => {
      toast.style.transition = `transform ${fadeSeconds}s ease-in, opacity ${fadeSeconds}s ease-in`;
      toast.style.opacity = '0';
      setTimeout(() => {
        document.body.removeChild(toast);
      }, fadeSeconds * 1000);
    }, toastStayMs);
  };
});
