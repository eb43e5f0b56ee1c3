// The widget update stream: little-endian 16-bit words, one record per
// widget (class, payload length low and high, id, flags, payload, 9999).

export const FLAG = { ACTIVE: 1, ENABLED: 2, EDITABLE: 4, FULL: 8, HELP: 16, CAPTION: 32 };
export const kTerminator = 9999;

// Caption: its length n in bytes, then (n + 1) / 2 words, two bytes each
// with the first in the high byte; the bytes are UTF-8 (translated captions
// hold any script). Returns {text, next}.
const utf8 = new TextDecoder("utf-8");
export function decodeCaption(words, at) {
  const n = words[at];
  const bytes = new Uint8Array(n);
  for (let k = 0; k < n; ++k) {
    const w = words[at + 1 + (k >> 1)];
    bytes[k] = (k & 1) === 0 ? w >> 8 : w & 0xff;
  }
  return { text: utf8.decode(bytes), next: at + 1 + ((n + 1) >> 1) };
}

// The words of the static part of a full record, for the classes whose
// caption the client reads from it (headings and pages); undefined for others.
function staticWords(cls) {
  if (typeof WIDGETTYPE === "undefined") return undefined;
  if (cls === WIDGETTYPE.HEADER) return 0;
  if (cls === WIDGETTYPE.SUBLEVEL) return 1;
  return undefined;
}

// Decodes the records of words[start..]; a malformed stream ends the list
// (the records before it stay) and sets .error.
export function decodeRecords(words, start = 0) {
  const records = [];
  let at = start;
  while (at + 5 <= words.length) {
    const length = words[at + 1] + words[at + 2] * 65536;
    const end = at + 5 + length;
    if (end >= words.length) { records.error = "truncated record"; break; }
    if (words[end] !== kTerminator) { records.error = "missing terminator"; break; }
    const flags = words[at + 4];
    const payload = words.subarray(at + 5, end);
    const record = { cls: words[at], id: words[at + 3], flags, payload, caption: null, hasHelp: false, update: payload };
    // Without the static part the caption, when it follows, leads the payload.
    if ((flags & FLAG.FULL) === 0 && (flags & FLAG.CAPTION) !== 0 && payload.length > 0) {
      const c = decodeCaption(payload, 0);
      record.caption = c.text;
      record.update = payload.subarray(c.next);
    } else if ((flags & FLAG.FULL) !== 0 && payload.length > 0) {
      record.hasHelp = payload[0] === 1;
      const skip = staticWords(record.cls);
      if ((flags & FLAG.CAPTION) !== 0 && skip !== undefined && 1 + skip < payload.length) {
        record.caption = decodeCaption(payload, 1 + skip).text;
      }
    }
    records.push(record);
    at = end + 1;
  }
  return records;
}

export function wordsOf(arrayBuffer) {
  const n = arrayBuffer.byteLength >> 1;
  const view = new DataView(arrayBuffer);
  const words = new Uint16Array(n);
  for (let i = 0; i < n; ++i) words[i] = view.getUint16(2 * i, true);
  return words;
}

// The command word of a widget: id + full << 16 + help << 17 + views << 18,
// upper-case hexadecimal.
export function commandWord(id, full, help, views) {
  const w = (id & 0xffff) + (full ? 1 << 16 : 0) + (help ? 1 << 17 : 0) + views * (1 << 18);
  return (w >>> 0).toString(16).toUpperCase();
}
