#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "ombrel_rum/rum_json.h"

namespace ombrel {

// One log record. `msg` is any JSON value until the format stage turns it into its text.
struct NormalLog {
    Json msg;
    QString level;
    std::optional<QString> ext1;
    std::optional<QString> ext2;
    std::optional<QString> ext3;

    Json toJson() const;
};

// One custom event.
struct EventLog {
    QString name;
    std::optional<QString> ext1;
    std::optional<QString> ext2;
    std::optional<QString> ext3;

    Json toJson() const;
};

// Body of a "log" request.
std::string buildLogParams(const std::vector<NormalLog>& records);
// Body of an "event" request: the event list, JSON encoded, inside {"payload": ...}.
std::string buildEventParams(const std::vector<EventLog>& records);

}  // namespace ombrel
