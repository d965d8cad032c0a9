/*
 * Defines the three developer log categories the RUM client writes to.
 */
#include "ombrel_rum/rum_log.h"

Q_LOGGING_CATEGORY(lcOmbrelCritical, "OMBREL_CRITICAL")
Q_LOGGING_CATEGORY(lcOmbrelSendError, "OMBREL_SEND_ERROR")
Q_LOGGING_CATEGORY(lcOmbrelPagePerformance, "OMBREL_PAGE_PERFORMANCE")
