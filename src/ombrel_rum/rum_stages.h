#pragma once

#include "ombrel_rum/rum_pipeline.h"
#include "ombrel_rum/rum_records.h"

namespace ombrel {

class Ombrel;

// Turns each record's msg into its JSON text (unless it already is a text).
void formatNormalLogPipe(Batch<NormalLog> batch, Next<NormalLog> next);
// Drops the sixth and later record with the same msg at the levels 4 to 512.
Stage<NormalLog> createErrorLogLimitPipe();
// Schedules the page-view ping; passes everything on.
Stage<NormalLog> createPvPipe(Ombrel& client, int delayMs);
// Queries the whitelist after configuration changes and filters by its answer.
Stage<NormalLog> createWhitelistPipe(Ombrel& client, int delayMs);
// Sends a batch of normal logs / of events.
Stage<NormalLog> createReportPipe(Ombrel& client);
Stage<EventLog> createEventReportPipe(Ombrel& client);

}  // namespace ombrel
