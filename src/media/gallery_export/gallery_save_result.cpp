/*
 * Derives each count of a save result by tallying its outcomes against a set of wanted outcomes.
 */
#include "media/gallery_export/gallery_save_result.h"

#include <algorithm>

namespace {

// Counts every entry equal to any wanted value; an empty list gives 0.
int countOf(const QList<GallerySaveOutcome>& outcomes,
            std::initializer_list<GallerySaveOutcome> wanted) {
    return int(std::count_if(outcomes.begin(), outcomes.end(), [&](GallerySaveOutcome outcome) {
        return std::find(wanted.begin(), wanted.end(), outcome) != wanted.end();
    }));
}

}  // namespace

int GallerySaveResult::savedImageCount() const {
    // Dynamic and static-fallback saves count as images, so [savedImage, savedDynamic, savedVideo]
    // totals 3 saved.
    return countOf(outcomes, {GallerySaveOutcome::savedImage, GallerySaveOutcome::savedDynamic,
                              GallerySaveOutcome::savedStaticFallback});
}

int GallerySaveResult::savedVideoCount() const {
    return countOf(outcomes, {GallerySaveOutcome::savedVideo});
}

int GallerySaveResult::failedCount() const {
    return countOf(outcomes, {GallerySaveOutcome::failed, GallerySaveOutcome::missing});
}

// permissionDenied outcomes enter no count, only this flag.
bool GallerySaveResult::permissionDenied() const {
    return countOf(outcomes, {GallerySaveOutcome::permissionDenied}) > 0;
}
