/*
 * Builds a StartupFailure from an exception's dynamic type name and what() text.
 */
#include "bootstrap/startup_failure.h"

#include <typeinfo>

#include "common/error/type_name.h"

StartupFailure StartupFailure::of(const std::exception& error) {
    return {readableTypeName(typeid(error)), QString::fromUtf8(error.what())};
}
