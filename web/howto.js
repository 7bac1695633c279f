// The "How to play" panel: opened by the "?" button in the page's corner, closed by its
// button, Escape or a tap beside it, and shown by itself once, on the very first visit.
(function () {
  "use strict";
  var seenKey = "quarvo.howToPlaySeen";
  var panel = document.getElementById("howto");
  var open = document.getElementById("howto-open");
  var close = document.getElementById("howto-close");
  var canvas = document.getElementById("canvas");

  function show() {
    panel.hidden = false;
    open.setAttribute("aria-expanded", "true");
    close.focus();
  }
  function hide() {
    panel.hidden = true;
    open.setAttribute("aria-expanded", "false");
    if (canvas) canvas.focus();
  }
  // The game takes the canvas's touches; the panel's own stay on the panel.
  ["touchstart", "touchmove", "touchend", "mousedown", "mouseup", "keydown", "keyup"].forEach(function (name) {
    panel.addEventListener(name, function (event) { event.stopPropagation(); });
  });
  open.addEventListener("click", show);
  close.addEventListener("click", hide);
  panel.addEventListener("click", function (event) { if (event.target === panel) hide(); });
  panel.addEventListener("keydown", function (event) { if (event.key === "Escape") hide(); });

  // Without storage (private mode) every visit is a first one.
  var seen = false;
  try {
    seen = window.localStorage.getItem(seenKey) === "1";
    if (!seen) window.localStorage.setItem(seenKey, "1");
  } catch (error) {
    seen = false;
  }
  if (!seen) show();
})();
