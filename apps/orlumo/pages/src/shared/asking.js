// A page store's road to a command: the answer as { ok } or { refused }, or null once the page
// is gone (`alive` answers false), so nothing answered late changes a page that left.
export function asking(shell, alive) {
  return function ask(name, args) {
    let sent;
    try {
      sent = Promise.resolve(shell.invoke(name, args));
    } catch (error) {
      sent = Promise.reject(error);
    }
    return sent.then(
      (ok) => (alive() ? { ok } : null),
      (refused) => (alive() ? { refused } : null),
    );
  };
}
