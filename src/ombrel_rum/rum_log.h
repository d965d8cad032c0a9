#pragma once

#include <QLoggingCategory>

// Developer log channels of the RUM client.
Q_DECLARE_LOGGING_CATEGORY(lcOmbrelCritical)
Q_DECLARE_LOGGING_CATEGORY(lcOmbrelSendError)
Q_DECLARE_LOGGING_CATEGORY(lcOmbrelPagePerformance)
