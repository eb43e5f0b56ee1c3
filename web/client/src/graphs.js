// Graphs on canvas: a grid per graph type and the picture the update stream
// sends for the widget (pictures.js), drawn at display rate only while the
// graph is visible. Until the stream delivers a picture the graph says so.
import { decodePicture } from "./pictures.js";

const kAxes = {
  SPECTRUM: { x: ["50", "200", "1k", "5k", "15k"], y: "dB" },
  PEQ: { x: ["20", "100", "1k", "10k"], y: "dB" },
  MBBANDS: { x: ["20", "100", "1k", "10k"], y: "dB" },
  BANDPASSMINI: { x: ["20", "100", "1k", "10k"], y: "dB" },
  FMHISS: { x: ["1k", "5k", "15k"], y: "dB" },
  RF: { x: ["-200k", "0", "+200k"], y: "dB" },
  MPX: { x: ["0", "19k", "38k", "57k"], y: "dB" },
  WAVE: { x: ["-10 s", "-5 s", "now"], y: "" },
  DCWAVE: { x: ["-10 s", "now"], y: "" },
  BS412: { x: ["-5 min", "-150 s", "now"], y: "dBr" },
  PRECLIP: { x: ["-10 s", "now"], y: "dB" },
  PHASEROTATOR: { x: ["20", "100", "1k", "10k"], y: "°" },
  CRVXRECEIVER: { x: ["-60 s", "now"], y: "" },
  QUANDORKOEKERROR: { x: ["-60 s", "now"], y: "" },
  RDS: { x: [], y: "" },
  GONIO: { x: [], y: "", square: true },
  AZIMUTH: { x: [], y: "", square: true },
};

// A canvas view's frame: sizes the canvas to w x h CSS pixels at the
// display's pixel ratio (a new size redraws), and gives the cleared 2D
// context when the view has something new to draw, or null.
export function beginCanvasFrame(view, w, h) {
  const ratio = window.devicePixelRatio || 1;
  if (view.canvas.width !== Math.round(w * ratio) || view.canvas.height !== Math.round(h * ratio)) {
    view.canvas.width = Math.round(w * ratio);
    view.canvas.height = Math.round(h * ratio);
    view.dirty = true;
  }
  if (!view.dirty) return null;
  view.dirty = false;
  view.drawn += 1;
  const ctx = view.canvas.getContext("2d");
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, w, h);
  return ctx;
}

export class GraphView {
  constructor(typeName, meta) {
    this.typeName = typeName;
    this.meta = meta;
    this.canvas = document.createElement("canvas");
    this.canvas.className = "vn-canvas";
    this.canvas.setAttribute("role", "img");
    this.canvas.setAttribute("aria-label", (meta.c || typeName) + " graph");
    this.axes = kAxes[typeName] || { x: [], y: "" };
    if (this.axes.square) this.canvas.classList.add("vn-square");
    this.data = null;
    this.dirty = true;
    this.drawn = 0;
  }
  take(words) {
    const picture = decodePicture(this.typeName, words);
    if (picture && picture.wave) {
      // A scrolling wave: the old columns move left to make room for the new.
      const old = this.data && this.data.W === picture.W && this.data.H === picture.H ? this.data.columns : null;
      const { first, columns } = picture.wave;
      const kept = [];
      for (let c = 0; c < first; ++c) kept.push(old ? old[picture.W - first + c] || null : null);
      picture.columns = kept.concat(columns);
      picture.waveform = true;
      delete picture.wave;
    }
    if (picture) {
      this.data = picture;
      this.dirty = true;
      if (picture.xLabels) this.axes = { ...this.axes, x: picture.xLabels };
    }
  }
  // The canvas arguments of the widget's command: canvas 0 (redraw flag on
  // while the graph has no picture), width and height in pixels.
  canvasArguments() {
    const { w, h } = this.size();
    return [this.data ? 0 : 1, Math.min(w, 8192), Math.min(h, 4096)];
  }
  visible() { return this.canvas.offsetParent !== null; }
  size() {
    const r = this.canvas.getBoundingClientRect();
    return { w: Math.max(1, Math.round(r.width)), h: Math.max(1, Math.round(r.height)) };
  }
  draw() {
    if (!this.visible()) return;
    const { w, h } = this.size();
    const ctx = beginCanvasFrame(this, w, h);
    if (!ctx) return;
    const style = getComputedStyle(this.canvas);
    const grid = style.getPropertyValue("--vn-grid").trim() || "#2a3340";
    const trace = style.getPropertyValue("--vn-trace").trim() || "#4fc3f7";
    const text = style.getPropertyValue("--vn-graph-text").trim() || "#8a96a6";
    ctx.strokeStyle = grid;
    ctx.lineWidth = 1;
    ctx.font = "10px system-ui, sans-serif";
    ctx.fillStyle = text;
    const left = this.axes.square ? 4 : 28, bottom = this.axes.square ? 4 : 14;
    const pw = w - left - 4, ph = h - bottom - 4;
    ctx.beginPath();
    if (this.axes.square) {
      ctx.arc(left + pw / 2, 4 + ph / 2, Math.min(pw, ph) / 2, 0, 2 * Math.PI);
      ctx.moveTo(left + pw / 2, 4); ctx.lineTo(left + pw / 2, 4 + ph);
      ctx.moveTo(left, 4 + ph / 2); ctx.lineTo(left + pw, 4 + ph / 2);
    } else {
      for (let i = 0; i <= 4; ++i) {
        const y = Math.round(4 + (ph * i) / 4) + 0.5;
        ctx.moveTo(left, y); ctx.lineTo(left + pw, y);
      }
      const n = Math.max(2, this.axes.x.length);
      for (let i = 0; i < n; ++i) {
        const x = Math.round(left + (pw * i) / (n - 1)) + 0.5;
        ctx.moveTo(x, 4); ctx.lineTo(x, 4 + ph);
      }
    }
    ctx.stroke();
    if (!this.axes.square) {
      ctx.textAlign = "center";
      this.axes.x.forEach((label, i) => {
        const n = Math.max(2, this.axes.x.length);
        const x = left + (pw * i) / (n - 1);
        ctx.fillText(label, Math.min(w - 14, Math.max(left + 10, x)), h - 3);
      });
      ctx.textAlign = "right";
      ctx.fillText(this.axes.y, left - 4, 12);
    }
    if (!this.data) {
      ctx.textAlign = "center";
      ctx.fillText("waiting for data", left + pw / 2, 4 + ph / 2 - 4);
      return;
    }
    const p = this.data;
    // A needle from the centre: straight up for none, the edges of the
    // half circle for the limits on either side.
    if (p.needle !== undefined) {
      const cx = left + pw / 2, cy = 4 + ph / 2, r = Math.min(pw, ph) / 2 - 2;
      const a = (p.needle * Math.PI) / 2;
      ctx.strokeStyle = p.live ? trace : text;
      ctx.lineWidth = 2.5;
      ctx.beginPath();
      ctx.moveTo(cx, cy);
      ctx.lineTo(cx + r * Math.sin(a), cy - r * Math.cos(a));
      ctx.stroke();
      return;
    }
    // Points of a square picture, centred in the plot.
    if (p.points) {
      const side = Math.min(pw, ph), x0 = left + (pw - side) / 2, y0 = 4 + (ph - side) / 2;
      const s = side / Math.max(1, p.W);
      ctx.fillStyle = trace;
      for (const [x, y] of p.points) ctx.fillRect(x0 + x * s - 1, y0 + y * s - 1, 2, 2);
      return;
    }
    // The picture: rows from the top of a W x H canvas, scaled to the plot.
    const sy = ph / Math.max(1, p.H);
    if (p.waveform) {
      // Per column the span from the top row to the bottom row.
      const cw = pw / Math.max(1, p.W);
      ctx.fillStyle = trace;
      p.columns.forEach((span, i) => {
        if (!span) return;
        ctx.fillRect(left + i * cw, 4 + span[0] * sy, Math.max(1, Math.ceil(cw)),
                     Math.max(1.5, (span[1] - span[0] + 1) * sy));
      });
      return;
    }
    if (p.columns) {
      const cw = pw / Math.max(1, p.columns.length);
      p.columns.forEach((rows, i) => {
        rows.forEach((v, k) => {
          ctx.fillStyle = "rgba(79,195,247," + (v / 255).toFixed(3) + ")";
          ctx.fillRect(left + i * cw, 4 + k * sy, Math.ceil(cw), Math.ceil(sy));
        });
      });
      return;
    }
    const line = (rows, colour, width) => {
      ctx.strokeStyle = colour;
      ctx.lineWidth = width;
      ctx.beginPath();
      const step = pw / Math.max(1, rows.length - 1);
      for (let i = 0; i < rows.length; ++i) {
        const x = left + i * step, y = 4 + Math.min(p.H - 1, rows[i]) * sy;
        if (i === 0) ctx.moveTo(x, y); else ctx.lineTo(x, y);
      }
      ctx.stroke();
    };
    if (p.mask) line(p.mask, text, 1);
    if (p.mark !== undefined && p.mark !== null) {
      const x = Math.round(left + Math.min(1, Math.max(0, p.mark)) * pw) + 0.5;
      ctx.strokeStyle = style.getPropertyValue("--vn-warn").trim() || "#e0a030";
      ctx.setLineDash([3, 3]);
      ctx.beginPath(); ctx.moveTo(x, 4); ctx.lineTo(x, 4 + ph); ctx.stroke();
      ctx.setLineDash([]);
    }
    if (p.caption || p.note) {
      ctx.fillStyle = text;
      ctx.textAlign = "left";
      ctx.fillText(p.note || p.caption, left + 4, 16);
    }
    p.traces.forEach((rows, i) => {
      const c = p.colours ? "#" + (p.colours[i] & 0xffffff).toString(16).padStart(6, "0") : (i === 0 ? trace : text);
      line(rows, c, 1.5);
    });
  }
}

// Redraws the visible graphs at display rate.
export function startDrawing(viewsOf) {
  const frame = () => {
    for (const v of viewsOf()) v.draw();
    window.requestAnimationFrame(frame);
  };
  window.requestAnimationFrame(frame);
}
