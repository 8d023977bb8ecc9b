// The demo page: what the program adds around a service's pages, through the page API that it
// installs in every page (window.__TAVREL__). Every value shown comes from the host.
"use strict";

const api = window.__TAVREL__;
const byId = (id) => document.getElementById(id);
const describe = (error) => (typeof error === "string" ? error : String(error && error.message || error));

function show(id, text, failed = false) {
  const element = byId(id);
  element.textContent = text;
  element.classList.toggle("error", failed);
}

async function showValue(id, promise) {
  try {
    show(id, String(await promise));
  } catch (error) {
    show(id, describe(error), true);
  }
}

const size = (s) => `${Math.round(s.width)} × ${Math.round(s.height)}`;
const position = (p) => `${Math.round(p.x)}, ${Math.round(p.y)}`;

async function showApplication() {
  await Promise.all([
    showValue("app-name", api.app.getName()),
    showValue("app-version", api.app.getVersion()),
    showValue("app-identifier", api.app.getIdentifier()),
  ]);
}

async function followWindow() {
  const counts = { resize: 0, move: 0, focus: 0, blur: 0 };
  const countEvent = (name) => {
    counts[name] += 1;
    show("window-events", Object.entries(counts)
      .filter(([, n]) => n > 0).map(([kind, n]) => `${n} ${kind}`).join(", "));
  };
  await api.event.listen("tavrel://resize", (event) => {
    show("window-size", size(event.payload));
    countEvent("resize");
  });
  await api.event.listen("tavrel://move", (event) => {
    show("window-position", position(event.payload));
    countEvent("move");
  });
  await api.event.listen("tavrel://focus", () => countEvent("focus"));
  await api.event.listen("tavrel://blur", () => countEvent("blur"));
  // The values as they are now; the events keep them up to date from here on.
  await Promise.all([
    showValue("window-size", api.window.innerSize().then(size)),
    showValue("window-position", api.window.innerPosition().then(position)),
  ]);
}

async function reveal(path, resultId) {
  try {
    await api.opener.revealItemInDir(path);
    show(resultId, `Asked the file manager to show ${path}`);
  } catch (error) {
    show(resultId, describe(error), true);
  }
}

function setUpReveal() {
  byId("reveal-profile").addEventListener("click", async () => {
    try {
      await reveal(await api.path.resolveDirectory("AppLocalData"), "reveal-result");
    } catch (error) {
      show("reveal-result", describe(error), true);
    }
  });
}

async function followDrops() {
  const zone = byId("drop-zone");
  const list = byId("dropped");
  await api.event.listen("tavrel://drag-enter", () => zone.classList.add("over"));
  await api.event.listen("tavrel://drag-leave", () => zone.classList.remove("over"));
  await api.event.listen("tavrel://drag-drop", (event) => {
    zone.classList.remove("over");
    list.replaceChildren(...event.payload.paths.map((path, index) => {
      const item = document.createElement("li");
      const button = document.createElement("button");
      button.type = "button";
      button.className = "small";
      button.textContent = "Show";
      button.addEventListener("click", () => reveal(path, `dropped-${index}`));
      const result = document.createElement("span");
      result.id = `dropped-${index}`;
      result.className = "result";
      item.append(path, button, " ", result);
      return item;
    }));
  });
}

// Calls the policy or the link opener refuses, each with the text the host answers.
const REFUSED = [
  ["invoke(\"plugin:window|set_title\")", () => api.invoke("plugin:window|set_title", { value: "Renamed" })],
  ["opener.openPath(\"/\")", () => api.opener.openPath("/")],
  ["opener.openUrl(\"ftp://example.org/\")", () => api.opener.openUrl("ftp://example.org/")],
  ["opener.openUrl(\"https://example.org/\", \"firefox\")",
    () => api.opener.openUrl("https://example.org/", "firefox")],
  ["invoke(\"plugin:tray|new\")", () => api.invoke("plugin:tray|new", {})],
];

async function showRefusals() {
  const rows = byId("refusals");
  for (const [call, send] of REFUSED) {
    const row = rows.insertRow();
    row.insertCell().innerHTML = "<code></code>";
    row.cells[0].firstChild.textContent = call;
    const answer = row.insertCell();
    try {
      await send();
      answer.textContent = "(not refused)";
      answer.className = "error";
    } catch (error) {
      answer.textContent = describe(error);
    }
  }
}

if (!api) {
  document.querySelector("main").textContent =
    "This page shows what the Tavrel desktop program adds; open it in tavrel-demo.";
} else {
  setUpReveal();
  Promise.all([showApplication(), followWindow(), followDrops(), showRefusals()])
    .then(() => document.body.setAttribute("data-ready", ""));
}
