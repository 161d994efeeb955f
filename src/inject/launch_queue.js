// window.launchQueue: what a start of the app handed to this page, the files a desktop opened
// with it. The native side keeps the launches until a page asks; the bytes of a file come
// through the bridge when the page reads it, and only for files that a launch handed out.
function provideLaunchQueue() {
  if ("launchQueue" in window) return;
  const api = window.trellin;
  if (!api) return;

  function bytesOf(base64) {
    if (typeof Uint8Array.fromBase64 === "function") return Uint8Array.fromBase64(base64);
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

  class FileSystemFileHandle {
    #id;
    #name;
    #type;
    constructor(file) {
      this.#id = file.id;
      this.#name = file.name;
      this.#type = file.type;
    }
    get kind() {
      return "file";
    }
    get name() {
      return this.#name;
    }
    async getFile() {
      const base64 = await api.invoke("launch_file", { params: { id: this.#id } });
      return new File([bytesOf(base64)], this.#name, { type: this.#type });
    }
    async isSameEntry(other) {
      return other === this;
    }
  }

  class LaunchParams {
    #targetURL;
    #files;
    constructor(launch) {
      this.#targetURL = launch.targetURL;
      this.#files = Object.freeze(launch.files.map((file) => new FileSystemFileHandle(file)));
    }
    get targetURL() {
      return this.#targetURL;
    }
    get files() {
      return this.#files;
    }
  }

  let consumer = null;
  let asked = false;
  const waiting = [];

  function deliver() {
    while (consumer && waiting.length) {
      const params = waiting.shift();
      try {
        consumer(params);
      } catch (error) {
        // As for any callback: reported, and the queue goes on.
        setTimeout(() => {
          throw error;
        });
      }
    }
  }

  class LaunchQueue {
    setConsumer(callback) {
      if (typeof callback !== "function") throw new TypeError("setConsumer needs a function");
      consumer = callback;
      if (!asked) {
        asked = true;
        api.invoke("launch_params").then(
          (launches) => {
            for (const launch of launches) waiting.push(new LaunchParams(launch));
            deliver();
          },
          () => {},
        );
      }
      deliver();
    }
  }

  Object.defineProperty(window, "launchQueue", {
    value: new LaunchQueue(),
    configurable: true,
    enumerable: true,
    writable: false,
  });
}
provideLaunchQueue();
