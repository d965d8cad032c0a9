/*
 * Formats string lists for logs and cleans address lists; the cleaning checks each address against
 * those already kept, so its cost grows with the square of the length.
 */
#include "shared/network/peer_discovery_types.h"

QString formatList(const QStringList& items) {
    return QStringLiteral("[") + items.join(QStringLiteral(", ")) + QStringLiteral("]");
}

QStringList cleanAddressList(const QStringList& addresses) {
    QStringList cleaned;
    for (const QString& address : addresses) {
        const QString trimmed = address.trimmed();
        if (!trimmed.isEmpty() && !cleaned.contains(trimmed)) {
            cleaned.append(trimmed);
        }
    }
    return cleaned;
}
