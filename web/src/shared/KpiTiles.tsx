export interface KpiTile {
  label: string;
  value: string | number;
}

/** Key figures in a row of tiles; the container class sets the columns. */
export function KpiTiles({ tiles, className }: { tiles: ReadonlyArray<KpiTile>; className: string }) {
  return (
    <div className={className}>
      {tiles.map((tile) => (
        <div key={tile.label} className="kpi-tile">
          <span className="kpi-tile__val">{tile.value}</span>
          <span className="kpi-tile__label">{tile.label}</span>
        </div>
      ))}
    </div>
  );
}
