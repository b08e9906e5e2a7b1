import type { ReactNode } from 'react';
import { BrandShieldIcon } from '../icons/icons';

interface ViewPlaceholderProps {
  name: string;
  children?: ReactNode;
}

// Stands in for a view until it is built, so every route renders something themed.
export function ViewPlaceholder({ name, children }: ViewPlaceholderProps) {
  return (
    <main className="qv-wrap">
      <section className="qv-card qv-placeholder" aria-labelledby="qv-placeholder-title">
        <p className="eyebrow">{name}</p>
        <h1 id="qv-placeholder-title" className="qv-placeholder__title">
          <BrandShieldIcon size={22} /> Quivra
        </h1>
        {children}
      </section>
    </main>
  );
}
