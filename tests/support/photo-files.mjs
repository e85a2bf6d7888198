// Image files for the photo tests, drawn by the page's own canvas so that no binary fixture is
// kept: plain JPEG and PNG pictures, a transparent PNG, and a JPEG carrying EXIF (camera make,
// orientation, GPS) spliced in after its start marker.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

export const EXIF_MAKE = 'VeluneTestCam';

// Draws a warm gradient with a dark square in the top-left corner, so orientation can be read
// back from the pixels. `transparent` leaves the right half fully transparent.
export async function drawImage(page, { width, height, type = 'image/jpeg', transparent = false, quality = 0.9 }) {
  const dataUrl = await page.evaluate(
    ([w, h, t, clear, q]) => {
      const canvas = document.createElement('canvas');
      canvas.width = w;
      canvas.height = h;
      const ctx = canvas.getContext('2d');
      const g = ctx.createLinearGradient(0, 0, w, h);
      g.addColorStop(0, '#e8b4c4');
      g.addColorStop(1, '#8f7bb0');
      ctx.fillStyle = g;
      ctx.fillRect(0, 0, w, h);
      ctx.fillStyle = '#201018';
      ctx.fillRect(0, 0, Math.ceil(w / 4), Math.ceil(h / 4));
      if (clear) ctx.clearRect(Math.floor(w / 2), 0, Math.ceil(w / 2), h);
      return canvas.toDataURL(t, q);
    },
    [width, height, type, transparent, quality],
  );
  return Buffer.from(dataUrl.split(',')[1], 'base64');
}

// An APP1 Exif segment: IFD0 with Make, Orientation and a GPS pointer; a GPS IFD with its
// version and a latitude reference. Little-endian TIFF.
export function exifSegment(orientation = 1) {
  const make = Buffer.from(`${EXIF_MAKE}\0`, 'latin1');
  const ifd0 = 8;
  const ifd0Size = 2 + 3 * 12 + 4;
  const makeAt = ifd0 + ifd0Size;
  const gpsAt = makeAt + make.length;
  const tiff = Buffer.alloc(gpsAt + 2 + 2 * 12 + 4);
  tiff.write('II', 0, 'latin1');
  tiff.writeUInt16LE(42, 2);
  tiff.writeUInt32LE(ifd0, 4);
  const entry = (at, tag, type, count, value) => {
    tiff.writeUInt16LE(tag, at);
    tiff.writeUInt16LE(type, at + 2);
    tiff.writeUInt32LE(count, at + 4);
    if (Buffer.isBuffer(value)) value.copy(tiff, at + 8);
    else if (type === 3) tiff.writeUInt16LE(value, at + 8);
    else tiff.writeUInt32LE(value, at + 8);
  };
  tiff.writeUInt16LE(3, ifd0);
  entry(ifd0 + 2, 0x010f, 2, make.length, makeAt);
  entry(ifd0 + 14, 0x0112, 3, 1, orientation);
  entry(ifd0 + 26, 0x8825, 4, 1, gpsAt);
  make.copy(tiff, makeAt);
  tiff.writeUInt16LE(2, gpsAt);
  entry(gpsAt + 2, 0x0000, 1, 4, Buffer.from([2, 2, 0, 0]));
  entry(gpsAt + 14, 0x0001, 2, 2, Buffer.from('N\0', 'latin1'));
  const body = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff]);
  const head = Buffer.alloc(4);
  head.writeUInt16BE(0xffe1, 0);
  head.writeUInt16BE(body.length + 2, 2);
  return Buffer.concat([head, body]);
}

export function withExif(jpeg, orientation) {
  if (jpeg[0] !== 0xff || jpeg[1] !== 0xd8) throw new Error('not a JPEG');
  return Buffer.concat([jpeg.subarray(0, 2), exifSegment(orientation), jpeg.subarray(2)]);
}

// Writes the named buffers into `dir` and answers their paths in the same order.
export function writeFiles(dir, files) {
  return files.map(([name, bytes]) => {
    const file = path.join(dir, name);
    fs.writeFileSync(file, bytes);
    return file;
  });
}

function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; k += 1) crc = crc & 1 ? 0xedb88320 ^ (crc >>> 1) : crc >>> 1;
  }
  return (crc ^ 0xffffffff) >>> 0;
}

function pngChunk(type, data) {
  const head = Buffer.alloc(4);
  head.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([head, body, crc]);
}

// A one-grey PNG of any size: its pixels compress to almost nothing, so a huge image stays a
// small file (12 000 × 9 000 is about 125 kB).
export function flatPng(width, height, grey = 180) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth; colour type 0 (grey), no interlace
  const row = Buffer.alloc(width + 1, grey);
  row[0] = 0;
  const raw = Buffer.alloc(row.length * height);
  for (let y = 0; y < height; y += 1) row.copy(raw, y * row.length);
  const signature = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);
  return Buffer.concat([signature, pngChunk('IHDR', ihdr), pngChunk('IDAT', zlib.deflateSync(raw)), pngChunk('IEND', Buffer.alloc(0))]);
}
