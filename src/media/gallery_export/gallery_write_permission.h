#pragma once

#include <QString>

#include <QCoro/QCoroTask>

enum class GalleryWriteAccess {
    iosAddOnly,
    iosReadWrite,
    iosLimited,
    androidScopedStorage,
    androidLegacy,
    other,
    notDetermined,
    denied,
    restricted,
};

bool canWrite(GalleryWriteAccess access);
// "GalleryWriteAccess.<value>".
QString toString(GalleryWriteAccess access);

// Which permission the platform asks for before writing to its photo library.
enum class GalleryWritePermissionRequirement { none, iosPhotoLibrary, androidMediaStore };

// The platform's photo-library authorisation.
class PhotoLibraryAccess {
public:
    enum class State { authorized, limited, notDetermined, denied, restricted };
    enum class Level { addOnly, readWrite };
    virtual ~PhotoLibraryAccess() = default;
    virtual QCoro::Task<State> state(Level level) = 0;
    virtual QCoro::Task<State> request(Level level) = 0;
};

// The desktop has no photo library: a stand-in that grants nothing.
class UnavailablePhotoLibraryAccess : public PhotoLibraryAccess {
public:
    QCoro::Task<State> state(Level) override { co_return State::denied; }
    QCoro::Task<State> request(Level) override { co_return State::denied; }
};

class GalleryWritePermission {
public:
    // This platform's requirement: always none.
    static GalleryWritePermissionRequirement currentRequirement() {
        return GalleryWritePermissionRequirement::none;
    }

    GalleryWritePermission(GalleryWritePermissionRequirement requirement,
                           PhotoLibraryAccess* library);

    QCoro::Task<GalleryWriteAccess> inspect();
    QCoro::Task<GalleryWriteAccess> requestIfNeeded();
    QCoro::Task<bool> isGranted();

private:
    GalleryWritePermissionRequirement requirement_;
    PhotoLibraryAccess* library_;
};
