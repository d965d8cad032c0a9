/*
 * Reads the system clipboard's plain text through a replaceable reader and hands it back trimmed
 * from a coroutine. The default constructor plugs in the application clipboard, and tests can pass
 * their own reader.
 */
#include "desktop_clipboard_service.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <exception>

namespace {

std::optional<QString> readSystemClipboard() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (data == nullptr || !data->hasText()) {
        return std::nullopt;
    }
    return data->text();
}

}  // namespace

SystemDesktopClipboardService::SystemDesktopClipboardService()
    : SystemDesktopClipboardService(readSystemClipboard) {}

SystemDesktopClipboardService::SystemDesktopClipboardService(Reader reader)
    : reader_(std::move(reader)) {}

QCoro::Task<ClipboardPastePayload> SystemDesktopClipboardService::readClipboardPayload() {
    ClipboardPastePayload payload;
    try {
        // Three cases all leave the text empty instead of failing: an empty reader, a reader that
        // returns nothing, and a reader that throws.
        if (const auto text = reader_ ? reader_() : std::nullopt) {
            payload.text = text->trimmed();
        }
    } catch (const std::exception&) {
        payload.text.clear();
    }
    co_return payload;
}
