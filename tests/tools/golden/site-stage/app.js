// Counts the gallery's pictures into its caption; no timers, no network.
(function () {
  'use strict';
  var figures = document.querySelectorAll('#gallery figure');
  var caption = document.getElementById('gallery-caption');
  if (caption) {
    caption.textContent = figures.length + ' pictures, counted by app.js';
  }
})();
