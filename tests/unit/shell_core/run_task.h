/*
 * Test helpers that print QString values readably in GoogleTest failures and put the task runner's
 * run, runUntil and a double event drain under shell_test.
 */
#pragma once

#include <QString>

#include <ostream>

#include "support/task_runner.h"

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace shell_test {

using task_runner::run;
using task_runner::runUntil;

inline void drain() {
    task_runner::drainEvents();
    task_runner::drainEvents();
}

}  // namespace shell_test
