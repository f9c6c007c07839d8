/** The space backdrop under the whole page; purely decorative. */
export function Backdrop() {
  return (
    <div className="cosmos" aria-hidden="true">
      <div className="nebula nebula-primary" />
      <div className="nebula nebula-secondary" />
      <div className="stars" />
      <div className="zelkual-line" />
      <div className="space-vignette" />
    </div>
  );
}
