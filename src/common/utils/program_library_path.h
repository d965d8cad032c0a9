#pragma once

#include <QString>

// Where the program loads one of its own libraries from: beside the program when the
// file is there, else in the program's ../lib folder. Never the library search path.
QString programLibraryPath(const QString& fileName);
