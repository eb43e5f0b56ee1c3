// The panel's language: which language the processor's captions are in (the
// Configuration page's language setting), the document's lang and dir
// attributes for it, and the translated captions of the page tree and the
// headings, which the structure file holds in English only. The server
// translates every caption when a language is loaded; the update stream's
// full records carry them.
import { jsonRequest } from "./connection.js";
import { commandWord } from "./records.js";

// The Configuration page's language list; its "value" is the language's
// name (the language file's name without ".vnl"), in English whatever the
// language shown.
export const kLanguageSetting = 2595;

// The built-in languages' tags (the English name before the native one).
const kLanguageTags = {
  Standard: "en", Arabic: "ar", Chinese: "zh", Croatian: "hr", Czech: "cs", Danish: "da", Dutch: "nl",
  Finnish: "fi", French: "fr", German: "de", Greek: "el", Hungarian: "hu", Indonesian: "id", Italian: "it",
  Japanese: "ja", Korean: "ko", Norwegian: "nb", Polish: "pl", Portuguese: "pt", Romanian: "ro",
  Russian: "ru", Serbian: "sr-Latn", Spanish: "es", Swedish: "sv", Turkish: "tr", Ukrainian: "uk",
};

// Letters of the scripts written from right to left (Hebrew, Arabic, Syriac,
// Thaana, N'Ko and their presentation forms).
const kRightToLeftLetters = /[\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFC]|\uD802[\uDC00-\uDFFF]|\uD83A[\uDC00-\uDFFF]/;

// The lang tag and direction of a language name such as "Arabic (العربية)":
// a built-in language by its English name; a language file of the user's by
// the script of its name (lang stays unknown: "").
export function languageOf(name) {
  const text = typeof name === "string" ? name : "";
  const english = text.split(" (")[0].trim();
  const lang = Object.prototype.hasOwnProperty.call(kLanguageTags, english) ? kLanguageTags[english] : (text ? "" : "en");
  return { name: text, lang, dir: kRightToLeftLetters.test(text) ? "rtl" : "ltr" };
}

// Sets lang and dir on the document.
export function applyLanguage(language) {
  const root = document.documentElement;
  root.lang = language.lang;
  root.dir = language.dir;
  root.dataset.language = language.name;
}

// The name of the language the processor shows, or null when it cannot be
// read (no answer, or the setting is not shown to this view).
export async function readLanguageName() {
  const reply = await jsonRequest([{ id: kLanguageSetting }]);
  const entry = reply && reply[String(kLanguageSetting)];
  return entry && typeof entry === "object" && typeof entry.value === "string" ? entry.value : null;
}

// The captions of the given pages and headings as the server has them now:
// one full request of the update stream; a Map from id to caption (empty
// when the stream gives no answer).
export async function readCaptions(channel, ids) {
  const captions = new Map();
  if (!channel || !channel.available || ids.length === 0) return captions;
  const records = await channel.request(ids.map((id) => commandWord(id, true, false, 0)));
  for (const r of records || []) if (r.caption !== null && r.caption !== "") captions.set(r.id, r.caption);
  return captions;
}
