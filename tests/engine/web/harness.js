// Shared by the engine pages that web_test.py opens in headless Chromium: the sheets to load
// come in the query, and what the engine drew, with every warning and error the page met, goes
// back to the test as one JSON report.
'use strict';

const params = new URLSearchParams(location.search);
const titles = params.get('sheets').split(',');
const renderer = params.get('renderer');

// Phaser warns of an animation key met twice and of a frame a tag names that the texture lacks;
// any warning fails the test.
const messages = [];
for (const level of ['warn', 'error']) {
  const original = console[level].bind(console);
  console[level] = (...args) => {
    messages.push(`console.${level}: ${args.map(String).join(' ')}`);
    original(...args);
  };
}
// An error outside the check (in an engine's callback) ends the page as well.
addEventListener('error', event => report({ error: `${event.message} at ${event.filename}:${event.lineno}` }));
addEventListener('unhandledrejection', event => report({ error: String(event.reason && event.reason.stack || event.reason) }));

// The RGBA bytes of a rectangle of an image or canvas, base64, as the test reads them back.
function pixelsOf(source, x, y, width, height) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  context.drawImage(source, x, y, width, height, 0, 0, width, height);
  const bytes = context.getImageData(0, 0, width, height).data;
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000)
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

// The frame an animation shows at 0.5 ms, 1.5 ms, ... over `span` ms, advanced by advance(ms):
// half-millisecond points, so that no sample falls on a frame's boundary.
function timeline(advance, currentFrame, span) {
  const shown = [];
  advance(0.5);
  for (let t = 0; t < span; ++t) {
    shown.push(currentFrame());
    advance(1);
  }
  return shown;
}

let reported = false;
function report(result) {
  if (reported)
    return;
  reported = true;
  fetch('/report', { method: 'POST', body: JSON.stringify({ ...result, messages }) });
}

// Runs the page's check, reporting what it threw as the page's error.
async function run(check) {
  try {
    report(await check());
  } catch (error) {
    report({ error: String(error && error.stack || error) });
  }
}
