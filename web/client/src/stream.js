// The widget update channel: "/update" over a WebSocket to "/websocket/"
// (binary replies, status word first, 6-second time-out per request), or
// HTTP POST of the same target after repeated WebSocket errors or when the
// server has no WebSockets. A server without the update stream (501) leaves
// the client on "/json" alone.
import { prefix, sessionId, sessionExpired } from "./connection.js";
import { decodeRecords, wordsOf } from "./records.js";

const kTimeoutMs = 6000;
const kMaxSocketErrors = 3;

export class UpdateChannel {
  constructor(onError) {
    this.mode = (typeof WEBSOCKETS_SUPPORTED !== "undefined" && WEBSOCKETS_SUPPORTED) ? "socket" : "post";
    this.socketErrors = 0;
    this.socket = null;
    this.pending = null;
    this.available = true;
    this.onError = onError;
  }

  target(segments) { return "/update" + sessionId() + "/" + segments.map((s) => s + "/").join(""); }

  // Resolves to the decoded records, or null (no stream, or an error).
  async request(segments) {
    if (!this.available) return null;
    if (this.mode === "socket") {
      try { return await this.viaSocket(segments); } catch (e) {
        if (++this.socketErrors >= kMaxSocketErrors) { this.mode = "post"; this.closeSocket(); }
        return null;
      }
    }
    return this.viaPost(segments);
  }

  closeSocket() {
    if (this.socket) { try { this.socket.close(); } catch (e) { /* closed */ } }
    this.socket = null;
  }

  openSocket() {
    if (this.socket && this.socket.readyState <= 1) return this.socketReady;
    const scheme = window.location.protocol === "https:" ? "wss://" : "ws://";
    const socket = new WebSocket(scheme + window.location.host + prefix() + "/websocket/");
    socket.binaryType = "arraybuffer";
    this.socket = socket;
    this.socketReady = new Promise((resolve, reject) => {
      socket.onopen = () => resolve(socket);
      socket.onerror = () => reject(new Error("socket error"));
      socket.onclose = () => { if (this.pending) this.pending.reject(new Error("closed")); this.socket = null; };
    });
    socket.onmessage = (event) => { if (this.pending) this.pending.resolve(event.data); };
    return this.socketReady;
  }

  async viaSocket(segments) {
    const socket = await this.openSocket();
    const data = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("time-out")), kTimeoutMs);
      this.pending = {
        resolve: (d) => { clearTimeout(timer); this.pending = null; resolve(d); },
        reject: (e) => { clearTimeout(timer); this.pending = null; reject(e); },
      };
      socket.send(this.target(segments));
    });
    if (!(data instanceof ArrayBuffer)) throw new Error("text reply");
    // The status leads the message as two big-endian bytes; the records
    // after it are little-endian words.
    const bytes = new Uint8Array(data);
    const status = bytes.length >= 2 ? (bytes[0] << 8) | bytes[1] : -1;
    if (status === 409) { sessionExpired(); return null; }
    if (status === 501) { this.available = false; this.closeSocket(); return null; }
    if (status !== 0) { this.onError("Update error " + status); throw new Error("status " + status); }
    this.socketErrors = 0;
    return decodeRecords(wordsOf(data.slice(2)), 0);
  }

  async viaPost(segments) {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), kTimeoutMs);
    try {
      const reply = await fetch(prefix() + this.target(segments), { method: "POST", cache: "no-store", signal: controller.signal });
      if (reply.status === 409) { sessionExpired(); return null; }
      if (reply.status === 501 || reply.status === 404) { this.available = false; return null; }
      if (!reply.ok) { this.onError("Update error " + reply.status); return null; }
      return decodeRecords(wordsOf(await reply.arrayBuffer()), 0);
    } catch (e) {
      return null;
    } finally {
      clearTimeout(timer);
    }
  }
}
