// The page's way to the native side: window.trellin, a promise-based API over one script
// message handler. The native side appends the call of this function: the copy injected on the
// app's own scheme and host gets the process's token and the app's origin ("scheme://host:port",
// the port always written out), every other page gets null and is refused.
(function (token, origin) {
    "use strict";
    // WebKit injects by scheme and host alone: a page on another port of the same host must not
    // see the token. At document start no script of the page has run, so location is the page's.
    const port = location.port || (location.protocol === "https:" ? "443" : "80");
    if (token !== null && `${location.protocol}//${location.hostname}:${port}` !== origin) token = null;
    // The document's own origin, as the engine computed it: "null" for a page of the app's address
    // that is sandboxed (by its Content-Security-Policy, or as the popup of a sandboxed frame),
    // which must not act as the app. Read now, before the page could shadow it; sent with each
    // call, so that the native side checks it too.
    const documentOrigin = String(self.origin);
    if (token !== null && documentOrigin !== location.origin) token = null;
    const handler = window.webkit?.messageHandlers?.trellin;
    // Kept at document start, before any script of the page could replace postMessage.
    const post = handler ? handler.postMessage.bind(handler) : null;

    function send(op, fields) {
        if (!post) return Promise.reject(new Error("the native bridge is not available"));
        try {
            return post({ token: token ?? "", origin: documentOrigin, op, ...fields });
        } catch (error) {
            return Promise.reject(error);
        }
    }

    window.trellin = {
        invoke(cmd, args = {}) {
            let payload;
            try {
                // Serialised here, so a value that cannot be sent rejects at once.
                payload = JSON.stringify(args ?? {});
            } catch (error) {
                return Promise.reject(error);
            }
            return send("invoke", { cmd: String(cmd), payload });
        },
        openExternal(url) {
            return send("openExternal", { payload: String(url) });
        },
        window: {
            startDragging() {
                return send("startDragging", {});
            },
            isFullscreen() {
                return send("isFullscreen", {});
            },
            setFullscreen(fullscreen) {
                return send("setFullscreen", { payload: fullscreen ? "true" : "false" });
            },
        },
    };
})
