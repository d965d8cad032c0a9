#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <exception>

#include "common/error/result.h"

// Why a start-up step failed: the kind of error, as telemetry names it, and what happened.
struct StartupFailure {
    QString kind;
    QString message;

    // An exception caught where a step calls code that throws.
    static StartupFailure of(const std::exception& error);
};

// What a start-up step gives: its value or why it failed.
template <class T = void>
using StepResult = Result<T, StartupFailure>;
using StepTask = QCoro::Task<StepResult<>>;
