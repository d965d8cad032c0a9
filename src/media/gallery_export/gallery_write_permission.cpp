/*
 * Reports write access to the photo library and asks for it when needed. inspect maps the
 * PhotoLibraryAccess states of the required level into one GalleryWriteAccess. requestIfNeeded
 * asks only when that answer is not writable and then inspects again, and isGranted reduces an
 * answer to whether writing is allowed.
 */
#include "media/gallery_export/gallery_write_permission.h"

namespace {

using State = PhotoLibraryAccess::State;

// Used only for states that give no access: notDetermined and restricted keep their meaning, and
// every other state reads as denied.
GalleryWriteAccess fromState(State state) {
    switch (state) {
        case State::notDetermined:
            return GalleryWriteAccess::notDetermined;
        case State::restricted:
            return GalleryWriteAccess::restricted;
        default:
            return GalleryWriteAccess::denied;
    }
}

}  // namespace

// Relies on every writable value being declared at or before other in GalleryWriteAccess.
bool canWrite(GalleryWriteAccess access) {
    return static_cast<int>(access) <= static_cast<int>(GalleryWriteAccess::other);
}

QString toString(GalleryWriteAccess access) {
    static const char16_t* const names[] = {
        u"iosAddOnly",           u"iosReadWrite",  u"iosLimited",
        u"androidScopedStorage", u"androidLegacy", u"other",
        u"notDetermined",        u"denied",        u"restricted"};
    return u"GalleryWriteAccess." + QString::fromUtf16(names[static_cast<int>(access)]);
}

GalleryWritePermission::GalleryWritePermission(GalleryWritePermissionRequirement requirement,
                                               PhotoLibraryAccess* library)
    : requirement_(requirement), library_(library) {}

// library_ is used for both platform requirements, so it must be set unless the requirement is
// none.
QCoro::Task<GalleryWriteAccess> GalleryWritePermission::inspect() {
    switch (requirement_) {
        case GalleryWritePermissionRequirement::none:
            co_return GalleryWriteAccess::other;
        case GalleryWritePermissionRequirement::iosPhotoLibrary: {
            const State readWrite = co_await library_->state(PhotoLibraryAccess::Level::readWrite);
            if (readWrite == State::authorized) {
                co_return GalleryWriteAccess::iosReadWrite;
            }
            if (readWrite == State::limited) {
                co_return GalleryWriteAccess::iosLimited;
            }
            // Read-write was refused, so the add-only level is asked next; authorized or limited
            // there means add-only access.
            const State addOnly = co_await library_->state(PhotoLibraryAccess::Level::addOnly);
            if (addOnly == State::authorized || addOnly == State::limited) {
                co_return GalleryWriteAccess::iosAddOnly;
            }
            co_return fromState(addOnly);
        }
        case GalleryWritePermissionRequirement::androidMediaStore: {
            const State state = co_await library_->state(PhotoLibraryAccess::Level::readWrite);
            if (state == State::authorized || state == State::limited) {
                co_return GalleryWriteAccess::androidLegacy;
            }
            co_return fromState(state);
        }
    }
    // Reached only for a requirement outside the enumerators.
    co_return GalleryWriteAccess::denied;
}

QCoro::Task<GalleryWriteAccess> GalleryWritePermission::requestIfNeeded() {
    const GalleryWriteAccess current = co_await inspect();
    if (canWrite(current) || current == GalleryWriteAccess::restricted ||
        requirement_ == GalleryWritePermissionRequirement::none) {
        co_return current;
    }
    // iOS asks for the narrower add-only level, Android for read-write; the request's answer is
    // not used, and the fresh inspect decides.
    co_await library_->request(requirement_ == GalleryWritePermissionRequirement::iosPhotoLibrary
                                   ? PhotoLibraryAccess::Level::addOnly
                                   : PhotoLibraryAccess::Level::readWrite);
    co_return co_await inspect();
}

QCoro::Task<bool> GalleryWritePermission::isGranted() {
    co_return canWrite(co_await inspect());
}
