// Session and requests: the session id from "/objects.js", values read and
// written through "/json", and the session-expired prompt.

export const prefix = () => window.vnProxyString || "";
export const sessionId = () => String(GUI_INDEX);

let expiredHandler = () => {};
export function onSessionExpired(handler) { expiredHandler = handler; }
export function sessionExpired() { expiredHandler(); }

export function storeSession() {
  try { window.sessionStorage.setItem("gui_sid", sessionId()); } catch (e) { /* private mode */ }
}

// One quoted text for the request scanner, which knows no escapes: the quote
// character that the text does not hold, or null when it holds both.
function quote(text) {
  const s = String(text);
  if (!s.includes("'")) return "'" + s + "'";
  if (!s.includes('"')) return '"' + s + '"';
  return null;
}

// The request text for entries [{id, value, key}] (value undefined: read
// only; key: the member that carries the value, "new_value" by default).
export function jsonText(entries) {
  const parts = [];
  for (const e of entries) {
    if (e.value === undefined) { parts.push("'" + e.id + "': {}"); continue; }
    const v = quote(e.value);
    if (v === null) continue;
    parts.push("'" + e.id + "': {'" + (e.key || "new_value") + "': " + v + "}");
  }
  return "{" + parts.join(", ") + "}";
}

const kBatch = 40;
let lastFailure = "";
export const lastRequestFailure = () => lastFailure;

async function oneBatch(entries) {
  const url = prefix() + "/json" + sessionId() + "/" + encodeURIComponent(jsonText(entries));
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), 6000);
  try {
    const reply = await fetch(url, { cache: "no-store", signal: controller.signal });
    if (reply.status === 409) { sessionExpired(); return null; }
    if (!reply.ok) { lastFailure = "HTTP " + reply.status; return null; }
    const text = await reply.text();
    if (text.startsWith('"DATA NOT AVAILABLE"')) { lastFailure = "no data"; return null; }
    lastFailure = "";
    return JSON.parse(text);
  } catch (e) {
    lastFailure = e.name === "AbortError" ? "time-out" : "connection lost";
    return null;
  } finally {
    clearTimeout(timer);
  }
}

// Reads (and writes) the entries; resolves to {id: entry} (entries that
// could not be read are missing) or null when nothing came back.
export async function jsonRequest(entries) {
  const result = {};
  let any = false;
  for (let i = 0; i < entries.length; i += kBatch) {
    const part = await oneBatch(entries.slice(i, i + kBatch));
    if (part === null) continue;
    any = true;
    Object.assign(result, part);
  }
  return any ? result : null;
}
