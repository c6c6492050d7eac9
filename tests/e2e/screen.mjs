// Pictures of a test desktop read with xwd: the screen, one window's own pixels with their alpha,
// the two laid over each other as a compositor shows them, and a PNG form for test artefacts.
// (xwd reads windows unblended, so a transparent window's clear parts come out black on the
// screen picture; `over` blends its own pixels instead.)
import { execFileSync } from 'node:child_process';
import { crc32, deflateSync } from 'node:zlib';

// A picture: `width`, `height` and `rgba(x, y)`, giving [red, green, blue, alpha].
export function readXwd(xwd) {
  const field = (i) => xwd.readUInt32BE(i * 4);
  const [headerSize, depth, width, height, byteOrder, bitsPerPixel, bytesPerLine] = [0, 3, 4, 5, 7, 11, 12].map(field);
  const masks = [14, 15, 16].map(field);
  if (bitsPerPixel !== 24 && bitsPerPixel !== 32) throw new Error(`xwd: ${bitsPerPixel} bits per pixel, expected 24 or 32`);
  const bytes = bitsPerPixel / 8;
  const data = headerSize + field(19) * 12;
  const shifts = masks.map((m) => Math.log2(m & -m));
  return {
    width,
    height,
    rgba(x, y) {
      const at = data + y * bytesPerLine + x * bytes;
      const value = byteOrder === 0 ? xwd.readUIntLE(at, bytes) : xwd.readUIntBE(at, bytes);
      return [...masks.map((m, i) => (value & m) >>> shifts[i]), depth === 32 ? value >>> 24 : 255];
    },
  };
}

const xwd = (env, args) => readXwd(execFileSync('xwd', ['-silent', ...args], { env, timeout: 30000, maxBuffer: 64 << 20 }));

export const captureScreen = (env) => xwd(env, ['-root']);
export const captureWindow = (env, id) => xwd(env, ['-id', String(id)]);

// `top` laid over `under` with its upper-left corner at (left, y): its pixels blended by their
// alpha (premultiplied, as X stores them).
export function over(under, top, left, y0) {
  return {
    width: under.width,
    height: under.height,
    rgba(x, y) {
      const below = under.rgba(x, y);
      if (x < left || y < y0 || x >= left + top.width || y >= y0 + top.height) return below;
      const above = top.rgba(x - left, y - y0);
      const keep = 1 - above[3] / 255;
      return [0, 1, 2].map((i) => Math.round(above[i] + below[i] * keep)).concat(255);
    },
  };
}

export function png(picture) {
  const { width, height } = picture;
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0, o = 0; y < height; y++) {
    rows[o++] = 0; // no filter
    for (let x = 0; x < width; x++) {
      const [r, g, b] = picture.rgba(x, y);
      rows[o++] = r;
      rows[o++] = g;
      rows[o++] = b;
    }
  }
  const chunk = (type, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(type, 4, 'latin1');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
    return Buffer.concat([head, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8 bits a channel, RGB
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}
