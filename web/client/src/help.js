// The help box: a control's caption and help text on demand.
export function showHelp(box, meta, caption) {
  box.replaceChildren();
  const title = document.createElement("h2");
  title.textContent = caption || meta.c || "";
  const close = document.createElement("button");
  close.type = "button";
  close.className = "vn-help-close";
  close.textContent = "×";
  close.setAttribute("aria-label", "Close help");
  close.addEventListener("click", () => { box.hidden = true; });
  const text = document.createElement("div");
  text.className = "vn-help-text";
  for (const para of String(meta.h || "No help text.").split("\n")) {
    const p = document.createElement("p");
    p.textContent = para;
    text.appendChild(p);
  }
  box.append(close, title, text);
  box.hidden = false;
  close.focus();
}
