/*
 * Instantiates the received and sent record list models here, once.
 */
#include "records/model/record_list_models.h"

template class RecordListModelOf<ReceivedRecords>;
template class RecordListModelOf<SentRecords>;
