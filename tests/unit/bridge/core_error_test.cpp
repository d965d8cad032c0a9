/*
 * Checks the text forms of CoreErrorCode and CoreError: each code's bare name and its
 * "AppErrorCode."-prefixed form, the multi-line toString layout, and describe, which adds the
 * cause.
 */
#include <gtest/gtest.h>

#include "bridge/core_error.h"

namespace {

// Each code maps to a bare name. The text form adds the "AppErrorCode." prefix to that name.
TEST(CoreErrorTest, NamesEveryCodeAsTelemetryAndTheLogWriteIt) {
    const std::pair<CoreErrorCode, const char*> names[] = {
        {CoreErrorCode::initializeFailure, "FFI_INITIALIZE_ERROR"},
        {CoreErrorCode::callFailure, "FFI_CALL_ERROR"},
        {CoreErrorCode::invalidRequest, "FFI_CALL_REQUEST_INVALID"},
        {CoreErrorCode::duplicateRequest, "FFI_CALL_REQUEST_DUPLICATE"},
        {CoreErrorCode::timeout, "FFI_CALL_REQUEST_TIMEOUT"},
    };
    for (const auto& [code, name] : names) {
        EXPECT_EQ(coreErrorCodeName(code), QLatin1String(name));
        EXPECT_EQ(coreErrorCodeText(code), QStringLiteral("AppErrorCode.") + QLatin1String(name));
    }
}

// toString writes absent parts as "null". A nullopt error is written with code OK. describe
// appends the cause after ": " when one is set, while toString leaves the cause out.
TEST(CoreErrorTest, TextFormWritesAbsentPartsAsNullAndSuccessAsOk) {
    const CoreError error(CoreErrorCode::callFailure, QStringLiteral("boom"));
    EXPECT_EQ(
        error.toString(),
        QStringLiteral(
            "AppError(code: AppErrorCode.FFI_CALL_ERROR\nmessage: boom\nstackTrace: null\n)"));
    EXPECT_EQ(coreErrorText(error), error.toString());
    EXPECT_EQ(coreErrorText(std::nullopt),
              QStringLiteral("AppError(code: AppErrorCode.OK\nmessage: null\nstackTrace: null\n)"));

    CoreError caught(CoreErrorCode::initializeFailure, QStringLiteral("failed"));
    EXPECT_EQ(caught.describe(), QStringLiteral("failed"));
    caught.cause = QStringLiteral("cannot open");
    EXPECT_EQ(caught.describe(), QStringLiteral("failed: cannot open"));
    // The cause stays out of the log's text form.
    EXPECT_EQ(caught.toString(), QStringLiteral("AppError(code: AppErrorCode.FFI_INITIALIZE_ERROR\n"
                                                "message: failed\nstackTrace: null\n)"));
}

}  // namespace
