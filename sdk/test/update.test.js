import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import {
  update, CHUNK_SIZE, progressPercent, NotInDesktopError, NotAllowedError, UpdateError,
  UpdateSignatureError, UpdateVersionError, UpdateIncompleteError, UpdateFileError, KorviError,
} from '../src/index.js';
import { FakeShell } from './fake-shell.js';

afterEach(() => FakeShell.remove());

function pattern(size, seed = 7) {
  const bytes = new Uint8Array(size);
  let state = seed;
  for (let i = 0; i < size; i++) { state = (state * 1103515245 + 12345) >>> 0; bytes[i] = state >>> 24; }
  return bytes;
}

// A stream that yields `bytes` in pieces of `step` bytes, typed as `kind`.
function streamOf(bytes, step, onCancel) {
  let at = 0;
  return new ReadableStream({
    pull(controller) {
      if (at >= bytes.length) { controller.close(); return; }
      controller.enqueue(bytes.slice(at, at + step));
      at += step;
    },
    cancel(reason) { if (onCancel) onCancel(reason); },
  });
}

const SIZES = [1, 2, 3, CHUNK_SIZE - 1, CHUNK_SIZE, CHUNK_SIZE + 1, 2 * CHUNK_SIZE - 1, 2 * CHUNK_SIZE,
  2 * CHUNK_SIZE + 1, 3 * CHUNK_SIZE + 17];

const SOURCES = {
  ArrayBuffer: (bytes) => bytes.slice().buffer,
  Uint8Array: (bytes) => bytes,
  'DataView of a larger buffer': (bytes) => {
    const larger = new Uint8Array(bytes.length + 10);
    larger.set(bytes, 5);
    return new DataView(larger.buffer, 5, bytes.length);
  },
  Blob: (bytes) => new Blob([bytes]),
  'stream of 1000-byte pieces': (bytes) => streamOf(bytes, 1000),
  'stream of 300 KiB pieces': (bytes) => streamOf(bytes, 300 * 1024),
  'stream of whole chunks': (bytes) => streamOf(bytes, CHUNK_SIZE),
};

test('the chunk size is the fastest of the update stream benchmark', () => {
  assert.equal(CHUNK_SIZE, 256 * 1024);
});

for (const [kind, make] of Object.entries(SOURCES)) {
  test(`chunks of ${kind} are whole chunks but the last, and the bytes arrive exactly`, async () => {
    for (const size of SIZES) {
      const shell = new FakeShell().install();
      const bytes = pattern(size, size);
      const path = await update.install(make(bytes), { filename: 'Panel.deb' });
      assert.equal(path, '/tmp/korvi-update/Panel.deb');
      const expected = Math.ceil(size / CHUNK_SIZE);
      assert.equal(shell.chunks.length, expected, `${size} bytes`);
      shell.chunks.forEach((chunk, i) => {
        assert.equal(chunk.length, i < expected - 1 ? CHUNK_SIZE : size - (expected - 1) * CHUNK_SIZE, `${size} bytes, chunk ${i}`);
      });
      assert.deepEqual(shell.bytes(), bytes, `${size} bytes`);
      const begin = shell.calls.find((call) => call.command === 'korvi_update_begin');
      const isStream = kind.startsWith('stream');
      assert.deepEqual(begin.args, isStream ? { filename: 'Panel.deb' } : { filename: 'Panel.deb', total: size });
      assert.deepEqual(shell.commands().filter((c) => c.startsWith('korvi_update_')),
        ['korvi_update_begin', ...Array(expected).fill('korvi_update_chunk'), 'korvi_update_install']);
    }
  });
}

test('a stream declares the total it is given', async () => {
  const shell = new FakeShell().install();
  const bytes = pattern(CHUNK_SIZE + 5);
  await update.install(streamOf(bytes, 4096), { filename: 'x.AppImage', total: bytes.length });
  assert.deepEqual(shell.calls.find((call) => call.command === 'korvi_update_begin').args,
    { filename: 'x.AppImage', total: bytes.length });
});

test('a File gives its own name; the signature goes with the install', async () => {
  const shell = new FakeShell().install();
  const FileClass = globalThis.File ?? (await import('node:buffer')).File;
  const file = new FileClass([pattern(10)], 'Korvi-1.2.0.AppImage');
  await update.install(file, { signature: 'untrusted comment: x\nRW...\n' });
  assert.equal(shell.calls.find((call) => call.command === 'korvi_update_begin').args.filename, 'Korvi-1.2.0.AppImage');
  assert.deepEqual(shell.calls.at(-1), { command: 'korvi_update_install', args: { signature: 'untrusted comment: x\nRW...\n' } });
});

test('without a signature the install has no arguments', async () => {
  const shell = new FakeShell().install();
  await update.install(pattern(10), { filename: 'a.deb' });
  assert.deepEqual(shell.calls.at(-1), { command: 'korvi_update_install', args: {} });
});

for (const events of ['after', 'before', 'none']) {
  test(`progress is monotonic and ends at 100 (progress events ${events} the answers)`, async () => {
    const shell = new FakeShell().install();
    shell.progressEvents = events;
    const size = 5 * CHUNK_SIZE + 3;
    const seen = [];
    await update.install(pattern(size), { filename: 'a.deb', onProgress: (p) => seen.push(p) });
    assert.ok(seen.length >= 1);
    for (let i = 1; i < seen.length; i++) {
      assert.ok(seen[i].received > seen[i - 1].received, 'received grows');
      assert.ok(seen[i].percent >= seen[i - 1].percent, 'percent does not fall');
    }
    assert.deepEqual(seen.at(-1), { received: size, total: size, percent: 100 });
    for (const p of seen) assert.equal(p.percent, progressPercent(p.received, size));
    assert.equal(seen.length, 6, 'every chunk told once');
  });
}

test('progress without the shell\'s events still ends at 100', async () => {
  const shell = new FakeShell().install();
  shell.listenFailure = 'Command plugin:event|listen not allowed by ACL';
  const seen = [];
  await update.install(pattern(2 * CHUNK_SIZE), { filename: 'a.deb', onProgress: (p) => seen.push(p.percent) });
  assert.deepEqual(seen, [50, 100]);
});

test('progress of a stream of unknown size is -1', async () => {
  new FakeShell().install();
  const seen = [];
  await update.install(streamOf(pattern(CHUNK_SIZE + 1), 999), { filename: 'a.deb', onProgress: (p) => seen.push(p) });
  assert.deepEqual(seen, [{ received: CHUNK_SIZE, total: 0, percent: -1 }, { received: CHUNK_SIZE + 1, total: 0, percent: -1 }]);
});

test('events that are not this stream\'s are not told as its progress', async () => {
  const shell = new FakeShell().install();
  shell.progressEvents = 'none';
  const seen = [];
  shell.beforeChunkAnswer = () => {
    shell.emit('korvi://update-progress', { received: 10 * CHUNK_SIZE, total: 2 * CHUNK_SIZE, percent: 100 });
    shell.emit('korvi://update-progress', { received: 1, total: 77, percent: 1 });
  };
  await update.install(pattern(2 * CHUNK_SIZE), { filename: 'a.deb', onProgress: (p) => seen.push(p.received) });
  assert.deepEqual(seen, [CHUNK_SIZE, 2 * CHUNK_SIZE]);
});

test('the progress listener is taken off afterwards', async () => {
  const shell = new FakeShell().install();
  await update.install(pattern(10), { filename: 'a.deb', onProgress: () => {} });
  await new Promise((resolve) => setTimeout(resolve, 0));
  assert.equal(shell.listeners.size, 0);
  assert.equal(shell.unlistened.length, 1);
});

test('an abort mid-stream rejects with the reason and sends nothing more', async () => {
  const shell = new FakeShell().install();
  const controller = new AbortController();
  let chunksAtAbort = -1;
  shell.beforeChunkAnswer = (n) => {
    if (n !== 3) return undefined;
    controller.abort();
    chunksAtAbort = shell.chunks.length;
    return undefined;
  };
  let cancelled = null;
  const source = streamOf(pattern(6 * CHUNK_SIZE), 64 * 1024, (reason) => { cancelled = reason; });
  await assert.rejects(update.install(source, { filename: 'a.deb', signal: controller.signal }),
    (error) => error === controller.signal.reason && error.name === 'AbortError');
  await new Promise((resolve) => setTimeout(resolve, 0));
  const commands = shell.commands();
  assert.equal(chunksAtAbort, 3);
  assert.equal(commands.filter((c) => c === 'korvi_update_chunk').length, 3, 'no chunk after the abort');
  assert.ok(!commands.includes('korvi_update_install'));
  assert.equal(cancelled, controller.signal.reason, 'the stream is cancelled');
});

test('an abort while chunks are unanswered rejects at once', async () => {
  const shell = new FakeShell().install();
  const controller = new AbortController();
  const held = [];
  shell.beforeChunkAnswer = (n) => new Promise((resolve) => {
    held.push(resolve);
    if (n === 2) controller.abort(new Error('stop'));
  });
  await assert.rejects(update.install(pattern(5 * CHUNK_SIZE), { filename: 'a.deb', signal: controller.signal }),
    { message: 'stop' });
  for (const release of held) release();
  await new Promise((resolve) => setTimeout(resolve, 0));
  assert.equal(shell.commands().filter((c) => c === 'korvi_update_chunk').length, 2);
  assert.ok(!shell.commands().includes('korvi_update_install'));
});

test('an aborted signal calls nothing', async () => {
  const shell = new FakeShell().install();
  await assert.rejects(update.install(pattern(10), { filename: 'a.deb', signal: AbortSignal.abort() }),
    { name: 'AbortError' });
  assert.deepEqual(shell.calls, []);
});

// Each failure the shell answers, on the command that answers it, and the class it becomes.
const FAILURES = [
  ['korvi_update_begin', 'Command korvi_update_begin not allowed by ACL', NotAllowedError],
  ['korvi_update_chunk', 'Command korvi_update_chunk not allowed by ACL', NotAllowedError],
  ['korvi_update_install', 'Command korvi_update_install not allowed by ACL', NotAllowedError],
  ['korvi_update_install', 'update signature missing', UpdateSignatureError],
  ['korvi_update_install', 'update signature invalid', UpdateSignatureError],
  ['korvi_update_install', 'update signature has no version', UpdateSignatureError],
  ['korvi_update_install', 'update signed by another key', UpdateSignatureError],
  ['korvi_update_install', 'update is older than this version', UpdateVersionError],
  ['korvi_update_install', 'bad update version', UpdateVersionError],
  ['korvi_update_install', 'incomplete download', UpdateIncompleteError],
  ['korvi_update_install', 'size mismatch', UpdateIncompleteError],
  ['korvi_update_install', 'no download in progress', UpdateIncompleteError],
  ['korvi_update_install', 'unsafe installer file', UpdateFileError],
  ['korvi_update_install', 'No such file or directory (os error 2)', UpdateFileError],
  ['korvi_update_begin', 'bad installer name', UpdateFileError],
  ['korvi_update_begin', 'unsupported installer kind', UpdateFileError],
  ['korvi_update_begin', 'unsafe temporary directory', UpdateFileError],
  ['korvi_update_begin', 'Permission denied (os error 13)', UpdateFileError],
  ['korvi_update_chunk', 'No space left on device (os error 28)', UpdateFileError],
  ['korvi_update_chunk', 'bad base64', UpdateError],
];

for (const [command, text, ErrorClass] of FAILURES) {
  test(`"${text}" from ${command} rejects with ${ErrorClass.name}, the text kept`, async () => {
    const shell = new FakeShell().install();
    shell.failures.set(command, text);
    const error = await update.install(pattern(CHUNK_SIZE + 1), { filename: 'a.deb' }).then(
      () => assert.fail('resolved'), (e) => e);
    assert.ok(error instanceof ErrorClass, `${error.name}: ${error.message}`);
    assert.ok(error instanceof KorviError && error instanceof Error);
    assert.equal(error.name, ErrorClass.name);
    assert.equal(error.message, text);
    assert.equal(error.command, command);
    // Nothing is called after the failure but the one chunk that was already on its way.
    const commands = shell.commands();
    const after = commands.slice(commands.indexOf(command) + 1);
    assert.ok(after.length <= (command === 'korvi_update_chunk' ? 1 : 0), after.join());
    if (command !== 'korvi_update_install') assert.ok(!commands.includes('korvi_update_install'));
  });
}

test('outside the desktop the install rejects with NotInDesktopError', async () => {
  await assert.rejects(update.install(pattern(10), { filename: 'a.deb' }), NotInDesktopError);
  await assert.rejects(update.install('not a source'), NotInDesktopError);
});

test('a wrong source or missing filename is a TypeError before any call', async () => {
  const shell = new FakeShell().install();
  await assert.rejects(update.install('text', { filename: 'a.deb' }), TypeError);
  await assert.rejects(update.install(pattern(3)), TypeError);
  await assert.rejects(update.install(pattern(3), { filename: 'a.deb', signature: 5 }), TypeError);
  await assert.rejects(update.install(pattern(3), { filename: 'a.deb', total: -1 }), TypeError);
  assert.deepEqual(shell.calls, []);
});

test('progressPercent follows the shell\'s rule', () => {
  assert.equal(progressPercent(29, 200), 14);
  assert.equal(progressPercent(1, 8), 13);
  assert.equal(progressPercent(3, 8), 38);
  assert.equal(progressPercent(200, 200), 100);
  assert.equal(progressPercent(201, 200), 100);
  assert.equal(progressPercent(5, 0), -1);
});

test('at most two chunks are unanswered at a time, sent in the order of the file', async () => {
  const shell = new FakeShell().install();
  let unanswered = 0;
  let most = 0;
  shell.beforeChunkAnswer = async () => {
    unanswered += 1;
    most = Math.max(most, unanswered);
    await new Promise((resolve) => setTimeout(resolve, 0));
    unanswered -= 1;
  };
  const bytes = pattern(7 * CHUNK_SIZE + 9);
  await update.install(bytes, { filename: 'a.deb' });
  assert.equal(most, 2);
  assert.deepEqual(shell.bytes(), bytes);
});

test('a count that is not this stream\'s (another download began) is UpdateIncompleteError', async () => {
  const shell = new FakeShell().install();
  shell.beforeChunkAnswer = (n) => { if (n === 2) shell.download.received = 5; };
  await assert.rejects(update.install(pattern(4 * CHUNK_SIZE), { filename: 'a.deb' }),
    (error) => error instanceof UpdateIncompleteError && error.command === 'korvi_update_chunk');
  assert.ok(!shell.commands().includes('korvi_update_install'));
});
