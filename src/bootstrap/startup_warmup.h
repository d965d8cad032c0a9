#pragma once

// Work the start-up needs later, begun on worker threads while the UI thread goes through the
// first steps: loading the base QML import's plug-in and reading the system's fonts. Nothing
// observable changes; the step that needs them finds them ready (or waits for the rest). Call
// once, after the GUI application exists.
void beginStartupWarmup();

// Loads on the calling thread the fonts of the first screen's texts: the theme's text styles it
// shows (size and weight), as its texts ask for them. A thread's texts find loaded fonts only in
// that thread's own cache: for the UI thread, while it waits for the root view's types. Returns
// how many distinct fonts that is.
int loadFirstScreenFonts();
