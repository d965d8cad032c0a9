#pragma once

#include <optional>

// A device's platform as the core's DevicePlatform numbers it.

// Whether a device is a phone (Android or iOS).
bool isPhonePlatform(std::optional<int> platform);

// Folders go to computers only: a phone is never sent one.
bool takesFolders(std::optional<int> platform);
