/*
 * Helpers that map an absent text to JSON null and dump compact JSON, replacing invalid UTF-8.
 */
#include "ombrel_rum/rum_json.h"

namespace ombrel {

Json optionalText(const std::optional<QString>& text) {
    return text ? Json(toStd(*text)) : Json(nullptr);
}

std::string dumpJson(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace ombrel
