/*
 * Demangles a type's compiler name through the C++ ABI demangler.
 */
#include "common/error/type_name.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

QString readableTypeName(const std::type_info& type) {
    int status = 0;
    // Freed with std::free, as the demangler mallocs its result.
    const std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : type.name());
}
