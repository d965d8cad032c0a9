#pragma once

#include <QList>

#include <QCoro/QCoroTask>

#include <functional>

#include "records/model/record_list_state.h"

// What a record list model asks of its side's paging and publishing, whatever records it lists.
class RecordListPages {
public:
    virtual ~RecordListPages() = default;

    virtual bool closed() const = 0;
    // Later replies publish nothing.
    virtual void close() = 0;
    virtual bool hasMore() const = 0;
    virtual void publishStatus(RecordListStatus status) = 0;
    // Page one again, or the next page; whether a page was published.
    virtual QCoro::Task<bool> loadFirstPage() = 0;
    virtual QCoro::Task<bool> loadNextPage() = 0;

    // Called after each page is shown with its ids; `firstPage`: it replaced the whole list.
    using PageShown = std::function<void(const QList<qint64>& ids, bool firstPage)>;
    virtual void onPageShown(PageShown shown) = 0;
};
