// Puts the page together as one file: the shared script (the checker's module) and the page's
// script inline, and the workers' source as a string, started from a blob after the shared
// script's text, so that nothing is fetched and file:// works.
'use strict';
const fs = require('fs');
const [html, shared, main, worker, out] = process.argv.slice(2);
const inline = (s) => s.replace(/<\/script/gi, '<\\/script');
const workerSource = JSON.stringify(fs.readFileSync(worker, 'utf8'));
const script = `window.DELIMCHECK_WORKER_SOURCE=${workerSource};\n${fs.readFileSync(main, 'utf8')}`;
const scripts = `<script id="shared-script">${inline(fs.readFileSync(shared, 'utf8'))}</script>\n<script>${inline(script)}</script>`;
const page = fs.readFileSync(html, 'utf8').replace('<!--SCRIPT-->', () => scripts);
fs.writeFileSync(out, page);
