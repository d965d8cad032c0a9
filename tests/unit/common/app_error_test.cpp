/*
 * Checks AppError's text form, where a missing stack trace is written as null and the code as
 * AppErrorCode.NAME, along with the OK error and code naming.
 */
#include <gtest/gtest.h>

#include "common/error/app_error.h"

TEST(AppError, TextFormWritesAbsentPartsAsNull) {
    const AppError error(AppErrorCode::FFI_CALL_ERROR, QStringLiteral("boom"));
    EXPECT_EQ(
        error.toString(),
        QStringLiteral(
            "AppError(code: AppErrorCode.FFI_CALL_ERROR\nmessage: boom\nstackTrace: null\n)"));
    EXPECT_TRUE(AppError::ok().isOk());
    EXPECT_EQ(appErrorCodeName(AppErrorCode::FFI_CALL_REQUEST_TIMEOUT),
              QStringLiteral("FFI_CALL_REQUEST_TIMEOUT"));
}
