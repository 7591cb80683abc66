/* TarvoWeb LiveView: keeps the server-rendered reactive components of a page
 * live over one WebSocket to "/_tarvo/live" on the page's own host.
 * Clicks on [w-click], edits of [w-model] and submissions of [w-submit] forms
 * inside a component become client messages; the server's patches are applied
 * to the page.  A page that includes the script twice runs it once. */
(function () {
  "use strict";
  if (window.__tarvo_live_initialized) {
    return;
  }
  window.__tarvo_live_initialized = true;

  function TarvoLiveSocket() {
    this.socket = null;
    this.components = {};
    this.queue = [];
    var scheme = window.location.protocol === "https:" ? "wss:" : "ws:";
    this.url = scheme + "//" + window.location.host + "/_tarvo/live";
    window.__tarvo_live_instance = this;
    var self = this;
    window.__tarvo_live_time_travel = function (cid, version) {
      self.send({ tipe: "time_travel", cid: cid, params: { target_version: version } });
    };
    this.connect();
    this.listen();
    this.scan();
  }

  TarvoLiveSocket.prototype.connect = function () {
    var self = this;
    var socket;
    try {
      socket = new WebSocket(this.url);
    } catch (err) {
      console.error("Koneksi WebSocket gagal:", err);
      return;
    }
    this.socket = socket;
    socket.onopen = function () {
      console.log("\u26a1 [TarvoWeb LiveView] Terhubung ke backend via WebSocket RFC 6455");
      // Mounts go first: the server refuses frames for components that are
      // not mounted on the connection.
      Object.keys(self.components).forEach(function (cid) {
        self.sendMount(self.components[cid]);
      });
      var waiting = self.queue;
      self.queue = [];
      waiting.forEach(function (message) {
        socket.send(JSON.stringify(message));
      });
    };
    socket.onmessage = function (event) {
      var message;
      try {
        message = JSON.parse(event.data);
      } catch (err) {
        console.error("\u274c Gagal mengurai frame WebSocket:", err);
        return;
      }
      self.handle(message);
    };
    socket.onclose = function () {
      console.warn("\u26a0\ufe0f [TarvoWeb LiveView] Koneksi terputus. Mencoba reconnect dalam 1.5 detik...");
      setTimeout(function () {
        self.connect();
      }, 1500);
    };
  };

  TarvoLiveSocket.prototype.isOpen = function () {
    return this.socket !== null && this.socket.readyState === WebSocket.OPEN;
  };

  TarvoLiveSocket.prototype.send = function (message) {
    if (this.isOpen()) {
      this.socket.send(JSON.stringify(message));
    } else {
      this.queue.push(message);
    }
  };

  TarvoLiveSocket.prototype.sendMount = function (entry) {
    this.socket.send(JSON.stringify({ tipe: "mount", cid: entry.cid, token: entry.token }));
  };

  TarvoLiveSocket.prototype.scan = function () {
    var self = this;
    var elements = document.querySelectorAll(".tarvo-reactive-component");
    Array.prototype.forEach.call(elements, function (element) {
      var cid = element.getAttribute("data-tarvo-cid");
      if (cid === null) {
        return;
      }
      var entry = { element: element, cid: cid, token: element.getAttribute("data-tarvo-token") };
      self.components[cid] = entry;
      if (self.isOpen()) {
        self.sendMount(entry);
      }
    });
  };

  TarvoLiveSocket.prototype.handle = function (message) {
    if (message.tipe === "patch") {
      var entry = this.components[message.cid];
      if (!entry) {
        return;
      }
      if (message.diffs && message.diffs.length > 0) {
        message.diffs.forEach(function (diff) {
          var target = document.querySelector(diff.selector);
          if (!target) {
            return;
          }
          if (diff.op === "replace_html") {
            target.innerHTML = diff.value;
          } else if (diff.op === "replace_text") {
            target.textContent = diff.value;
          } else if (diff.op === "append_text") {
            target.textContent += diff.value;
          }
        });
      } else if (message.html) {
        entry.element.innerHTML = message.html;
      }
    } else if (message.tipe === "error") {
      console.error("\u274c [TarvoWeb LiveView Error]:", message.error);
    }
  };

  function componentOf(element) {
    return element.closest(".tarvo-reactive-component");
  }

  function parseParams(text) {
    if (text === null) {
      return {};
    }
    try {
      var parsed = JSON.parse(text);
      return parsed !== null && typeof parsed === "object" && !Array.isArray(parsed) ? parsed : {};
    } catch (err) {
      return {};
    }
  }

  TarvoLiveSocket.prototype.listen = function () {
    var self = this;
    document.addEventListener("click", function (event) {
      var origin = event.target instanceof Element ? event.target : event.target.parentElement;
      var trigger = origin ? origin.closest("[w-click]") : null;
      var component = trigger ? componentOf(trigger) : null;
      if (!component) {
        return;
      }
      self.send({
        tipe: "event",
        cid: component.getAttribute("data-tarvo-cid"),
        event: trigger.getAttribute("w-click"),
        params: parseParams(trigger.getAttribute("w-params")),
      });
    });
    document.addEventListener("input", function (event) {
      var origin = event.target instanceof Element ? event.target : null;
      var field = origin ? origin.closest("[w-model]") : null;
      var component = field ? componentOf(field) : null;
      if (!component) {
        return;
      }
      var value = field.type === "checkbox" ? field.checked : field.value;
      self.send({
        tipe: "input",
        cid: component.getAttribute("data-tarvo-cid"),
        model: field.getAttribute("w-model"),
        value: value,
      });
    });
    document.addEventListener("submit", function (event) {
      var origin = event.target instanceof Element ? event.target : null;
      var form = origin ? origin.closest("[w-submit]") : null;
      if (!form) {
        return;
      }
      event.preventDefault();
      var component = componentOf(form);
      if (!component) {
        return;
      }
      var params = {};
      new FormData(form).forEach(function (value, key) {
        params[key] = String(value);
      });
      self.send({
        tipe: "event",
        cid: component.getAttribute("data-tarvo-cid"),
        event: form.getAttribute("w-submit"),
        params: params,
      });
    });
  };

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", function () {
      new TarvoLiveSocket();
    });
  } else {
    new TarvoLiveSocket();
  }
})();
