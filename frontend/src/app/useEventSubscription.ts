import { useEffect, useEffectEvent } from "react";
import { listenEvent, type Reader } from "../shell";

/**
 * Subscribes to one native event for the component's life. Payloads that arrive after teardown or
 * out of shape are dropped; a refused subscription is reported once and the page runs on without
 * the event.
 */
export function useEventSubscription<T>(
  enabled: boolean,
  event: string,
  read: Reader<T>,
  onPayload: (payload: T) => void,
  onRefused: (failure: unknown) => void,
): void {
  const deliver = useEffectEvent(onPayload);
  const refused = useEffectEvent(onRefused);
  useEffect(() => {
    if (!enabled) return;
    let active = true;
    let unsubscribe: (() => void) | null = null;
    listenEvent(event, read, (payload) => {
      if (active) deliver(payload);
    }).then(
      (stop) => {
        if (active) unsubscribe = stop;
        else stop();
      },
      (failure: unknown) => {
        if (active) refused(failure);
      },
    );
    return () => {
      active = false;
      unsubscribe?.();
    };
  }, [enabled, event, read]);
}
