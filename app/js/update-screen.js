// The software-update screen of the manager menu. It shows what the print bridge reports
// (installed version, an update on trial, the last update's outcome), checks for a newer
// version, and installs one once a manager has approved it with the manager PIN.
//
// The PIN is checked by the bridge against the salted hash in its own settings; the page
// only passes it on once and clears the field, and never keeps it. The approval the
// bridge gives back is used at once for the install request.

import { h, fill } from "./dom.js";
import { updateView, TESTING_TITLE } from "./update-view.js";

export function mountUpdateScreen(dialog, { bridge, toast }) {
  const body = dialog.querySelector(".update-body");
  const version = dialog.querySelector("#update-version");
  let status = null;
  let checked = null;
  let checkError = "";
  let applyError = "";
  let busy = "";
  let timer = null;
  // One PIN field for the life of the screen: a redraw (a check's answer, a status poll) puts the
  // same element back, so what the manager has typed so far is not wiped.
  const pin = h("input", { id: "update-pin", class: "text-input pin-input", type: "password", inputmode: "numeric", autocomplete: "off", maxlength: "12", placeholder: "Manager PIN", "aria-label": "Manager PIN" });

  const stopPolling = () => {
    clearInterval(timer);
    timer = null;
  };
  dialog.addEventListener("close", () => {
    if (busy !== "switching") stopPolling();
  });

  async function load() {
    try {
      status = await bridge.updateStatus();
    } catch (err) {
      status = { enabled: false, message: err.message };
    }
    const { testing } = draw();
    // While a trial runs, ask again until the supervisor has written its outcome.
    if (testing && !timer) timer = setInterval(load, 3000);
    if (!testing && busy !== "switching") stopPolling();
  }

  function draw() {
    const v = updateView(status, checked);
    version.textContent = v.installed ? `Installed: version ${v.installed}` : "";
    const parts = [];
    if (v.testing) {
      parts.push(h("section", { class: "upd-card upd-testing", role: "status" },
        h("div", { class: "upd-spinner", "aria-hidden": "true" }),
        h("div", {}, h("h3", {}, TESTING_TITLE), h("p", {}, v.testingText || "The till restarts on the new version and checks it. This takes about a minute."))));
    }
    if (!v.enabled || v.note) parts.push(h("section", { class: "upd-card upd-info" }, h("p", {}, v.note)));
    if (v.result) {
      parts.push(h("section", { class: `upd-card upd-result upd-${v.result.tone}` },
        h("h3", {}, v.result.title),
        h("p", { class: "upd-message" }, v.result.message),
        v.result.advice ? h("p", { class: "upd-warn" }, v.result.advice) : null,
        h("p", { class: "muted" }, [v.result.versions, v.result.at].filter(Boolean).join(" · "))));
    }
    if (v.enabled) {
      parts.push(h("section", { class: "upd-card" },
        h("div", { class: "upd-row" },
          h("div", {},
            h("h3", {}, "Check for updates"),
            h("p", { class: "muted" }, v.check ? `Last checked ${v.check.at}: ${v.check.text}` : "Not checked yet.")),
          h("button", { type: "button", class: "btn btn-quiet", id: "update-check", disabled: !v.canCheck || busy !== "", onclick: check }, busy === "checking" ? "Checking…" : "Check now")),
        checkError ? h("p", { class: "upd-error", role: "alert" }, checkError) : null));
    }
    if (v.available) {
      parts.push(h("section", { class: "upd-card upd-available" },
        h("h3", {}, `Version ${v.available.version} is available`),
        v.available.notes ? h("p", { class: "upd-notes" }, v.available.notes) : null,
        h("p", { class: "muted" }, "The till restarts on the new version and checks itself; if anything is wrong, the current version is put back automatically. Take no orders during the minute it takes."),
        v.pinNote ? h("p", { class: "upd-warn" }, v.pinNote) : null,
        h("div", { class: "upd-row upd-approve" },
          pin,
          h("button", { type: "button", class: "btn btn-primary", id: "update-apply", disabled: !v.canApply || busy !== "", onclick: () => apply(pin) }, busy === "applying" ? "Installing…" : "Approve and install")),
        applyError ? h("p", { class: "upd-error", role: "alert", id: "update-error" }, applyError) : null));
    }
    if (busy === "switching") {
      parts.push(h("section", { class: "upd-card upd-testing", role: "status" },
        h("div", { class: "upd-spinner", "aria-hidden": "true" }),
        h("div", {}, h("h3", {}, TESTING_TITLE), h("p", {}, "The till is restarting on the new version. This screen comes back by itself."))));
    }
    fill(body, parts);
    return v;
  }

  async function check() {
    busy = "checking";
    checkError = "";
    draw();
    try {
      checked = await bridge.updateCheck();
    } catch (err) {
      checkError = err.message;
    }
    busy = "";
    await load();
  }

  async function apply(pinInput) {
    const pin = pinInput.value;
    pinInput.value = "";
    busy = "applying";
    applyError = "";
    draw();
    try {
      const { approval } = await bridge.updateApprove(pin);
      const result = await bridge.updateApply(approval);
      busy = "switching";
      toast(result.message ?? "The update is being installed.");
      draw();
      waitForRestart();
    } catch (err) {
      busy = "";
      applyError = err.message;
      draw();
    }
  }

  // The bridge ends itself to hand over to the new version. Once a bridge answers again,
  // reload so the pages of the new version are the ones on screen.
  function waitForRestart() {
    stopPolling();
    let downSeen = false;
    const started = Date.now();
    timer = setInterval(async () => {
      try {
        await bridge.health();
        if (downSeen || Date.now() - started > 15000) location.reload();
      } catch {
        downSeen = true;
      }
    }, 1500);
  }

  return {
    open() {
      checked = null;
      checkError = "";
      applyError = "";
      pin.value = "";
      if (!dialog.open) dialog.showModal();
      fill(body, h("p", { class: "muted" }, "Asking the print bridge…"));
      load();
    },
  };
}
