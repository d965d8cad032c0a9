/*
 * The Qt-facing owner of the permit state. save writes the record to the store, then publishes the
 * new state and applies it to the collection. activate applies the current state, and onLifecycle
 * maps app states to discovery pause or resume. The system opener is borrowed when passed in, else
 * a desktop one is made and owned.
 */
#include "privacy/personal_data_permit_model.h"

#include <QPointer>

#include "configs/official_channels.h"
#include "platform/system_opener.h"

// Qt::ApplicationSuspended, and any value not listed, maps to paused.
AppLifecycle appLifecycleFromQt(Qt::ApplicationState state) {
    switch (state) {
        case Qt::ApplicationActive:
            return AppLifecycle::resumed;
        case Qt::ApplicationInactive:
            return AppLifecycle::inactive;
        case Qt::ApplicationHidden:
            return AppLifecycle::hidden;
        case Qt::ApplicationSuspended:
            break;
    }
    return AppLifecycle::paused;
}

PersonalDataPermitModel::PersonalDataPermitModel(PersonalDataPermit initial,
                                                 std::unique_ptr<PersonalDataPermitStore> store,
                                                 std::unique_ptr<PersonalDataCollection> collection,
                                                 SystemOpener* opener, QObject* parent)
    : QObject(parent),
      state_(std::move(initial)),
      store_(std::move(store)),
      collection_(std::move(collection)),
      opener_(opener) {
    // With no opener passed in, the model owns one through ownOpener_ and points opener_ at it.
    if (!opener_) {
        ownOpener_ = makeDesktopSystemOpener();
        opener_ = ownOpener_.get();
    }
}

PersonalDataPermitModel::~PersonalDataPermitModel() = default;

QCoro::Task<> PersonalDataPermitModel::save(PersonalDataPermit permit) {
    // The store write can outlive the model, so the guard checks after it and stops without
    // touching members if the model was deleted.
    QPointer<PersonalDataPermitModel> self(this);
    // A permit without a record is not written, but it still becomes the state.
    if (permit.record()) {
        co_await store_->write(*permit.record());
        if (!self) {
            co_return;
        }
    }
    state_ = permit;
    emit stateChanged();
    co_await collection_->apply(permit);
}

QCoro::Task<> PersonalDataPermitModel::activate() {
    co_await collection_->apply(state_);
}

QCoro::Task<> PersonalDataPermitModel::onLifecycle(AppLifecycle lifecycle) {
    switch (lifecycle) {
        case AppLifecycle::resumed:
            // Discovery resumes only under a valid permit; resumeDiscovery also checks its own
            // flags.
            if (state_.mayCollect()) {
                co_await collection_->resumeDiscovery();
            }
            co_return;
        // An inactive app leaves discovery as it is.
        case AppLifecycle::inactive:
            co_return;
        case AppLifecycle::hidden:
        case AppLifecycle::paused:
        case AppLifecycle::detached:
            // Hidden, paused and detached all pause discovery.
            co_await collection_->pauseDiscovery();
            co_return;
    }
}

void PersonalDataPermitModel::openPublishedPolicy() {
    opener_->openLink(OfficialChannels::privacyPolicy());
}
