// Loads the server's generated script "/objects.js" (with the session id
// kept in session storage, so a reload keeps the session) and then the
// application.
(function () {
  const prefix = window.vnProxyString || "";
  const origin = window.location.protocol + "//" + window.location.host;
  let sid = null;
  try { sid = window.sessionStorage.getItem("gui_sid"); } catch (e) { sid = null; }
  window.vnObjectsAddress = origin + prefix + "/objects.js";
  window.vnObjectsURL = window.vnObjectsAddress + (sid ? "?" + sid : "");
  window.vnSourcesAddress = origin + prefix + "/js/dynamic-min.js";
  window.vnSourcesURL = window.vnSourcesAddress;
  window.vnUpdateURL = window.vnObjectsURL.replace("//localhost", "//127.0.0.1");
  function load(url, next) {
    const s = document.createElement("script");
    s.src = url;
    s.onload = next;
    s.onerror = function () {
      const status = document.getElementById("vn-status");
      if (status) status.textContent = "Cannot reach the processor (" + url + ")";
    };
    document.head.appendChild(s);
  }
  load(window.vnObjectsURL, function () { load(window.vnSourcesURL, null); });
})();
