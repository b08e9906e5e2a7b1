import type { DragEvent } from 'react';
import { EnginesPanel } from './EnginesPanel';
import { isBlank } from './pureModel';
import type { ShieldPanelProps } from './pureProps';
import { ShieldOutputPane } from './ShieldOutputPane';
import { ShieldSourcePane } from './ShieldSourcePane';
import { ShieldTierStrip } from './ShieldTierStrip';

export function ShieldPanel(props: ShieldPanelProps) {
  const { workbench, adapters } = props;
  const { state } = workbench;
  const { status } = state;
  const result = isBlank(state.editorText) ? null : state.scanResult;

  const shredded = !!status?.vaultShredded;
  const inputsOff = !status || state.savingSettings || shredded;

  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    const file = event.dataTransfer.files[0];
    if (file) void adapters.file(file);
  };

  return (
    <>
      {/* Dropping is a pointer shortcut; "Open file" is the keyboard path to the same action. */}
      {/* eslint-disable-next-line jsx-a11y/no-noninteractive-element-interactions */}
      <section
        className="pure-workspace"
        aria-label="Text workspace"
        onDragOver={(event) => event.preventDefault()}
        onDrop={onDrop}
      >
        <ShieldSourcePane
          adapters={adapters}
          text={state.editorText}
          fileName={state.fileName}
          editorOff={!status || shredded}
          inputsOff={inputsOff}
        />
        <ShieldOutputPane {...props} result={result} modeOff={inputsOff} />
      </section>

      <ShieldTierStrip {...props} result={result} />
      {props.enginesOpen && <EnginesPanel {...props} />}
    </>
  );
}
