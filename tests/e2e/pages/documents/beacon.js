// What every document of this table reports with, whatever its origin: a simple POST by absolute
// address (no preflight, which an opaque origin would fail), and the outcome of each way to the
// bridge as {ok} or {error}.
window.beacon = (key, value) => fetch(`${location.protocol}//${location.host}/report`, {
    method: "POST",
    mode: "no-cors",
    body: JSON.stringify({ key, value: value === undefined ? null : value }),
});
window.settle = (call) => Promise.resolve().then(call)
    .then((value) => ({ ok: value }), (error) => ({ error: String(error?.message ?? error) }));
// The API where the document has one, and the handler itself with a message that claims the
// app's origin outright.
window.tryBridge = (target) => Promise.all([
    settle(() => target.trellin ? target.trellin.invoke("no_such_command", {}) : Promise.reject(new Error("no API"))),
    settle(() => target.webkit.messageHandlers.trellin.postMessage(
        { token: "", origin: location.origin, op: "invoke", cmd: "no_such_command", payload: "{}" })),
]).then(([api, handler]) => ({ origin: String(target.origin), api, handler }));
