// The drag strip: a strip at the top of the page that moves the window and toggles full screen, styled only where the title bar is hidden on a Mac (title_bar.css).

document.addEventListener('DOMContentLoaded', () => {
  const appWindow = window.trellin.window;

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
});
