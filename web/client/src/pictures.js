// Decoders of the graph records of the update stream, one per graph type
// whose record layout is known, each returning the picture of canvas 0
// (columns counted from the left, rows from the top) or null when the record
// holds no new picture. Types without a decoder keep their grid.

// Skips the two optional spectrum sources (a word 0, or 33 and 33 levels).
function skipSources(w, at) {
  for (let s = 0; s < 2 && at < w.length; ++s) at += w[at] === 0 ? 1 : 1 + w[at];
  return at;
}

// The canvas block: index, then 0 or W, H and the rest; returns {W, H, at}.
function canvasAt(w, at) {
  if (at + 1 >= w.length) return null;
  if (w[at + 1] === 0) return null;
  return { W: w[at + 1], H: w[at + 2], at: at + 3 };
}

const decoders = {
  // range, spectrum flag, [sources], canvases: W curve rows and W response rows.
  PEQ(w) {
    if (w.length < 2) return null;
    let at = 2;
    if (w[1] !== 0) at = skipSources(w, at);
    const c = canvasAt(w, at);
    if (!c || c.at + 2 * c.W > w.length) return null;
    return { W: c.W, H: c.H, traces: [w.subarray(c.at, c.at + c.W), w.subarray(c.at + c.W, c.at + 2 * c.W)] };
  },
  // passes, band count, spectrum flag, [sources], canvases: per pass and
  // band two colour words and W rows.
  MBBANDS(w) {
    if (w.length < 3) return null;
    const passes = w[0], bands = w[1];
    let at = 3;
    if (w[2] !== 0) at = skipSources(w, at);
    const c = canvasAt(w, at);
    if (!c) return null;
    const traces = [], colours = [];
    at = c.at;
    for (let p = 0; p < passes; ++p) {
      for (let b = 0; b < bands; ++b) {
        if (at + 2 + c.W > w.length) return null;
        colours.push((w[at] << 16) | w[at + 1]);
        traces.push(w.subarray(at + 2, at + 2 + c.W));
        at += 2 + c.W;
      }
    }
    return { W: c.W, H: c.H, traces, colours };
  },
  // canvases: W, H, mask (W + 1 rows, or 0), 254 held rows, 254 peak rows.
  RF(w) {
    const c = canvasAt(w, 0);
    if (!c) return null;
    let at = c.at;
    let mask = null;
    // Without a redraw the mask is one word 0, so 509 words remain.
    if (w.length - at === 509) at += 1;
    else { mask = w.subarray(at, at + c.W + 1); at += c.W + 1; }
    if (at + 508 > w.length) return null;
    return { W: c.W, H: c.H, traces: [w.subarray(at, at + 254), w.subarray(at + 254, at + 508)], mask };
  },
  // n, seconds, n power and n gain words (hundredths of a dB, signed,
  // -32768 for none), oldest first: traces on a +4 .. -12 dB scale.
  BS412(w) {
    const n = w.length > 0 ? w[0] : 0;
    if (n === 0 || w.length < 2 + 2 * n) return null;
    const H = 160;
    const rows = (from) => {
      const out = new Uint16Array(n);
      for (let i = 0; i < n; ++i) {
        const v = w[from + i] > 32767 ? w[from + i] - 65536 : w[from + i];
        out[i] = v === -32768 ? H - 1 : Math.max(0, Math.min(H - 1, Math.round((4 - v / 100) * 10)));
      }
      return out;
    };
    const seconds = w[1];
    const span = (s) => (s >= 120 ? "-" + +(s / 60).toFixed(1) + " min" : "-" + s + " s");
    return { W: n, H, traces: [rows(2), rows(2 + n)], xLabels: [span(seconds), span(Math.round(seconds / 2)), "now"],
             yLabel: "dBr" };
  },
  // 1, the correction as a share of its limit (ten-thousandths, signed),
  // and 1 while the processor has a limit: a needle.
  AZIMUTH(w) {
    if (w.length < 3 || w[0] !== 1) return null;
    const v = w[1] > 32767 ? w[1] - 65536 : w[1];
    return { W: 1, H: 1, traces: [], needle: v / 10000, live: w[2] === 1 };
  },
  // short-window flag, interval (32-bit, 1/2048 s), then the canvas: index,
  // 0 or W, H, the span, the first column sent, and from there per column
  // eight words: three top rows, three bottom rows + 1 and the two marks.
  // The columns before the first are the old picture scrolled left.
  WAVE(w) {
    const c = canvasAt(w, 3);
    if (!c || c.at + 2 > w.length) return null;
    const first = w[c.at + 1];
    const columns = [];
    for (let at = c.at + 2; at + 8 <= w.length && first + columns.length < c.W; at += 8) {
      // An empty column has rows below the canvas.
      const top = Math.min(w[at], w[at + 1], w[at + 2]);
      const bottom = Math.min(Math.max(w[at + 3], w[at + 4], w[at + 5]) - 1, c.H - 1);
      columns.push(top < c.H && bottom >= top ? [top, bottom] : null);
    }
    const seconds = ((w[1] | (w[2] << 16)) >> 0) / 2048;
    const ago = (s) => (s >= 1 ? "-" + +s.toFixed(1) + " s" : "-" + +(s * 1000).toFixed(0) + " ms");
    const xLabels = seconds > 0 ? [ago(seconds), ago(seconds / 2), "now"] : undefined;
    return { W: c.W, H: c.H, wave: { first, columns }, xLabels };
  },
  // The high-pass, low-pass and transmitter low-pass frequencies (32-bit,
  // Hz), the note switch, the transmitter kind and the note text: the
  // filter's response over 20 Hz to 20 kHz, 0 dB at the top fifth, -24 dB at
  // the bottom, with the transmitter's low-pass as a mark.
  BANDPASSMINI(w) {
    if (w.length < 9) return null;
    const int32 = (at) => (w[at] | (w[at + 1] << 16)) >> 0;
    const low = int32(0), high = int32(2), transmitter = int32(4);
    const W = 200, H = 100;
    const row = (db) => Math.round(20 + (Math.min(0, Math.max(-24, db)) / -24) * 75);
    const response = new Uint16Array(W);
    for (let x = 0; x < W; ++x) {
      const f = 20 * Math.pow(1000, x / (W - 1));
      let db = 0;
      if (low > 0 && f < low) db -= 24 * Math.log2(low / f);
      if (high > 0 && f > high) db -= 24 * Math.log2(f / high);
      response[x] = row(db);
    }
    const n = w[8];
    let note = "";
    for (let k = 0; k < n && 9 + (k >> 1) < w.length; ++k) {
      const word = w[9 + (k >> 1)];
      note += String.fromCharCode((k & 1) === 0 ? word >> 8 : word & 0xff);
    }
    const mark = w[6] !== 0 && transmitter > 0 ? Math.log(transmitter / 20) / Math.log(1000) : null;
    return { W, H, traces: [response], xLabels: ["20", "200", "2k", "20k"], mark, note,
             caption: low + " Hz to " + high + " Hz" };
  },
  // n, then n points (column, row) of a 256 x 256 square: the side and the
  // mid of the newest samples.
  GONIO(w) {
    const n = w.length > 0 ? w[0] : 0;
    if (n === 0 || w.length < 1 + 2 * n) return null;
    const points = [];
    for (let k = 0; k < n; ++k) points.push([w[1 + 2 * k], w[2 + 2 * k]]);
    return { W: 256, H: 256, traces: [], points };
  },
  // canvases: n, h, per column the word h - 1 and h bytes two per word.
  SPECTRUM(w) {
    const c = canvasAt(w, 0);
    if (!c) return null;
    const words = (c.H + 1) >> 1;
    const columns = [];
    for (let at = c.at; at + 1 + words <= w.length; at += 1 + words) {
      const rows = new Uint8Array(c.H);
      for (let k = 0; k < c.H; ++k) {
        const word = w[at + 1 + (k >> 1)];
        rows[k] = (k & 1) === 0 ? word & 0xff : word >> 8;
      }
      columns.push(rows);
    }
    return columns.length > 0 ? { W: c.W, H: c.H, columns } : null;
  },
};

export function decodePicture(typeName, words) {
  const d = decoders[typeName];
  return d ? d(words) : null;
}
export const hasDecoder = (typeName) => decoders[typeName] !== undefined;
