// Flag images of the language menu (4:3). Portugal's and Brazil's are files of the page; the other
// fourteen are compiled into the script as data addresses.
import ptFlag from "flag-icons/flags/4x3/pt.svg?no-inline";
import brFlag from "flag-icons/flags/4x3/br.svg?no-inline";
import gbFlag from "flag-icons/flags/4x3/gb.svg?inline";
import deFlag from "flag-icons/flags/4x3/de.svg?inline";
import trFlag from "flag-icons/flags/4x3/tr.svg?inline";
import frFlag from "flag-icons/flags/4x3/fr.svg?inline";
import itFlag from "flag-icons/flags/4x3/it.svg?inline";
import nlFlag from "flag-icons/flags/4x3/nl.svg?inline";
import huFlag from "flag-icons/flags/4x3/hu.svg?inline";
import plFlag from "flag-icons/flags/4x3/pl.svg?inline";
import roFlag from "flag-icons/flags/4x3/ro.svg?inline";
import bgFlag from "flag-icons/flags/4x3/bg.svg?inline";
import czFlag from "flag-icons/flags/4x3/cz.svg?inline";
import arFlag from "flag-icons/flags/4x3/ar.svg?inline";
import alFlag from "flag-icons/flags/4x3/al.svg?inline";
// Spain's civil flag, without the coat of arms, is our own drawing.
import esFlag from "../../assets-src/flags/es.svg?inline";
import type { LanguageCode } from "./languages";

const FLAGS: Readonly<Record<Lowercase<LanguageCode>, string>> = {
  en: gbFlag,
  de: deFlag,
  tr: trFlag,
  fr: frFlag,
  it: itFlag,
  nl: nlFlag,
  hu: huFlag,
  es: esFlag,
  pt: ptFlag,
  pl: plFlag,
  ro: roFlag,
  bg: bgFlag,
  cs: czFlag,
  "pt-br": brFlag,
  "es-ar": arFlag,
  sq: alFlag,
};

export function flagFor(code: LanguageCode): string {
  return FLAGS[code.toLowerCase() as Lowercase<LanguageCode>];
}
