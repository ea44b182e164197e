// Cuts an installer source into pieces of one size (the last may be shorter) and encodes them
// as the update commands take them.

const nativeToBase64 = typeof Uint8Array.prototype.toBase64 === 'function' ? Uint8Array.prototype.toBase64 : null;

/** @param {Uint8Array} bytes */
export function toBase64(bytes) {
  // The engine's own encoder, where it has one, is several times faster than btoa.
  if (nativeToBase64) return nativeToBase64.call(bytes);
  let binary = '';
  for (let at = 0; at < bytes.length; at += 0x8000) {
    binary += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
  }
  return btoa(binary);
}

function asBytes(value) {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  throw new TypeError('the stream must yield bytes (Uint8Array, ArrayBuffer or a typed array)');
}

function isBlob(source) {
  return typeof Blob === 'function' && source instanceof Blob;
}

function isStream(source) {
  return source !== null && typeof source === 'object' && typeof source.getReader === 'function';
}

function bufferPieces(bytes, size) {
  let at = 0;
  return {
    total: bytes.length,
    async next() {
      if (at >= bytes.length) return null;
      const piece = bytes.subarray(at, Math.min(bytes.length, at + size));
      at += piece.length;
      return piece;
    },
    cancel() {},
  };
}

function blobPieces(blob, size) {
  let at = 0;
  return {
    total: blob.size,
    async next() {
      if (at >= blob.size) return null;
      const end = Math.min(blob.size, at + size);
      const piece = new Uint8Array(await blob.slice(at, end).arrayBuffer());
      at = end;
      return piece;
    },
    cancel() {},
  };
}

// A stream's pieces come in whatever sizes its producer chose; they are gathered or split.
function streamPieces(stream, size, total) {
  const reader = stream.getReader();
  let rest = new Uint8Array(0);
  let ended = false;
  return {
    total,
    async next() {
      const parts = [];
      let length = 0;
      while (length < size) {
        if (rest.length === 0) {
          if (ended) break;
          const { done, value } = await reader.read();
          if (done) { ended = true; break; }
          rest = asBytes(value);
          continue;
        }
        const take = Math.min(size - length, rest.length);
        parts.push(rest.subarray(0, take));
        rest = rest.subarray(take);
        length += take;
      }
      if (length === 0) return null;
      if (parts.length === 1) return parts[0];
      const piece = new Uint8Array(length);
      let at = 0;
      for (const part of parts) { piece.set(part, at); at += part.length; }
      return piece;
    },
    cancel(reason) {
      if (!ended) reader.cancel(reason).catch(() => {});
      ended = true;
    },
  };
}

/**
 * The pieces of `source`, `size` bytes each.
 * @param {Blob | ArrayBuffer | ArrayBufferView | ReadableStream} source
 * @param {number} size
 * @param {number} [declaredTotal] the size of a stream, when known
 * @returns {{total: number | undefined, next(): Promise<Uint8Array | null>, cancel(reason?: unknown): void}}
 */
export function piecesOf(source, size, declaredTotal) {
  if (source instanceof ArrayBuffer) return bufferPieces(new Uint8Array(source), size);
  if (ArrayBuffer.isView(source)) return bufferPieces(asBytes(source), size);
  if (isBlob(source)) return blobPieces(source, size);
  if (isStream(source)) return streamPieces(source, size, declaredTotal);
  throw new TypeError('the installer must be a Blob, an ArrayBuffer, a typed array or a ReadableStream');
}
