#pragma once

// Lets Tab reach every control, not only text fields and lists. Without it (macOS while its
// keyboard navigation setting is off) the sidebar entries, the cards' buttons and a prompt's
// Accept cannot be reached from the keyboard. Call once the GUI application exists.
void useTabForAllControls();
