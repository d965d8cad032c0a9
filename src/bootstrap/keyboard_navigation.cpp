/*
 * Sets the GUI application's Tab focus to reach every control.
 */
#include "bootstrap/keyboard_navigation.h"

#include <QGuiApplication>
#include <QStyleHints>

void useTabForAllControls() {
    QGuiApplication::styleHints()->setTabFocusBehavior(Qt::TabFocusAllControls);
}
