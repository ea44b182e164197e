import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import ts from 'typescript';

const read = (path) => readFileSync(new URL(path, import.meta.url), 'utf8');

// The application's name and version are written once, in the top-level project() line.
function cmakeProject() {
  const match = /^project\(\s*([A-Za-z0-9_.-]+)\s+VERSION\s+([0-9][0-9A-Za-z.+-]*)/m.exec(read('../../CMakeLists.txt'));
  assert.ok(match, 'the project() line of CMakeLists.txt names the project and its version');
  return { name: match[1], version: match[2] };
}

test('the package has the application\'s name and version', () => {
  const project = cmakeProject();
  const pkg = JSON.parse(read('../package.json'));
  assert.equal(pkg.name, project.name, 'package.json name');
  assert.equal(pkg.version, project.version, 'package.json version');
  const lock = JSON.parse(read('../package-lock.json'));
  assert.equal(lock.name, project.name, 'package-lock.json name');
  assert.equal(lock.version, project.version, 'package-lock.json version');
  assert.equal(lock.packages[''].version, project.version, 'package-lock.json root package version');
});

test('the package has no runtime dependencies', () => {
  const pkg = JSON.parse(read('../package.json'));
  for (const field of ['dependencies', 'peerDependencies', 'optionalDependencies', 'bundleDependencies']) {
    assert.equal(pkg[field], undefined, field);
  }
  assert.deepEqual(Object.keys(pkg.devDependencies), ['typescript']);
});

test('the declarations name everything the module exports, and nothing else', async () => {
  const file = new URL('../src/index.d.ts', import.meta.url).pathname;
  const program = ts.createProgram([file], { noEmit: true, strict: true });
  const checker = program.getTypeChecker();
  const source = program.getSourceFile(file);
  const declared = checker.getExportsOfModule(checker.getSymbolAtLocation(source))
    .filter((symbol) => symbol.flags & ts.SymbolFlags.Value)
    .map((symbol) => symbol.name).sort();
  const exported = Object.keys(await import('../src/index.js')).sort();
  assert.deepEqual(declared, exported);
});
