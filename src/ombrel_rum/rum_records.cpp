/*
 * Serializes log records and custom events into the JSON request bodies the report stages send. A
 * log batch is laid out column-wise, with one array per field and one entry per record. Events are
 * each turned into an object, and the whole list is encoded as text inside an outer object.
 */
#include "ombrel_rum/rum_records.h"

namespace ombrel {

Json NormalLog::toJson() const {
    Json json = Json::object();
    json["msg"] = msg;
    json["level"] = toStd(level);
    json["ext1"] = optionalText(ext1);
    json["ext2"] = optionalText(ext2);
    json["ext3"] = optionalText(ext3);
    return json;
}

Json EventLog::toJson() const {
    Json json = Json::object();
    json["name"] = toStd(name);
    json["ext1"] = toStd(ext1.value_or(QString()));
    json["ext2"] = toStd(ext2.value_or(QString()));
    json["ext3"] = toStd(ext3.value_or(QString()));
    json["from"] = "";
    return json;
}

namespace {

// Adds an ext column only when at least one record sets that field. Every record then contributes
// an entry, an empty text where it has none, so the arrays stay aligned with msg; e.g. ext2 set on
// one of three records gives ["", "x", ""].
void addDimension(Json& body, const char* key, const std::vector<NormalLog>& records,
                  std::optional<QString> NormalLog::*member) {
    bool any = false;
    Json values = Json::array();
    for (const auto& record : records) {
        const auto& value = record.*member;
        any = any || value.has_value();
        values.push_back(toStd(value.value_or(QString())));
    }
    if (any) {
        body[key] = std::move(values);
    }
}

}  // namespace

std::string buildLogParams(const std::vector<NormalLog>& records) {
    Json body = Json::object();
    body["count"] = records.size();
    Json msgs = Json::array();
    Json levels = Json::array();
    for (const auto& record : records) {
        msgs.push_back(record.msg);
        levels.push_back(record.level == QStringLiteral("-1") ? std::string("2")
                                                              : toStd(record.level));
    }
    body["msg"] = std::move(msgs);
    body["level"] = std::move(levels);
    addDimension(body, "ext1", records, &NormalLog::ext1);
    addDimension(body, "ext2", records, &NormalLog::ext2);
    addDimension(body, "ext3", records, &NormalLog::ext3);
    return dumpJson(body);
}

std::string buildEventParams(const std::vector<EventLog>& records) {
    Json list = Json::array();
    for (const auto& record : records) {
        list.push_back(record.toJson());
    }
    Json body = Json::object();
    // The payload is itself a JSON string, so the list is encoded twice: once here, and once again
    // with the outer object.
    body["payload"] = dumpJson(list);
    return dumpJson(body);
}

}  // namespace ombrel
