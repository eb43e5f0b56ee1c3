// Preset download and upload targets of the session.
import { jsonRequest, prefix, sessionId } from "./connection.js";

export const presetActions = {
  // The library's presets, through the presets list's "enumerate" key.
  enumerate(id) { return jsonRequest([{ id, key: "enumerate", value: "1" }]); },
  downloadUrl(path) { return prefix() + "/download" + sessionId() + "/preset/" + encodeURIComponent(path); },
  // A file field that uploads the chosen preset at once; the server answers
  // with a page that brings the browser back to the panel.
  uploadForm() {
    const form = document.createElement("form");
    form.className = "vn-upload";
    form.method = "post";
    form.enctype = "multipart/form-data";
    form.action = prefix() + "/upload" + sessionId() + "/preset.vnx";
    const label = document.createElement("label");
    label.className = "vn-button";
    label.textContent = "Upload…";
    const input = document.createElement("input");
    input.type = "file";
    input.name = "file";
    input.accept = ".vnx,.vnq,.vnk";
    input.className = "vn-file";
    input.addEventListener("change", () => { if (input.files.length > 0) form.submit(); });
    label.appendChild(input);
    form.appendChild(label);
    return form;
  },
};
