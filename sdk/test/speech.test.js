import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import { speech, NotInDesktopError, SpeechUnavailableError, NotAllowedError } from '../src/index.js';
import { FakeShell } from './fake-shell.js';

// A browser's Web Speech API, recording what is asked of it.
function installWebSpeech() {
  const log = [];
  globalThis.SpeechSynthesisUtterance = class {
    constructor(text) { this.text = text; this.lang = ''; this.rate = 1; }
  };
  globalThis.speechSynthesis = {
    speak: (utterance) => log.push(['speak', utterance.text, utterance.lang, utterance.rate]),
    cancel: () => log.push(['cancel']),
  };
  return log;
}

afterEach(() => {
  FakeShell.remove();
  delete globalThis.speechSynthesis;
  delete globalThis.SpeechSynthesisUtterance;
});

test('in the desktop, speech is the native one', async () => {
  const shell = new FakeShell().install();
  const web = installWebSpeech();
  assert.equal(await speech.available(), 'native');
  await speech.speak('سلام', { lang: 'fa-IR', rate: 1.5 });
  await speech.speak('hello');
  await speech.stop();
  assert.deepEqual(shell.calls, [
    { command: 'tts_available', args: {} },
    { command: 'tts_speak', args: { text: 'سلام', lang: 'fa-IR', rate: 1.5 } },
    { command: 'tts_speak', args: { text: 'hello' } },
    { command: 'tts_stop', args: {} },
  ]);
  assert.deepEqual(web, [], 'the browser\'s speech is not used in the desktop');
});

test('in the desktop without a speech service: null, and speak rejects with "no tts backend"', async () => {
  const shell = new FakeShell().install();
  shell.speechAvailable = false;
  installWebSpeech();
  assert.equal(await speech.available(), null);
  await assert.rejects(speech.speak('hello'), (error) =>
    error instanceof SpeechUnavailableError && error.message === 'no tts backend' && error.command === 'tts_speak');
});

test('a page the shell refuses gets NotAllowedError', async () => {
  const shell = new FakeShell().install();
  shell.failures.set('tts_available', 'Command tts_available not allowed by ACL');
  shell.failures.set('tts_speak', 'Command tts_speak not allowed by ACL');
  await assert.rejects(speech.available(), NotAllowedError);
  await assert.rejects(speech.speak('x'), { name: 'NotAllowedError', message: 'Command tts_speak not allowed by ACL' });
});

test('in a browser with Web Speech, speech goes there', async () => {
  const web = installWebSpeech();
  assert.equal(await speech.available(), 'web');
  await speech.speak('hello', { lang: 'en-US', rate: 5 });
  await speech.speak('again', { rate: 0 });
  await speech.stop();
  assert.deepEqual(web, [
    ['cancel'], ['speak', 'hello', 'en-US', 2],
    ['cancel'], ['speak', 'again', '', 0.1],
    ['cancel'],
  ]);
});

test('in a browser without Web Speech: null, speak rejects with NotInDesktopError, stop does nothing', async () => {
  assert.equal(await speech.available(), null);
  await assert.rejects(speech.speak('hello'), NotInDesktopError);
  await speech.stop();
});

test('a text that is no string is a TypeError', async () => {
  new FakeShell().install();
  await assert.rejects(speech.speak(42), TypeError);
});
