#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// The clipboard's plain text, trimmed; empty when it holds none.
struct ClipboardPastePayload {
    QString text;
};

// What the send page reads of the clipboard.
class DesktopClipboardService {
public:
    virtual ~DesktopClipboardService() = default;
    // Never throws.
    virtual QCoro::Task<ClipboardPastePayload> readClipboardPayload() = 0;
};

// The system clipboard's "text/plain" data. Any failure reads as an empty clipboard.
class SystemDesktopClipboardService : public DesktopClipboardService {
public:
    // Returns the clipboard's plain text, or nothing when it has none.
    using Reader = std::function<std::optional<QString>()>;

    // The application's clipboard.
    SystemDesktopClipboardService();
    explicit SystemDesktopClipboardService(Reader reader);

    QCoro::Task<ClipboardPastePayload> readClipboardPayload() override;

private:
    Reader reader_;
};
