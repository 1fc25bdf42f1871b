import { useEffect, useState } from 'preact/hooks';
import { invoke } from '@travoline/recorder-ui/shell';
import { createAiSection } from './state.js';

let pageSection = null;

// The page's one section state, made on first use.
export function aiSection() {
  pageSection ??= createAiSection({ invoke });
  return pageSection;
}

// The section's state while the component is shown.
export function useAiState(section) {
  const [state, setState] = useState(section.state);
  useEffect(() => section.subscribe(setState), [section]);
  return state;
}
