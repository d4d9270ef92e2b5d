// The checks, off the page's thread, with the script the page shares with it (loaded first):
// a "check" as the text changes, and a "repair" once typing stops, in a worker of its own.
const { Bytes, check } = self.delimcheckShared;

// The editor's text as last sent (the page sends it whole once, then only its changes), and
// its bytes, kept.
let text = '';
const bytes = new Bytes();
function update(data) {
  if (data.text !== undefined) {
    text = data.text;
    bytes.set(text);
    return true;
  }
  const parts = [];
  let at = 0;
  for (const [from, to, inserted] of data.changes) {
    if (from < at || to > text.length) return false;
    parts.push(text.slice(at, from), inserted);
    at = to;
  }
  parts.push(text.slice(at));
  const next = parts.join('');
  if (next.length !== data.length) return false;
  text = next;
  if (!bytes.patch(data.changes)) bytes.set(text);
  return true;
}

self.onmessage = (event) => {
  const { id, kind, letters, listing } = event.data;
  const started = performance.now();
  try {
    if (!update(event.data)) {
      text = '';
      self.postMessage({ id, kind, resync: true });
      return;
    }
    const { diagnostics, listing: listed, diff, runMs } = check(bytes.bytes, { kind, letters, listing });
    // When it started and ended, on the clock the page shares, for the measurements.
    const clock = performance.timeOrigin;
    self.postMessage({ id, kind, diagnostics, listing: listed, diff, ms: performance.now() - started, runMs,
      startedAt: clock + started, endedAt: clock + performance.now() });
  } catch (e) {
    self.postMessage({ id, kind, error: String((e && e.message) || e), ms: performance.now() - started });
  }
};
// The module made before the first text comes, so that a check's time is the check's.
check(new Uint8Array(0), { kind: 'check' });
self.postMessage({ ready: true });
