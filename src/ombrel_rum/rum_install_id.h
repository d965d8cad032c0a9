#pragma once

#include <QString>

namespace ombrel {

// A new install id from "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx": x a random
// hex digit, y one of 8, 9, a, b; lower case.
QString makeInstallId();

}  // namespace ombrel
