const STEPS = ['Welcome', 'Local AI', 'Ready'];

interface WizardHeaderProps {
  step: number;
  onSkip: () => void;
}

/** The numbered steps and the way out. */
export function WizardHeader({ step, onSkip }: WizardHeaderProps) {
  return (
    <div className="pure-wiz-header">
      <ol className="pure-wiz-steps">
        {STEPS.map((name, index) => {
          const n = index + 1;
          return (
            <li
              key={name}
              className="pure-wiz-step"
              data-active={n === step || undefined}
              data-done={n < step || undefined}
              aria-current={n === step ? 'step' : undefined}
            >
              <span>{n < step ? '✓' : `0${n}`}</span> {name}
            </li>
          );
        })}
      </ol>
      <button type="button" className="pure-wiz-skip" onClick={onSkip}>
        Skip for now
      </button>
    </div>
  );
}
