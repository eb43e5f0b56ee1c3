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
