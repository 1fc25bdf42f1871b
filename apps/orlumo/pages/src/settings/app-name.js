import { useEffect, useState } from 'preact/hooks';
import { invoke } from '@travoline/recorder-ui/shell';

let asked = null;

// The application's name and version as the shell answers them; none until they came.
export function appIdentity() {
  asked ??= Promise.all([
    invoke('plugin:app|name').catch(() => null),
    invoke('plugin:app|version').catch(() => null),
  ]).then(([name, version]) => ({ name, version }));
  return asked;
}

export function resetAppIdentityForTests() {
  asked = null;
}

export function useAppIdentity() {
  const [identity, setIdentity] = useState({ name: null, version: null });
  useEffect(() => {
    let alive = true;
    appIdentity().then((i) => alive && setIdentity(i));
    return () => {
      alive = false;
    };
  }, []);
  return identity;
}

export const useAppName = () => useAppIdentity().name;
