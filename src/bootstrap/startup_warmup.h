#pragma once

// Work the start-up needs later, begun on a worker thread while the UI thread goes through the
// first steps: reading the system's font list. Nothing observable changes; the step that needs
// it finds it ready (or waits for the rest). Call once, after the GUI application exists.
void beginStartupWarmup();
