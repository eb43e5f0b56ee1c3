// The page tree from the structure file: pages with their level, parent and
// widgets; the navigation tree and the location line.

export class PageTree {
  constructor(structure) {
    this.pages = new Map();
    this.order = [];
    for (const p of structure.pages || []) {
      this.pages.set(p.id, { id: p.id, caption: p.c, level: p.l, parent: p.p, widgets: p.w, children: [] });
      this.order.push(p.id);
    }
    for (const id of this.order) {
      const page = this.pages.get(id);
      const parent = this.pages.get(page.parent);
      if (parent) parent.children.push(id);
    }
    this.roots = this.order.filter((id) => !this.pages.has(this.pages.get(id).parent));
  }
  page(id) { return this.pages.get(id); }
  // The top-level pages: the children of the single root, or the roots.
  topLevel() {
    if (this.roots.length === 1) return this.pages.get(this.roots[0]).children;
    return this.roots;
  }
  path(id) {
    const out = [];
    for (let p = this.pages.get(id); p; p = this.pages.get(p.parent)) out.unshift(p);
    return out;
  }
}

// The navigation tree: one button per page, nested lists that open on the
// way to the current page; arrow keys move between the entries.
export function renderNavigation(container, tree, open, captionOf) {
  container.replaceChildren();
  const list = (ids, depth) => {
    const ul = document.createElement("ul");
    ul.setAttribute("role", depth === 0 ? "tree" : "group");
    for (const id of ids) {
      const page = tree.page(id);
      const li = document.createElement("li");
      li.setAttribute("role", "none");
      const b = document.createElement("button");
      b.type = "button";
      b.className = "vn-nav";
      b.dataset.page = String(id);
      b.setAttribute("role", "treeitem");
      b.textContent = b.title = captionOf(page);   // the title: the whole caption where the tree cuts it
      b.style.paddingInlineStart = 0.6 + depth * 0.9 + "rem";   // mirrored right to left
      b.addEventListener("click", () => open(id));
      li.appendChild(b);
      if (page.children.length > 0) {
        b.setAttribute("aria-expanded", "false");
        const sub = list(page.children, depth + 1);
        sub.hidden = true;
        li.appendChild(sub);
      }
      ul.appendChild(li);
    }
    return ul;
  };
  container.appendChild(list(tree.topLevel(), 0));
  container.addEventListener("keydown", (e) => {
    const items = [...container.querySelectorAll("button.vn-nav")].filter((b) => b.offsetParent !== null);
    const at = items.indexOf(document.activeElement);
    if (at < 0) return;
    if (e.key === "ArrowDown" && at + 1 < items.length) { items[at + 1].focus(); e.preventDefault(); }
    if (e.key === "ArrowUp" && at > 0) { items[at - 1].focus(); e.preventDefault(); }
  });
}

export function markCurrent(container, tree, id) {
  const path = new Set(tree.path(id).map((p) => String(p.id)));
  for (const b of container.querySelectorAll("button.vn-nav")) {
    const on = path.has(b.dataset.page);
    b.classList.toggle("vn-current", b.dataset.page === String(id));
    if (b.dataset.page === String(id)) b.setAttribute("aria-current", "page"); else b.removeAttribute("aria-current");
    const sub = b.nextElementSibling;
    if (sub) { sub.hidden = !on; b.setAttribute("aria-expanded", on ? "true" : "false"); }
  }
}
