#pragma once

#include <QString>

#include <optional>

struct CoreRefusal;

// The catalogue key of the text that tells a person why the core refused a send, with the
// refused entry as its {name}; none for a reason with no text of its own (an unknown one, or a
// device that is not connected, which the page tells in its own words).
std::optional<QString> coreRefusalTextKey(const CoreRefusal& refusal);

// Whether the core refused because the device is not connected.
bool refusedAsNotConnected(const CoreRefusal& refusal);
