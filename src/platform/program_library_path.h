#pragma once

#include <QString>

// How the program's folder is laid out: a plain folder (the library beside the program or in
// its ../lib), or a macOS application bundle, whose libraries lie in Contents/Frameworks.
enum class ProgramLayout { Plain, MacAppBundle };

// The layout this build runs in: the bundle on macOS.
constexpr ProgramLayout kProgramLayout =
#if defined(Q_OS_MACOS)
    ProgramLayout::MacAppBundle;
#else
    ProgramLayout::Plain;
#endif

// Where the program loads one of its own libraries from: beside the program when the file is
// there, else in a bundle's ../Frameworks folder, else in the program's ../lib folder; the path
// beside the program when none has it. Never the library search path.
QString programLibraryPath(const QString& fileName);

// The same for a program in `programDir` laid out as `layout`.
QString programLibraryPath(const QString& programDir, const QString& fileName,
                           ProgramLayout layout);
