// Loads a state box file holding the input. A file that cannot be used is
// moved aside and the box starts empty and writable; a usable one keeps its
// entries, and whatever the box holds survives a write and a reload.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include "common/storage/state_box.h"
#include "support/fake_clock.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

QTemporaryDir* folder = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every unusable input is reported; the reports are not what is tested.
    QLoggingCategory::setFilterRules(QStringLiteral("plimo.statebox.warning=false"));
    // Every write is flushed to the disk; in memory that costs little.
    const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    folder = new QTemporaryDir(base + QStringLiteral("/plimo-fuzz-state-box-XXXXXX"));
    return folder->isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString directory = folder->path();
    for (const QString& name : QDir(directory).entryList(QDir::Files | QDir::Hidden)) {
        QFile::remove(QDir(directory).filePath(name));
    }
    const QString path = QDir(directory).filePath(StateBox::fileName());
    {
        QFile file(path);
        require(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    FakeClock clock(QDateTime::fromSecsSinceEpoch(0));
    const auto box = StateBox::open(directory, clock);
    require(box != nullptr);
    require(box->isWritable());
    if (!box->setAsidePath().isEmpty()) {
        // Moved aside whole: the bytes are there for a person to look at.
        QFile aside(box->setAsidePath());
        require(aside.open(QIODevice::ReadOnly));
        require(aside.readAll() ==
                QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        require(!QFile::exists(path));
    }

    // What it holds survives a write of another entry and a reload.
    const auto before = box->read(QStringLiteral("fuzz.probe"));
    QJsonObject value;
    value.insert(QStringLiteral("n"), 1);
    require(box->write(QStringLiteral("fuzz.written"), value));
    const auto reloaded = StateBox::open(directory);
    require(reloaded->setAsidePath().isEmpty());
    require(reloaded->read(QStringLiteral("fuzz.written")) == value);
    require(reloaded->read(QStringLiteral("fuzz.probe")) == before);
    return 0;
}
