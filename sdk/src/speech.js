// Speech: the desktop's speech service inside the shell; in a browser, the Web Speech API
// when the browser has one.
import { NotInDesktopError } from './errors.js';
import { invoke, isDesktop } from './shell.js';

function webSpeech() {
  const synthesis = globalThis.speechSynthesis;
  const Utterance = globalThis.SpeechSynthesisUtterance;
  if (synthesis && typeof synthesis.speak === 'function' && typeof Utterance === 'function') {
    return { synthesis, Utterance };
  }
  return null;
}

function checkText(text) {
  if (typeof text !== 'string') throw new TypeError('the text must be a string');
}

export const speech = Object.freeze({
  /**
   * Which speech output the page has: "native" (the desktop's), "web" (the browser's Web
   * Speech API) or null (none).
   * @returns {Promise<'native' | 'web' | null>}
   */
  async available() {
    if (isDesktop()) return (await invoke('tts_available')) ? 'native' : null;
    return webSpeech() ? 'web' : null;
  },

  /**
   * Speaks `text`, cutting off what is being said. Resolves once the speech has started.
   * @param {string} text
   * @param {{lang?: string, rate?: number}} [options]
   */
  async speak(text, options = {}) {
    checkText(text);
    const { lang, rate } = options;
    if (isDesktop()) {
      const args = { text };
      if (lang !== undefined) args.lang = String(lang);
      if (rate !== undefined) args.rate = Number(rate);
      await invoke('tts_speak', args);
      return;
    }
    const web = webSpeech();
    if (!web) throw new NotInDesktopError('no speech output in this browser', { command: 'tts_speak' });
    const utterance = new web.Utterance(text);
    if (lang !== undefined) utterance.lang = String(lang);
    // The desktop's range; the browser's own would allow up to 10.
    if (rate !== undefined && Number.isFinite(Number(rate))) utterance.rate = Math.min(2, Math.max(0.1, Number(rate)));
    web.synthesis.cancel();
    web.synthesis.speak(utterance);
  },

  /** Stops what is being said; without any speech output, does nothing. */
  async stop() {
    if (isDesktop()) {
      await invoke('tts_stop');
      return;
    }
    const web = webSpeech();
    if (web) web.synthesis.cancel();
  },
});
