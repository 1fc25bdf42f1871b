// Asks the program to start again; answers none, or the word of why it did not.
export async function restartApp(invoke) {
  try {
    await invoke('restart_app');
    return null;
  } catch (refusal) {
    return refusal === 'recordingUnderWay' ? 'setup.stopRecordingFirst' : 'setup.restartFailed';
  }
}
