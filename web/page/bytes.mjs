// A text's UTF-8 bytes, buffer[0, size), in a buffer kept from one check to the next: encoding
// into it costs a third of encoding into a new one each time, with no garbage to collect. The
// editor's changes, in its positions (UTF-16 code units), are made to the bytes in place
// instead of encoding the whole text again; for that the places of the characters beyond ASCII
// are kept, each with the bytes it has more than code units, to map a position to its byte.

const encoder = new TextEncoder();
// Past this many characters beyond ASCII, keeping their places at each change costs more than
// it saves: such a text is encoded whole instead.
const WIDE_MAX = 1 << 16;
// A surrogate without its other half: encoded as U+FFFD, which the half that may come later
// would not mend.
const LONE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;
const WIDE = /[^\x00-\x7f]/g;
const ANY_WIDE = /[^\x00-\x7f]/;

// The characters beyond ASCII of text, at offset + their index: their places, their code units
// (2 for a surrogate pair) and the bytes they have more than code units.
function wideOf(text, offset, into) {
  WIDE.lastIndex = 0;
  for (let m = WIDE.exec(text); m !== null; m = WIDE.exec(text)) {
    const c = text.charCodeAt(m.index);
    const pair = c >= 0xd800 && c <= 0xdbff && m.index + 1 < text.length;
    into.at.push(offset + m.index);
    into.units.push(pair ? 2 : 1);
    into.more.push(c < 0x800 ? 1 : 2);
    if (pair) WIDE.lastIndex = m.index + 2;
  }
}

export class Bytes {
  constructor() {
    this.buffer = new Uint8Array(0);
    this.size = 0;
    this.length = 0; // the text's, in code units
    this.set('');
  }

  room(bytes) {
    if (this.buffer.length >= bytes) return;
    const bigger = new Uint8Array(bytes + (bytes >> 2) + 65536);
    bigger.set(this.buffer.subarray(0, this.size));
    this.buffer = bigger;
  }

  // Whether changes can be made in place: not when the text has a lone surrogate or too many
  // characters beyond ASCII.
  get patchable() { return this.wide !== null; }

  set(text) {
    this.room(text.length * 3);
    this.size = encoder.encodeInto(text, this.buffer).written;
    this.length = text.length;
    this.wide = { at: [], units: [], more: [] };
    if (this.size !== text.length) {
      if (LONE.test(text)) this.wide = null;
      else wideOf(text, 0, this.wide);
      if (this.wide !== null && this.wide.at.length > WIDE_MAX) this.wide = null;
    }
    this.count();
  }

  // The sums of the bytes more than code units before each wide character, and after the last.
  count() {
    if (this.wide === null) return;
    const { more } = this.wide;
    const before = new Array(more.length + 1);
    before[0] = 0;
    for (let i = 0; i < more.length; ++i) before[i + 1] = before[i] + more[i];
    this.wide.before = before;
  }

  // How many wide characters start before position pos.
  below(pos) {
    const { at } = this.wide;
    let lo = 0;
    let hi = at.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (at[mid] < pos) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  // The byte offset of position pos, or -1 when pos splits a surrogate pair.
  byteOf(pos) {
    const i = this.below(pos);
    if (i > 0 && this.wide.units[i - 1] === 2 && this.wide.at[i - 1] + 1 === pos) return -1;
    return pos + this.wide.before[i];
  }

  // Changes [from, to, inserted], ascending and in the old text's positions, made in place;
  // false, with nothing changed, when they cannot be (see patchable, and a change that splits
  // a surrogate pair or inserts half of one).
  patch(changes) {
    if (this.wide === null) return false;
    const spans = [];
    let grows = 0;
    for (const [from, to, inserted] of changes) {
      if (from > to || to > this.length) return false;
      const ascii = !ANY_WIDE.test(inserted);
      if (!ascii && LONE.test(inserted)) return false;
      const byteFrom = this.byteOf(from);
      const byteTo = this.byteOf(to);
      if (byteFrom < 0 || byteTo < 0) return false;
      const encoded = ascii ? null : encoder.encode(inserted);
      const bytes = ascii ? inserted.length : encoded.length;
      spans.push({ byteFrom, byteTo, encoded, bytes });
      grows += Math.max(0, bytes - (byteTo - byteFrom));
    }
    this.room(this.size + grows);
    // The last change first, so that the offsets of those before it still hold.
    for (let i = changes.length - 1; i >= 0; --i) {
      const { byteFrom, byteTo, encoded, bytes } = spans[i];
      this.buffer.copyWithin(byteFrom + bytes, byteTo, this.size);
      this.size += bytes - (byteTo - byteFrom);
      if (encoded) this.buffer.set(encoded, byteFrom);
      else encoder.encodeInto(changes[i][2], this.buffer.subarray(byteFrom, byteFrom + bytes));
    }
    for (const [from, to, inserted] of changes) this.length += inserted.length - (to - from);
    this.moveWide(changes);
    return true;
  }

  // The wide characters' places after changes: those in a replaced span gone, those after it
  // moved, and those inserted added.
  moveWide(changes) {
    const old = this.wide;
    const next = { at: [], units: [], more: [] };
    let i = 0;
    let shift = 0;
    const keep = (j) => {
      next.at.push(old.at[j] + shift);
      next.units.push(old.units[j]);
      next.more.push(old.more[j]);
    };
    for (const [from, to, inserted] of changes) {
      for (; i < old.at.length && old.at[i] < from; ++i) keep(i);
      for (; i < old.at.length && old.at[i] < to; ++i);
      wideOf(inserted, from + shift, next);
      shift += inserted.length - (to - from);
    }
    for (; i < old.at.length; ++i) keep(i);
    this.wide = next.at.length > WIDE_MAX ? null : next;
    this.count();
  }

  get bytes() { return this.buffer.subarray(0, this.size); }
}
