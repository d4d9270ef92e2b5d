// What the page and its workers share, loaded once in the page and before each worker's own
// script: the checker's module, a text's bytes kept from one check to the next, and a check.
import { run } from 'delimcheck';
import { Bytes } from './bytes.mjs';

const decoder = new TextDecoder();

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
