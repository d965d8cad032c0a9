#pragma once
// The real bridge over the scripted core in a temporary documents folder, with the scripted
// network's peer side: what the record benchmarks open their pages over.
#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

#include "bootstrap/app_services.h"
#include "unit/bridge/bridge_fixture.h"
#include "unit/core/scripted_network.h"

namespace plimo::bench {

// Runs the event loop until `done` holds; false after `limitMs` without it.
inline bool waitFor(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The peer side of the scripted core, resolved next to the five core functions.
struct ScriptedPeer {
    ScriptedPeer() = default;
    explicit ScriptedPeer(void* library)
        : connected(reinterpret_cast<decltype(&PlimoScripted_PeerConnected)>(
              dlsym(library, "PlimoScripted_PeerConnected"))),
          offer(reinterpret_cast<decltype(&PlimoScripted_IncomingOffer)>(
              dlsym(library, "PlimoScripted_IncomingOffer"))),
          state(reinterpret_cast<decltype(&PlimoScripted_State)>(
              dlsym(library, "PlimoScripted_State"))),
          progress(reinterpret_cast<decltype(&PlimoScripted_Progress)>(
              dlsym(library, "PlimoScripted_Progress"))) {}
    bool valid() const { return connected && offer && state && progress; }

    decltype(&PlimoScripted_PeerConnected) connected = nullptr;
    decltype(&PlimoScripted_IncomingOffer) offer = nullptr;
    decltype(&PlimoScripted_State) state = nullptr;
    decltype(&PlimoScripted_Progress) progress = nullptr;
};

class ScriptedRecordsCore {
public:
    ScriptedRecordsCore() : services(partsOver(root.path())) {}

    // False (and a message) when the folder, the core or its scripted network is missing.
    bool start() {
        if (!root.isValid()) {
            std::fprintf(stderr, "no temporary folder\n");
            return false;
        }
        QDir(root.path()).mkpath(QStringLiteral("downloads"));
        const auto started = task_runner::run(services.startBridge(false));
        if (!started || !started->ok()) {
            std::fprintf(stderr, "the core did not start\n");
            return false;
        }
        void* library = dlopen(PLIMO_SCRIPTED_CORE_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
        if (library != nullptr) {
            peer = ScriptedPeer(library);
        }
        if (!peer.valid()) {
            std::fprintf(stderr, "the scripted network is missing\n");
            return false;
        }
        return true;
    }

    QString documents() const { return root.path(); }
    CoreClient& caller() const { return services.core(); }
    CoreEvents& eventStream() const { return services.events(); }

    QTemporaryDir root;
    // The application's services over the scripted core, its files in `root`.
    AppServices services;
    ScriptedPeer peer;

private:
    static AppServicesParts partsOver(const QString& documents) {
        AppServicesParts parts;
        parts.coreLibrary = QStringLiteral(PLIMO_SCRIPTED_CORE_LIBRARY);
        parts.coreEnvironment = CoreStartEnvironment::fixed(
            documents, testEnvironment().deviceName().value(),
            documents + QStringLiteral("/downloads"), testEnvironment().platform);
        return parts;
    }
};

}  // namespace plimo::bench
