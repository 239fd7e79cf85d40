// The document carried inside PNG and SVG exports, so that the picture opens
// again as the document it shows: in a PNG an iTXt chunk of the keyword
// "tarnwick-project", in an SVG a <metadata> element; either holds the
// project text compressed with zlib. docs/project-format.md describes both;
// the native side finds them when such a picture is opened.
import { bytesToBase64 } from '../native/native.js';

export const PNG_KEYWORD = 'tarnwick-project';
export const SVG_NAMESPACE = 'https://tarnwick.com/ns/project';

// The project text as a zlib stream (the Compression Streams "deflate"
// format, which is zlib's, as PNG wants it).
export async function compressDocument(text) {
  const stream = new Blob([text]).stream().pipeThrough(new CompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

let crcTable = null;
function crc32(bytes) {
  if (!crcTable) {
    crcTable = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      crcTable[n] = c >>> 0;
    }
  }
  let crc = 0xffffffff;
  for (let i = 0; i < bytes.length; i++) crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

// iTXt: keyword, NUL, compression flag 1, method 0, empty language tag and
// translated keyword (each ended by NUL), then the compressed text.
function documentChunk(compressed) {
  const head = new TextEncoder().encode(`${PNG_KEYWORD}\0\x01\x00\0\0`);
  const chunk = new Uint8Array(12 + head.length + compressed.length);
  const view = new DataView(chunk.buffer);
  view.setUint32(0, head.length + compressed.length);
  chunk.set(new TextEncoder().encode('iTXt'), 4);
  chunk.set(head, 8);
  chunk.set(compressed, 8 + head.length);
  view.setUint32(chunk.length - 4, crc32(chunk.subarray(4, chunk.length - 4)));
  return chunk;
}

// The PNG with the chunk put in before its pixels (the first IDAT), where
// readers look for text chunks; the PNG as it is when it has no IDAT.
export function pngWithDocument(png, compressed) {
  const view = new DataView(png.buffer, png.byteOffset, png.byteLength);
  for (let at = 8; at + 12 <= png.length; at += 12 + view.getUint32(at)) {
    if (String.fromCharCode(...png.subarray(at + 4, at + 8)) !== 'IDAT') continue;
    const chunk = documentChunk(compressed);
    const out = new Uint8Array(png.length + chunk.length);
    out.set(png.subarray(0, at));
    out.set(chunk, at);
    out.set(png.subarray(at), at + chunk.length);
    return out;
  }
  return png;
}

// The SVG with <metadata> first inside its root element: the compressed text
// as base64, which needs no escaping and survives any XML tool.
export function svgWithDocument(svg, compressed) {
  const root = /<svg[\s>][^>]*>/.exec(svg);
  if (!root || root[0].endsWith('/>')) return svg;
  const end = root.index + root[0].length;
  const metadata = `\n<metadata><tarnwick:project xmlns:tarnwick="${SVG_NAMESPACE}" compression="zlib">`
    + `${bytesToBase64(compressed)}</tarnwick:project></metadata>`;
  return svg.slice(0, end) + metadata + svg.slice(end);
}
