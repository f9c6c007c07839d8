// Type is stepped down in half pixels: fine enough to stay close to the largest size that fits.
const STEP_PX = 0.5;

/** Words never break inside the element, so a word wider than its line makes it overflow. */
const wordSticksOut = (element: HTMLElement) => element.scrollWidth > element.clientWidth;

/**
 * Sets the element's type in the size its stylesheet gives it, or smaller, down to `floorPx`, until
 * its widest word fits on a line. Should a word still not fit at the floor (a font the page was
 * never measured with), it may break inside rather than be cut off.
 */
export function fitWords(element: HTMLElement, floorPx: number): void {
  element.style.removeProperty("font-size");
  element.style.removeProperty("overflow-wrap");
  let size = parseFloat(getComputedStyle(element).fontSize);
  while (wordSticksOut(element) && size > floorPx) {
    size = Math.max(floorPx, size - STEP_PX);
    element.style.fontSize = `${size}px`;
  }
  if (wordSticksOut(element)) element.style.overflowWrap = "anywhere";
}

/**
 * Keeps the element's words whole as its text, its width and the page's fonts change: the fit is
 * redone before the next paint whenever one of them does. Answers the function that stops it.
 */
export function keepWordsWhole(element: HTMLElement, floorPx: number): () => void {
  const fit = () => fitWords(element, floorPx);
  fit();
  const textChanges = new MutationObserver(fit);
  textChanges.observe(element, { childList: true, characterData: true, subtree: true });
  const resizes = new ResizeObserver(fit);
  resizes.observe(element);
  // A face that arrives after the first paint (the fonts swap in) changes every word's width.
  document.fonts.addEventListener("loadingdone", fit);
  return () => {
    textChanges.disconnect();
    resizes.disconnect();
    document.fonts.removeEventListener("loadingdone", fit);
  };
}
