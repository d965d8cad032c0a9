#pragma once

#include <QString>

#include <typeinfo>

// The readable name of a type, e.g. "std::runtime_error"; the compiler's own name when it cannot
// be made readable.
QString readableTypeName(const std::type_info& type);
