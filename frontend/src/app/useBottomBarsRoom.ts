import { useEffect, type RefObject } from "react";

// Room kept between the news and the top of the highest bar, so the slide controls stay clear.
const CLEARANCE_PX = 12;

/** The fixed bar's distance from the top of its box to the bottom of the window. */
function reachFromBottom(bar: Element | null): number {
  return bar === null ? 0 : Math.max(0, window.innerHeight - bar.getBoundingClientRect().top);
}

/**
 * The feedback bar and the launcher-update banner are fixed over the bottom of the window and grow
 * when their text wraps. This measures them whenever they appear, change size or the window
 * resizes: the banner stacks above the feedback bar at its real height, and the news gets room at
 * its end so that, scrolled down, nothing lies under either bar.
 */
export function useBottomBarsRoom(shell: RefObject<HTMLElement | null>, feedbackShown: boolean, bannerShown: boolean): void {
  useEffect(() => {
    const root = shell.current;
    if (root === null) return;
    const feedback = root.querySelector(".feedback");
    const banner = root.querySelector(".launcher-update");
    const measure = () => {
      root.style.setProperty("--feedback-height", `${feedback?.getBoundingClientRect().height ?? 0}px`);
      // Read after the write: the banner's place depends on the height just set.
      const reach = Math.max(reachFromBottom(feedback), reachFromBottom(banner));
      root.style.setProperty("--bars-room", reach > 0 ? `${Math.ceil(reach) + CLEARANCE_PX}px` : "0px");
    };
    measure();
    const observer = new ResizeObserver(measure);
    for (const bar of [feedback, banner]) if (bar !== null) observer.observe(bar);
    window.addEventListener("resize", measure);
    return () => {
      observer.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, [shell, feedbackShown, bannerShown]);
}
