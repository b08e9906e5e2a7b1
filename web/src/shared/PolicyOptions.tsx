import { POLICIES } from './labels';

/** The policy list as ready choice options, for a policy or a rule action drop-down. */
export function PolicyOptions() {
  return (
    <>
      {POLICIES.map((policy) => (
        <option key={policy.value} value={policy.value}>
          {policy.label}
        </option>
      ))}
    </>
  );
}
