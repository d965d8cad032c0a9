#pragma once

#include <QString>

// The file name of the transfer core library on this platform.
QString coreLibraryFileName();

// Where the program loads the transfer core from: beside the program when the
// library is there, else in the bundle's Frameworks folder on macOS, else in the
// program's ../lib folder. Never the library search path.
QString defaultCoreLibraryPath();
