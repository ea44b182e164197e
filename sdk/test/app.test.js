import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import {
  app, isDesktop, invoke, errorFromFailure, KorviError, NotAllowedError, NotInDesktopError,
  InvalidArgumentsError, SpeechUnavailableError, UpdateError, UpdateSignatureError,
} from '../src/index.js';
import { FakeShell } from './fake-shell.js';

afterEach(() => FakeShell.remove());

test('isDesktop() follows the page API', () => {
  assert.equal(isDesktop(), false);
  new FakeShell().install();
  assert.equal(isDesktop(), true);
  globalThis.__KORVI_SHELL__ = { core: {} };
  assert.equal(isDesktop(), false, 'a page API without invoke is no shell');
});

test('app.info() gives name, version and identifier', async () => {
  new FakeShell().install();
  assert.deepEqual(await app.info(), {
    name: 'Korvi-waste-management', version: '1.0.0', identifier: 'io.korvi.desktop.waste-management',
  });
});

test('app.info() outside the desktop rejects with NotInDesktopError, refused with NotAllowedError', async () => {
  await assert.rejects(app.info(), NotInDesktopError);
  const shell = new FakeShell().install();
  shell.failures.set('plugin:app|version', 'Command plugin:app|version not allowed by ACL');
  await assert.rejects(app.info(), { name: 'NotAllowedError', message: 'Command plugin:app|version not allowed by ACL' });
});

test('invoke() answers or rejects with the typed error', async () => {
  const shell = new FakeShell().install();
  assert.equal(await invoke('tts_available'), true);
  shell.failures.set('tts_speak', 'invalid args `text` for command `tts_speak`: command tts_speak missing required key text');
  await assert.rejects(invoke('tts_speak', {}), InvalidArgumentsError);
  FakeShell.remove();
  await assert.rejects(invoke('tts_available'), NotInDesktopError);
});

// The texts that are not the update's (those are in the update tests), and their classes.
const TEXTS = [
  ['tts_speak', 'Command tts_speak not allowed by ACL', NotAllowedError],
  ['plugin:event|emit', 'Command plugin:event|emit not allowed by ACL', NotAllowedError],
  ['tts_speak', 'no tts backend', SpeechUnavailableError],
  ['tts_speak', 'nul byte found in provided data', KorviError],
  ['tts_speak', 'the arguments are too large', InvalidArgumentsError],
  ['tts_speak', 'the arguments are nested too deeply', InvalidArgumentsError],
  ['tts_speak', 'the arguments cannot be serialised as JSON', InvalidArgumentsError],
  ['tts_speak', 'the shell is not listening to this document', KorviError],
  ['nope', 'Command nope not found', KorviError],
  ['korvi_update_chunk', 'the page process ended', UpdateError],
  [undefined, 'update signature invalid', UpdateSignatureError],
];

test('each failure text becomes its class, the text kept', () => {
  for (const [command, text, ErrorClass] of TEXTS) {
    const error = errorFromFailure(text, command);
    assert.equal(error.constructor, ErrorClass, text);
    assert.equal(error.message, text);
    assert.equal(error.command, command);
  }
  const typed = new NotAllowedError('x');
  assert.equal(errorFromFailure(typed), typed, 'a typed error stays itself');
  assert.equal(errorFromFailure(new TypeError('bad'), 'tts_speak').message, 'bad');
});
