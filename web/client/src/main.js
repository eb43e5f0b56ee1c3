// The panel: loads the structure file, draws the page tree, renders the
// current page's widgets, keeps them current through "/json" (and the update
// stream where the server has it) and writes what the user changes.
import { jsonRequest, onSessionExpired, prefix, storeSession, lastRequestFailure } from "./connection.js";
import { UpdateChannel } from "./stream.js";
import { commandWord, FLAG } from "./records.js";
import { createWidget, rendererNames } from "./widgets.js";
import { PageTree, renderNavigation, markCurrent } from "./tree.js";
import { startDrawing } from "./graphs.js";
import { showHelp } from "./help.js";
import { presetActions } from "./presets.js";
import { applyLanguage, kLanguageSetting, languageOf, readCaptions, readLanguageName } from "./language.js";

const kPollMs = 250;
const kLanguagePolls = 8;   // the language is checked every eighth poll
const $ = (id) => document.getElementById(id);

const state = {
  tree: null,
  pageId: -1,
  widgets: new Map(),     // id -> widget of the current page
  dialogs: new Map(),     // id -> dialog widget
  fullSent: new Set(),
  captions: new Map(),    // page id -> caption from the server
  headingCaptions: new Map(),   // heading id -> caption from the server
  language: null,         // the name of the language the captions are in
  languagePolls: 0,
  channel: null,
  commands: [],           // widget commands for the next stream request
  expired: false,
  polling: false,
};
window.vnPanel = state;   // for diagnostics and the browser test
state.renderers = rendererNames();

function status(text, kind) {
  // The first time the page shows the processor's values (milliseconds
  // since navigation started).
  if (kind === "ok" && state.usableAt === undefined) state.usableAt = performance.now();
  const s = $("vn-status");
  s.textContent = text;
  s.dataset.kind = kind || "";
}

// The edition's style sheet: "?edition=plumo" (or wix, tresk, vnk) chooses
// another theme of the same markup.
function applyEdition() {
  const edition = new URLSearchParams(window.location.search).get("edition");
  if (!edition || !/^(wix|plumo|tresk|vnk)$/.test(edition)) return;
  const link = [...document.querySelectorAll("link[rel=stylesheet]")].find((l) => l.href.includes("css/styles"));
  if (link) link.href = prefix() + "/css/styles_" + edition + ".css";
  document.documentElement.dataset.edition = edition;
  const icon = document.querySelector("link[rel=icon]");
  if (icon && edition === "plumo") icon.href = prefix() + "/favicon_plumo.ico";
}

function captionOf(page) { return state.captions.get(page.id) || page.caption || "Page " + page.id; }
function headingCaption(widget) { return state.headingCaptions.get(widget.id) || widget.c; }

// Pages that share their caption with a sibling are told apart by a note:
// the first heading of the page that says something else than the caption
// (else the page's place among the namesakes). The captions stay as stored.
function pageNote(page) {
  const parent = state.tree.page(page.parent);
  if (!parent) return "";
  const caption = captionOf(page);
  const namesakes = parent.children.filter((id) => captionOf(state.tree.page(id)) === caption);
  if (namesakes.length < 2) return "";
  const header = typeof WIDGETTYPE !== "undefined" ? WIDGETTYPE.HEADER : -1;
  const heading = page.widgets.find((w) => w.w === header && w.c && headingCaption(w) !== caption && !namesakes.some(
    (id) => id !== page.id && state.tree.page(id).widgets.some((o) => o.w === header && headingCaption(o) === headingCaption(w))));
  return heading ? headingCaption(heading) : String(namesakes.indexOf(page.id) + 1);
}

function navCaption(page) {
  const note = pageNote(page);
  return note ? captionOf(page) + " (" + note + ")" : captionOf(page);
}

// Writes go out one after the other, in the order the user made them.
let writes = Promise.resolve();
function write(id, value) {
  if (id === kLanguageSetting) state.languagePolls = kLanguagePolls;   // check at the next poll
  writes = writes.then(async () => {
    const reply = await jsonRequest([{ id, value }]);
    if (reply) applyReply(reply);
  });
  return writes;
}

// What widgets do besides writing their value: the preset library's
// actions, and a command of a widget's own (a list's delete), which the next
// request of the update stream carries ahead of the page's widgets.
const widgetActions = {
  ...presetActions,
  command(id, words) {
    state.commands.push((id >>> 0).toString(16).toUpperCase() + "," + words.join(","));
    poll();
  },
};

// A group of repeated pairs (a band's meter and its switch, band after
// band): shown as rows of pairs, each pair side by side, instead of two
// columns that would split the pairs.
function pairedRows(group) {
  const types = [...group.children].filter((c) => !c.classList.contains("vn-heading")).map((c) => c.dataset.widgettype);
  if (types.length < 6 || types.length % 2 !== 0 || types[0] === types[1]) return false;
  return types.every((t, i) => t === types[i % 2]);
}

// A group shows while it holds a visible control besides its heading.
function refreshGroups() {
  for (const group of document.querySelectorAll("#vn-page .vn-group")) {
    const shown = [...group.children].some((c) => !c.hidden && !c.classList.contains("vn-heading"));
    group.hidden = !shown;
  }
}

function applyReply(reply) {
  for (const [key, entry] of Object.entries(reply)) {
    const id = Number(key);
    const w = state.widgets.get(id) || state.dialogs.get(id);
    if (w) w.apply(entry);
    if (state.dialogs.has(id)) showDialog(state.dialogs.get(id), entry !== "parameter not visible" && typeof entry === "object");
  }
}

function showDialog(dialog, shown) {
  dialog.root.hidden = !shown;
  dialog.root.classList.toggle("vn-alert", dialog.typeName === "WARNINGMINI");
  if (dialog.typeName === "WARNINGMINI") dialog.root.setAttribute("role", "alert");
  else dialog.root.setAttribute("role", "alertdialog");
}

// Which pages this view shows, and their captions as the server has them.
async function readPageStates() {
  const reply = await jsonRequest(state.tree.order.map((id) => ({ id })));
  state.hiddenPages = new Set();
  if (!reply) return;
  for (const [key, entry] of Object.entries(reply)) {
    const id = Number(key);
    if (entry === "parameter not visible" || entry === "ERROR_UNKNOWN_ID") state.hiddenPages.add(id);
    else if (entry && entry.text) state.captions.set(id, entry.text);
  }
}

function hideHiddenPages() {
  for (const b of document.querySelectorAll("#vn-tree button.vn-nav")) {
    const page = state.tree.page(Number(b.dataset.page));
    b.parentElement.hidden = state.hiddenPages.has(page.id);
    b.textContent = navCaption(page);
  }
  for (const t of document.querySelectorAll("#vn-page .vn-tile")) t.hidden = state.hiddenPages.has(Number(t.dataset.page));
}

// The page tree as a menu on narrow screens.
function showTreeMenu(open) {
  $("vn-app").classList.toggle("vn-tree-open", open);
  const menu = $("vn-menu");
  if (menu) menu.setAttribute("aria-expanded", open ? "true" : "false");
}

function openPage(id) {
  const page = state.tree.page(id);
  if (!page) return;
  state.pageId = id;
  state.widgets.clear();
  state.fullSent.clear();
  state.jsonPage = -1;
  if (window.location.hash !== "#" + id) history.replaceState(null, "", "#" + id);
  const main = $("vn-page");
  main.replaceChildren();
  main.dataset.page = String(id);
  const crumbs = $("vn-crumbs");
  crumbs.replaceChildren();
  state.tree.path(id).forEach((p, i) => {
    if (i > 0) crumbs.appendChild(document.createTextNode(" › "));
    const a = document.createElement("button");
    a.type = "button";
    a.className = "vn-crumb";
    a.dataset.page = String(p.id);
    a.textContent = captionOf(p);
    a.addEventListener("click", () => openPage(p.id));
    crumbs.appendChild(a);
  });
  const title = document.createElement("h1");
  title.className = "vn-page-title";
  title.dataset.page = String(id);
  title.textContent = navCaption(page);
  main.appendChild(title);
  if (page.children.length > 0) {
    const tiles = document.createElement("div");
    tiles.className = "vn-tiles";
    for (const child of page.children) {
      if (state.hiddenPages && state.hiddenPages.has(child)) continue;
      const b = document.createElement("button");
      b.type = "button";
      b.className = "vn-tile";
      b.dataset.page = String(child);
      b.textContent = navCaption(state.tree.page(child));
      b.addEventListener("click", () => openPage(child));
      tiles.appendChild(b);
    }
    main.appendChild(tiles);
  }
  let group = null;
  const newGroup = (heading) => {
    group = document.createElement("section");
    group.className = "vn-group";
    if (heading) group.appendChild(heading.root);
    main.appendChild(group);
  };
  const popups = new Set(typeof POPUP_IDS !== "undefined" ? POPUP_IDS : []);
  for (const meta of page.widgets) {
    const w = createWidget(meta, write, openPage, widgetActions);
    if (w.typeName === "HEADER" && state.headingCaptions.has(meta.id)) w.label.textContent = w.label.title = state.headingCaptions.get(meta.id);
    if (popups.has(meta.id) || /^(WARNING|WARNINGMINI|QUESTION)$/.test(w.typeName)) {
      state.dialogs.set(meta.id, w);
      w.root.hidden = true;
      $("vn-dialogs").appendChild(w.root);
      state.widgets.set(meta.id, w);
      continue;
    }
    state.widgets.set(meta.id, w);
    if (w.typeName === "HEADER") { newGroup(w); continue; }
    if (!group) newGroup(null);
    group.appendChild(w.root);
  }
  for (const g of main.querySelectorAll(".vn-group")) if (pairedRows(g)) g.classList.add("vn-pairs");
  markCurrent($("vn-tree"), state.tree, id);
  showTreeMenu(false);
  main.focus({ preventScroll: true });
  poll();
}

// The captions of the page tree, the titles and the headings follow the
// language the processor shows: its name read through "/json", the captions
// from full records of the update stream (the structure file holds them in
// English). The document takes the language's lang and dir.
async function followLanguage() {
  state.languagePolls = 0;
  const name = await readLanguageName();
  if (name === null || name === state.language) return;
  const headings = typeof WIDGETTYPE !== "undefined" ? WIDGETTYPE.HEADER : -1;
  const headingIds = state.tree.order.flatMap((id) => state.tree.page(id).widgets.filter((w) => w.w === headings).map((w) => w.id));
  const captions = await readCaptions(state.channel, [...state.tree.order, ...headingIds]);
  if (captions.size === 0 && state.channel && state.channel.available) return;   // no answer: try again later
  state.language = name;
  applyLanguage(languageOf(name));
  state.captions = new Map(state.tree.order.filter((id) => captions.has(id)).map((id) => [id, captions.get(id)]));
  state.headingCaptions = new Map(headingIds.filter((id) => captions.has(id)).map((id) => [id, captions.get(id)]));
  relabel();
}

// Puts the current captions on the tree, the location line, the title, the
// subpage buttons and the headings of the open page.
function relabel() {
  for (const b of document.querySelectorAll("#vn-tree button.vn-nav")) b.textContent = b.title = navCaption(state.tree.page(Number(b.dataset.page)));
  for (const a of document.querySelectorAll("#vn-crumbs .vn-crumb")) a.textContent = captionOf(state.tree.page(Number(a.dataset.page)));
  for (const t of document.querySelectorAll("#vn-page .vn-tile, #vn-page .vn-page-title")) t.textContent = navCaption(state.tree.page(Number(t.dataset.page)));
  for (const [id, w] of state.widgets) {
    if (w.typeName === "HEADER" && state.headingCaptions.has(id)) w.label.textContent = w.label.title = state.headingCaptions.get(id);
  }
}

// Values come through the update stream: a page's first poll reads every
// widget through "/json", later polls ask "/update" for what changed and
// read the value texts of the widgets it names (meters carry their levels
// in the record). Without the stream every poll reads "/json".
async function poll() {
  if (state.polling || state.expired || state.paused) return;
  state.polling = true;
  try {
    if (++state.languagePolls >= kLanguagePolls) {
      try { await followLanguage(); } catch (e) { /* the next check tries again */ }
    }
    const pageId = state.pageId;
    const ids = [...state.widgets.keys()];
    const streamed = state.channel && state.channel.available;
    if (!streamed || state.jsonPage !== pageId) {
      const reply = ids.length > 0 ? await jsonRequest(ids.map((id) => ({ id }))) : {};
      if (reply && pageId === state.pageId) {
        applyReply(reply);
        refreshGroups();
        status("Online", "ok");
        state.jsonPage = pageId;
        $("vn-page").dataset.loaded = String(pageId);   // the page shows the processor's values
      } else if (ids.length > 0) status("Offline: " + lastRequestFailure(), "error");
    }
    if (streamed && pageId === state.pageId && state.jsonPage === pageId) {
      if (await pollStream()) status("Online", "ok");
    }
  } finally {
    state.polling = false;
  }
}

// One request of the stream; true when it was answered.
async function pollStream() {
  const segments = state.commands.splice(0);
  for (const [id, w] of state.widgets) {
    const full = !state.fullSent.has(id);
    const graphs = full ? [] : w.graphs.filter((g) => g.visible());
    const args = graphs.length > 0 ? "," + graphs[0].canvasArguments().join(",") : "";
    segments.push(commandWord(id, full, false, graphs.length > 0 ? 1 : 0) + args);
  }
  const pageId = state.pageId;
  const records = await state.channel.request(segments);
  if (!records || pageId !== state.pageId) return false;
  state.streamReplies = (state.streamReplies || 0) + 1;
  for (const id of state.widgets.keys()) state.fullSent.add(id);
  const stale = [];
  for (const r of records) {
    const w = state.widgets.get(r.id);
    if (!w) continue;
    w.record(r);
    if (r.caption !== null) w.label.textContent = r.caption;
    // Usable as "/json" says it: active, and enabled (shown and not
    // greyed by bypass).
    const active = (r.flags & FLAG.ACTIVE) !== 0 && (r.flags & FLAG.ENABLED) !== 0;
    // A full record answers the page's first poll, which read "/json" too.
    if ((r.flags & FLAG.FULL) === 0 && (!w.recordsCarryValues || active !== w.streamActive)) stale.push({ id: r.id });
    w.streamActive = active;
    w.root.classList.toggle("vn-inactive", !active);
  }
  if (stale.length > 0) {
    const reply = await jsonRequest(stale);
    if (reply) { applyReply(reply); refreshGroups(); }
  }
  return true;
}

function offerRenewal() {
  if (state.expired) return;
  state.expired = true;
  status("Session expired", "error");
  const box = document.createElement("div");
  box.className = "vn-modal";
  box.id = "vn-renew";
  box.setAttribute("role", "alertdialog");
  box.setAttribute("aria-labelledby", "vn-renew-text");
  const text = document.createElement("p");
  text.id = "vn-renew-text";
  text.textContent = "This panel's session has expired: other panels have taken its place. Renew the session?";
  const renew = document.createElement("button");
  renew.type = "button";
  renew.className = "vn-button vn-primary";
  renew.textContent = "Renew session";
  renew.addEventListener("click", () => window.location.reload());
  box.append(text, renew);
  document.body.appendChild(box);
  renew.focus();
}

async function start() {
  applyEdition();
  const about = document.querySelector(".vn-about");
  if (about) about.href = prefix() + "/About.html";
  storeSession();
  onSessionExpired(offerRenewal);
  state.channel = new UpdateChannel((message) => status(message, "error"));
  let structure;
  try {
    const reply = await fetch(prefix() + "/" + STRUCTURE_FILE);
    structure = await reply.json();
  } catch (e) {
    status("Cannot load the page tree", "error");
    return;
  }
  if (typeof OVERVIEW_FILE !== "undefined") {
    try { state.overview = await (await fetch(prefix() + "/" + OVERVIEW_FILE)).json(); } catch (e) { state.overview = null; }
  }
  state.tree = new PageTree(structure);
  // The first page shows in the processor's language.
  state.polling = true;
  try { await followLanguage(); } catch (e) { /* stays English; the polls try again */ } finally { state.polling = false; }
  renderNavigation($("vn-tree"), state.tree, openPage, navCaption);
  const menu = $("vn-menu");
  if (menu) menu.addEventListener("click", () => showTreeMenu(!$("vn-app").classList.contains("vn-tree-open")));
  document.addEventListener("vn-help", (e) => {
    const w = state.widgets.get(e.detail.id);
    showHelp($("vn-help"), e.detail, w ? w.label.textContent : "");
  });
  document.addEventListener("keydown", (e) => {
    if (e.key === "Escape") $("vn-help").hidden = true;
  });
  const fromHash = Number.parseInt(window.location.hash.slice(1), 10);
  const first = state.tree.page(fromHash) ? fromHash : (state.tree.page(structure.main) ? structure.main : state.tree.roots[0]);
  openPage(first);
  // The pages this view shows: read once the first page is up.
  readPageStates().then(hideHiddenPages);
  startDrawing(() => [...state.widgets.values()].flatMap((w) => w.drawables));
  setInterval(poll, kPollMs);
  window.addEventListener("hashchange", () => {
    const id = Number.parseInt(window.location.hash.slice(1), 10);
    if (id !== state.pageId && state.tree.page(id)) openPage(id);
  });
  $("vn-app").setAttribute("aria-busy", "false");
  document.documentElement.dataset.ready = "1";
}

start();
