// The page's texts in the user's language. Every text is written in English
// in the code, as the key of its translation: t('Save project'),
// tn(count, '{count} objects') where the words follow a count, tc(context,
// text) where one English word has two meanings; the English texts of
// index.html as they stand are translated once at the start by
// translateDocument(). The catalogues (locales/LANGUAGE.json) map each English
// text to its translation; locales/en.json lists every text with its English
// plural forms, and tools/messages.mjs checks that the code, the page and
// every catalogue hold the same texts.
//
// The language is the first of the desktop's languages (the app passes them
// as window.tarnwickDesktop.languages; outside the app, the browser's) that
// has a catalogue; English otherwise. en-XA is the pseudo-language the tests
// use: every text of the catalogue comes out marked, so that a text shown
// unmarked is one that escaped the catalogue.
//
// Only the catalogue of the page's language is loaded (each is a chunk of
// its own in the built page), before any module that shows a text runs.
import en from '../locales/en.json' with { type: 'json' };

const CATALOGUES = {
  ar: () => import('../locales/ar.json', { with: { type: 'json' } }),
  de: () => import('../locales/de.json', { with: { type: 'json' } }),
  fr: () => import('../locales/fr.json', { with: { type: 'json' } }),
};
const RIGHT_TO_LEFT = new Set(['ar']);
const PSEUDO_LANGUAGE = 'en-XA';

function chooseLanguage(tags) {
  for (const tag of tags) {
    if (typeof tag !== 'string') continue;
    if (tag === PSEUDO_LANGUAGE) return tag;
    const primary = tag.toLowerCase().split('-')[0];
    if (primary === 'en') return 'en';
    if (Object.hasOwn(CATALOGUES, primary)) return primary;
  }
  return 'en';
}

const ACCENTED = { a: 'á', e: 'é', i: 'í', o: 'ó', u: 'ú', y: 'ý', c: 'ç', n: 'ñ', A: 'Á', E: 'É', I: 'Í', O: 'Ó', U: 'Ú', C: 'Ç', N: 'Ñ' };
// The text with its letters accented and marked at both ends, its {names}
// left as they are.
function pseudoText(text) {
  return `⟦${text.split(/(\{\w+\})/).map((part, i) => (i % 2 ? part : part.replace(/[aeiouycnAEIOUCN]/g, (c) => ACCENTED[c]))).join('')}⟧`;
}

function pseudoCatalogue() {
  const out = {};
  for (const [key, value] of Object.entries(en)) {
    out[key] = typeof value === 'string' ? pseudoText(value)
      : Object.fromEntries(Object.entries(value).map(([form, text]) => [form, pseudoText(text)]));
  }
  return out;
}

// globalThis, not window: the checks of outside data also run in Node.js,
// where the page's texts are English.
const desktop = globalThis.tarnwickDesktop;
const desktopLanguages = desktop && Array.isArray(desktop.languages) ? desktop.languages : [];
const language = chooseLanguage(desktopLanguages.length ? desktopLanguages
  : (globalThis.window && globalThis.navigator?.languages) || []);
const direction = RIGHT_TO_LEFT.has(language) ? 'rtl' : 'ltr';
// A catalogue that does not load leaves the page in English rather than
// keeping it from starting.
async function loadCatalogue(lang) {
  try {
    return (await CATALOGUES[lang]()).default;
  } catch (err) {
    console.error(`The ${lang} texts could not be loaded: ${err && err.message ? err.message : err}`);
    return null;
  }
}
const catalogue = language === PSEUDO_LANGUAGE ? pseudoCatalogue()
  : Object.hasOwn(CATALOGUES, language) ? await loadCatalogue(language) : null;
const pluralRules = new Intl.PluralRules(language === PSEUDO_LANGUAGE ? 'en' : language);

function fill(text, values) {
  if (!values) return text;
  return text.replace(/\{(\w+)\}/g, (whole, name) => (Object.hasOwn(values, name) ? String(values[name]) : whole));
}

// The text in the page's language, with each {name} replaced by values[name].
export function t(text, values) {
  const entry = catalogue && Object.hasOwn(catalogue, text) ? catalogue[text] : undefined;
  return fill(typeof entry === 'string' ? entry : text, values);
}

// The text as meant in a context, where the same English word has different
// translations (the Delete key, the Delete command): the catalogues hold it
// as "context|text".
export function tc(context, text, values) {
  const key = `${context}|${text}`;
  const entry = catalogue && Object.hasOwn(catalogue, key) ? catalogue[key] : undefined;
  return fill(typeof entry === 'string' ? entry : text, values);
}

// The form of the text for count in the page's language (the language's own
// plural forms, from Intl.PluralRules); {count} is the count.
export function tn(count, text, values) {
  const entry = (catalogue && Object.hasOwn(catalogue, text) ? catalogue[text] : undefined)
    ?? (Object.hasOwn(en, text) ? en[text] : undefined);
  const forms = entry && typeof entry === 'object' ? entry : { other: text };
  const form = forms[pluralRules.select(count)] ?? forms.other ?? text;
  return fill(form, { count, ...values });
}

const TRANSLATED_ATTRIBUTES = ['title', 'aria-label', 'aria-description', 'placeholder', 'alt'];

// Translates the English texts of the page as it was loaded (and of any part
// added from a template later): text nodes, and the attributes that assistive
// tools and tooltips read.
export function translateDocument(root = document.body) {
  document.documentElement.lang = language;
  document.documentElement.dir = direction;
  if (!catalogue) return;
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
    acceptNode: (node) => (node.nodeType === Node.ELEMENT_NODE && ['svg', 'script', 'style', 'canvas'].includes(node.localName)
      ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT),
  });
  for (let node = walker.currentNode; node; node = walker.nextNode()) {
    if (node.nodeType === Node.TEXT_NODE) {
      const text = node.nodeValue.trim();
      if (text && Object.hasOwn(catalogue, text)) node.nodeValue = node.nodeValue.replace(text, t(text));
    } else {
      for (const name of TRANSLATED_ATTRIBUTES) {
        const value = node.getAttribute(name);
        if (value && Object.hasOwn(catalogue, value)) node.setAttribute(name, t(value));
      }
    }
  }
}
