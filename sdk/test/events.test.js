import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import { on, emit, emitTo, UPDATE_PROGRESS, NotAllowedError, NotInDesktopError } from '../src/index.js';
import { FakeShell } from './fake-shell.js';

afterEach(() => FakeShell.remove());

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

test('on() hands the handler each payload until it unsubscribes', async () => {
  const shell = new FakeShell().install();
  const seen = [];
  const off = on(UPDATE_PROGRESS, (payload, name) => seen.push([name, payload]));
  await off.ready;
  shell.emit(UPDATE_PROGRESS, { received: 1, total: 2, percent: 50 });
  shell.emit('other', { x: 1 });
  off();
  await tick();
  shell.emit(UPDATE_PROGRESS, { received: 2, total: 2, percent: 100 });
  assert.deepEqual(seen, [[UPDATE_PROGRESS, { received: 1, total: 2, percent: 50 }]]);
  assert.equal(shell.listeners.size, 0);
  off();
  await tick();
  assert.equal(shell.unlistened.length, 1, 'a second unsubscribe does nothing');
});

test('unsubscribing before the shell has the listener takes it off once it has', async () => {
  const shell = new FakeShell().install();
  const seen = [];
  const off = on('x', (payload) => seen.push(payload));
  off();
  await tick();
  shell.emit('x', 1);
  assert.deepEqual(seen, []);
  assert.equal(shell.listeners.size, 0);
  assert.equal(shell.unlistened.length, 1);
});

test('a refused listen rejects `ready` with its typed error', async () => {
  const shell = new FakeShell().install();
  shell.listenFailure = 'Command plugin:event|listen not allowed by ACL';
  const off = on('x', () => {});
  await assert.rejects(off.ready, NotAllowedError);
  off();
});

test('outside the desktop the handler is never called and `ready` rejects with NotInDesktopError', async () => {
  let called = false;
  const off = on('x', () => { called = true; });
  await assert.rejects(off.ready, NotInDesktopError);
  off();
  assert.equal(called, false);
});

test('a handler that is no function is a TypeError', () => {
  new FakeShell().install();
  assert.throws(() => on('x', null), TypeError);
});

test('emit and emitTo go to the shell', async () => {
  const shell = new FakeShell().install();
  await emit('panel-ready', { at: 1 });
  await emit('ping');
  await emitTo('main', 'panel-ready', 2);
  assert.deepEqual(shell.calls, [
    { command: 'plugin:event|emit', args: { event: 'panel-ready', payload: { at: 1 } } },
    { command: 'plugin:event|emit', args: { event: 'ping', payload: null } },
    { command: 'plugin:event|emit_to', args: { target: 'main', event: 'panel-ready', payload: 2 } },
  ]);
  FakeShell.remove();
  await assert.rejects(emit('x'), NotInDesktopError);
});
