#import <AppKit/AppKit.h>

#include "ui/theme/system_motion_preference.h"

namespace {

// NSWorkspace's accessibility display setting, followed through its change notification.
class WorkspaceMotionPreference final : public SystemMotionPreference {
public:
    explicit WorkspaceMotionPreference(QObject* parent) : SystemMotionPreference(parent) {
        reduce_ = current();
        NSNotificationCenter* center = [[NSWorkspace sharedWorkspace] notificationCenter];
        observer_ =
            [center addObserverForName:NSWorkspaceAccessibilityDisplayOptionsDidChangeNotification
                                object:nil
                                 queue:[NSOperationQueue mainQueue]
                            usingBlock:^(NSNotification*) {
                              const bool reduce = current();
                              if (reduce != reduce_) {
                                  reduce_ = reduce;
                                  emit reduceMotionChanged();
                              }
                            }];
    }
    ~WorkspaceMotionPreference() override {
        [[[NSWorkspace sharedWorkspace] notificationCenter] removeObserver:observer_];
    }
    bool reduceMotion() const override { return reduce_; }

private:
    static bool current() {
        return [[NSWorkspace sharedWorkspace] accessibilityDisplayShouldReduceMotion];
    }

    bool reduce_ = false;
    id observer_ = nil;
};

}  // namespace

SystemMotionPreference* makeSystemMotionPreference(QObject* parent) {
    return new WorkspaceMotionPreference(parent);
}
