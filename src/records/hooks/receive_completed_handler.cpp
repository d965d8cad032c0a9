/*
 * Supplies the program's single ReceiveCompletedHandler, a function-local static whose hook
 * completes immediately without doing anything.
 */
#include "records/hooks/receive_completed_handler.h"

namespace {

class NoopReceiveCompletedHandler final : public ReceiveCompletedHandler {
public:
    QCoro::Task<void> onReceiveCompleted(qint64) override { co_return; }
};

}  // namespace

ReceiveCompletedHandler& ReceiveCompletedHandler::instance() {
    static NoopReceiveCompletedHandler handler;
    return handler;
}
