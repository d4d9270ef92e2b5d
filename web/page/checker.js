// What the page and its workers share, loaded once in the page and before each worker's own
// script: the checker's module, a text's bytes kept from one check to the next, and a check.
import { run } from 'delimcheck';

const decoder = new TextDecoder();
const encoder = new TextEncoder();
const isAscii = (s) => !/[^\x00-\x7f]/.test(s);

// A text's UTF-8 bytes, buffer[0, size), in a buffer kept from one check to the next: encoding
// into it costs a third of encoding into a new one each time, with no garbage to collect. While
// the text is all ASCII, its positions are its bytes' offsets, and ASCII changes are made to the
// bytes in place instead of encoding the whole text again.
class Bytes {
  constructor() {
    this.buffer = new Uint8Array(0);
    this.size = 0;
    this.ascii = true;
  }

  room(bytes) {
    if (this.buffer.length >= bytes) return;
    const bigger = new Uint8Array(bytes + (bytes >> 2) + 65536);
    bigger.set(this.buffer.subarray(0, this.size));
    this.buffer = bigger;
  }

  set(text) {
    this.room(text.length * 3);
    this.size = encoder.encodeInto(text, this.buffer).written;
    this.ascii = this.size === text.length;
  }

  // Changes [from, to, inserted], ascending and in the old text's positions, made in place;
  // false, with nothing changed, when a change or the text is not all ASCII.
  patch(changes) {
    if (!this.ascii || !changes.every((c) => isAscii(c[2]))) return false;
    let grows = 0;
    for (const [from, to, inserted] of changes) grows += Math.max(0, inserted.length - (to - from));
    this.room(this.size + grows);
    // The last change first, so that the positions of those before it still hold.
    for (let i = changes.length - 1; i >= 0; --i) {
      const [from, to, inserted] = changes[i];
      this.buffer.copyWithin(from + inserted.length, to, this.size);
      this.size += inserted.length - (to - from);
      encoder.encodeInto(inserted, this.buffer.subarray(from, from + inserted.length));
    }
    return true;
  }

  get bytes() { return this.buffer.subarray(0, this.size); }
}

// A "check" gives a text's diagnostics (the json format's objects) and its listing, fast: its
// input is a pipe, which the checker does not read again to look for a repair. A "repair"
// reads it as a file, for the repair and its diff, which may take a while. runMs: the time of
// the module's runs.
function check(bytes, { kind, letters, listing }) {
  let runMs = 0;
  const runText = (args, pipe) => {
    const t = performance.now();
    const r = run(args, { stdin: bytes, stdinPipe: pipe });
    runMs += performance.now() - t;
    if (r.status === 2) throw new Error(decoder.decode(r.stderr).trim() || 'the check failed');
    return decoder.decode(r.stdout);
  };
  const flags = letters ? ['-' + letters] : [];
  const diagnostics = JSON.parse(runText([...flags, '--format=json'], kind !== 'repair'));
  const listed = kind === 'check' && listing ? runText(['-' + (letters || '') + listing], true) : '';
  const diff = kind === 'repair' && diagnostics.some((d) => d.fix) ? runText([...flags, '--diff'], false) : '';
  return { diagnostics, listing: listed, diff, runMs };
}

globalThis.delimcheckShared = { Bytes, check };
