#pragma once

// Work the start-up needs later, begun on worker threads while the UI thread goes through the
// first steps: loading the base QML import's plug-in and reading the system's fonts. Nothing
// observable changes; the step that needs them finds them ready (or waits for the rest). Call
// once, after the GUI application exists.
void beginStartupWarmup();
