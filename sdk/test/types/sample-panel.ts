// A panel's use of every part of the kit, type-checked against its declarations.
import {
  isDesktop, app, speech, update, on, emit, emitTo, invoke, errorFromFailure, progressPercent,
  CHUNK_SIZE, UPDATE_PROGRESS, KorviError, NotInDesktopError, NotAllowedError, InvalidArgumentsError,
  SpeechUnavailableError, UpdateError, UpdateSignatureError, UpdateVersionError, UpdateIncompleteError,
  UpdateFileError,
} from 'korvi-waste-management';
import type { AppInfo, InstallOptions, SpeechOutput, UpdateProgress, Unsubscribe } from 'korvi-waste-management';

const bar = document.querySelector('progress') as HTMLProgressElement;

export async function showAbout(): Promise<string> {
  if (!isDesktop()) return 'browser';
  const info: AppInfo = await app.info();
  return `${info.name} ${info.version} (${info.identifier})`;
}

export async function readAloud(text: string): Promise<void> {
  const output: SpeechOutput | null = await speech.available();
  if (output === null) return;
  await speech.speak(text, { lang: 'fa-IR', rate: 1.2 });
  await speech.speak(text);
  await speech.stop();
  // @ts-expect-error the text is a string
  await speech.speak(42);
}

export async function installFrom(response: Response, signature: string, abort: AbortController): Promise<string> {
  const options: InstallOptions = {
    filename: 'Korvi-1.2.0.AppImage',
    signature,
    onProgress: (progress: UpdateProgress) => { bar.value = progress.percent; },
    signal: abort.signal,
  };
  if (response.body) {
    return update.install(response.body, { ...options, total: Number(response.headers.get('content-length')) });
  }
  return update.install(await response.blob(), options);
}

export async function installAll(file: File, bytes: ArrayBuffer, view: Uint8Array): Promise<string[]> {
  const paths = [await update.install(file), await update.install(bytes, { filename: 'a.deb' }),
    await update.install(view, { filename: 'a.deb' })];
  // @ts-expect-error a string is no installer
  await update.install('Korvi.AppImage');
  return paths;
}

export function explain(error: unknown): string {
  if (error instanceof NotInDesktopError) return 'open the panel in the desktop application';
  if (error instanceof NotAllowedError) return 'this page may not do that';
  if (error instanceof InvalidArgumentsError) return 'bad arguments: ' + error.message;
  if (error instanceof SpeechUnavailableError) return 'no speech service';
  if (error instanceof UpdateVersionError) return 'that installer is older';
  if (error instanceof UpdateSignatureError) return 'the installer is not signed';
  if (error instanceof UpdateIncompleteError) return 'the download did not finish';
  if (error instanceof UpdateFileError) return 'the installer file: ' + error.message;
  if (error instanceof UpdateError) return 'update: ' + error.message;
  if (error instanceof KorviError) return `${error.command ?? ''}: ${error.message}`;
  return errorFromFailure(error, 'tts_speak').message;
}

export function follow(): Unsubscribe[] {
  const progress = on(UPDATE_PROGRESS, (payload, name) => {
    bar.value = payload.received / payload.total;
    const event: 'korvi://update-progress' = name;
    void event;
    // @ts-expect-error the progress payload has no such member
    void payload.nope;
  });
  const other = on('panel-ready', (payload: unknown) => console.log(payload));
  progress.ready.catch((error: unknown) => console.warn(explain(error)));
  return [progress, other];
}

export async function talk(): Promise<void> {
  await emit('panel-ready', { at: Date.now() });
  await emitTo('main', 'panel-ready');
  const available: boolean = await invoke('tts_available');
  const received: number = await invoke('korvi_update_chunk', { data: 'QQ==' });
  const path: string = await invoke('korvi_update_begin', { filename: 'a.deb', total: CHUNK_SIZE });
  const any: unknown = await invoke('plugin:app|name');
  // @ts-expect-error the chunk's data is a string
  await invoke('korvi_update_chunk', { data: 1 });
  console.log(available, received, path, any, progressPercent(1, 8));
}
