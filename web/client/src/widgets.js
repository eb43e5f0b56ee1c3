// One renderer per widget type. Each renderer builds the widget's element
// and keeps it current from the "/json" entry of its parameter and, where
// the update stream runs, from its records. Renderers of graph types draw on
// a canvas (graphs.js).
import { GraphView, beginCanvasFrame } from "./graphs.js";

const el = (tag, cls, text) => {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
};

// The numeric value of an entry's "value" member (NaN when it is no number).
const numberOf = (entry) => (entry && entry.value !== undefined ? Number.parseFloat(entry.value) : NaN);

class Widget {
  constructor(meta, typeName, writer) {
    this.meta = meta;
    this.typeName = typeName;
    this.write = (value) => writer(meta.id, value);
    this.root = el("div", "vn-widget vn-w-" + typeName.toLowerCase());
    this.root.dataset.id = meta.id;
    this.root.dataset.widgettype = typeName;
    this.label = el("label", "vn-label", meta.c || "");
    this.label.id = "vn-l-" + meta.id;
    if (meta.c) this.label.title = meta.c;   // the whole caption where the row cuts it
    this.root.appendChild(this.label);
    this.body = el("div", "vn-control");
    this.root.appendChild(this.body);
    if (meta.h) {
      const help = el("button", "vn-help-button", "?");
      help.type = "button";
      help.title = "Help";
      help.setAttribute("aria-label", "Help for " + (meta.c || "this control"));
      help.addEventListener("click", () => this.root.dispatchEvent(new CustomEvent("vn-help", { bubbles: true, detail: meta })));
      this.root.appendChild(help);
    }
  }
  // Common state from a "/json" entry: caption, visibility, greying.
  apply(entry) {
    if (entry === "parameter not visible") { this.root.hidden = true; return; }
    if (typeof entry !== "object" || entry === null) return;
    this.root.hidden = false;
    if (entry.text !== undefined && entry.text !== this.label.textContent) {
      this.label.textContent = entry.text;
      this.label.title = entry.text;
    }
    const usable = entry.active !== "0" && entry.enabled !== "0";
    this.root.classList.toggle("vn-inactive", !usable);
    this.setEnabled(usable);
    this.update(entry);
  }
  setEnabled() {}
  update() {}
  record() {}
  get graphs() { return []; }
  // What the display loop redraws: the graphs, or a meter's bar.
  get drawables() { return this.graphs; }
  // Whether a record carries all the widget shows (graphs and meters), so
  // that it needs no "/json" read.
  get recordsCarryValues() { return false; }
}

class ValueText extends Widget {
  constructor(meta, typeName, writer) {
    super(meta, typeName, writer);
    this.text = el("output", "vn-value");
    this.body.appendChild(this.text);
  }
  update(entry) { this.text.textContent = entry.value_text !== undefined ? entry.value_text : (entry.value || ""); }
}

class Slider extends Widget {
  constructor(meta, typeName, writer) {
    super(meta, typeName, writer);
    const m = meta;
    this.input = el("input", "vn-slider");
    this.input.type = "range";
    this.input.setAttribute("aria-labelledby", this.label.id);
    this.min = Number.isFinite(m.min) ? m.min : 0;
    this.max = Number.isFinite(m.max) && m.max > this.min ? m.max : this.min + 1;
    this.step = m.st > 0 ? m.st : (typeName === "SLIDER" ? (this.max - this.min) / 200 : 1);
    this.places = Math.max(0, Math.min(6, Math.round(-Math.log10(this.step))));
    this.input.min = String(this.min);
    this.input.max = String(this.max);
    this.input.step = "any";
    this.text = el("output", "vn-value");
    this.body.append(this.input, this.text);
    this.input.addEventListener("keydown", (e) => this.key(e));
    this.input.addEventListener("change", () => this.write(Number.parseFloat(this.input.value).toFixed(this.places)));
    this.dragging = false;
    this.input.addEventListener("pointerdown", () => { this.dragging = true; });
    this.input.addEventListener("pointerup", () => { this.dragging = false; });
  }
  key(e) {
    const big = e.shiftKey || e.key === "PageUp" || e.key === "PageDown" ? 10 : 1;
    let v = Number.parseFloat(this.input.value);
    if (e.key === "ArrowUp" || e.key === "ArrowRight" || e.key === "PageUp") v += this.step * big;
    else if (e.key === "ArrowDown" || e.key === "ArrowLeft" || e.key === "PageDown") v -= this.step * big;
    else if (e.key === "Home") v = this.min;
    else if (e.key === "End") v = this.max;
    else return;
    e.preventDefault();
    // Replies to earlier steps must not pull the thumb back while keys come.
    this.heldUntil = performance.now() + 1500;
    v = Math.min(this.max, Math.max(this.min, v));
    this.input.value = String(v);
    this.text.textContent = "…";
    this.write(this.typeName === "SLIDER" ? v.toFixed(this.places) : String(Math.round(v)));
  }
  setEnabled(on) { this.input.disabled = !on; }
  // The shown number leads the value text ("+1.5 dB (118.9%)"); a text
  // without one (a label such as "Off") leaves the slider where it is.
  update(entry) {
    let v = Number.parseFloat(entry.value_text);
    if (!Number.isFinite(v) && this.typeName !== "SLIDER") v = numberOf(entry);
    const held = this.heldUntil !== undefined && performance.now() < this.heldUntil;
    if (!this.dragging && !held && Number.isFinite(v)) this.input.value = String(v);
    this.text.textContent = entry.value_text !== undefined ? entry.value_text : String(entry.value);
    this.input.setAttribute("aria-valuetext", this.text.textContent);
  }
}

class NumberField extends Widget {
  constructor(meta, typeName, writer) {
    super(meta, typeName, writer);
    this.input = el("input", "vn-field");
    this.input.type = "text";
    this.input.inputMode = typeName === "HEX" ? "text" : "numeric";
    this.input.setAttribute("aria-labelledby", this.label.id);
    this.body.appendChild(this.input);
    this.input.addEventListener("change", () => this.commit());
    this.input.addEventListener("keydown", (e) => { if (e.key === "Enter") this.commit(); });
  }
  commit() {
    const t = this.input.value.trim();
    const ok = this.typeName === "HEX" ? /^(0x)?[0-9a-fA-F]+$/.test(t) : /^-?[0-9]+$/.test(t);
    const n = this.typeName === "HEX" ? Number.parseInt(t.replace(/^0x/, ""), 16) : Number.parseInt(t, 10);
    const inRange = ok && (!Number.isFinite(this.meta.min) || (n >= this.meta.min && n <= this.meta.max));
    this.input.classList.toggle("vn-invalid", !inRange);
    this.input.setCustomValidity(inRange ? "" : "Not a valid value");
    if (inRange) this.write(t);
  }
  setEnabled(on) { this.input.disabled = !on; }
  update(entry) { if (document.activeElement !== this.input) this.input.value = entry.value !== undefined ? entry.value : ""; }
}

class TextField extends NumberField {
  commit() {
    const t = this.input.value;
    const ok = !(t.includes("'") && t.includes('"'));
    this.input.setCustomValidity(ok ? "" : "A text cannot hold both quote characters");
    if (ok) this.write(t);
  }
}

class Switch extends Widget {
  constructor(meta, typeName, writer) {
    super(meta, typeName, writer);
    this.input = el("input", typeName === "BOOL_SWITCH" ? "vn-switch" : "vn-check");
    this.input.type = "checkbox";
    if (typeName === "BOOL_SWITCH") this.input.setAttribute("role", "switch");
    this.input.setAttribute("aria-labelledby", this.label.id);
    this.body.appendChild(this.input);
    this.input.addEventListener("change", () => this.write(this.input.checked ? "1" : "0"));
  }
  setEnabled(on) { this.input.disabled = !on; }
  update(entry) { this.input.checked = entry.value === "YES" || entry.value === "1"; }
}

class StatusLamp extends Widget {
  constructor(meta, typeName, writer) {
    super(meta, typeName, writer);
    this.lamp = el("span", "vn-lamp");
    this.lamp.setAttribute("role", "img");
    this.body.appendChild(this.lamp);
  }
  update(entry) {
    const on = entry.value === "YES" || entry.value === "1";
    this.lamp.classList.toggle("vn-on", on);
    this.lamp.setAttribute("aria-label", on ? "on" : "off");
  }
}

class Choice extends Widget {
  constructor(meta, typeName, writer) {
    super(meta, typeName, writer);
    this.select = el("select", "vn-select");
    this.select.setAttribute("aria-labelledby", this.label.id);
    for (const [value, text, selectable] of meta.o || []) {
      const o = el("option", "", text);
      o.value = String(value);
      o.disabled = !selectable;
      this.select.appendChild(o);
    }
    this.body.appendChild(this.select);
    this.select.addEventListener("change", () => this.write(this.select.value));
  }
  setEnabled(on) { this.select.disabled = !on; }
  update(entry) {
    const v = entry.value !== undefined ? String(entry.value) : "";
    const match = [...this.select.options].find((o) => o.value === v || o.textContent === entry.value_text);
    if (match) { this.select.value = match.value; return; }
    if (entry.value_text !== undefined) {
      // A list the tree fills at run time: show the current text as its option.
      const o = el("option", "", entry.value_text);
      o.value = v;
      this.select.replaceChildren(o);
    }
  }
}

// A list of entries whose rows are elsewhere in the tree: its count, and a
// delete button per entry in use. Records carry the count (32 bits), then
// per 16 entries a word of the entries that may be deleted and a word of
// the absent ones; a full record first carries the least and the greatest
// count. A delete is the list's command 1 with the entry's number.
class ListManager extends Choice {
  constructor(meta, typeName, writer, open, actions) {
    super(meta, typeName, writer);
    this.actions = actions;
    this.entries = el("ul", "vn-list-entries");
    this.entries.setAttribute("aria-label", (meta.c || "List") + " entries");
    this.body.appendChild(this.entries);
    this.enabled = true;
  }
  setEnabled(on) {
    super.setEnabled(on);
    this.enabled = on;
    for (const b of this.entries.querySelectorAll("button")) b.disabled = !on || b.dataset.deletable !== "1";
  }
  record(r) {
    const p = r.payload;
    let at = (r.flags & 8) !== 0 ? 1 + 4 : 0;    // the help word and the least and greatest count
    if ((r.flags & 32) !== 0 && at < p.length) at += 1 + ((p[at] + 1) >> 1);
    if (at + 1 >= p.length) return;
    const count = p[at] + p[at + 1] * 65536;
    at += 2;
    const rows = [];
    for (let base = 0; at + 1 < p.length; base += 16, at += 2) {
      for (let k = 0; k < 16; ++k) rows.push({ entry: base + k, deletable: (p[at] >> k) & 1, absent: (p[at + 1] >> k) & 1 });
    }
    this.showEntries(rows.filter((row) => !row.absent && row.entry < count));
    this.root.dataset.count = String(count);
  }
  showEntries(rows) {
    const items = rows.map(({ entry, deletable }) => {
      const item = el("li", "vn-list-entry");
      item.dataset.entry = String(entry);
      const name = el("span", "vn-list-name", "Entry " + (entry + 1));
      const remove = el("button", "vn-button vn-list-delete", "Delete");
      remove.type = "button";
      remove.dataset.deletable = deletable ? "1" : "0";
      remove.disabled = !this.enabled || !deletable;
      remove.setAttribute("aria-label", "Delete entry " + (entry + 1));
      remove.addEventListener("click", () => { remove.disabled = true; this.actions.command(this.meta.id, [1, entry]); });
      item.append(name, remove);
      return item;
    });
    this.entries.replaceChildren(...items);
  }
}

class Button extends Widget {
  constructor(meta, typeName, writer) {
    super(meta, typeName, writer);
    this.button = el("button", "vn-button", meta.c || "Run");
    this.button.type = "button";
    this.label.textContent = "";
    this.body.appendChild(this.button);
    this.button.addEventListener("click", () => this.write("1"));
  }
  setEnabled(on) { this.button.disabled = !on; }
  update(entry) { if (entry.text) this.button.textContent = entry.text; this.label.textContent = ""; }
}

class Heading extends Widget {
  constructor(meta, typeName, writer) {
    super(meta, typeName, writer);
    this.root.classList.add("vn-heading");
    this.label.setAttribute("role", "heading");
    this.label.setAttribute("aria-level", "3");
  }
}

class PageLink extends Widget {
  constructor(meta, typeName, writer, open) {
    super(meta, typeName, writer);
    this.link = el("button", "vn-link", meta.c || "");
    this.link.type = "button";
    this.label.textContent = "";
    this.body.appendChild(this.link);
    this.link.addEventListener("click", () => open(meta.target !== undefined ? meta.target : meta.id));
  }
  update(entry) { if (entry.text) this.link.textContent = entry.text; }
}

// Meters draw on a canvas at display rate while they are visible. Records
// carry per bar the newest and the highest value since the last record
// (32-bit floats); a full record first carries the scale: style, range,
// offset, grid step, sub-step, byte A, byte B, colour. Style 1 shows the
// value in dB over the range from the offset, style 2 a fraction in percent,
// style 0 a fraction as it is. A DISPLAYDBS record is its scale, then, as a
// meter's, the bars of the stage it stands for (none: a bare scale).
const floatOf = (words, at) => {
  const v = new DataView(new ArrayBuffer(4));
  v.setUint16(0, words[at], true);
  v.setUint16(2, words[at + 1], true);
  return v.getFloat32(0, true);
};
const int16 = (w) => (w > 32767 ? w - 65536 : w);

class MeterBar {
  constructor(meter) {
    this.meter = meter;
    this.canvas = el("canvas", "vn-meter-canvas");
    this.dirty = true;
    this.drawn = 0;
  }
  visible() { return this.canvas.offsetParent !== null; }
  draw() {
    if (!this.visible()) return;
    const r = this.canvas.getBoundingClientRect();
    const w = Math.max(1, Math.round(r.width)), h = Math.max(1, Math.round(r.height));
    const ctx = beginCanvasFrame(this, w, h);
    if (!ctx) return;
    const style = getComputedStyle(this.canvas);
    const colour = style.getPropertyValue("--vn-meter-colour").trim() || "#43c46b";
    const warn = style.getPropertyValue("--vn-warn").trim() || "#e0a030";
    const grid = style.getPropertyValue("--vn-grid").trim() || "#2a3644";
    const m = this.meter;
    const bars = Math.max(1, m.fractions.length);
    const bh = h / bars;
    m.fractions.forEach(([now, top], i) => {
      ctx.fillStyle = colour;
      ctx.fillRect(0, i * bh + 1, Math.round(now * w), Math.max(1, bh - 2));
      if (top > 0) {
        ctx.fillStyle = warn;
        ctx.fillRect(Math.min(w - 2, Math.round(top * w)), i * bh + 1, 2, Math.max(1, bh - 2));
      }
    });
    if (m.scale && m.scale.grid > 0 && m.scale.range !== 0) {
      ctx.strokeStyle = grid;
      ctx.beginPath();
      const span = Math.abs(m.scale.range);
      for (let d = m.scale.grid; d < span; d += m.scale.grid) {
        const x = Math.round((d / span) * w) + 0.5;
        ctx.moveTo(x, 0); ctx.lineTo(x, h);
      }
      ctx.stroke();
    }
  }
}

class Meter extends Widget {
  constructor(meta, typeName, writer) {
    super(meta, typeName, writer);
    this.bar = new MeterBar(this);
    this.bar.canvas.setAttribute("role", "meter");
    this.bar.canvas.setAttribute("aria-labelledby", this.label.id);
    this.text = el("output", "vn-value vn-digits", "--");
    this.body.append(this.bar.canvas, this.text);
    this.scale = { style: 1, range: 60, offset: -60, grid: 0 };
    this.fractions = [];
    this.values = [];
    this.format = "";
  }
  update(entry) {
    if (entry.db_range !== undefined && !this.fromStream) {
      const range = Math.max(1, Number.parseInt(entry.db_range, 10) || 60);
      this.scale = { style: 1, range, offset: -range, grid: 0 };
    }
  }
  // The scale words of a full record; returns where they end.
  readScale(p, at) {
    if (this.typeName === "DISPLAYDBS") {
      this.scale = { style: 1, range: int16(p[at]), offset: int16(p[at + 1]), grid: int16(p[at + 2]) };
      return at + 5;
    }
    this.scale = { style: int16(p[at]), range: int16(p[at + 1]), offset: int16(p[at + 2]), grid: int16(p[at + 3]) };
    this.bar.canvas.dataset.colour = String(p[at + 7]);
    at += 8;
    if (this.typeName === "DISPLAYONE") {
      at += 1;                                   // the byte flag
      const n = p[at];
      let f = "";
      for (let k = 0; k < n; ++k) { const w = p[at + 1 + (k >> 1)]; f += String.fromCharCode((k & 1) === 0 ? w >> 8 : w & 0xff); }
      this.format = f;
      at += 1 + ((n + 1) >> 1);
    } else {
      at += 2 + 3 + 2 + 2;                       // meter style and count, times, fall factor, blink colours
    }
    return at;
  }
  fraction(v) {
    const s = this.scale;
    if (!(v >= 0)) return 0;
    if (s.style === 1 && s.range !== 0) {
      const db = 20 * Math.log10(Math.max(v, 1e-6));
      return Math.max(0, Math.min(1, (db - s.offset) / s.range));
    }
    if (s.style === 2) return Math.max(0, Math.min(1, (v * 100) / (s.range || 100)));
    return Math.max(0, Math.min(1, v));
  }
  shown(v) {
    if (!(v >= 0)) return "--";
    if (this.scale.style === 1) return (20 * Math.log10(Math.max(v, 1e-6))).toFixed(1);
    if (this.scale.style === 2) return this.format.includes("%%") ? (v * 100).toFixed(1) + " %" : (v * 100).toFixed(1);
    return v.toFixed(2);
  }
  record(r) {
    const p = r.payload;
    let at = 0;
    if ((r.flags & 8) !== 0) at = this.readScale(p, 1);
    if ((r.flags & 32) !== 0 && at < p.length) at += 1 + ((p[at] + 1) >> 1);
    this.fromStream = true;
    // A dB scale's changes repeat its scale before the stage's bars.
    if (this.typeName === "DISPLAYDBS") at += 5;
    if (at >= p.length) { this.bar.dirty = true; return; }
    const bars = p[at++];
    // A scale without a stage shows no reading at all.
    if (this.typeName === "DISPLAYDBS" && bars === 0) {
      this.values = []; this.fractions = []; this.text.textContent = ""; this.root.dataset.level = "";
      this.root.classList.add("vn-scale-only"); this.bar.dirty = true; return;
    }
    const values = [];
    for (let i = 0; i < bars && at + 3 < p.length + 0; ++i, at += 4) values.push([floatOf(p, at), floatOf(p, at + 2)]);
    this.values = values;
    this.fractions = values.map(([now, top]) => [this.fraction(now), this.fraction(top)]);
    this.bar.dirty = true;
    this.text.textContent = values.length > 0 ? values.map(([, top]) => this.shown(top)).join(" / ") : "--";
    this.root.dataset.level = values.length > 0 ? values.map(([, top]) => top.toPrecision(6)).join(",") : "";
    if (values.length > 0) this.bar.canvas.setAttribute("aria-valuenow", this.shown(values[0][1]));
  }
  get drawables() { return [this.bar]; }
  get recordsCarryValues() { return true; }
}

class Dialog extends Widget {
  constructor(meta, typeName, writer) {
    super(meta, typeName, writer);
    this.root.classList.add("vn-dialog-entry");
    this.text = el("div", "vn-dialog-text");
    this.body.appendChild(this.text);
    if (typeName !== "WARNINGMINI") {
      const bar = el("div", "vn-dialog-buttons");
      const ok = el("button", "vn-button", typeName === "QUESTION" ? "Yes" : "OK");
      ok.type = "button";
      ok.addEventListener("click", () => this.write("1"));
      bar.appendChild(ok);
      if (typeName === "QUESTION") {
        const no = el("button", "vn-button", "No");
        no.type = "button";
        no.addEventListener("click", () => this.write("0"));
        bar.appendChild(no);
      }
      this.body.appendChild(bar);
    }
  }
  update(entry) { this.text.textContent = entry.value_text || entry.value || ""; }
}

class Graph extends Widget {
  constructor(meta, typeName, writer) {
    super(meta, typeName, writer);
    this.root.classList.add("vn-graph");
    this.view = new GraphView(typeName, meta);
    this.body.appendChild(this.view.canvas);
  }
  record(r) { this.view.take(r.update); }
  get graphs() { return [this.view]; }
  get recordsCarryValues() { return true; }
}

// A graph whose class writes no static part: its changes follow the help
// word of a full record and the caption.
class ChangesGraph extends Graph {
  record(r) {
    const p = r.payload;
    let at = (r.flags & 8) !== 0 ? 1 : 0;
    if ((r.flags & 32) !== 0 && at < p.length) at += 1 + ((p[at] + 1) >> 1);
    this.view.take(p.subarray(at));
  }
}

// The BS.412 display: the MPX power of the BS.412 level history and its
// gain over the displayed duration, and the newest power as text.
class Bs412 extends Graph {
  constructor(meta, typeName, writer) {
    super(meta, typeName, writer);
    const shown = el("div", "vn-value");
    this.text = el("output", "vn-digits", "--");
    shown.append(this.text, el("span", "vn-unit", " dBr"));
    this.body.appendChild(shown);
  }
  record(r) {
    const p = r.payload;
    let at = (r.flags & 8) !== 0 ? 1 : 0;        // the help word; no static part
    if ((r.flags & 32) !== 0 && at < p.length) at += 1 + ((p[at] + 1) >> 1);
    const words = p.subarray(at);
    this.view.take(words);
    const n = words.length > 0 ? words[0] : 0;
    if (n === 0 || words.length < 2 + 2 * n) return;
    const newest = int16(words[1 + n]);
    if (newest === -32768) return;
    const db = newest / 100;
    this.text.textContent = (db >= 0 ? "+" : "") + db.toFixed(1);
    this.root.dataset.level = db.toFixed(2);
  }
}

// The azimuth display: the stereo processor's azimuth correction as a
// needle and as a share of its limit.
class Azimuth extends Graph {
  constructor(meta, typeName, writer) {
    super(meta, typeName, writer);
    this.text = el("output", "vn-value vn-digits", "--");
    this.body.appendChild(this.text);
  }
  record(r) {
    const p = r.payload;
    let at = (r.flags & 8) !== 0 ? 1 : 0;        // the help word; no static part
    if ((r.flags & 32) !== 0 && at < p.length) at += 1 + ((p[at] + 1) >> 1);
    const words = p.subarray(at);
    this.view.take(words);
    if (words.length < 3 || words[0] !== 1) return;
    const share = int16(words[1]) / 100;
    this.text.textContent = (share > 0 ? "+" : "") + share.toFixed(0) + " %";
    this.root.dataset.level = share.toFixed(2);
  }
}

// The preset browser: the library's presets (file names, read through the
// "enumerate" key), loading the chosen one, its download link and the
// upload of a preset file.
class Presets extends Choice {
  constructor(meta, typeName, writer, open, actions) {
    super(meta, typeName, writer);
    this.actions = actions;
    this.select.replaceChildren();
    const bar = el("div", "vn-preset-actions");
    const load = el("button", "vn-button", "Load");
    load.type = "button";
    load.addEventListener("click", () => this.write(this.select.value));
    this.download = el("a", "vn-button vn-download", "Download");
    this.download.setAttribute("download", "");
    this.select.addEventListener("change", () => this.linkChosen());
    const upload = actions.uploadForm();
    bar.append(load, this.download, upload);
    this.body.appendChild(bar);
    this.listed = false;
  }
  linkChosen() {
    const o = this.select.selectedOptions[0];
    if (!o) { this.download.removeAttribute("href"); return; }
    // A built-in preset is listed by its name; it downloads as a preset file.
    const file = /\.vn[qxk]$/i.test(o.value) ? o.value : o.value + ".vnx";
    this.download.href = this.actions.downloadUrl(file);
    this.download.setAttribute("download", file);
  }
  async list() {
    const reply = await this.actions.enumerate(this.meta.id);
    const names = reply && reply[this.meta.id] && reply[this.meta.id].presets;
    if (!Array.isArray(names)) return;
    const chosen = this.select.value;
    this.select.replaceChildren(...names.map((n) => { const o = el("option", "", n); o.value = n; return o; }));
    if (names.includes(chosen)) this.select.value = chosen;
    this.root.dataset.presets = String(names.length);
    this.linkChosen();
  }
  update(entry) {
    if (!this.listed) { this.listed = true; this.list(); }
    if (entry.value) this.label.dataset.current = entry.value;
  }
  // A record says the library changed.
  record() { this.list(); }
}

// Renderer of each WIDGETTYPE name.
const kRenderers = {
  ASIOBUFFERINFO: ValueText, AZIMUTH: Azimuth, BANDPASSMINI: ChangesGraph, BOOL_CHECK: Switch, BOOL_STATUS: StatusLamp,
  BOOL_SWITCH: Switch, BS412: Bs412, BUTTON: Button, DCWAVE: Graph, DEC: NumberField, DISPLAYDBS: Meter,
  DISPLAYONE: Meter, DISPLAYTWO: Meter, ENUM: Choice, PRESETS: Presets, FMHISS: Graph, GONIO: ChangesGraph,
  HEADER: Heading, HEX: NumberField, LINK: PageLink, LISTMANAGER: ListManager, MBBANDS: ChangesGraph, CRVXRECEIVER: Graph,
  MPX: Graph, PEQ: Graph, PHASEROTATOR: Graph, PRECLIP: Graph, QUESTION: Dialog, RDS: Graph, RESAMPLE: ValueText,
  RF: Graph, SLIDER: Slider, SPECTRUM: Graph, STRING: TextField, QUANDORKOEKERROR: Graph, WARNING: Dialog,
  WARNINGMINI: Dialog, WAVE: ChangesGraph, UNKNOWN: ValueText, SUBLEVEL: PageLink,
};
export const rendererNames = () => Object.keys(kRenderers);

const typeNames = () => {
  const names = [];
  for (const [name, number] of Object.entries(WIDGETTYPE)) names[number] = name;
  return names;
};
let names = null;
export function typeNameOf(number) {
  if (!names) names = typeNames();
  return names[number] || "UNKNOWN";
}

// The widget of a parameter: its class from the server's table T, else the
// structure file's.
export function createWidget(meta, writer, open, actions) {
  const cls = T[meta.id] !== undefined ? T[meta.id] : meta.w;
  const typeName = typeNameOf(cls);
  const Renderer = kRenderers[typeName] || ValueText;
  return new Renderer(meta, typeName, writer, open, actions);
}
