interface WizardItemProps {
  title: string;
  text: string;
  ready: boolean;
}

/** One line of a step's checklist; the dot shows whether that part is ready. */
export function WizardItem({ title, text, ready }: WizardItemProps) {
  return (
    <li className="pure-wiz-item">
      <span className="pure-wiz-dot" data-ready={ready || undefined} aria-hidden="true" />
      <div>
        <strong>{title}</strong>
        <p className="pure-muted">{text}</p>
      </div>
    </li>
  );
}
