// Byte counts for people: decimal units, one fraction digit, in the number format of the language.

const GB = 1_000_000_000;
const MB = 1_000_000;

const formats = new Map<string, Intl.NumberFormat>();

function numberFormat(language: string): Intl.NumberFormat {
  let format = formats.get(language);
  if (format === undefined) {
    format = new Intl.NumberFormat(language, {
      minimumFractionDigits: 1,
      maximumFractionDigits: 1,
      roundingMode: "halfExpand",
    } as Intl.NumberFormatOptions);
    formats.set(language, format);
  }
  return format;
}

export function formatSize(bytes: number, language: string): string {
  const gigabytes = bytes >= GB;
  const amount = gigabytes ? bytes / GB : bytes / MB;
  return `${numberFormat(language).format(amount)} ${gigabytes ? "GB" : "MB"}`;
}
