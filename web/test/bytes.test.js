// The bytes the page and its workers keep: after any run of the editor's changes, made in
// place, they must be the UTF-8 of the text, or the change refused with nothing touched.
'use strict';
const test = require('node:test');
const assert = require('node:assert');

const encoder = new TextEncoder();
const load = () => import('../page/bytes.mjs');

// Changes [from, to, inserted] in ascending, old positions, applied to a string.
function apply(text, changes) {
  let out = '';
  let at = 0;
  for (const [from, to, inserted] of changes) {
    out += text.slice(at, from) + inserted;
    at = to;
  }
  return out + text.slice(at);
}
function assertHolds(bytes, text, what) {
  assert.strictEqual(bytes.length, text.length, what);
  assert.deepStrictEqual(Buffer.from(bytes.bytes), Buffer.from(encoder.encode(text)), what);
}

test('changes made in place give the text\'s UTF-8', async () => {
  const { Bytes } = await load();
  const cases = [
    // text, changes, and whether they can be made in place
    { text: 'puts {a}\n', changes: [[5, 5, '[x] ']], ok: true },
    { text: 'set s "caf\u00e9"\n', changes: [[0, 3, 'variable'], [10, 11, '\u00e8s']], ok: true },
    { text: '\u00e9\u00e9\u00e9 {\n', changes: [[1, 2, '']], ok: true },
    { text: 'a\u{1F600}b {\n', changes: [[1, 3, '\u4e2d'], [4, 4, '\u{1F601}}']], ok: true },
    { text: 'a\u{1F600}b', changes: [[3, 3, 'x'], [4, 4, '\u00e0']], ok: true },
    { text: '\u4e2d\u6587 [x]', changes: [[0, 5, ''], [6, 6, ']']], ok: true },
    // a change that splits a surrogate pair, or inserts half of one
    { text: 'a\u{1F600}b', changes: [[2, 2, 'x']], ok: false },
    { text: 'a\u{1F600}b', changes: [[0, 2, '']], ok: false },
    { text: 'a\u{1F600}b', changes: [[2, 4, '']], ok: false },
    { text: 'ab', changes: [[1, 1, '\ud83d']], ok: false },
    { text: 'ab', changes: [[1, 1, '\ude00x']], ok: false },
  ];
  for (const c of cases) {
    const what = JSON.stringify(c);
    const bytes = new Bytes();
    bytes.set(c.text);
    assertHolds(bytes, c.text, what);
    assert.strictEqual(bytes.patch(c.changes), c.ok, what);
    assertHolds(bytes, c.ok ? apply(c.text, c.changes) : c.text, what);
  }
});

test('a text with a lone surrogate is encoded whole, never changed in place', async () => {
  const { Bytes } = await load();
  // Deleting the x would pair the halves: four bytes where the kept ones have two U+FFFD.
  const bytes = new Bytes();
  bytes.set('\ud83dx\ude00');
  assertHolds(bytes, '\ud83dx\ude00', 'set');
  assert.strictEqual(bytes.patchable, false);
  assert.strictEqual(bytes.patch([[1, 2, '']]), false);
});

test('a long run of random changes keeps the bytes right', async () => {
  const { Bytes } = await load();
  // A small generator, so that a failure can be run again.
  let seed = 12345;
  const random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const pieces = ['{', '}', '[', ']', '"', ' ', '\n', 'x', 'puts ', '\u00e9', '\u00df', '\u4e2d', '\u{1F600}', '\u20ac\u{1F4A9}a'];
  const pick = () => pieces[Math.floor(random() * pieces.length)];
  // A position that does not split a surrogate pair.
  const at = (text, pos) => (pos > 0 && pos < text.length && /[\udc00-\udfff]/.test(text[pos]) ? pos - 1 : pos);
  let text = 'proc p {} {\n  set s "caf\u00e9"\n}\n';
  const bytes = new Bytes();
  bytes.set(text);
  for (let step = 0; step < 3000; ++step) {
    const changes = [];
    let from = 0;
    const count = 1 + Math.floor(random() * 3);
    for (let k = 0; k < count && from <= text.length; ++k) {
      const a = at(text, from + Math.floor(random() * Math.max(1, (text.length - from) / 2)));
      const b = at(text, Math.min(text.length, a + Math.floor(random() * 4)));
      if (a > text.length || b < a) break;
      let inserted = '';
      for (let n = Math.floor(random() * 3); n > 0; --n) inserted += pick();
      changes.push([a, b, inserted]);
      from = b + 1;
    }
    const what = `step ${step}: ${JSON.stringify(changes)}`;
    assert.strictEqual(bytes.patch(changes), true, what);
    text = apply(text, changes);
    assertHolds(bytes, text, what);
  }
});
