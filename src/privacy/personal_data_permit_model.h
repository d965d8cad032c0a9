#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <QCoro/QCoroTask>

#include <memory>

#include "privacy/personal_data_collection.h"
#include "privacy/personal_data_permit.h"
#include "privacy/personal_data_permit_store.h"

class SystemOpener;

// Where the application stands in its life, as the consent gate hands it on.
enum class AppLifecycle { resumed, inactive, hidden, paused, detached };

AppLifecycle appLifecycleFromQt(Qt::ApplicationState state);

// The consent state of a consent-gated start: the permit, its store and the collection it
// switches. Every replacement of the permit notifies.
class PersonalDataPermitModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the consent-gated start")
    Q_PROPERTY(bool shouldAskForConsent READ shouldAskForConsent NOTIFY stateChanged)
    Q_PROPERTY(bool mayCollect READ mayCollect NOTIFY stateChanged)
public:
    // `opener` opens the published policy; the desktop's opener when not given.
    PersonalDataPermitModel(PersonalDataPermit initial,
                            std::unique_ptr<PersonalDataPermitStore> store,
                            std::unique_ptr<PersonalDataCollection> collection,
                            SystemOpener* opener = nullptr, QObject* parent = nullptr);
    ~PersonalDataPermitModel() override;

    const PersonalDataPermit& state() const { return state_; }
    bool shouldAskForConsent() const { return state_.shouldAskForConsent(); }
    bool mayCollect() const { return state_.mayCollect(); }
    PersonalDataCollection& collection() { return *collection_; }

    QCoro::Task<> agree() { return save(state_.agree()); }
    QCoro::Task<> decline() { return save(state_.decline()); }
    QCoro::Task<> activate();
    QCoro::Task<> onLifecycle(AppLifecycle lifecycle);

    // The panel's buttons and the gate's lifecycle observer.
    Q_INVOKABLE void agreeFromView() { agree(); }
    Q_INVOKABLE void declineFromView() { decline(); }
    Q_INVOKABLE void applicationStateChanged(int state) {
        onLifecycle(appLifecycleFromQt(static_cast<Qt::ApplicationState>(state)));
    }
    // Opens the published policy; whether it opened is not examined.
    Q_INVOKABLE void openPublishedPolicy();

signals:
    void stateChanged();

private:
    QCoro::Task<> save(PersonalDataPermit permit);

    PersonalDataPermit state_;
    std::unique_ptr<PersonalDataPermitStore> store_;
    std::unique_ptr<PersonalDataCollection> collection_;
    SystemOpener* opener_;
    std::unique_ptr<SystemOpener> ownOpener_;
};
