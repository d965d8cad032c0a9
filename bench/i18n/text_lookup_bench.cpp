// Compares a typed accessor with its parameter filled in against one plain hash lookup of the
// same key, in the same run. Prints "ratio text_lookup_vs_hash: X".
#include "i18n/translations.h"

#include <QElapsedTimer>
#include <QHash>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

template <typename T>
inline void keep(const T& value) {
    asm volatile("" : : "r,m"(value) : "memory");
}

// The fastest of several rounds, in nanoseconds per call.
template <typename F>
double nanosPerCall(F&& call, int calls) {
    double best = std::numeric_limits<double>::max();
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < calls; ++i) {
            call(i);
        }
        best = std::min(best, double(timer.nsecsElapsed()) / calls);
    }
    return best;
}

}  // namespace

int main() {
    const Translations table(englishTextTable());
    const TextKey key = TextKey::desktopShell_pendingCount;

    QHash<QString, QString> hash;
    for (int i = 0; i < kTextKeyCount; ++i) {
        hash.insert(textKeyName(TextKey(i)).toString(), englishText(TextKey(i)).toString());
    }
    const QString name = textKeyName(key).toString();
    const int calls = 200000;

    const double hashNs = nanosPerCall(
        [&](int) {
            const QString* keyText = &name;
            keep(keyText);
            const QString text = hash.value(*keyText);
            keep(text.constData());
        },
        calls);
    const double accessorNs = nanosPerCall(
        [&](int i) {
            const QString text = table.desktopShell().pendingCount(i & 1023);
            keep(text.constData());
        },
        calls);

    std::printf("hash lookup: %.1f ns\n", hashNs);
    std::printf("typed accessor with parameter: %.1f ns\n", accessorNs);
    std::printf("ratio text_lookup_vs_hash: %.2f\n", accessorNs / hashNs);
    return 0;
}
